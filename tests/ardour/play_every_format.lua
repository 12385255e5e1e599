-- Run by ardour7-lua (Ardour's headless session interpreter): puts every format of Vornel that
-- Ardour finds on a MIDI track of its own, feeds each a chord a second from a Lua note generator
-- in front of it, rolls for three seconds on the dummy audio engine and prints each track's peak.

AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(arg[1], "vornel-check", 44100)
assert(session, "cannot create a session")

local formats = {}
for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.name == "Vornel" then formats[#formats + 1] = info end
end

local tracks = {}
for i, info in ipairs(formats) do
    local created = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
        ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Vornel " .. i,
        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
    local track = created:front()
    local notes = ARDOUR.LuaAPI.new_luaproc(session, "Vornel Check Notes")
    assert(not notes:isnil(), "no note generator")
    track:add_processor_by_index(notes, 0, nil, true)
    tracks[#tracks + 1] = { track = track, format = ARDOUR.PluginType.name(info.type) }
end

session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 30 do
    sleep(0.1)
end
for _, t in ipairs(tracks) do
    -- The meter's first channels are MIDI; the audio ones follow.
    local meter = t.track:peak_meter()
    print(string.format("vornel-check %s peak_db=%.1f", t.format,
        meter:meter_level(meter:input_streams():n_midi(), ARDOUR.MeterType.MeterPeak)))
end
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
close_session()
