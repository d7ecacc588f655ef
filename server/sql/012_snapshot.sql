-- pw_snapshot: everything an account sees, or only "unchanged" when its revision has not moved.

-- Deletes records past their purge time among the lists the account sees. Rows that another
-- transaction holds are left to the next call or to housekeeping, so this never waits.
create function pw_internal.purge_expired(p_user uuid) returns void
language plpgsql
as $$
begin
  delete from public.pw_lists where id in (
    select l.id from public.pw_lists l
    where l.purge_at <= now()
      and (l.owner_id = p_user
           or exists (select from public.pw_members m where m.list_id = l.id and m.user_id = p_user))
    for update skip locked);
  delete from public.pw_items where id in (
    select i.id from public.pw_items i join public.pw_lists l on l.id = i.list_id
    where i.purge_at <= now()
      and (l.owner_id = p_user
           or exists (select from public.pw_members m where m.list_id = l.id and m.user_id = p_user))
    for update of i skip locked);
end
$$;

-- The full snapshot, built in one statement so that it reads one consistent state.
create function pw_internal.snapshot_of(p_user uuid, p_revision bigint) returns jsonb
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
          || case when v.role = 'owner' then '{}'::jsonb else jsonb_build_object('owner_keys', v.owner_keys) end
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
          order by i.created_at, i.id)
        from public.pw_invitations i
        join public.pw_lists l on l.id = i.list_id
        left join public.pw_vaults ok on ok.user_id = l.owner_id
        where i.target_id = p_user and i.expires_at > now() and pw_internal.live(l.purge_at)), '[]'::jsonb)));
end
$$;

create function public.pw_snapshot(p_device uuid, p_revision bigint) returns jsonb
language plpgsql security definer
set search_path = pg_catalog, public, pg_temp
as $$
declare
  v_caller uuid;
  v_seen_due boolean;
  v_revision bigint;
  v_answer jsonb;
begin
  select caller, seen_due into v_caller, v_seen_due from pw_internal.device_caller(p_device);
  -- The revision is read before the records: an answer may be newer than its revision, never older.
  v_revision := coalesce((select revision from pw_user_state where user_id = v_caller), 0);
  if p_revision = v_revision then
    v_answer := jsonb_build_object('unchanged', true, 'revision', v_revision);
  else
    perform pw_internal.purge_expired(v_caller);
    v_answer := pw_internal.snapshot_of(v_caller, v_revision);
  end if;
  if v_seen_due then
    perform pw_internal.touch_device(p_device);
  end if;
  return v_answer;
end
$$;

revoke all on function pw_internal.purge_expired(uuid), pw_internal.snapshot_of(uuid, bigint) from public, anon, authenticated;
revoke all on function public.pw_snapshot(uuid, bigint) from public, anon;
grant execute on function public.pw_snapshot(uuid, bigint) to authenticated;
