-- pw_access: what the sharing screens look up ("lookup", "invitation", "members").

-- "lookup": the confirmed account with a vault behind an address, for the owner of a list who
-- wants to share it. Limited per account, so addresses cannot be probed in bulk.
create function pw_internal.lookup_account(p_user uuid, p_data jsonb) returns jsonb
language plpgsql
as $$
declare
  v_list uuid := pw_internal.uuid_of(p_data -> 'list_id');
  v_email text := lower(btrim(pw_internal.text_of(p_data -> 'email', 320)));
begin
  if not exists (select from public.pw_lists
                 where id = v_list and owner_id = p_user and pw_internal.live(purge_at)) then
    perform pw_internal.refuse('permission_changed');
  end if;
  perform pw_internal.take_rate_limit(p_user, 'lookup', interval '1 hour', 30);
  return (
    select jsonb_build_object('user_id', u.id, 'public_keys', v.public_keys)
    from auth.users u
    join public.pw_vaults v on v.user_id = u.id
    where lower(u.email) = v_email and u.email_confirmed_at is not null and u.id <> p_user);
end
$$;

-- "invitation": the full offer addressed to the caller, with the share of the list key.
create function pw_internal.invitation(p_user uuid, p_data jsonb) returns jsonb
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
           'envelope', i.envelope),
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

-- "members": for the owner, the members of a list in the order they joined, with their current keys.
create function pw_internal.members(p_user uuid, p_data jsonb) returns jsonb
language plpgsql
as $$
declare
  v_list uuid := pw_internal.uuid_of(p_data -> 'list_id');
begin
  if not exists (select from public.pw_lists
                 where id = v_list and owner_id = p_user and pw_internal.live(purge_at)) then
    perform pw_internal.refuse('permission_changed');
  end if;
  return coalesce((
    select jsonb_agg(jsonb_build_object(
             'user_id', m.user_id,
             'role', m.role,
             'public_keys', pw_internal.public_keys(m.user_id))
           order by m.joined_seq)
    from public.pw_members m
    where m.list_id = v_list), '[]'::jsonb);
end
$$;

create function public.pw_access(p_device uuid, p_action text, p_data jsonb) returns jsonb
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
