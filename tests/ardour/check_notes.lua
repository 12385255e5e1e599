ardour {
    ["type"]    = "dsp",
    name        = "Vornel Check Notes",
    category    = "Utility",
    license     = "GPL-3.0-or-later",
    author      = "Vornel",
    description = [[Plays a chord every second, for the headless host check; with "Volume" set,
sends that value as controller 7 before each chord.]]
}

function dsp_ioconfig ()
    return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0}, }
end

function dsp_params ()
    return { { ["type"] = "input", name = "Volume", min = -1, max = 127, default = -1, integer = true } }
end

local position = 0
local period = 44100
local length = 22050
local keys = { 60, 64, 67 }

function dsp_run (_, _, n_samples)
    local volume = math.floor (CtrlPorts:array ()[1])
    local cnt = 1
    for i = 1, n_samples do
        local t = (position + i - 1) % period
        if t == 0 and volume >= 0 then
            midiout[cnt] = { time = i, data = { 0xb0, 7, volume } }
            cnt = cnt + 1
        end
        if t == 0 or t == length then
            for _, k in ipairs (keys) do
                midiout[cnt] = { time = i, data = { t == 0 and 0x90 or 0x80, k, t == 0 and 100 or 0 } }
                cnt = cnt + 1
            end
        end
    end
    position = position + n_samples
end
