-- wrk script for the server benchmark:
--   wrk ... -s load.lua URL -- KIND ACCOUNTS THREADS KEY [PASSWORD]
-- KIND: snapshot (pw_snapshot at the account's revision: "unchanged"), mutate (pw_mutate creating a new item
-- with fresh ids) or sign_in (password sign-in). ACCOUNTS has one line "email token device list" per account;
-- each thread takes every THREADS-th line and goes round them, so concurrent requests rarely share an account.

local kind, accounts, key, password
local next_account = 0

function setup(thread)
  thread:set("index", _G.started or 0)
  _G.started = (_G.started or 0) + 1
end

-- Seeded from the kernel: a repeated seed would repeat operation ids, which the server answers without applying.
local function seed()
  local random = assert(io.open("/dev/urandom", "rb"))
  local bytes = random:read(4)
  random:close()
  local value = 0
  for i = 1, 4 do
    value = value * 256 + bytes:byte(i)
  end
  math.randomseed(value)
end

local function uuid()
  return (string.gsub("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", "[xy]", function(c)
    return string.format("%x", c == "x" and math.random(0, 15) or math.random(8, 11))
  end))
end

function init(args)
  kind, key, password = args[1], args[4], args[5]
  local threads = tonumber(args[3])
  accounts = {}
  local line_number = 0
  for line in io.lines(args[2]) do
    if line_number % threads == index then
      local email, token, device, list = line:match("^(%S+) (%S+) (%S+) (%S+)$")
      accounts[#accounts + 1] = {email = email, token = token, device = device, list = list}
    end
    line_number = line_number + 1
  end
  assert(#accounts > 0, "no accounts for thread " .. index)
  seed()
end

local envelope = '{"v":1,"n":"AAAAAAAAAAAAAAAA","c":"QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB'
  .. 'QUFBQUFBQUFBQUFBQUFB","t":"AAAAAAAAAAAAAAAAAAAAAA=="}'

function request()
  next_account = next_account % #accounts + 1
  local account = accounts[next_account]
  if kind == "sign_in" then
    return wrk.format("POST", "/auth/v1/token?grant_type=password",
      {["apikey"] = key, ["Content-Type"] = "application/json", ["X-Supabase-Api-Version"] = "2024-01-01"},
      string.format('{"email":"%s","password":"%s"}', account.email, password))
  end
  local headers = {["apikey"] = key, ["Authorization"] = "Bearer " .. account.token,
                   ["Content-Type"] = "application/json", ["Content-Profile"] = "public"}
  if kind == "snapshot" then
    return wrk.format("POST", "/rest/v1/rpc/pw_snapshot", headers,
      string.format('{"p_device":"%s","p_revision":1}', account.device))
  end
  return wrk.format("POST", "/rest/v1/rpc/pw_mutate", headers,
    string.format('{"p_device":"%s","p_operation":"%s","p_action":"item_create","p_data":'
      .. '{"id":"%s","list_id":"%s","base":0,"key_version":1,"envelope":%s}}',
      account.device, uuid(), uuid(), account.list, envelope))
end

-- One line for the runner: completed requests, seconds, failures of any kind (any status but 2xx and 3xx), and the
-- 95th percentile of the requests' latency in milliseconds.
function done(summary, latency, requests)
  local errors = summary.errors
  io.write(string.format("requests %d seconds %.3f failures %d p95_ms %.2f\n", summary.requests,
    summary.duration / 1e6, errors.connect + errors.read + errors.write + errors.status + errors.timeout,
    latency:percentile(95) / 1e3))
end
