-- Registering a new device through "recover" takes proof that the caller holds the master key, not only the
-- password: a signature by the account's signing key over a fresh nonce the server issued for that device
-- ("recover_challenge"). The gateway checks the signature against the vault's public keys and vouches for it
-- with the transaction setting pw.recovery_proof = '<device id>:<nonce>', which no caller can set. A device
-- already registered to the caller renames itself without proof, as before.
create table public.pw_recovery_challenges (
  user_id uuid not null references auth.users (id) on delete cascade,
  device_id uuid not null,
  nonce text not null,
  expires_at timestamptz not null,
  primary key (user_id, device_id)
);
alter table public.pw_recovery_challenges enable row level security;
revoke all on public.pw_recovery_challenges from public, anon, authenticated;

create function pw_internal.recovery_challenge(p_user uuid, p_device uuid) returns jsonb
language plpgsql
as $$
declare
  v_nonce text := replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '');
begin
  perform pw_internal.take_rate_limit(p_user, 'recovery_challenge', interval '10 minutes', 10);
  insert into public.pw_recovery_challenges (user_id, device_id, nonce, expires_at)
  values (p_user, p_device, v_nonce, now() + interval '5 minutes')
  on conflict (user_id, device_id) do update set nonce = excluded.nonce, expires_at = excluded.expires_at;
  return jsonb_build_object('nonce', v_nonce);
end
$$;

create function pw_internal.recover_device(p_user uuid, p_device uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_name text := pw_internal.name_of(p_data -> 'name');
  v_platform text := pw_internal.text_of(p_data -> 'platform', 100);
  v_nonce text;
begin
  if exists (select from public.pw_devices where id = p_device and user_id <> p_user) then
    perform pw_internal.refuse('invalid_device');
  end if;
  if not exists (select from public.pw_devices where id = p_device and user_id = p_user) then
    -- A nonce is spent by the registration it allowed.
    delete from public.pw_recovery_challenges
    where user_id = p_user and device_id = p_device
    returning case when expires_at > now() then nonce end into v_nonce;
    if v_nonce is null
       or coalesce(current_setting('pw.recovery_proof', true), '') <> p_device::text || ':' || v_nonce then
      perform pw_internal.refuse('proof_invalid');
    end if;
  end if;
  perform pw_internal.register_device(p_user, p_device, v_name, v_platform);
end
$$;

create or replace function public.pw_vault(p_device uuid, p_action text, p_data jsonb) returns jsonb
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
  if p_action in ('read', 'initialize', 'recover_challenge', 'recover', 'request', 'poll', 'claim') then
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
      when 'recover_challenge' then
        v_answer := pw_internal.recovery_challenge(v_caller, p_device);
      when 'recover' then
        perform pw_internal.recover_device(v_caller, p_device, p_data);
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
  delete from public.pw_signals where created_at < now() - interval '1 day';
  delete from public.pw_rate_limits where used_at < now() - interval '1 day';
$$;

revoke all on all functions in schema pw_internal from public, anon, authenticated;
