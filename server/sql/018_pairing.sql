-- Device pairing through pw_vault: a new device asks ("request"), an unlocked device of the same
-- account checks and approves ("lookup_approval", "approve"), the new device fetches the sealed
-- master key ("poll") and registers ("claim"). The server never sees the pairing secret.

-- "request": stores the new device's request for 600 seconds. Only a session whose password
-- sign-in is at most 30 minutes old may ask, at most 5 times in 10 minutes.
create function pw_internal.request_pairing(p_user uuid, p_device uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
  v_name text := pw_internal.name_of(p_data -> 'name');
  v_platform text := pw_internal.text_of(p_data -> 'platform', 100);
  v_challenge text := pw_internal.text_of(p_data -> 'challenge', 100);
  v_signed_in numeric;
begin
  select max((a ->> 'timestamp')::numeric) into v_signed_in
  from jsonb_array_elements(case when jsonb_typeof(auth.jwt() -> 'amr') = 'array'
                                 then auth.jwt() -> 'amr' else '[]'::jsonb end) a
  where a ->> 'method' = 'password' and jsonb_typeof(a -> 'timestamp') = 'number';
  if v_signed_in is null or to_timestamp(v_signed_in) < now() - interval '30 minutes' then
    perform pw_internal.deny('reauthentication_required');
  end if;
  perform pw_internal.check_joining_device(p_user, p_device);
  perform pw_internal.take_rate_limit(p_user, 'pairing_request', interval '10 minutes', 5);

  insert into public.pw_pairings (id, user_id, device_id, name, platform, challenge, expires_at)
  values (v_id, p_user, p_device, v_name, v_platform, v_challenge, now() + interval '600 seconds')
  on conflict (id) do nothing;
  if not found then
    perform pw_internal.refuse('version_conflict');
  end if;
end
$$;

-- "poll": the new device's view of its request: null until approved, then the sealed master key.
create function pw_internal.poll_pairing(p_user uuid, p_device uuid, p_data jsonb) returns jsonb
language plpgsql
as $$
declare
  v_pairing public.pw_pairings;
begin
  select * into v_pairing from public.pw_pairings
  where id = pw_internal.uuid_of(p_data -> 'id') and user_id = p_user and device_id = p_device;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  if v_pairing.expires_at <= now() then
    perform pw_internal.refuse('approval_expired');
  end if;
  return v_pairing.envelope;
end
$$;

-- "claim": completes an approved request and registers the new device.
create function pw_internal.claim_pairing(p_user uuid, p_device uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_pairing public.pw_pairings;
begin
  select * into v_pairing from public.pw_pairings
  where id = pw_internal.uuid_of(p_data -> 'id') and user_id = p_user and device_id = p_device
  for update;
  if not found or v_pairing.envelope is null then
    perform pw_internal.refuse('gone');
  end if;
  if v_pairing.expires_at <= now() then
    perform pw_internal.refuse('approval_expired');
  end if;
  perform pw_internal.check_joining_device(p_user, p_device);
  update public.pw_pairings set claimed_at = coalesce(claimed_at, now()) where id = v_pairing.id;
  perform pw_internal.register_device(p_user, p_device, v_pairing.name, v_pairing.platform);
end
$$;

-- The caller's pending request for the approver: the request must be the caller's ("gone"), name
-- its target device ("invalid_device"), and be neither expired nor claimed ("approval_expired").
create function pw_internal.pending_pairing(p_user uuid, p_data jsonb) returns public.pw_pairings
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
  v_target uuid := pw_internal.uuid_of(p_data -> 'target');
  v_pairing public.pw_pairings;
begin
  select * into v_pairing from public.pw_pairings where id = v_id and user_id = p_user for update;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  if v_pairing.device_id <> v_target then
    perform pw_internal.refuse('invalid_device');
  end if;
  if v_pairing.expires_at <= now() or v_pairing.claimed_at is not null then
    perform pw_internal.refuse('approval_expired');
  end if;
  return v_pairing;
end
$$;

-- "lookup_approval": what the approver shows and checks before approving.
create function pw_internal.lookup_approval(p_user uuid, p_data jsonb) returns jsonb
language plpgsql
as $$
declare
  v_pairing public.pw_pairings := pw_internal.pending_pairing(p_user, p_data);
begin
  return jsonb_build_object('name', v_pairing.name, 'platform', v_pairing.platform,
                            'challenge', v_pairing.challenge);
end
$$;

-- "approve": stores the master key sealed for the new device, if the approver's code matches.
create function pw_internal.approve_pairing(p_user uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_challenge text := pw_internal.text_of(p_data -> 'challenge', 100);
  v_envelope jsonb := pw_internal.envelope_of(p_data -> 'envelope');
  v_pairing public.pw_pairings := pw_internal.pending_pairing(p_user, p_data);
begin
  if v_pairing.challenge <> v_challenge then
    perform pw_internal.refuse('pairing_code_invalid');
  end if;
  update public.pw_pairings set envelope = v_envelope, approved_at = now() where id = v_pairing.id;
end
$$;

revoke all on all functions in schema pw_internal from public, anon, authenticated;
