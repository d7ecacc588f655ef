-- pw_delete_account: the account, its own lists and everything else it holds.
create function public.pw_delete_account(p_device uuid, p_user uuid) returns jsonb
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
as $$
declare
  v_caller uuid := (select caller from pw_internal.device_caller(p_device));
  v_others uuid[];
begin
  if p_user is distinct from v_caller then
    perform pw_internal.deny('account_mismatch');
  end if;

  -- The lists the account owns or belongs to, locked in id order before anything else.
  perform 1 from pw_lists l
  where l.owner_id = v_caller
     or exists (select from pw_members m where m.list_id = l.id and m.user_id = v_caller)
  order by l.id
  for update of l;

  -- Everybody else whose snapshot changes: the members and invitees of its own lists, and the
  -- owners and other members of the lists it belongs to.
  v_others := array(
    select m.user_id from pw_members m join pw_lists l on l.id = m.list_id where l.owner_id = v_caller
    union
    select i.target_id from pw_invitations i join pw_lists l on l.id = i.list_id where l.owner_id = v_caller
    union
    select l.owner_id from pw_members m join pw_lists l on l.id = m.list_id where m.user_id = v_caller
    union
    select o.user_id from pw_members m join pw_members o on o.list_id = m.list_id where m.user_id = v_caller
    except
    select v_caller);

  -- The lists it leaves must get a key it never held.
  update pw_lists set rotate_required = true
  where id in (select list_id from pw_members where user_id = v_caller);
  -- Own lists take their items, members and invitations along; deleting the auth account takes
  -- its memberships, invitations, personal records, devices, pairings, vault, sessions and
  -- sync state.
  delete from pw_lists where owner_id = v_caller;
  delete from auth.users where id = v_caller;

  perform pw_internal.bump(v_others);
  return null;
end
$$;

revoke all on function public.pw_delete_account(uuid, uuid) from public, anon;
grant execute on function public.pw_delete_account(uuid, uuid) to authenticated;
