-- The auth service's limits count requests over any span of their window's length, not per clock-aligned
-- window: requests either side of a window boundary no longer escape them. Only allowed requests count, so a
-- client that keeps retrying is let through again once its window has passed.
drop table auth.rate_limits;

create table auth.rate_limits (
  key text not null,
  used_at timestamptz not null default now()
);
create index rate_limits_key on auth.rate_limits (key, used_at);

create or replace function auth.take_rate_limit(p_key text, p_window interval, p_limit integer) returns boolean
language plpgsql
as $$
begin
  -- Requests for one key are counted one at a time, so parallel requests cannot all pass together.
  perform pg_advisory_xact_lock(hashtextextended('auth:' || p_key, 0));
  if (select count(*) from auth.rate_limits where key = p_key and used_at > now() - p_window) >= p_limit then
    return false;
  end if;
  insert into auth.rate_limits (key) values (p_key);
  return true;
end
$$;

create or replace function auth.housekeeping() returns void
language sql
as $$
  delete from auth.one_time_codes where expires_at < now();
  delete from auth.rate_limits where used_at < now() - interval '1 day';
$$;

revoke all on function auth.housekeeping() from public, anon, authenticated;
