-- How the gateway starts a signed-in caller's remote procedure call, in the call's transaction: the token's claims
-- and the role "authenticated", only while the token's session exists. A session that ended fails the transaction
-- (SQLSTATE PT401), so nothing sent after it in the same round trip runs, least of all the call under the
-- gateway's own role.
create function auth.start_request(p_claims text, p_session uuid, p_user uuid) returns void
language plpgsql
as $$
begin
  if not exists (select from auth.sessions where id = p_session and user_id = p_user) then
    raise exception 'session_not_found' using errcode = 'PT401';
  end if;
  perform set_config('request.jwt.claims', p_claims, true);
  perform set_config('role', 'authenticated', true);
end
$$;
