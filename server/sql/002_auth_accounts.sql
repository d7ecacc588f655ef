-- Accounts and sessions of the auth service, kept by the gateway. The procedures use only
-- auth.users (id, email, email_confirmed_at), auth.uid() and auth.jwt(), which a hosted database
-- provides under the same names.
create schema if not exists auth;
revoke all on schema auth from public;

create table auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null,
  password_hash text not null,                 -- Argon2id string
  email_confirmed_at timestamptz,
  confirmation_sent_at timestamptz,
  recovery_sent_at timestamptz,
  last_sign_in_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index users_email_key on auth.users (lower(email));

-- From sign-in to sign-out or a password change; access tokens carry the session id.
create table auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  amr_method text not null check (amr_method in ('password', 'otp')),
  authenticated_at timestamptz not null default now(),   -- the "amr" timestamp of its tokens
  created_at timestamptz not null default now(),
  refreshed_at timestamptz
);
create index sessions_user on auth.sessions (user_id);

-- Stored as digests. Each token is spent by its use; presenting a spent token ends its session.
create table auth.refresh_tokens (
  token_hash text primary key,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  created_at timestamptz not null default now(),
  spent_at timestamptz
);
create index refresh_tokens_session on auth.refresh_tokens (session_id);

-- Confirmation links, recovery codes and PKCE authorisation codes, stored as digests. A six-digit
-- code is hashed together with its account, so digests of different accounts may repeat.
create table auth.one_time_codes (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  purpose text not null check (purpose in ('confirmation', 'recovery', 'pkce')),
  code_hash text not null,
  code_challenge text,                         -- PKCE: base64url SHA-256 of the client's verifier
  redirect_to text,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null
);
create index one_time_codes_hash on auth.one_time_codes (code_hash);
create index one_time_codes_user on auth.one_time_codes (user_id, purpose);

-- The claims of the request's access token, set by the gateway for the transaction.
create function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), '')::jsonb, '{}'::jsonb)
$$;

-- The signed-in user of the request, or null.
create function auth.uid() returns uuid
language sql stable
as $$
  select case
    when auth.jwt() ->> 'sub' ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
    then (auth.jwt() ->> 'sub')::uuid
  end
$$;

grant usage on schema auth to anon, authenticated;
grant execute on function auth.jwt(), auth.uid() to anon, authenticated;
