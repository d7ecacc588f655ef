-- Uses of the procedures' rate-limited actions, one row each, so that a limit holds for any
-- window of its length (not only for fixed clock windows).
create table public.pw_rate_limits (
  user_id uuid not null references auth.users (id) on delete cascade,
  action text not null,
  used_at timestamptz not null
);
create index pw_rate_limits_use on public.pw_rate_limits (user_id, action, used_at);

alter table public.pw_rate_limits enable row level security;
revoke all on public.pw_rate_limits from public, anon, authenticated;
