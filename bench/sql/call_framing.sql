-- What the gateway adds to every call, with a call that does nothing: the part of a pw_mutate
-- workload's time that no change to the procedure can take away.
BEGIN;
SET LOCAL ROLE authenticated;
SELECT set_config('request.jwt.claims', json_build_object('sub', md5('writer-' || :client_id)::uuid, 'role', 'authenticated')::text, true);
SELECT 1;
COMMIT;
