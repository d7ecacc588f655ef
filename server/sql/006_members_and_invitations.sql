-- Sharing: members hold the owner's share of the list key; an invitation offers one until accepted.
create table public.pw_members (
  list_id uuid not null references public.pw_lists (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null check (role in ('editor', 'viewer')),
  envelope jsonb not null,                     -- the share of the list key for this member
  key_version integer not null,
  joined_seq bigint generated always as identity,
  primary key (list_id, user_id)
);
create index pw_members_user on public.pw_members (user_id);

create table public.pw_invitations (
  id uuid primary key,
  list_id uuid not null references public.pw_lists (id) on delete cascade,
  target_id uuid not null references auth.users (id) on delete cascade,
  role text not null check (role in ('editor', 'viewer')),
  key_version integer not null,
  envelope jsonb not null,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  unique (list_id, target_id)
);
create index pw_invitations_target on public.pw_invitations (target_id);

alter table public.pw_members enable row level security;
alter table public.pw_invitations enable row level security;
revoke all on public.pw_members, public.pw_invitations from public, anon, authenticated;
