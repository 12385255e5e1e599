-- Run by ardour7-lua: opens the session that save_projects.lua saved. With "save", saves it again
-- as it was opened; otherwise plays it and prints every Vornel track's audio peak ("reopened"),
-- measured as save_projects.lua does. The note generator sends no volume: what is heard comes from
-- the plug-ins' restored state.
--   ardour7-lua reopen_projects.lua SESSION_FOLDER [save]

AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(arg[1], "vornel-projects")
assert(session, "cannot open the session")

if arg[2] == "save" then
    sleep(2)
    session:save_state("", false, false, false, false, false)
    close_session()
    return
end

local tracks = {}
for route in session:get_routes():iter() do
    if string.match(route:name(), "^Vornel ") then tracks[#tracks + 1] = { track = route, peak = -200 } end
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
    print(string.format("vornel-projects reopened %s peak_db=%.2f", t.track:name(), t.peak))
end
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
close_session()
