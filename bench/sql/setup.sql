-- Accounts for the benchmark: writer n (pgbench client n) owns one list with one item; reader n has
-- nothing to fetch at revision 1. Ids derive from the client number so the scripts can name them.
insert into auth.users (id, email, password_hash, email_confirmed_at)
select md5(kind || n)::uuid, kind || n || '@bench.invalid', 'not a hash', now()
from generate_series(0, 63) n, (values ('writer-'), ('reader-')) k(kind);

insert into public.pw_vaults (user_id, envelope, public_keys)
select id, '{"v":1,"n":"AAAAAAAAAAAAAAAA","c":"AAAA","t":"AAAAAAAAAAAAAAAAAAAAAA==","salt":"AAAA"}',
       '{"exchange":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","signing":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}'
from auth.users where email like '%@bench.invalid';

insert into public.pw_devices (id, user_id, name, platform)
select md5('device-' || id)::uuid, id, 'bench', 'linux' from auth.users where email like '%@bench.invalid';

insert into public.pw_lists (id, owner_id, owner_key, envelope)
select md5('list-' || id)::uuid, id, '{"v":1,"n":"AAAAAAAAAAAAAAAA","c":"AAAA","t":"AAAAAAAAAAAAAAAAAAAAAA=="}',
       '{"v":1,"n":"AAAAAAAAAAAAAAAA","c":"AAAA","t":"AAAAAAAAAAAAAAAAAAAAAA=="}'
from auth.users where email like 'writer-%@bench.invalid';

insert into public.pw_items (id, list_id, key_version, envelope)
select md5('item-' || id)::uuid, md5('list-' || id)::uuid, 1,
       '{"v":1,"n":"AAAAAAAAAAAAAAAA","c":"AAAA","t":"AAAAAAAAAAAAAAAAAAAAAA=="}'
from auth.users where email like 'writer-%@bench.invalid';

insert into public.pw_user_state (user_id, revision)
select id, 1 from auth.users where email like 'reader-%@bench.invalid';

-- The floor: one row into a table with a primary key, nothing else.
create table bench_floor (id bigint generated always as identity primary key, client integer not null,
                          at timestamptz not null default now());
