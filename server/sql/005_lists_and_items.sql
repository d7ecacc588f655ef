-- Lists and their items. A record whose purge time has passed counts as gone everywhere and is
-- deleted by the snapshot or the periodic housekeeping.
create table public.pw_lists (
  id uuid primary key,
  owner_id uuid not null references auth.users (id) on delete cascade,
  version integer not null default 1,
  key_version integer not null default 1,
  owner_key jsonb not null,                    -- the list key sealed under the owner's master key
  envelope jsonb not null,
  archived boolean not null default false,
  rotate_required boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz,
  purge_at timestamptz
);
create index pw_lists_owner on public.pw_lists (owner_id);
create index pw_lists_purge on public.pw_lists (purge_at) where purge_at is not null;

create table public.pw_items (
  id uuid primary key,
  list_id uuid not null references public.pw_lists (id) on delete cascade,
  created_seq bigint generated always as identity,   -- stable creation order
  version integer not null default 1,
  key_version integer not null,
  envelope jsonb not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz,
  purge_at timestamptz
);
create index pw_items_list on public.pw_items (list_id, created_seq);
create index pw_items_purge on public.pw_items (purge_at) where purge_at is not null;

alter table public.pw_lists enable row level security;
alter table public.pw_items enable row level security;
revoke all on public.pw_lists, public.pw_items from public, anon, authenticated;
