-- Per-account counters of the procedures' rate-limited actions, in fixed windows.
create table public.pw_rate_limits (
  user_id uuid not null references auth.users (id) on delete cascade,
  action text not null,
  window_start timestamptz not null,
  hits integer not null,
  primary key (user_id, action, window_start)
);

alter table public.pw_rate_limits enable row level security;
revoke all on public.pw_rate_limits from public, anon, authenticated;
