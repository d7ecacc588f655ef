-- The sharing commands of pw_mutate: "invite", "accept", "decline", "leave" and "rotate".
-- Each that touches a list holds the list row exclusively before anything else.

-- Locks a live list for a change of its sharing; "gone" when there is none.
create function pw_internal.lock_list(p_list uuid) returns public.pw_lists
language plpgsql
as $$
declare
  v_list public.pw_lists;
begin
  select * into v_list from public.pw_lists
  where id = p_list and pw_internal.live(purge_at)
  for update;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  return v_list;
end
$$;

-- "invite": the owner offers the list key to another account; a new offer replaces an earlier one.
create function pw_internal.invite(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_target uuid := pw_internal.uuid_of(p_data -> 'target');
  v_role text := pw_internal.role_of(p_data -> 'role');
  v_key_version integer := pw_internal.int_of(p_data -> 'key_version');
  v_keys jsonb := pw_internal.keys_of(p_data -> 'public_keys');
  v_envelope jsonb := pw_internal.share_of(p_data -> 'envelope');
  v_list public.pw_lists := pw_internal.lock_list(pw_internal.uuid_of(p_data -> 'list_id'));
begin
  if v_list.owner_id <> p_user then
    perform pw_internal.refuse('permission_changed');
  end if;
  if pw_internal.public_keys(v_target) is distinct from v_keys or v_key_version <> v_list.key_version then
    perform pw_internal.refuse('keys_changed');
  end if;
  if v_target = p_user
     or exists (select from public.pw_members where list_id = v_list.id and user_id = v_target) then
    perform pw_internal.refuse('version_conflict');
  end if;

  delete from public.pw_invitations where list_id = v_list.id and target_id = v_target;
  insert into public.pw_invitations (id, list_id, target_id, role, key_version, envelope, expires_at)
  values (gen_random_uuid(), v_list.id, v_target, v_role, v_key_version, v_envelope, now() + interval '7 days');
  perform pw_internal.bump(array[v_target]);
end
$$;

-- "accept": the invited account becomes a member with the offered role and share.
create function pw_internal.accept(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
  v_owner_keys jsonb := pw_internal.keys_of(p_data -> 'owner_keys');
  v_list public.pw_lists;
  v_invitation public.pw_invitations;
begin
  select * into v_invitation from public.pw_invitations where id = v_id and target_id = p_user;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  v_list := pw_internal.lock_list(v_invitation.list_id);
  -- Read again under the list lock: the owner may have replaced or withdrawn it meanwhile.
  select * into v_invitation from public.pw_invitations where id = v_id and target_id = p_user for update;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  if v_invitation.expires_at <= now() then
    perform pw_internal.refuse('invitation_expired');
  end if;
  if pw_internal.public_keys(v_list.owner_id) is distinct from v_owner_keys
     or v_invitation.key_version <> v_list.key_version then
    perform pw_internal.refuse('keys_changed');
  end if;

  insert into public.pw_members (list_id, user_id, role, envelope, key_version)
  values (v_list.id, p_user, v_invitation.role, v_invitation.envelope, v_invitation.key_version);
  delete from public.pw_invitations where id = v_id;
  perform pw_internal.bump(pw_internal.list_audience(v_list.id));
end
$$;

-- "decline": the invited account turns the offer down.
create function pw_internal.decline(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
begin
  delete from public.pw_invitations where id = v_id and target_id = p_user;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  perform pw_internal.bump(array[p_user]);
end
$$;

-- "leave": a member gives up the list; the key it held must be replaced before the next change.
create function pw_internal.leave(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_list public.pw_lists := pw_internal.lock_list(pw_internal.uuid_of(p_data -> 'list_id'));
  v_audience uuid[] := pw_internal.list_audience(v_list.id);
begin
  delete from public.pw_members where list_id = v_list.id and user_id = p_user;
  if not found then
    perform pw_internal.refuse('permission_changed');
  end if;
  update public.pw_lists set rotate_required = true where id = v_list.id;
  perform pw_internal.bump(v_audience);
end
$$;

-- "rotate": the owner re-seals the list, every item and every remaining member's share under a new
-- key version, and "target" (when given) loses its membership. The request must name exactly the
-- current items and members, so that nothing stays readable under the old key.
create function pw_internal.rotate(p_user uuid, p_data jsonb) returns void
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
             'envelope', pw_internal.envelope_of(e -> 'envelope'))), '[]')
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
  update public.pw_items i set version = i.version + 1, key_version = v_key_version, envelope = g.envelope
  from jsonb_to_recordset(v_items) g(id uuid, envelope jsonb)
  where i.id = g.id and i.list_id = v_list.id;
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

revoke all on all functions in schema pw_internal from public, anon, authenticated;
