-- pw_vault: the account's vault record, its devices and device pairing.

-- "initialize": the first device creates the vault.
create function pw_internal.initialize_vault(p_user uuid, p_device uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_name text := pw_internal.name_of(p_data -> 'name');
  v_platform text := pw_internal.text_of(p_data -> 'platform', 100);
  v_envelope jsonb := pw_internal.envelope_of(p_data -> 'envelope');
  v_keys jsonb := pw_internal.keys_of(p_data -> 'public_keys');
begin
  insert into public.pw_vaults (user_id, envelope, public_keys) values (p_user, v_envelope, v_keys)
  on conflict do nothing;
  if not found then
    perform pw_internal.refuse('version_conflict');
  end if;
  perform pw_internal.register_device(p_user, p_device, v_name, v_platform);
  perform pw_internal.bump(array[p_user]);
end
$$;

-- "rotate_recovery": new recovery words replace the envelope, against the revision last read.
create function pw_internal.rotate_recovery(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_revision integer := pw_internal.int_of(p_data -> 'revision');
  v_envelope jsonb := pw_internal.envelope_of(p_data -> 'envelope');
begin
  update public.pw_vaults set envelope = v_envelope, revision = revision + 1, updated_at = now()
  where user_id = p_user and revision = v_revision;
  if not found then
    perform pw_internal.refuse('version_conflict');
  end if;
  perform pw_internal.bump(array[p_user]);
end
$$;

-- "rename": the calling device's own name.
create function pw_internal.rename_device(p_user uuid, p_device uuid, p_data jsonb) returns void
language plpgsql
as $$
begin
  update public.pw_devices set name = pw_internal.name_of(p_data -> 'name')
  where id = p_device and user_id = p_user;
end
$$;

create function public.pw_vault(p_device uuid, p_action text, p_data jsonb) returns jsonb
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
as $$
declare
  v_caller uuid;
  v_seen_due boolean;
  v_answer jsonb;
begin
  p_data := pw_internal.object_of(p_data);

  -- Actions of a device that is not (or not yet) registered: reading the vault, creating it,
  -- re-registering after recovery, and the new device's side of pairing.
  if p_action in ('read', 'initialize', 'recover', 'request', 'poll', 'claim') then
    v_caller := pw_internal.account_caller();
    if p_device is null and p_action <> 'read' then
      perform pw_internal.refuse('invalid_data');
    end if;
    case p_action
      when 'read' then
        v_answer := (select jsonb_build_object('envelope', envelope, 'public_keys', public_keys, 'revision', revision)
                     from pw_vaults where user_id = v_caller);
      when 'initialize' then
        perform pw_internal.initialize_vault(v_caller, p_device, p_data);
      when 'recover' then
        perform pw_internal.register_device(v_caller, p_device, pw_internal.name_of(p_data -> 'name'),
                                            pw_internal.text_of(p_data -> 'platform', 100));
      when 'request' then
        perform pw_internal.request_pairing(v_caller, p_device, p_data);
      when 'poll' then
        v_answer := pw_internal.poll_pairing(v_caller, p_device, p_data);
      when 'claim' then
        perform pw_internal.claim_pairing(v_caller, p_device, p_data);
    end case;
    return v_answer;
  end if;

  select caller, seen_due into v_caller, v_seen_due from pw_internal.device_caller(p_device);
  case p_action
    when 'rotate_recovery' then
      perform pw_internal.rotate_recovery(v_caller, p_data);
    when 'lookup_approval' then
      v_answer := pw_internal.lookup_approval(v_caller, p_data);
    when 'approve' then
      perform pw_internal.approve_pairing(v_caller, p_data);
    when 'devices' then
      v_answer := pw_internal.devices(v_caller);
    when 'rename' then
      perform pw_internal.rename_device(v_caller, p_device, p_data);
    when 'revoke' then
      perform pw_internal.revoke_device(v_caller, p_device, p_data);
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
revoke all on function public.pw_vault(uuid, text, jsonb) from public, anon;
grant execute on function public.pw_vault(uuid, text, jsonb) to authenticated;
