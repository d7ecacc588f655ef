-- Registering devices to accounts.

-- Registers p_device for p_user, or updates its name and platform. A revoked device stays revoked;
-- a device id of another account is refused with "invalid_device".
create function pw_internal.register_device(p_user uuid, p_device uuid, p_name text, p_platform text)
returns void
language plpgsql
as $$
begin
  insert into public.pw_devices as d (id, user_id, name, platform)
  values (p_device, p_user, p_name, p_platform)
  on conflict (id) do update set name = excluded.name, platform = excluded.platform
  where d.user_id = excluded.user_id;
  if not found then
    perform pw_internal.refuse('invalid_device');
  end if;
end
$$;

-- A device that may still join p_user's account by pairing: unknown, or registered to p_user and
-- not revoked.
create function pw_internal.check_joining_device(p_user uuid, p_device uuid) returns void
language plpgsql
as $$
begin
  if exists (select from public.pw_devices
             where id = p_device and (user_id <> p_user or revoked_at is not null)) then
    perform pw_internal.refuse('invalid_device');
  end if;
end
$$;

-- "devices": the caller's devices, oldest first.
create function pw_internal.devices(p_user uuid) returns jsonb
language plpgsql stable
as $$
begin
  return (select coalesce(jsonb_agg(jsonb_build_object(
             'id', d.id,
             'name', d.name,
             'platform', d.platform,
             'model', d.model,
             'app_version', d.app_version,
             'created_at', pw_internal.time_text(d.created_at),
             'last_seen', pw_internal.time_text(d.last_seen),
             'revoked_at', pw_internal.time_text(d.revoked_at))
           order by d.created_at, d.id), '[]'::jsonb)
    from public.pw_devices d
    where d.user_id = p_user);
end
$$;

-- "revoke": blocks another device of the caller for good and wakes it through its signal.
create function pw_internal.revoke_device(p_user uuid, p_device uuid, p_data jsonb) returns void
language plpgsql
as $$
declare
  v_id uuid := pw_internal.uuid_of(p_data -> 'id');
begin
  if v_id = p_device then
    perform pw_internal.refuse('invalid_device');
  end if;
  update public.pw_devices set revoked_at = coalesce(revoked_at, now())
  where id = v_id and user_id = p_user;
  if not found then
    perform pw_internal.refuse('gone');
  end if;
  perform pw_internal.bump(array[p_user]);
end
$$;

revoke all on all functions in schema pw_internal from public, anon, authenticated;
