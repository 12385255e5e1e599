-- Run by ardour7-lua: opens the session that save_round_trip.lua saved and prints every track's
-- audio peak, measured as save_round_trip.lua does. The note generator no longer sends a volume, so what is heard
-- comes from the plug-ins' restored state.
--   ardour7-lua reopen_round_trip.lua SESSION_FOLDER

AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(arg[1], "vornel-round-trip")
assert(session, "cannot open the session")

local tracks = {}
for route in session:get_routes():iter() do
    local format = string.match(route:name(), "^Vornel (%w+)$")
    if format then tracks[#tracks + 1] = { track = route, format = format, peak = -200 } end
end

session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
sleep(3.5)
for _ = 1, 25 do
    sleep(0.1)
    for _, t in ipairs(tracks) do
        local meter = t.track:peak_meter()
        local level = meter:meter_level(meter:input_streams():n_midi(), ARDOUR.MeterType.MeterPeak)
        t.peak = math.max(t.peak, level)
    end
end
for _, t in ipairs(tracks) do
    print(string.format("vornel-round-trip reopened %s peak_db=%.2f", t.format, t.peak))
end
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
close_session()
