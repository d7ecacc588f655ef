-- pw_snapshot answers, when asked with p_changes, only what changed since the revision the device names: the
-- records that changed, every list id in order (what is missing was removed), the items removed from lists still
-- seen, and the invitations. Which transactions changed an account's state since a revision is told by the
-- account's signals, one per revision with the transaction that wrote it; each record names the transaction that
-- wrote it last. Items carry their creation sequence ("seq") in this form, so a device can keep the full order.
-- A first read, a revision whose signals have gone, or one the account never had, answers in full.

-- Rows from before this migration carry 0, which no transaction has; the signals from before go, so that every
-- device reads in full once.
alter table public.pw_lists add column changed_xid xid8 not null default '0';
alter table public.pw_lists alter column changed_xid set default pg_current_xact_id();
alter table public.pw_items add column changed_xid xid8 not null default '0';
alter table public.pw_items alter column changed_xid set default pg_current_xact_id();
alter table public.pw_members add column changed_xid xid8 not null default '0';
alter table public.pw_members alter column changed_xid set default pg_current_xact_id();
alter table public.pw_personal add column changed_xid xid8 not null default '0';
alter table public.pw_personal alter column changed_xid set default pg_current_xact_id();
delete from public.pw_signals;

create index pw_items_changed on public.pw_items (changed_xid);
-- The signals of one account from a revision on.
drop index public.pw_signals_user;
create index pw_signals_user on public.pw_signals (user_id, revision);

create function pw_internal.stamp_change() returns trigger
language plpgsql
as $$
begin
  new.changed_xid := pg_current_xact_id();
  return new;
end
$$;

create trigger pw_lists_stamp before update on public.pw_lists
  for each row execute function pw_internal.stamp_change();
create trigger pw_items_stamp before update on public.pw_items
  for each row execute function pw_internal.stamp_change();
create trigger pw_members_stamp before update on public.pw_members
  for each row execute function pw_internal.stamp_change();
create trigger pw_personal_stamp before update on public.pw_personal
  for each row execute function pw_internal.stamp_change();

-- Items deleted from a list that stays, so that those who see the list learn it. Items that go with their list
-- need none: the list's absence says it.
create table public.pw_removed_items (
  item_id uuid not null,
  list_id uuid not null,
  purge_at timestamptz,
  xid xid8 not null default pg_current_xact_id(),
  removed_at timestamptz not null default now()
);
create index pw_removed_items_list on public.pw_removed_items (list_id);
create index pw_removed_items_removed on public.pw_removed_items using brin (removed_at);
alter table public.pw_removed_items enable row level security;
revoke all on public.pw_removed_items from public, anon, authenticated;

create function pw_internal.note_removed_items() returns trigger
language plpgsql
as $$
begin
  insert into public.pw_removed_items (item_id, list_id, purge_at)
  select g.id, g.list_id, g.purge_at from gone g
  where exists (select from public.pw_lists l where l.id = g.list_id);
  return null;
end
$$;

create trigger pw_items_removed after delete on public.pw_items
  referencing old table as gone
  for each statement execute function pw_internal.note_removed_items();

-- The lists an account sees, each with its record as the snapshot shows it.
create function pw_internal.visible_lists(p_user uuid)
returns table (id uuid, created_at timestamptz, changed_xid xid8, member_xid xid8, own boolean, record jsonb)
language sql stable
as $$
  with visible as (
    select l.*, 'owner' as role, l.owner_key as key_box, null::jsonb as owner_keys, null::xid8 as member_xid
    from public.pw_lists l
    where l.owner_id = p_user and pw_internal.live(l.purge_at)
    union all
    select l.*, m.role, m.envelope, v.public_keys, m.changed_xid
    from public.pw_members m
    join public.pw_lists l on l.id = m.list_id
    left join public.pw_vaults v on v.user_id = l.owner_id
    where m.user_id = p_user and pw_internal.live(l.purge_at)
  )
  select v.id, v.created_at, v.changed_xid, v.member_xid, v.role = 'owner',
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
  from visible v
$$;

-- An item as the snapshot shows it, with its creation sequence.
create function pw_internal.item_record(i public.pw_items) returns jsonb
language sql stable
as $$
  select jsonb_build_object(
    'id', i.id,
    'list_id', i.list_id,
    'seq', i.created_seq,
    'key_version', i.key_version,
    'version', i.version,
    'envelope', i.envelope,
    'created_at', pw_internal.time_text(i.created_at),
    'updated_at', pw_internal.time_text(i.updated_at),
    'deleted_at', pw_internal.time_text(i.deleted_at),
    'purge_at', pw_internal.time_text(i.purge_at))
$$;

-- The account's unexpired invitations.
create function pw_internal.invitations_of(p_user uuid) returns jsonb
language sql stable
as $$
  select coalesce(jsonb_agg(
      jsonb_build_object(
        'id', i.id,
        'list_id', i.list_id,
        'owner_id', l.owner_id,
        'owner_keys', ok.public_keys,
        'role', i.role,
        'key_version', i.key_version,
        'expires_at', pw_internal.time_text(i.expires_at))
      || pw_internal.invitation_people(i, l.owner_id)
      order by i.created_at, i.id), '[]'::jsonb)
  from public.pw_invitations i
  join public.pw_lists l on l.id = i.list_id
  left join public.pw_vaults ok on ok.user_id = l.owner_id
  where i.target_id = p_user and i.expires_at > now() and pw_internal.live(l.purge_at)
$$;

-- The full snapshot with each item's "seq", built in one statement so that it reads one consistent state.
create function pw_internal.full_snapshot(p_user uuid, p_revision bigint) returns jsonb
language plpgsql stable
as $$
begin
  return (with visible as materialized (select * from pw_internal.visible_lists(p_user))
    select jsonb_build_object(
      'revision', p_revision,
      'lists', coalesce((select jsonb_agg(v.record order by v.created_at, v.id) from visible v), '[]'::jsonb),
      'items', coalesce((
        select jsonb_agg(pw_internal.item_record(i) order by i.created_seq)
        from public.pw_items i
        join visible v on v.id = i.list_id
        where pw_internal.live(i.purge_at)), '[]'::jsonb),
      'personal', coalesce((
        select jsonb_agg(
          jsonb_build_object('kind', p.kind, 'id', p.id, 'version', p.version, 'envelope', p.envelope)
          order by p.kind, p.id)
        from public.pw_personal p
        where p.user_id = p_user), '[]'::jsonb),
      'invitations', pw_internal.invitations_of(p_user)));
end
$$;

-- The form without "seq", for callers that do not ask for changes.
create or replace function pw_internal.snapshot_of(p_user uuid, p_revision bigint) returns jsonb
language plpgsql stable
as $$
declare
  v_full jsonb := pw_internal.full_snapshot(p_user, p_revision);
begin
  return jsonb_set(v_full, '{items}', coalesce((
    select jsonb_agg(e.value - 'seq' order by e.ordinality)
    from jsonb_array_elements(v_full -> 'items') with ordinality e), '[]'::jsonb));
end
$$;

-- What changed for an account since revision p_since, as of one consistent state; null when that cannot be told
-- (the signals from p_since on are no longer all there). Changed are: records whose last writer moved the
-- account's revision on after p_since; for a list the member's own share or, for its owner, its members too; every
-- item of a list whose share for the member changed ("full_lists": it may be new to the device).
-- Removed are: items deleted by such a writer, and items whose trash period ended after p_since.
create function pw_internal.snapshot_changes(p_user uuid, p_since bigint, p_revision bigint) returns jsonb
language plpgsql stable
as $$
begin
  return (with signals as materialized (
      select s.revision, s.xid, s.created_at from public.pw_signals s
      where s.user_id = p_user and s.revision >= p_since
    ),
    since as (select min(created_at) as at from signals where revision = p_since),
    later as (select array(select xid from signals where revision > p_since) as xids),
    visible as materialized (select * from pw_internal.visible_lists(p_user)),
    fresh as materialized (
      select v.id from visible v where not v.own and v.member_xid = any((select xids from later)::xid8[])
    )
    select case
      when (select at from since) is null
        or (select count(*) from signals where revision > p_since)
           <> (select max(revision) from signals) - p_since then null
      else jsonb_build_object(
        'revision', p_revision,
        'changes', true,
        'list_ids', coalesce((select jsonb_agg(v.id order by v.created_at, v.id) from visible v), '[]'::jsonb),
        'lists', coalesce((
          select jsonb_agg(v.record order by v.created_at, v.id)
          from visible v
          where v.changed_xid = any((select xids from later)::xid8[])
             or v.member_xid = any((select xids from later)::xid8[])
             or (v.own and exists (select from public.pw_members m
                                   where m.list_id = v.id and m.changed_xid = any((select xids from later)::xid8[])))),
          '[]'::jsonb),
        'full_lists', coalesce((select jsonb_agg(f.id order by f.id) from fresh f), '[]'::jsonb),
        'items', coalesce((
          select jsonb_agg(pw_internal.item_record(i) order by i.created_seq)
          from public.pw_items i
          join visible v on v.id = i.list_id
          where pw_internal.live(i.purge_at)
            and (i.changed_xid = any((select xids from later)::xid8[]) or i.list_id in (select id from fresh))), '[]'::jsonb),
        'removed', coalesce((
          select jsonb_agg(distinct g.id)
          from (select r.item_id as id
                from public.pw_removed_items r
                join visible v on v.id = r.list_id
                where r.xid = any((select xids from later)::xid8[])
                   or (r.purge_at > (select at from since) and r.purge_at <= r.removed_at)
                union all
                select i.id
                from public.pw_items i
                join visible v on v.id = i.list_id
                where not pw_internal.live(i.purge_at) and i.purge_at > (select at from since)) g), '[]'::jsonb),
        'personal', coalesce((
          select jsonb_agg(
            jsonb_build_object('kind', p.kind, 'id', p.id, 'version', p.version, 'envelope', p.envelope)
            order by p.kind, p.id)
          from public.pw_personal p
          where p.user_id = p_user and p.changed_xid = any((select xids from later)::xid8[])), '[]'::jsonb),
        'invitations', pw_internal.invitations_of(p_user))
      end);
end
$$;

-- p_changes: answer with the changes since p_revision where it can, and items with their "seq" when in full.
drop function public.pw_snapshot(uuid, bigint);
create function public.pw_snapshot(p_device uuid, p_revision bigint, p_changes boolean default false) returns jsonb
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
    if p_changes and p_revision is not null then
      v_answer := pw_internal.snapshot_changes(v_caller, p_revision, v_revision);
    end if;
    if v_answer is null and p_changes then
      v_answer := pw_internal.full_snapshot(v_caller, v_revision);
    elsif v_answer is null then
      v_answer := pw_internal.snapshot_of(v_caller, v_revision);
    end if;
  end if;
  if v_seen_due then
    perform pw_internal.touch_device(p_device);
  end if;
  return v_answer;
end
$$;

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
  delete from public.pw_rotation_parts where staged_at < now() - interval '1 day';
  -- Removals are told for as long as the signals that could ask for them stay.
  delete from public.pw_signals where created_at < now() - interval '1 day';
  delete from public.pw_removed_items where removed_at < now() - interval '1 day';
  delete from public.pw_rate_limits where used_at < now() - interval '1 day';
$$;

revoke all on all functions in schema pw_internal from public, anon, authenticated;
revoke all on function public.pw_snapshot(uuid, bigint, boolean) from public, anon;
grant execute on function public.pw_snapshot(uuid, bigint, boolean) to authenticated;
