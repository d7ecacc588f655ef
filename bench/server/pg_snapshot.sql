-- pw_snapshot "unchanged" straight on PostgreSQL, with the statements the gateway sends for one call.
BEGIN;
SET LOCAL ROLE authenticated;
SELECT set_config('request.jwt.claims', json_build_object('iss', 'http://127.0.0.1/auth/v1', 'sub', md5('reader-' || :client_id)::uuid,
  'aud', 'authenticated', 'exp', 4102444800, 'iat', 1700000000, 'email', 'reader-' || :client_id || '@bench.invalid',
  'role', 'authenticated', 'aal', 'aal1', 'amr', json_build_array(json_build_object('method', 'password', 'timestamp', 1700000000)),
  'session_id', md5('session-reader-' || :client_id)::uuid, 'is_anonymous', false)::text, true);
SELECT to_jsonb(public."pw_snapshot"("p_device" => md5('device-' || md5('reader-' || :client_id)::uuid)::uuid, "p_revision" => 1::bigint))::text;
COMMIT;
