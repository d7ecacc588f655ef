-- The server's periodic job. What has expired is never returned in the meantime; the refusal codes
-- "invitation_expired" and "approval_expired" stay meaningful for a grace period before the rows go.
create function pw_internal.housekeeping() returns void
language sql
as $$
  delete from public.pw_lists where id in (
    select id from public.pw_lists where purge_at <= now() for update skip locked);
  delete from public.pw_items where id in (
    select id from public.pw_items where purge_at <= now() for update skip locked);
  delete from public.pw_invitations where expires_at < now() - interval '1 day';
  delete from public.pw_pairings where expires_at < now() - interval '1 hour';
  delete from public.pw_signals where created_at < now() - interval '1 day';
  delete from public.pw_rate_limits where used_at < now() - interval '1 day';
$$;

create function auth.housekeeping() returns void
language sql
as $$
  delete from auth.one_time_codes where expires_at < now();
  delete from auth.rate_limits where window_start < now() - interval '1 day';
$$;

revoke all on function pw_internal.housekeeping(), auth.housekeeping() from public, anon, authenticated;
