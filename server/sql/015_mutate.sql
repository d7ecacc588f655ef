-- pw_mutate: applies one queued change or command of the calling device's account, once per
-- operation id. A refused change rolls back with its operation id, so resending it is refused again.
create function public.pw_mutate(p_device uuid, p_operation uuid, p_action text, p_data jsonb) returns jsonb
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
as $$
declare
  v_caller uuid;
  v_seen_due boolean;
begin
  select caller, seen_due into v_caller, v_seen_due from pw_internal.device_caller(p_device);
  if p_operation is null then
    perform pw_internal.refuse('invalid_data');
  end if;
  p_data := pw_internal.object_of(p_data);

  insert into pw_operations (user_id, operation_id) values (v_caller, p_operation)
  on conflict do nothing;
  if found then
    case
      when p_action = 'create' then
        perform pw_internal.create_list(v_caller, p_data);
      when p_action in ('list_update', 'list_archive', 'list_delete', 'list_restore', 'list_purge') then
        perform pw_internal.change_list(v_caller, p_action, p_data);
      when p_action in ('item_create', 'item_update', 'item_delete', 'item_restore', 'item_purge') then
        perform pw_internal.change_item(v_caller, p_action, p_data);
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

revoke all on function public.pw_mutate(uuid, uuid, text, jsonb) from public, anon;
grant execute on function public.pw_mutate(uuid, uuid, text, jsonb) to authenticated;
