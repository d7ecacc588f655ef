-- Sharing shows people: the inviter's address and the sealed list name reach the invitee, the owner sees
-- the members' and invitees' addresses and how many members each list has, and can withdraw an invitation. Addresses reach only those who
-- share the list with their owner: the invitee learns the inviter's, the owner the members' and invitees'.

-- The list's name sealed for the invitee and signed by the owner, in the form of a share. Older clients
-- send none.
alter table public.pw_invitations add column name_box jsonb;

-- The address of an account, or null when it has none.
create function pw_internal.email_of(p_user uuid) returns text
language sql stable
as $$
  select email from auth.users where id = p_user
$$;

-- "invite" takes an optional "name_box" along with the offer.
create or replace function pw_internal.invite(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_target uuid := pw_internal.uuid_of(p_data -> 'target');
  v_role text := pw_internal.role_of(p_data -> 'role');
  v_key_version integer := pw_internal.int_of(p_data -> 'key_version');
  v_keys jsonb := pw_internal.keys_of(p_data -> 'public_keys');
  v_envelope jsonb := pw_internal.share_of(p_data -> 'envelope');
  v_name_box jsonb := case when coalesce(jsonb_typeof(p_data -> 'name_box'), 'null') <> 'null'
                           then pw_internal.share_of(p_data -> 'name_box') end;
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
  insert into public.pw_invitations (id, list_id, target_id, role, key_version, envelope, name_box, expires_at)
  values (gen_random_uuid(), v_list.id, v_target, v_role, v_key_version, v_envelope, v_name_box,
          now() + interval '7 days');
  perform pw_internal.bump(array[v_target]);
end
$$;

-- What the invitee reads of an invitation beyond its record: the inviter's address and, when sent, the
-- sealed name.
create function pw_internal.invitation_people(p_invitation public.pw_invitations, p_owner uuid) returns jsonb
language sql stable
as $$
  select jsonb_strip_nulls(jsonb_build_object(
    'owner_email', pw_internal.email_of(p_owner),
    'name_box', p_invitation.name_box))
$$;

create or replace function pw_internal.invitation(p_user uuid, p_data jsonb) returns jsonb
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
  v_answer jsonb;
  v_expires_at timestamptz;
begin
  select jsonb_build_object(
           'id', i.id,
           'list_id', i.list_id,
           'owner_id', l.owner_id,
           'owner_keys', pw_internal.public_keys(l.owner_id),
           'role', i.role,
           'key_version', i.key_version,
           'expires_at', pw_internal.time_text(i.expires_at),
           'envelope', i.envelope)
         || pw_internal.invitation_people(i, l.owner_id),
         i.expires_at
  into v_answer, v_expires_at
  from public.pw_invitations i
  join public.pw_lists l on l.id = i.list_id
  where i.id = v_id and i.target_id = p_user and pw_internal.live(l.purge_at);
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  if v_expires_at <= now() then
    perform pw_internal.refuse('invitation_expired');
  end if;
  return v_answer;
end
$$;

-- Refuses unless the caller owns the live list.
create function pw_internal.require_owner(p_user uuid, p_list uuid) returns void
language plpgsql
as $$
begin
  if not exists (select from public.pw_lists
                 where id = p_list and owner_id = p_user and pw_internal.live(purge_at)) then
    perform pw_internal.refuse('permission_changed');
  end if;
end
$$;

-- "members": as before, with each member's address.
create or replace function pw_internal.members(p_user uuid, p_data jsonb) returns jsonb
language plpgsql
as $$
declare
  v_list uuid := pw_internal.uuid_of(p_data -> 'list_id');
begin
  perform pw_internal.require_owner(p_user, v_list);
  return coalesce((
    select jsonb_agg(jsonb_build_object(
             'user_id', m.user_id,
             'role', m.role,
             'public_keys', pw_internal.public_keys(m.user_id))
           || jsonb_strip_nulls(jsonb_build_object('email', pw_internal.email_of(m.user_id)))
           order by m.joined_seq)
    from public.pw_members m
    where m.list_id = v_list), '[]'::jsonb);
end
$$;

-- "invited" {"list_id"}: for the owner, the unexpired invitations of a list, oldest first.
create function pw_internal.invited(p_user uuid, p_data jsonb) returns jsonb
language plpgsql
as $$
declare
  v_list uuid := pw_internal.uuid_of(p_data -> 'list_id');
begin
  perform pw_internal.require_owner(p_user, v_list);
  return coalesce((
    select jsonb_agg(jsonb_build_object(
             'id', i.id,
             'user_id', i.target_id,
             'role', i.role,
             'expires_at', pw_internal.time_text(i.expires_at))
           || jsonb_strip_nulls(jsonb_build_object('email', pw_internal.email_of(i.target_id)))
           order by i.created_at, i.id)
    from public.pw_invitations i
    where i.list_id = v_list and i.expires_at > now()), '[]'::jsonb);
end
$$;

-- "withdraw" {"id"}: the owner takes back an invitation of one of its lists.
create function pw_internal.withdraw(p_user uuid, p_data jsonb) returns jsonb
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
  v_invitation public.pw_invitations;
begin
  select * into v_invitation from public.pw_invitations where id = v_id;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  perform pw_internal.require_owner(p_user, v_invitation.list_id);
  perform pw_internal.lock_list(v_invitation.list_id);
  delete from public.pw_invitations where id = v_id;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  perform pw_internal.bump(array[v_invitation.target_id]);
  return null;
end
$$;

create or replace function pw_internal.snapshot_of(p_user uuid, p_revision bigint) returns jsonb
language plpgsql stable
as $$
begin
  return (with visible as (
      select l.*, 'owner' as role, l.owner_key as key_box, null::jsonb as owner_keys
      from public.pw_lists l
      where l.owner_id = p_user and pw_internal.live(l.purge_at)
      union all
      select l.*, m.role, m.envelope, v.public_keys
      from public.pw_members m
      join public.pw_lists l on l.id = m.list_id
      left join public.pw_vaults v on v.user_id = l.owner_id
      where m.user_id = p_user and pw_internal.live(l.purge_at)
    )
    select jsonb_build_object(
      'revision', p_revision,
      'lists', coalesce((
        select jsonb_agg(
          jsonb_build_object(
            'id', v.id,
            'role', v.role,
            'owner_id', v.owner_id,
            'key_version', v.key_version,
            'key_box', v.key_box,
            'version', v.version,
            'envelope', v.envelope,
            'created_at', pw_internal.time_text(v.created_at),
            'updated_at', pw_internal.time_text(v.updated_at),
            'deleted_at', pw_internal.time_text(v.deleted_at),
            'purge_at', pw_internal.time_text(v.purge_at),
            'archived', v.archived,
            'rotate_required', v.rotate_required)
          || case when v.role = 'owner'
                  then jsonb_strip_nulls(jsonb_build_object('member_count', nullif(
                         (select count(*) from public.pw_members m where m.list_id = v.id), 0)))
                  else jsonb_build_object('owner_keys', v.owner_keys) end
          order by v.created_at, v.id)
        from visible v), '[]'::jsonb),
      'items', coalesce((
        select jsonb_agg(
          jsonb_build_object(
            'id', i.id,
            'list_id', i.list_id,
            'key_version', i.key_version,
            'version', i.version,
            'envelope', i.envelope,
            'created_at', pw_internal.time_text(i.created_at),
            'updated_at', pw_internal.time_text(i.updated_at),
            'deleted_at', pw_internal.time_text(i.deleted_at),
            'purge_at', pw_internal.time_text(i.purge_at))
          order by i.created_seq)
        from public.pw_items i
        join visible v on v.id = i.list_id
        where pw_internal.live(i.purge_at)), '[]'::jsonb),
      'personal', coalesce((
        select jsonb_agg(
          jsonb_build_object('kind', p.kind, 'id', p.id, 'version', p.version, 'envelope', p.envelope)
          order by p.kind, p.id)
        from public.pw_personal p
        where p.user_id = p_user), '[]'::jsonb),
      'invitations', coalesce((
        select jsonb_agg(
          jsonb_build_object(
            'id', i.id,
            'list_id', i.list_id,
            'owner_id', l.owner_id,
            'owner_keys', ok.public_keys,
            'role', i.role,
            'key_version', i.key_version,
            'expires_at', pw_internal.time_text(i.expires_at))
          || pw_internal.invitation_people(i, l.owner_id)
          order by i.created_at, i.id)
        from public.pw_invitations i
        join public.pw_lists l on l.id = i.list_id
        left join public.pw_vaults ok on ok.user_id = l.owner_id
        where i.target_id = p_user and i.expires_at > now() and pw_internal.live(l.purge_at)), '[]'::jsonb)));
end
$$;

create or replace function public.pw_access(p_device uuid, p_action text, p_data jsonb) returns jsonb
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
as $$
declare
  v_caller uuid;
  v_seen_due boolean;
  v_answer jsonb;
begin
  select caller, seen_due into v_caller, v_seen_due from pw_internal.device_caller(p_device);
  p_data := pw_internal.object_of(p_data);
  case p_action
    when 'lookup' then
      v_answer := pw_internal.lookup_account(v_caller, p_data);
    when 'invitation' then
      v_answer := pw_internal.invitation(v_caller, p_data);
    when 'members' then
      v_answer := pw_internal.members(v_caller, p_data);
    when 'invited' then
      v_answer := pw_internal.invited(v_caller, p_data);
    when 'withdraw' then
      v_answer := pw_internal.withdraw(v_caller, p_data);
    else
      perform pw_internal.refuse('invalid_data');
  end case;
  if v_seen_due then
    perform pw_internal.touch_device(p_device);
  end if;
  return v_answer;
end
$$;

revoke all on all functions in schema pw_internal from public, anon, authenticated;
revoke all on function public.pw_access(uuid, text, jsonb) from public, anon;
grant execute on function public.pw_access(uuid, text, jsonb) to authenticated;
