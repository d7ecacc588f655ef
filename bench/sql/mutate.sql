-- One change through pw_mutate, called as the gateway calls it: a new item in the client's list.
BEGIN;
SET LOCAL ROLE authenticated;
SELECT set_config('request.jwt.claims', json_build_object('sub', md5('writer-' || :client_id)::uuid, 'role', 'authenticated')::text, true);
SELECT pw_mutate(md5('device-' || md5('writer-' || :client_id)::uuid)::uuid, gen_random_uuid(), 'item_create',
  jsonb_build_object('id', gen_random_uuid(), 'list_id', md5('list-' || md5('writer-' || :client_id)::uuid)::uuid,
    'base', 0, 'key_version', 1,
    'envelope', '{"v":1,"n":"AAAAAAAAAAAAAAAA","c":"QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB","t":"AAAAAAAAAAAAAAAAAAAAAA=="}'::jsonb));
COMMIT;
