-- The realtime reader is woken by a notification instead of polling, and reads by transaction: each signal
-- carries the id of the transaction that wrote it, so the reader can tell which transactions may still commit
-- signals and never moves past one that commits late. Identity values are taken at insert, not at commit, so
-- the ids alone cannot tell that.
alter table public.pw_signals add column xid xid8 not null default pg_current_xact_id();
create index pw_signals_xid on public.pw_signals (xid);

create function pw_internal.wake_signal_readers() returns trigger
language plpgsql
as $$
begin
  -- Delivered at commit; several in one transaction arrive as one.
  perform pg_notify('pw_signals', '');
  return null;
end
$$;

create trigger pw_signals_wake after insert on public.pw_signals
  for each statement execute function pw_internal.wake_signal_readers();
revoke all on function pw_internal.wake_signal_readers() from public, anon, authenticated;
