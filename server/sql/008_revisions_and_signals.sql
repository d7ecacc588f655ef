-- What keeps clients in step: applied operation ids (a resent change is not applied twice), each
-- account's revision (moved on by every change to what the account sees) and the signals, one row
-- per change and account, whose inserts the realtime feed delivers.
create table public.pw_operations (
  user_id uuid not null references auth.users (id) on delete cascade,
  operation_id uuid not null,
  applied_at timestamptz not null default now(),
  primary key (user_id, operation_id)
);

create table public.pw_user_state (
  user_id uuid primary key references auth.users (id) on delete cascade,
  revision bigint not null
);

create table public.pw_signals (
  id bigint generated always as identity primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  revision bigint not null,
  created_at timestamptz not null default now()
);
create index pw_signals_user on public.pw_signals (user_id);
create index pw_signals_created on public.pw_signals using brin (created_at);

alter table public.pw_operations enable row level security;
alter table public.pw_user_state enable row level security;
alter table public.pw_signals enable row level security;
revoke all on public.pw_operations, public.pw_user_state, public.pw_signals from public, anon, authenticated;

-- A realtime feed that reads as the subscriber sees only that subscriber's signals.
create policy pw_signals_own on public.pw_signals for select to authenticated using (user_id = auth.uid());
grant select on public.pw_signals to authenticated;
