-- pw_mutate with less work per change: item updates can stay on their page (no index names the column every
-- update writes), a signal costs one index fewer, the request checks are expressions the planner folds into the
-- calling statement rather than function calls, and the revisions move on in the statement that applies the change's
-- procedure, not in a function of their own.

-- Item changes are read per visible list (pw_items_list); an index on the stamp every update writes only kept
-- updates from staying on their page.
drop index public.pw_items_changed;

-- A signal is named by its account and revision (its reads all go by account, revision or transaction); the id
-- stays, taken from its sequence, for the order the realtime reader hands signals on in.
alter table public.pw_signals drop constraint pw_signals_pkey;
drop index public.pw_signals_user;
alter table public.pw_signals add primary key (user_id, revision);

-- Raises the refusal p_code where a value of p_type's type is expected.
create function pw_internal.refused(p_code text, p_type anyelement) returns anyelement
language plpgsql
as $$
begin
  raise exception using errcode = 'P0001', message = p_code;
end
$$;

-- The validators as single expressions: the planner inlines them into the statement that uses them.
create or replace function pw_internal.object_of(p_value jsonb) returns jsonb
language sql
as $$
  select case when jsonb_typeof(p_value) = 'object' then p_value
              else pw_internal.refused('invalid_data', null::jsonb) end
$$;

create or replace function pw_internal.uuid_of(p_value jsonb) returns uuid
language sql
as $$
  select case when jsonb_typeof(p_value) = 'string'
                   and p_value #>> '{}' ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
              then (p_value #>> '{}')::uuid
              else pw_internal.refused('invalid_data', null::uuid) end
$$;

create or replace function pw_internal.int_of(p_value jsonb) returns integer
language sql
as $$
  select case when jsonb_typeof(p_value) = 'number'
                   and p_value::numeric between 0 and 2147483647
                   and p_value::numeric = trunc(p_value::numeric)
              then p_value::numeric::integer
              else pw_internal.refused('invalid_data', null::integer) end
$$;

create or replace function pw_internal.optional_int_of(p_value jsonb) returns integer
language sql
as $$
  select case when p_value is null or jsonb_typeof(p_value) = 'null' then null
              else pw_internal.int_of(p_value) end
$$;

create or replace function pw_internal.sealed_of(p_value jsonb, p_members text[]) returns jsonb
language sql
as $$
  select case when jsonb_typeof(p_value) = 'object'
                   and jsonb_typeof(p_value -> 'v') = 'number'
                   and p_value ?& p_members
                   and not jsonb_path_exists(p_value - 'v', 'strict $.* ? (@.type() != "string")')
                   and octet_length(p_value::text) <= 65536
              then p_value
              else pw_internal.refused('invalid_data', null::jsonb) end
$$;

-- "list_update", "list_archive", "list_delete", "list_restore", "list_purge": the owner's.
create or replace function pw_internal.change_list(p_user uuid, p_action text, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'list_id');
  v_base integer := pw_internal.int_of(p_data -> 'base');
  v_key_version integer := pw_internal.optional_int_of(p_data -> 'key_version');
  v_envelope jsonb;
  v_archived boolean;
  v_list public.pw_lists;
  v_audience uuid[];
begin
  if p_action = 'list_update' then
    v_envelope := pw_internal.envelope_of(p_data -> 'envelope');
  elsif p_action = 'list_archive' then
    v_archived := pw_internal.bool_of(p_data -> 'archived');
  end if;

  loop
    if p_action <> 'list_purge' then
      -- Every check in the statement: the row lock it takes is the change's. The owner and the members then move
      -- on, in id order, so that changes with overlapping audiences cannot deadlock.
      with changed as (
        update public.pw_lists set
          version = version + 1,
          updated_at = now(),
          envelope = coalesce(v_envelope, envelope),
          archived = coalesce(v_archived, archived),
          deleted_at = case p_action when 'list_delete' then now() when 'list_restore' then null else deleted_at end,
          purge_at = case p_action when 'list_delete' then now() + interval '30 days' when 'list_restore' then null else purge_at end
        where id = v_id and pw_internal.live(purge_at)
          and owner_id = p_user and not rotate_required
          and (deleted_at is null or p_action = 'list_restore')
          and version = v_base
          and (v_key_version is null or key_version = v_key_version)
        returning owner_id
      ), bumped as (
        insert into public.pw_user_state as s (user_id, revision)
        select a.user_id, 1
        from (select owner_id as user_id from changed
              union
              select m.user_id from public.pw_members m where m.list_id = v_id and exists (select from changed)) a
        order by a.user_id
        on conflict (user_id) do update set revision = s.revision + 1
        returning s.user_id, s.revision
      )
      insert into public.pw_signals (user_id, revision) select user_id, revision from bumped;
      if found then
        return;
      end if;
    end if;

    -- The change did not apply, or it is a purge: the checks one by one, under the row lock.
    select * into v_list from public.pw_lists
    where id = v_id and pw_internal.live(purge_at)
    for update;
    if not found then
      perform pw_internal.refuse('gone');
    end if;
    if v_list.owner_id <> p_user
       or v_list.rotate_required
       or (v_list.deleted_at is not null and p_action not in ('list_restore', 'list_purge')) then
      perform pw_internal.refuse('permission_changed');
    end if;
    if v_list.version <> v_base then
      perform pw_internal.refuse('version_conflict');
    end if;
    if v_key_version <> v_list.key_version then
      perform pw_internal.refuse('keys_changed');
    end if;
    if p_action = 'list_purge' then
      v_audience := pw_internal.list_audience(v_id);
      delete from public.pw_lists where id = v_id;
      perform pw_internal.bump(v_audience);
      return;
    end if;
    -- Every check passes: the list changed between the two statements. Apply the change now.
  end loop;
end
$$;

-- "item_create", "item_update", "item_delete", "item_restore", "item_purge": the owner's or an editor's.
create or replace function pw_internal.change_item(p_user uuid, p_action text, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
  v_list_id uuid := pw_internal.uuid_of(p_data -> 'list_id');
  v_base integer := pw_internal.int_of(p_data -> 'base');
  v_key_version integer := pw_internal.optional_int_of(p_data -> 'key_version');
  v_envelope jsonb;
  v_list public.pw_lists;
  v_allowed boolean;
  v_version integer;
begin
  if p_action in ('item_create', 'item_update') then
    v_envelope := pw_internal.envelope_of(p_data -> 'envelope');
  end if;

  -- Shared, the list keeps its state, owner and members until this change commits.
  select * into v_list from public.pw_lists
  where id = v_list_id and pw_internal.live(purge_at)
  for share;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  v_allowed := v_list.owner_id = p_user;
  if not v_allowed then
    v_allowed := coalesce((select role = 'editor' from public.pw_members
                           where list_id = v_list_id and user_id = p_user), false);
  end if;
  v_allowed := v_allowed and v_list.deleted_at is null and not v_list.rotate_required;

  if p_action = 'item_create' then
    if not v_allowed then
      perform pw_internal.refuse('permission_changed');
    end if;
    if v_base <> 0 then
      perform pw_internal.refuse('version_conflict');
    end if;
    if v_key_version <> v_list.key_version then
      perform pw_internal.refuse('keys_changed');
    end if;
    insert into public.pw_items (id, list_id, key_version, envelope)
    values (v_id, v_list_id, v_list.key_version, v_envelope)
    on conflict (id) do nothing;
    if not found then
      perform pw_internal.refuse('version_conflict');
    end if;
  else
    loop
      if v_allowed and (v_key_version is null or v_key_version = v_list.key_version) then
        -- The version check in the statement: the row lock it takes is the change's.
        if p_action = 'item_purge' then
          delete from public.pw_items
          where id = v_id and list_id = v_list_id and pw_internal.live(purge_at) and version = v_base;
        else
          update public.pw_items set
            version = version + 1,
            updated_at = now(),
            key_version = case when v_envelope is null then key_version else v_list.key_version end,
            envelope = coalesce(v_envelope, envelope),
            deleted_at = case p_action when 'item_delete' then now() when 'item_restore' then null else deleted_at end,
            purge_at = case p_action when 'item_delete' then now() + interval '30 days' when 'item_restore' then null else purge_at end
          where id = v_id and list_id = v_list_id and pw_internal.live(purge_at) and version = v_base;
        end if;
        exit when found;
      end if;

      -- The change did not apply: the checks one by one, under the item's row lock.
      select version into v_version from public.pw_items
      where id = v_id and list_id = v_list_id and pw_internal.live(purge_at)
      for update;
      if not found then
        perform pw_internal.refuse('gone');
      end if;
      if not v_allowed then
        perform pw_internal.refuse('permission_changed');
      end if;
      if v_version <> v_base then
        perform pw_internal.refuse('version_conflict');
      end if;
      if v_key_version <> v_list.key_version then
        perform pw_internal.refuse('keys_changed');
      end if;
      -- Every check passes: the item changed between the two statements. Apply the change now.
    end loop;
  end if;

  -- The owner and the members move on, in id order, so that changes with overlapping audiences cannot deadlock.
  with bumped as (
    insert into public.pw_user_state as s (user_id, revision)
    select a.user_id, 1
    from (select v_list.owner_id as user_id
          union
          select m.user_id from public.pw_members m where m.list_id = v_list_id) a
    order by a.user_id
    on conflict (user_id) do update set revision = s.revision + 1
    returning s.user_id, s.revision
  )
  insert into public.pw_signals (user_id, revision) select user_id, revision from bumped;
end
$$;

drop function pw_internal.bump_list(uuid);

create or replace function public.pw_mutate(p_device uuid, p_operation uuid, p_action text, p_data jsonb) returns jsonb
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
as $$
declare
  v_caller uuid := auth.uid();
  v_seen_due boolean;
  v_new boolean;
begin
  if v_caller is null then
    perform pw_internal.deny('not_authenticated');
  end if;
  -- The device check and the operation's record in one statement: nothing is recorded for a foreign device.
  with device as (
    select d.last_seen < now() - interval '1 minute' as seen_due
    from public.pw_devices d
    where d.id = p_device and d.user_id = v_caller and d.revoked_at is null
  ), applied as (
    insert into public.pw_operations (user_id, operation_id)
    select v_caller, p_operation from device where p_operation is not null
    on conflict do nothing
    returning 1
  )
  select d.seen_due, exists (select from applied) into v_seen_due, v_new from device d;
  if not found then
    perform pw_internal.deny('device_required');
  end if;
  if p_operation is null then
    perform pw_internal.refuse('invalid_data');
  end if;
  p_data := pw_internal.object_of(p_data);

  if v_new then
    case
      when p_action in ('item_create', 'item_update', 'item_delete', 'item_restore', 'item_purge') then
        perform pw_internal.change_item(v_caller, p_action, p_data);
      when p_action in ('list_update', 'list_archive', 'list_delete', 'list_restore', 'list_purge') then
        perform pw_internal.change_list(v_caller, p_action, p_data);
      when p_action = 'create' then
        perform pw_internal.create_list(v_caller, p_data);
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

revoke all on all functions in schema pw_internal from public, anon, authenticated;
