-- pw_update_device_metadata: the model and app version the calling device reports about itself.
create function public.pw_update_device_metadata(p_device uuid, p_model text, p_app_version text) returns jsonb
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
as $$
declare
  v_caller uuid := (select caller from pw_internal.device_caller(p_device));
begin
  if char_length(p_model) > 100 or char_length(p_app_version) > 100 then
    perform pw_internal.refuse('invalid_data');
  end if;
  update pw_devices set model = p_model, app_version = p_app_version, last_seen = now()
  where id = p_device and user_id = v_caller;
  return null;
end
$$;

revoke all on function public.pw_update_device_metadata(uuid, text, text) from public, anon;
grant execute on function public.pw_update_device_metadata(uuid, text, text) to authenticated;
