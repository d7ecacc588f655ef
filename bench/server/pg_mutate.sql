-- pw_mutate creating a new item straight on PostgreSQL, with the statements the gateway sends for one call.
BEGIN;
SET LOCAL ROLE authenticated;
SELECT set_config('request.jwt.claims', json_build_object('iss', 'http://127.0.0.1/auth/v1', 'sub', md5('writer-' || :client_id)::uuid,
  'aud', 'authenticated', 'exp', 4102444800, 'iat', 1700000000, 'email', 'writer-' || :client_id || '@bench.invalid',
  'role', 'authenticated', 'aal', 'aal1', 'amr', json_build_array(json_build_object('method', 'password', 'timestamp', 1700000000)),
  'session_id', md5('session-writer-' || :client_id)::uuid, 'is_anonymous', false)::text, true);
SELECT to_jsonb(public."pw_mutate"("p_device" => md5('device-' || md5('writer-' || :client_id)::uuid)::uuid, "p_operation" => gen_random_uuid(),
  "p_action" => 'item_create'::text, "p_data" => jsonb_build_object('id', gen_random_uuid(), 'list_id', md5('list-' || md5('writer-' || :client_id)::uuid)::uuid,
    'base', 0, 'key_version', 1,
    'envelope', '{"v":1,"n":"AAAAAAAAAAAAAAAA","c":"QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB","t":"AAAAAAAAAAAAAAAAAAAAAA=="}'::jsonb)))::text;
COMMIT;
