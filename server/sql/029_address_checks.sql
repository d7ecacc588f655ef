-- Addresses that a mail system would refuse, or that display as another address (control characters,
-- spaces, invisible formatting such as a right-to-left override), are no account's address: the sign-up
-- refuses them, and a lookup for one answers "invalid_data" instead of searching.
create function pw_internal.acceptable_email(p_email text) returns boolean
language sql
immutable
as $$
  select octet_length(p_email) <= 254
     and octet_length(split_part(p_email, '@', 1)) <= 64
     and p_email !~ '[\u0001-\u0020\u007f-\u00a0\u00ad\u0600-\u0605\u061c\u06dd\u070f\u0890\u0891\u08e2\u1680\u180e\u2000-\u200f\u2028-\u202f\u205f-\u2064\u2066-\u206f\u3000\ufeff\ufff9-\ufffb\U000110bd\U000110cd\U00013430-\U0001343f\U0001bca0-\U0001bca3\U0001d173-\U0001d17a\U000e0001\U000e0020-\U000e007f]'
     and p_email ~ '^[^@.]+(\.[^@.]+)*@([^@.-]([^@.]{0,61}[^@.-])?\.)+[^@.-]([^@.]{0,61}[^@.-])?$'
$$;

create or replace function pw_internal.lookup_account(p_user uuid, p_data jsonb) returns jsonb
language plpgsql
as $$
declare
  v_list uuid := pw_internal.uuid_of(p_data -> 'list_id');
  v_email text := lower(btrim(pw_internal.text_of(p_data -> 'email', 320)));
begin
  perform pw_internal.require_owner(p_user, v_list);
  if not pw_internal.acceptable_email(v_email) then
    perform pw_internal.refuse('invalid_data');
  end if;
  perform pw_internal.take_rate_limit(p_user, 'lookup', interval '1 hour', 30);
  return (
    select jsonb_build_object('user_id', u.id, 'public_keys', v.public_keys)
    from auth.users u
    join public.pw_vaults v on v.user_id = u.id
    where lower(u.email) = v_email and u.email_confirmed_at is not null and u.id <> p_user);
end
$$;
