-- Request counters of the auth service in fixed windows, one row per key and window (a key names
-- what is counted: an address, an account, the server's hourly e-mail quota).
create table auth.rate_limits (
  key text not null,
  window_start timestamptz not null,
  hits integer not null,
  primary key (key, window_start)
);

-- Counts one request against p_key; false when its window had p_limit requests already.
create function auth.take_rate_limit(p_key text, p_window interval, p_limit integer) returns boolean
language plpgsql
as $$
declare
  v_allowed boolean;
begin
  insert into auth.rate_limits as r (key, window_start, hits)
  values (p_key, date_bin(p_window, now(), timestamptz '2000-01-01 00:00:00+00'), 1)
  on conflict (key, window_start) do update set hits = r.hits + 1
  returning r.hits <= p_limit into v_allowed;
  return v_allowed;
end
$$;
