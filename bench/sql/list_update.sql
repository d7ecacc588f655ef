-- One change through pw_mutate, called as the gateway calls it: a new envelope for the client's list.
-- :base is the list's version, which run.sh resets before each measurement; each change moves it on.
BEGIN;
SET LOCAL ROLE authenticated;
SELECT set_config('request.jwt.claims', json_build_object('sub', md5('writer-' || :client_id)::uuid, 'role', 'authenticated')::text, true);
SELECT pw_mutate(md5('device-' || md5('writer-' || :client_id)::uuid)::uuid, gen_random_uuid(), 'list_update',
  jsonb_build_object('list_id', md5('list-' || md5('writer-' || :client_id)::uuid)::uuid, 'base', :base::integer, 'key_version', 1,
    'envelope', '{"v":1,"n":"AAAAAAAAAAAAAAAA","c":"QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB","t":"AAAAAAAAAAAAAAAAAAAAAA=="}'::jsonb));
COMMIT;
\set base :base + 1
