-- Migrations are the numbered files of this folder. pemberwick-server (at start, or alone with
-- --migrate-only) applies them in file-name order, each once:
--   1. take the session advisory lock 7320417, so that two starting servers do not race;
--   2. create table if not exists public.pw_schema_migrations
--        (name text primary key, applied_at timestamptz not null default now());
--   3. for every file whose name is not in that table: in one transaction, run the file and insert
--      its name.
-- A file holds plain SQL only (no transaction control, no client meta-commands). An applied file is
-- never edited; a change comes as a new file.

-- The request roles of the gateway: a request without a user runs as anon, a signed-in user's
-- request as authenticated. On a hosted database they exist already.
do $$
begin
  if not exists (select from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
end
$$;

-- Nothing is reachable unless granted: functions created from now on are not executable by
-- everybody, and the request roles may call into public but not create anything there.
alter default privileges revoke execute on functions from public;
revoke create on schema public from public;
grant usage on schema public to anon, authenticated;
