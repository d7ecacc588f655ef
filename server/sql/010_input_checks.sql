-- Building blocks of the procedures live in schema pw_internal, which the request roles cannot
-- use: nothing here is callable through the gateway.
create schema pw_internal;
revoke all on schema pw_internal from public;

-- A refusal is an error whose message is exactly the application's code.
create function pw_internal.refuse(p_code text) returns void
language plpgsql
as $$
begin
  raise exception using errcode = 'P0001', message = p_code;
end
$$;

-- A refusal of the caller's identity, device or session.
create function pw_internal.deny(p_code text) returns void
language plpgsql
as $$
begin
  raise exception using errcode = '42501', message = p_code;
end
$$;

-- Times in answers: UTC with milliseconds, so that texts compare in time order.
create function pw_internal.time_text(p_time timestamptz) returns text
language sql stable
as $$
  select to_char(p_time at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
$$;

-- A record is live until its purge time has passed.
create function pw_internal.live(p_purge_at timestamptz) returns boolean
language sql stable
as $$
  select p_purge_at is null or p_purge_at > now()
$$;

-- Validators of request data. Each returns the checked value or refuses with "invalid_data".

create function pw_internal.object_of(p_value jsonb) returns jsonb
language plpgsql
as $$
begin
  if jsonb_typeof(p_value) = 'object' then
    return p_value;
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

create function pw_internal.uuid_of(p_value jsonb) returns uuid
language plpgsql
as $$
begin
  if jsonb_typeof(p_value) = 'string'
     and p_value #>> '{}' ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    return (p_value #>> '{}')::uuid;
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

-- A UUID, or null for a missing or null value.
create function pw_internal.optional_uuid_of(p_value jsonb) returns uuid
language plpgsql
as $$
begin
  if p_value is null or jsonb_typeof(p_value) = 'null' then
    return null;
  end if;
  return pw_internal.uuid_of(p_value);
end
$$;

-- A whole number from 0 to 2^31 - 1.
create function pw_internal.int_of(p_value jsonb) returns integer
language plpgsql
as $$
declare
  v_number numeric;
begin
  if jsonb_typeof(p_value) = 'number' then
    v_number := (p_value #>> '{}')::numeric;
    if v_number = trunc(v_number) and v_number between 0 and 2147483647 then
      return v_number::integer;
    end if;
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

create function pw_internal.optional_int_of(p_value jsonb) returns integer
language plpgsql
as $$
begin
  if p_value is null or jsonb_typeof(p_value) = 'null' then
    return null;
  end if;
  return pw_internal.int_of(p_value);
end
$$;

create function pw_internal.bool_of(p_value jsonb) returns boolean
language plpgsql
as $$
begin
  if jsonb_typeof(p_value) = 'boolean' then
    return p_value::boolean;
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

-- A text of at most p_max characters.
create function pw_internal.text_of(p_value jsonb, p_max integer) returns text
language plpgsql
as $$
begin
  if jsonb_typeof(p_value) = 'string' and char_length(p_value #>> '{}') <= p_max then
    return p_value #>> '{}';
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

-- A device's name: 1 to 100 characters after trimming.
create function pw_internal.name_of(p_value jsonb) returns text
language plpgsql
as $$
declare
  v_name text := btrim(pw_internal.text_of(p_value, 1000));
begin
  if char_length(v_name) between 1 and 100 then
    return v_name;
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

create function pw_internal.role_of(p_value jsonb) returns text
language plpgsql
as $$
begin
  if p_value in ('"editor"', '"viewer"') then
    return p_value #>> '{}';
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

create function pw_internal.kind_of(p_value jsonb) returns text
language plpgsql
as $$
begin
  if p_value in ('"trust"', '"favorite"', '"preferences"') then
    return p_value #>> '{}';
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

-- An object of at most 64 KiB with a numeric "v", the given text members and no other members
-- than texts.
create function pw_internal.sealed_of(p_value jsonb, p_members text[]) returns jsonb
language plpgsql
as $$
begin
  if jsonb_typeof(p_value) = 'object'
     and jsonb_typeof(p_value -> 'v') = 'number'
     and p_value ?& p_members
     and not exists (select from jsonb_each(p_value - 'v') m where jsonb_typeof(m.value) <> 'string')
     and octet_length(p_value::text) <= 65536 then
    return p_value;
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

-- A sealed envelope {"v", "n", "c", "t"} (a recovery envelope adds "salt").
create function pw_internal.envelope_of(p_value jsonb) returns jsonb
language sql
as $$
  select pw_internal.sealed_of(p_value, array['n', 'c', 't'])
$$;

-- A share of a list key {"v", "sealed", "signature"}.
create function pw_internal.share_of(p_value jsonb) returns jsonb
language sql
as $$
  select pw_internal.sealed_of(p_value, array['sealed', 'signature'])
$$;

-- Public keys {"exchange", "signing"}: two 32-byte keys in standard Base64. Returned with only
-- these two members, so that stored keys compare as values.
create function pw_internal.keys_of(p_value jsonb) returns jsonb
language plpgsql
as $$
begin
  if jsonb_typeof(p_value) = 'object'
     and jsonb_typeof(p_value -> 'exchange') = 'string'
     and jsonb_typeof(p_value -> 'signing') = 'string'
     and p_value ->> 'exchange' ~ '^[A-Za-z0-9+/]{43}=$'
     and p_value ->> 'signing' ~ '^[A-Za-z0-9+/]{43}=$' then
    return jsonb_build_object('exchange', p_value -> 'exchange', 'signing', p_value -> 'signing');
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

-- An array (a missing one is empty).
create function pw_internal.array_of(p_value jsonb) returns jsonb
language plpgsql
as $$
begin
  if p_value is null then
    return '[]';
  elsif jsonb_typeof(p_value) = 'array' then
    return p_value;
  end if;
  perform pw_internal.refuse('invalid_data');
end
$$;

revoke all on all functions in schema pw_internal from public, anon, authenticated;
