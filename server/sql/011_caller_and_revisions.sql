-- Who calls, and how a change reaches the accounts that see it.

-- The signed-in user of the request.
create function pw_internal.caller() returns uuid
language plpgsql stable
as $$
declare
  v_user uuid := auth.uid();
begin
  if v_user is null then
    perform pw_internal.deny('not_authenticated');
  end if;
  return v_user;
end
$$;

-- The signed-in user, whose account must still exist (tokens outlive a deleted account).
create function pw_internal.account_caller() returns uuid
language plpgsql stable
as $$
declare
  v_user uuid := pw_internal.caller();
begin
  if not exists (select from auth.users where id = v_user) then
    perform pw_internal.deny('not_authenticated');
  end if;
  return v_user;
end
$$;

-- The signed-in user, after checking that p_device is one of the user's devices and not revoked;
-- seen_due tells whether its last-seen time is older than a minute (see touch_device).
create function pw_internal.device_caller(p_device uuid, out caller uuid, out seen_due boolean)
language plpgsql stable
as $$
begin
  caller := pw_internal.caller();
  select d.last_seen < now() - interval '1 minute' into seen_due
  from public.pw_devices d
  where d.id = p_device and d.user_id = caller and d.revoked_at is null;
  if not found then
    perform pw_internal.deny('device_required');
  end if;
end
$$;

-- Records that a device was seen. Procedures call it last, and it never waits for a row lock,
-- so it cannot close a cycle of lock waits (two devices revoking each other, for example).
create function pw_internal.touch_device(p_device uuid) returns void
language plpgsql
as $$
begin
  update public.pw_devices set last_seen = now()
  where id = (select id from public.pw_devices where id = p_device for update skip locked);
end
$$;

-- Moves on the revision of every given account and leaves one signal for each, in the caller's
-- transaction. Procedures call it after their other locks, and it locks the accounts in id order,
-- so changes with overlapping audiences cannot deadlock.
create function pw_internal.bump(p_users uuid[]) returns void
language plpgsql
as $$
begin
  with bumped as (
    insert into public.pw_user_state as s (user_id, revision)
    select distinct u, 1 from unnest(p_users) u where u is not null order by u
    on conflict (user_id) do update set revision = s.revision + 1
    returning s.user_id, s.revision
  )
  insert into public.pw_signals (user_id, revision) select user_id, revision from bumped;
end
$$;

-- The owner and the members of a list: the accounts whose snapshot shows it.
create function pw_internal.list_audience(p_list uuid) returns uuid[]
language plpgsql stable
as $$
begin
  return (select array(
      select owner_id from public.pw_lists where id = p_list
      union
      select user_id from public.pw_members where list_id = p_list));
end
$$;

-- The current public keys of an account, or null without a vault.
create function pw_internal.public_keys(p_user uuid) returns jsonb
language plpgsql stable
as $$
begin
  return (select public_keys from public.pw_vaults where user_id = p_user);
end
$$;

-- Counts one use of a limited action; refuses with "rate_limit" when the last p_window already
-- holds p_limit uses. Uses of one account and action are counted one transaction at a time.
create function pw_internal.take_rate_limit(p_user uuid, p_action text, p_window interval, p_limit integer)
returns void
language plpgsql
as $$
begin
  perform pg_advisory_xact_lock(hashtextextended(p_user::text || p_action, 0));
  if (select count(*) from public.pw_rate_limits
      where user_id = p_user and action = p_action and used_at > now() - p_window) >= p_limit then
    perform pw_internal.refuse('rate_limit');
  end if;
  insert into public.pw_rate_limits (user_id, action, used_at) values (p_user, p_action, now());
end
$$;

revoke all on all functions in schema pw_internal from public, anon, authenticated;
