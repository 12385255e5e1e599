-- Run by ardour7-lua: puts every format of Vornel on a MIDI track of its own behind the note
-- generator, and for each step prints every track's audio peak:
--   silent  after a program change to "Round Trip Alpha", which has nothing on the chord's keys;
--   program after a program change to "Round Trip Beta";
--   volume  after the generator has sent controller 7 (volume) before each chord.
-- Then it stops the controller and saves the session.
--   ardour7-lua save_round_trip.lua SESSION_FOLDER

AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(arg[1], "vornel-round-trip", 44100)
assert(session, "cannot create a session")

local function loadProgram(t, label)
    local preset = t.plugin:preset_by_label(label)
    if not (preset and preset.valid and t.plugin:load_preset(preset)) then
        print("vornel-round-trip no-program " .. t.format .. " " .. label)
    end
end

-- The loudest audio of each track over two and a half seconds, once loads have ended and the
-- meters (which fall by about 13 dB a second) have let go of what came before.
local function measure(step, tracks)
    sleep(3.5)
    for _, t in ipairs(tracks) do t.peak = -200 end
    for _ = 1, 25 do
        sleep(0.1)
        for _, t in ipairs(tracks) do
            local meter = t.track:peak_meter()
            -- The meter's first channels are MIDI; the audio ones follow.
            local level = meter:meter_level(meter:input_streams():n_midi(), ARDOUR.MeterType.MeterPeak)
            t.peak = math.max(t.peak, level)
        end
    end
    for _, t in ipairs(tracks) do
        print(string.format("vornel-round-trip %s %s peak_db=%.2f", step, t.format, t.peak))
    end
end

local tracks = {}
for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.name == "Vornel" then
        local format = ARDOUR.PluginType.name(info.type)
        local created = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
            ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Vornel " .. format,
            ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
        local track = created:front()
        local plugin = track:nth_plugin(0):to_insert():plugin(0)
        local notes = ARDOUR.LuaAPI.new_luaproc(session, "Vornel Check Notes")
        assert(not notes:isnil(), "no note generator")
        track:add_processor_by_index(notes, 0, nil, true)
        tracks[#tracks + 1] = { track = track, plugin = plugin, notes = notes, format = format }
    end
end

session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
for _, t in ipairs(tracks) do loadProgram(t, "Round Trip Alpha") end
measure("silent", tracks)
for _, t in ipairs(tracks) do loadProgram(t, "Round Trip Beta") end
measure("program", tracks)
for _, t in ipairs(tracks) do ARDOUR.LuaAPI.set_processor_param(t.notes, 0, 64) end
measure("volume", tracks)
for _, t in ipairs(tracks) do ARDOUR.LuaAPI.set_processor_param(t.notes, 0, -1) end
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep(0.5)
session:save_state("", false, false, false, false, false)
close_session()
