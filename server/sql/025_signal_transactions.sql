-- Each signal carries the id of the transaction that wrote it, so the server's realtime reader can tell which
-- transactions may still commit signals and never moves past one that commits late. Identity values are taken at
-- insert, not at commit, so the ids alone cannot tell that.
alter table public.pw_signals add column xid xid8 not null default pg_current_xact_id();
create index pw_signals_xid on public.pw_signals (xid);
