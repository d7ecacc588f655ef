-- A recovery code is void after its fifth wrong try. Accounts whose address was never confirmed go after a day,
-- so whoever signs up with somebody else's address does not keep it from its owner.
alter table auth.one_time_codes add column attempts integer not null default 0;

create or replace function auth.housekeeping() returns void
language sql
as $$
  delete from auth.one_time_codes where expires_at < now();
  delete from auth.rate_limits where used_at < now() - interval '1 day';
  delete from auth.users
  where email_confirmed_at is null
    and greatest(created_at, coalesce(confirmation_sent_at, created_at)) < now() - interval '1 day';
$$;

revoke all on function auth.housekeeping() from public, anon, authenticated;
