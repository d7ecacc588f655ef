-- The tables of schema public are reached only through the procedures (security definer functions
-- owned by the migrating role). Row-level security without policies keeps them closed to the
-- request roles even where a database grants new tables to them by default.

-- One vault per account: the recovery envelope of the master key and the account's public keys.
create table public.pw_vaults (
  user_id uuid primary key references auth.users (id) on delete cascade,
  envelope jsonb not null,
  public_keys jsonb not null,                  -- {"exchange", "signing"}
  revision integer not null default 1,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- A device id belongs to one account for good; revoking is final.
create table public.pw_devices (
  id uuid primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  platform text not null,
  model text,
  app_version text,
  created_at timestamptz not null default now(),
  last_seen timestamptz not null default now(),
  revoked_at timestamptz
);
create index pw_devices_user on public.pw_devices (user_id, created_at);

-- A new device's request to receive the master key from an unlocked device of the same account.
create table public.pw_pairings (
  id uuid primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  device_id uuid not null,                     -- the new device
  name text not null,
  platform text not null,
  challenge text not null,
  envelope jsonb,                              -- the sealed master key, once approved
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  approved_at timestamptz,
  claimed_at timestamptz
);
create index pw_pairings_user on public.pw_pairings (user_id);

alter table public.pw_vaults enable row level security;
alter table public.pw_devices enable row level security;
alter table public.pw_pairings enable row level security;
revoke all on public.pw_vaults, public.pw_devices, public.pw_pairings from public, anon, authenticated;
