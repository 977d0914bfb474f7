-- wrk script for ranking_bench.sh: registrations as a browser makes them.
-- Requests alternate: the confirmation page of a record (GET record.cgi?...),
-- then the POST of that record's form. Every record is a new one: its name
-- holds a counter (NAME = PREFIX .. counter, so two wrk runs with different
-- prefixes never register the same entry), its score and time stamp vary
-- with the counter, and 90 right / 10 wrong answers keep the speed at 0.33.
--
--   wrk ... -s ranking_register.lua URL -- PREFIX [GAMES_FILE [FIRST]]
--
-- With GAMES_FILE (record fields "RECORD.ANSWERS", one a line, as
-- hvx-made-game prints them), each registration sends the next of those
-- games with its answers instead, in mode 4, from line FIRST + 1 on (0 by
-- default): a game has one owner, so two runs at once take games of their
-- own. A line that holds "&" is a whole signed registration
-- ("RECORD.ANSWERS.KEY.SIGNATURE&MODE&NAME&", hvx-made-game with a name
-- prefix) and is sent as it is: its signature covers its name.
--
-- After wrk's own report, done() prints "hvx KEY VALUE" lines: the requests,
-- the duration, the count of each status and of 303 answers whose Location
-- says new=1 (a stored entry, not a duplicate).
local path = "/soft/hvx/rank300sec/record.cgi"
local prefix = "w"
local counter = 0
local pending = nil
statuses = {}
created = 0

local scramble = { ["0"] = "K", ["1"] = "T", ["2"] = "A", ["3"] = "W", ["4"] = "N", ["5"] = "E",
                   ["6"] = "Q", ["7"] = "H", ["8"] = "U", ["9"] = "C", ["."] = "P", ["/"] = "X" }

-- The record the game would send: 50000 - score, speed, 50000 - right,
-- 50000 - wrong and hhmmss, joined by "/", each character replaced by its
-- letter. The score stays within 0 .. 1000 x right = 90000.
local function record(k)
  local score = (k * 7919) % 90001
  local t = k % 86400
  local plain = string.format("%d/0.33/49910/49990/%02d%02d%02d", 50000 - score,
                              math.floor(t / 3600), math.floor(t / 60) % 60, t % 60)
  return (plain:gsub("[0-9./]", scramble))
end

local function form_encode(s)
  return (s:gsub("[^%w%-%._~]", function(c) return string.format("%%%02X", c:byte()) end))
end

function setup(thread)
  threads = threads or {}
  table.insert(threads, thread)
end

local games = nil
local first = 0

function init(args)
  prefix = args[1] or prefix
  first = tonumber(args[3] or "0") or 0
  if args[2] then
    games = {}
    for line in io.lines(args[2]) do
      games[#games + 1] = line
    end
  end
end

function request()
  if pending then
    local body = "q=" .. form_encode(pending)
    pending = nil
    return wrk.format("POST", path, { ["Content-Type"] = "application/x-www-form-urlencoded" }, body)
  end
  counter = counter + 1
  if games then
    local line = games[(first + counter - 1) % #games + 1]
    if line:find("&", 1, true) then
      pending = line
    else
      pending = line .. "&4&" .. prefix .. counter .. "&"
    end
  else
    local kind = (counter % 2 == 0) and "3" or "4"
    pending = record(counter) .. "&" .. kind .. "&" .. prefix .. counter .. "&"
  end
  return wrk.format("GET", path .. "?" .. pending)
end

function response(status, headers, body)
  statuses[status] = (statuses[status] or 0) + 1
  if status == 303 then
    local location = headers["Location"] or ""
    if location:find("new=1", 1, true) then
      created = created + 1
    end
  end
end

function done(summary, latency, requests)
  local all, made = {}, 0
  for _, thread in ipairs(threads or {}) do
    for status, n in pairs(thread:get("statuses") or {}) do
      all[status] = (all[status] or 0) + n
    end
    made = made + (thread:get("created") or 0)
  end
  local e = summary.errors
  io.write(string.format("hvx requests %d\n", summary.requests))
  io.write(string.format("hvx duration_us %d\n", summary.duration))
  io.write(string.format("hvx p99_us %d\n", latency:percentile(99)))
  io.write(string.format("hvx errors %d\n", e.connect + e.read + e.write + e.timeout))
  for status, n in pairs(all) do
    io.write(string.format("hvx status_%d %d\n", status, n))
  end
  io.write(string.format("hvx created %d\n", made))
end
