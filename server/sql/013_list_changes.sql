-- The queued changes of pw_mutate: lists, items and personal records. Each function applies one
-- change for p_user or refuses it; pw_mutate records the operation in the same transaction.
-- Locks: the list row first (items share it, list changes hold it exclusively), then the record,
-- then the accounts' revisions (pw_internal.bump).

-- "create": a new list with version 1, key version 1 and its first items.
create function pw_internal.create_list(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_list uuid := pw_internal.uuid_of(p_data -> 'list_id');
  v_envelope jsonb := pw_internal.envelope_of(p_data -> 'envelope');
  v_owner_key jsonb := pw_internal.envelope_of(p_data -> 'owner_key');
  v_items jsonb := pw_internal.array_of(p_data -> 'items');
  v_inserted integer;
begin
  insert into public.pw_lists (id, owner_id, owner_key, envelope)
  values (v_list, p_user, v_owner_key, v_envelope)
  on conflict (id) do nothing;
  if not found then
    perform pw_internal.refuse('version_conflict');
  end if;

  insert into public.pw_items (id, list_id, key_version, envelope)
  select pw_internal.uuid_of(e.value -> 'id'), v_list, 1,
         pw_internal.envelope_of(pw_internal.object_of(e.value) -> 'envelope')
  from jsonb_array_elements(v_items) with ordinality e
  order by e.ordinality
  on conflict (id) do nothing;
  get diagnostics v_inserted = row_count;
  if v_inserted <> jsonb_array_length(v_items) then
    perform pw_internal.refuse('version_conflict');
  end if;

  perform pw_internal.bump(array[p_user]);
end
$$;

-- "list_update", "list_archive", "list_delete", "list_restore", "list_purge": the owner's.
create function pw_internal.change_list(p_user uuid, p_action text, p_data jsonb) returns void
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

  v_audience := pw_internal.list_audience(v_id);
  if p_action = 'list_purge' then
    delete from public.pw_lists where id = v_id;
  else
    update public.pw_lists set
      version = version + 1,
      updated_at = now(),
      envelope = coalesce(v_envelope, envelope),
      archived = coalesce(v_archived, archived),
      deleted_at = case p_action when 'list_delete' then now() when 'list_restore' then null else deleted_at end,
      purge_at = case p_action when 'list_delete' then now() + interval '30 days' when 'list_restore' then null else purge_at end
    where id = v_id;
  end if;
  perform pw_internal.bump(v_audience);
end
$$;

-- "item_create", "item_update", "item_delete", "item_restore", "item_purge": the owner's or an editor's.
create function pw_internal.change_item(p_user uuid, p_action text, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
  v_list_id uuid := pw_internal.uuid_of(p_data -> 'list_id');
  v_base integer := pw_internal.int_of(p_data -> 'base');
  v_key_version integer := pw_internal.optional_int_of(p_data -> 'key_version');
  v_envelope jsonb;
  v_list public.pw_lists;
  v_item public.pw_items;
  v_role text;
begin
  if p_action in ('item_create', 'item_update') then
    v_envelope := pw_internal.envelope_of(p_data -> 'envelope');
  end if;

  select * into v_list from public.pw_lists
  where id = v_list_id and pw_internal.live(purge_at)
  for share;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  if p_action <> 'item_create' then
    select * into v_item from public.pw_items
    where id = v_id and list_id = v_list_id and pw_internal.live(purge_at)
    for update;
    if not found then
      perform pw_internal.refuse('gone');
    end if;
  end if;

  v_role := case when v_list.owner_id = p_user then 'owner'
                 else (select role from public.pw_members where list_id = v_list_id and user_id = p_user) end;
  if v_role is null or v_role = 'viewer' or v_list.deleted_at is not null or v_list.rotate_required then
    perform pw_internal.refuse('permission_changed');
  end if;
  if p_action = 'item_create' then
    if v_base <> 0 then
      perform pw_internal.refuse('version_conflict');
    end if;
  elsif v_item.version <> v_base then
    perform pw_internal.refuse('version_conflict');
  end if;
  if v_key_version <> v_list.key_version then
    perform pw_internal.refuse('keys_changed');
  end if;

  case p_action
    when 'item_create' then
      insert into public.pw_items (id, list_id, key_version, envelope)
      values (v_id, v_list_id, v_list.key_version, v_envelope)
      on conflict (id) do nothing;
      if not found then
        perform pw_internal.refuse('version_conflict');
      end if;
    when 'item_purge' then
      delete from public.pw_items where id = v_id;
    else
      update public.pw_items set
        version = version + 1,
        updated_at = now(),
        key_version = case when v_envelope is null then key_version else v_list.key_version end,
        envelope = coalesce(v_envelope, envelope),
        deleted_at = case p_action when 'item_delete' then now() when 'item_restore' then null else deleted_at end,
        purge_at = case p_action when 'item_delete' then now() + interval '30 days' when 'item_restore' then null else purge_at end
      where id = v_id;
  end case;
  perform pw_internal.bump(pw_internal.list_audience(v_list_id));
end
$$;

-- "personal": replaces one of the caller's private records when "base" is its stored version (0 for none).
create function pw_internal.change_personal(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
  v_kind text := pw_internal.kind_of(p_data -> 'kind');
  v_base integer := pw_internal.int_of(p_data -> 'base');
  v_envelope jsonb := pw_internal.envelope_of(p_data -> 'envelope');
begin
  if pw_internal.optional_uuid_of(p_data -> 'list_id') <> v_id then
    perform pw_internal.refuse('invalid_data');
  end if;
  if v_base = 0 then
    insert into public.pw_personal (user_id, kind, id, version, envelope)
    values (p_user, v_kind, v_id, 1, v_envelope)
    on conflict do nothing;
  else
    update public.pw_personal set version = v_base + 1, envelope = v_envelope, updated_at = now()
    where user_id = p_user and kind = v_kind and id = v_id and version = v_base;
  end if;
  if not found then
    perform pw_internal.refuse('version_conflict');
  end if;
  perform pw_internal.bump(array[p_user]);
end
$$;

revoke all on all functions in schema pw_internal from public, anon, authenticated;
