-- An account's private records (trusted contacts, favorites, preferences), sealed by its devices.
create table public.pw_personal (
  user_id uuid not null references auth.users (id) on delete cascade,
  kind text not null check (kind in ('trust', 'favorite', 'preferences')),
  id uuid not null,
  version integer not null,
  envelope jsonb not null,
  updated_at timestamptz not null default now(),
  primary key (user_id, kind, id)
);

alter table public.pw_personal enable row level security;
revoke all on public.pw_personal from public, anon, authenticated;
