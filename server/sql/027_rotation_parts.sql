-- A rotation of a list too large for one request arrives in parts: "rotate_part" keeps re-sealed items
-- under the coming key version, and the "rotate" that names them without an envelope applies them with
-- everything else in one transaction. Parts of an abandoned rotation go with the next housekeeping day.
create table public.pw_rotation_parts (
  list_id uuid not null references public.pw_lists (id) on delete cascade,
  key_version integer not null,
  item_id uuid not null,
  item_version integer not null,
  envelope jsonb not null,
  staged_at timestamptz not null default now(),
  primary key (list_id, key_version, item_id)
);
create index pw_rotation_parts_staged on public.pw_rotation_parts (staged_at);
alter table public.pw_rotation_parts enable row level security;
revoke all on public.pw_rotation_parts from public, anon, authenticated;

-- "rotate_part" {"list_id", "key_version", "items"}: the owner stages re-sealed items of the list under
-- the next key version; each must be a current item with its current version.
create function pw_internal.rotate_part(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_key_version integer := pw_internal.int_of(p_data -> 'key_version');
  v_item_data jsonb := pw_internal.array_of(p_data -> 'items');
  v_items jsonb := (
    select coalesce(jsonb_agg(jsonb_build_object(
             'id', pw_internal.uuid_of(e -> 'id'),
             'version', pw_internal.int_of(e -> 'version'),
             'envelope', pw_internal.envelope_of(e -> 'envelope'))), '[]')
    from jsonb_array_elements(v_item_data) e);
  v_list public.pw_lists := pw_internal.lock_list(pw_internal.uuid_of(p_data -> 'list_id'));
begin
  if v_list.owner_id <> p_user then
    perform pw_internal.refuse('permission_changed');
  end if;
  if v_key_version <> v_list.key_version + 1
     or exists (select from jsonb_to_recordset(v_items) g(id uuid, version integer)
                where not exists (select from public.pw_items i
                                  where i.id = g.id and i.list_id = v_list.id and i.version = g.version
                                    and pw_internal.live(i.purge_at)))
     or (select count(distinct g.id) <> count(*) from jsonb_to_recordset(v_items) g(id uuid)) then
    perform pw_internal.refuse('version_conflict');
  end if;
  insert into public.pw_rotation_parts (list_id, key_version, item_id, item_version, envelope)
  select v_list.id, v_key_version, g.id, g.version, g.envelope
  from jsonb_to_recordset(v_items) g(id uuid, version integer, envelope jsonb)
  on conflict (list_id, key_version, item_id) do update
    set item_version = excluded.item_version, envelope = excluded.envelope, staged_at = now();
end
$$;

-- "rotate": as before, and an item named without "envelope" takes the one staged for it by "rotate_part"
-- at its current version ("version_conflict" when there is none).
create or replace function pw_internal.rotate(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_base integer := pw_internal.int_of(p_data -> 'base');
  v_key_version integer := pw_internal.int_of(p_data -> 'key_version');
  v_target uuid := pw_internal.optional_uuid_of(p_data -> 'target');
  v_owner_key jsonb := pw_internal.envelope_of(p_data -> 'owner_key');
  v_envelope jsonb := pw_internal.envelope_of(p_data -> 'envelope');
  v_item_data jsonb := pw_internal.array_of(p_data -> 'items');
  v_member_data jsonb := pw_internal.array_of(p_data -> 'members');
  -- The request's items and members, checked and in a form that queries can read as rows.
  v_items jsonb := (
    select coalesce(jsonb_agg(jsonb_build_object(
             'id', pw_internal.uuid_of(e -> 'id'),
             'version', pw_internal.int_of(e -> 'version'),
             'envelope', case when pw_internal.object_of(e) ? 'envelope'
                              then pw_internal.envelope_of(e -> 'envelope') end)), '[]')
    from jsonb_array_elements(v_item_data) e);
  v_members jsonb := (
    select coalesce(jsonb_agg(jsonb_build_object(
             'user_id', pw_internal.uuid_of(e -> 'user_id'),
             'role', pw_internal.role_of(e -> 'role'),
             'public_keys', pw_internal.keys_of(e -> 'public_keys'),
             'envelope', pw_internal.share_of(e -> 'envelope'))), '[]')
    from jsonb_array_elements(v_member_data) e);
  v_list public.pw_lists := pw_internal.lock_list(pw_internal.uuid_of(p_data -> 'list_id'));
  v_audience uuid[];
begin
  if v_list.owner_id <> p_user then
    perform pw_internal.refuse('permission_changed');
  end if;
  -- Equal counts and every current row named once make the two sets equal.
  if v_list.version <> v_base
     or v_key_version <> v_list.key_version + 1
     or jsonb_array_length(v_items)
        <> (select count(*) from public.pw_items where list_id = v_list.id and pw_internal.live(purge_at))
     or exists (select from public.pw_items i
                where i.list_id = v_list.id and pw_internal.live(i.purge_at)
                  and not exists (select from jsonb_to_recordset(v_items) g(id uuid, version integer) where g.id = i.id and g.version = i.version))
     or exists (select from jsonb_to_recordset(v_items) g(id uuid, version integer, envelope jsonb)
                where nullif(g.envelope, 'null') is null
                  and not exists (select from public.pw_rotation_parts p
                                  where p.list_id = v_list.id and p.key_version = v_key_version
                                    and p.item_id = g.id and p.item_version = g.version))
     or jsonb_array_length(v_members)
        <> (select count(*) from public.pw_members where list_id = v_list.id and user_id is distinct from v_target)
     or exists (select from public.pw_members m
                where m.list_id = v_list.id and m.user_id is distinct from v_target
                  and not exists (select from jsonb_to_recordset(v_members) g(user_id uuid) where g.user_id = m.user_id)) then
    perform pw_internal.refuse('version_conflict');
  end if;
  if exists (select from jsonb_to_recordset(v_members) g(user_id uuid, public_keys jsonb)
             where pw_internal.public_keys(g.user_id) is distinct from g.public_keys) then
    perform pw_internal.refuse('keys_changed');
  end if;

  v_audience := pw_internal.list_audience(v_list.id)
    || array(select target_id from public.pw_invitations where list_id = v_list.id);
  delete from public.pw_invitations where list_id = v_list.id;
  delete from public.pw_members where list_id = v_list.id and user_id = v_target;
  update public.pw_members m set role = g.role, envelope = g.envelope, key_version = v_key_version
  from jsonb_to_recordset(v_members) g(user_id uuid, role text, envelope jsonb)
  where m.list_id = v_list.id and m.user_id = g.user_id;
  -- Items past their purge time were not named; they go now rather than stay under the old key.
  delete from public.pw_items where list_id = v_list.id and not pw_internal.live(purge_at);
  update public.pw_items i set version = i.version + 1, key_version = v_key_version,
    envelope = coalesce(nullif(g.envelope, 'null'),
                        (select p.envelope from public.pw_rotation_parts p
                         where p.list_id = v_list.id and p.key_version = v_key_version and p.item_id = g.id))
  from jsonb_to_recordset(v_items) g(id uuid, envelope jsonb)
  where i.id = g.id and i.list_id = v_list.id;
  delete from public.pw_rotation_parts where list_id = v_list.id;
  update public.pw_lists set
    version = version + 1,
    key_version = v_key_version,
    owner_key = v_owner_key,
    envelope = v_envelope,
    rotate_required = false
  where id = v_list.id;
  perform pw_internal.bump(v_audience);
end
$$;

create or replace function public.pw_mutate(p_device uuid, p_operation uuid, p_action text, p_data jsonb) returns jsonb
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
as $$
declare
  v_caller uuid;
  v_seen_due boolean;
begin
  select caller, seen_due into v_caller, v_seen_due from pw_internal.device_caller(p_device);
  if p_operation is null then
    perform pw_internal.refuse('invalid_data');
  end if;
  p_data := pw_internal.object_of(p_data);

  insert into pw_operations (user_id, operation_id) values (v_caller, p_operation)
  on conflict do nothing;
  if found then
    case
      when p_action = 'create' then
        perform pw_internal.create_list(v_caller, p_data);
      when p_action in ('list_update', 'list_archive', 'list_delete', 'list_restore', 'list_purge') then
        perform pw_internal.change_list(v_caller, p_action, p_data);
      when p_action in ('item_create', 'item_update', 'item_delete', 'item_restore', 'item_purge') then
        perform pw_internal.change_item(v_caller, p_action, p_data);
      when p_action = 'personal' then
        perform pw_internal.change_personal(v_caller, p_data);
      when p_action = 'invite' then
        perform pw_internal.invite(v_caller, p_data);
      when p_action = 'accept' then
        perform pw_internal.accept(v_caller, p_data);
      when p_action = 'decline' then
        perform pw_internal.decline(v_caller, p_data);
      when p_action = 'leave' then
        perform pw_internal.leave(v_caller, p_data);
      when p_action = 'rotate' then
        perform pw_internal.rotate(v_caller, p_data);
      when p_action = 'rotate_part' then
        perform pw_internal.rotate_part(v_caller, p_data);
      else
        perform pw_internal.refuse('invalid_data');
    end case;
  end if;

  if v_seen_due then
    perform pw_internal.touch_device(p_device);
  end if;
  return '{"ok": true}'::jsonb;
end
$$;

create or replace function pw_internal.housekeeping() returns void
language sql
as $$
  delete from public.pw_lists where id in (
    select id from public.pw_lists where purge_at <= now() for update skip locked);
  delete from public.pw_items where id in (
    select id from public.pw_items where purge_at <= now() for update skip locked);
  delete from public.pw_invitations where expires_at < now() - interval '1 day';
  delete from public.pw_pairings where expires_at < now() - interval '1 hour';
  delete from public.pw_recovery_challenges where expires_at < now();
  delete from public.pw_rotation_parts where staged_at < now() - interval '1 day';
  delete from public.pw_signals where created_at < now() - interval '1 day';
  delete from public.pw_rate_limits where used_at < now() - interval '1 day';
$$;

revoke all on all functions in schema pw_internal from public, anon, authenticated;
