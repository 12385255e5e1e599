-- Run by ardour7-lua: puts every format of Vornel twice on MIDI tracks behind the note generator,
-- "Vornel FORMAT Ensemble" with the program "Strings Ensemble" and "Vornel FORMAT Choir"
-- with "Round Trip Choir", measures every track's audio peak after the program change ("program")
-- and after controller 7 has turned the volume down ("volume"), then saves the session.
--   ardour7-lua save_projects.lua SESSION_FOLDER

AudioEngine:set_backend("None (Dummy)", "", "")
local session = create_session(arg[1], "vornel-projects", 44100)
assert(session, "cannot create a session")

local function measure(step, tracks)
    sleep(3.5)
    for _, t in ipairs(tracks) do t.peak = -200 end
    for _ = 1, 25 do
        sleep(0.1)
        for _, t in ipairs(tracks) do
            local meter = t.track:peak_meter()
            local level = meter:meter_level(meter:input_streams():n_midi(), ARDOUR.MeterType.MeterPeak)
            t.peak = math.max(t.peak, level)
        end
    end
    for _, t in ipairs(tracks) do
        print(string.format("vornel-projects %s %s peak_db=%.2f", step, t.track:name(), t.peak))
    end
end

local tracks = {}
for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.name == "Vornel" then
        local format = ARDOUR.PluginType.name(info.type)
        for _, use in ipairs({ { "Ensemble", "Strings Ensemble" }, { "Choir", "Round Trip Choir" } }) do
            local name = "Vornel " .. format .. " " .. use[1]
            local created = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
                ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, name,
                ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
            local track = created:front()
            local plugin = track:nth_plugin(0):to_insert():plugin(0)
            local notes = ARDOUR.LuaAPI.new_luaproc(session, "Vornel Check Notes")
            assert(not notes:isnil(), "no note generator")
            track:add_processor_by_index(notes, 0, nil, true)
            tracks[#tracks + 1] = { track = track, plugin = plugin, notes = notes, program = use[2] }
        end
    end
end

session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
for _, t in ipairs(tracks) do
    local preset = t.plugin:preset_by_label(t.program)
    if not (preset and preset.valid and t.plugin:load_preset(preset)) then
        print("vornel-projects no-program " .. t.track:name())
    end
end
measure("program", tracks)
for _, t in ipairs(tracks) do ARDOUR.LuaAPI.set_processor_param(t.notes, 0, 64) end
measure("volume", tracks)
for _, t in ipairs(tracks) do ARDOUR.LuaAPI.set_processor_param(t.notes, 0, -1) end
session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep(0.5)
session:save_state("", false, false, false, false, false)
close_session()
