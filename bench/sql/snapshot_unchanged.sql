-- One sync check with nothing new through pw_snapshot, called as the gateway calls it.
BEGIN;
SET LOCAL ROLE authenticated;
SELECT set_config('request.jwt.claims', json_build_object('sub', md5('reader-' || :client_id)::uuid, 'role', 'authenticated')::text, true);
SELECT pw_snapshot(md5('device-' || md5('reader-' || :client_id)::uuid)::uuid, 1);
COMMIT;
