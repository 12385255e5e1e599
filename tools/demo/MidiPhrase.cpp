/*
 * Builds the demo phrase as timed note events, sorts them by tick and writes them as one track of
 * a format-0 MIDI file between a tempo event and an end-of-track event. Positions are given in
 * beats and become ticks at 480 per beat; each event is stored with its distance from the previous
 * one.
 */
#include "MidiPhrase.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace demo
{
namespace
{
constexpr int ticksPerBeat = 480;
constexpr int microsecondsPerBeat = 600000; // 100 beats per minute

struct Event
{
    int tick;
    std::vector<uint8_t> bytes;
};

// Writes 7-bit groups most significant first, with the top bit set on all but the last: 480
// becomes 0x83 0x60; five groups cover any 32-bit value.
void appendVariableLength(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do
    {
        groups[count++] = static_cast<uint8_t>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// Writes the low `bytes` bytes, most significant first: 600000 in three bytes is 0x09 0x27 0xC0.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void note(std::vector<Event>& events, int key, int velocity, double startBeat, double beats)
{
    // Beats are truncated to ticks: a 1.9-beat chord lasts 912 ticks and ends 48 before the next;
    // every event carries its own status byte on channel 1.
    const int on = static_cast<int>(startBeat * ticksPerBeat);
    const int off = static_cast<int>((startBeat + beats) * ticksPerBeat);
    events.push_back({on, {0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)}});
    events.push_back({off, {0x80, static_cast<uint8_t>(key), 0}});
}

void chord(std::vector<Event>& events, std::initializer_list<int> keys, int velocity, double startBeat,
           double beats)
{
    for (const int key : keys)
        note(events, key, velocity, startBeat, beats);
}
} // namespace

bool writePhrase(const std::string& path)
{
    std::vector<Event> events;
    // Soft keys (the first group, active after loading): a cadence, louder at the top.
    chord(events, {48, 64, 67, 72}, 70, 0.0, 1.9);
    chord(events, {45, 60, 64, 69}, 80, 2.0, 1.9);
    chord(events, {41, 57, 60, 65}, 100, 4.0, 1.9);
    chord(events, {43, 59, 62, 67}, 115, 6.0, 1.9);
    // Key switch to the plucked strings (D1), then an arpeggio through the round robin.
    note(events, 26, 100, 8.0, 0.25);
    // Each note starts half a beat after the last and lasts 0.45 beats, with velocities cycling
    // 90, 100, 110.
    const int arpeggio[] = {60, 64, 67, 72, 76, 72, 67, 64, 60, 67, 72, 79};
    for (size_t i = 0; i < std::size(arpeggio); ++i)
        note(events, arpeggio[i], 90 + static_cast<int>(i % 3) * 10, 8.0 + 0.5 * static_cast<double>(i),
             0.45);
    // Back to the keys (C1) for the final chord.
    note(events, 24, 100, 14.0, 0.25);
    chord(events, {36, 48, 64, 67, 72}, 100, 14.0, 4.0);

    // Stable, so within a tick insertion order holds: the key switches at beats 8 and 14 come
    // before the notes added after them, and no delta below is negative.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });

    std::vector<uint8_t> track;
    // Tempo.
    track.insert(track.end(), {0x00, 0xff, 0x51, 0x03});
    appendBigEndian(track, microsecondsPerBeat, 3);
    int previousTick = 0;
    for (const auto& e : events)
    {
        appendVariableLength(track, static_cast<uint32_t>(e.tick - previousTick));
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
        previousTick = e.tick;
    }
    track.insert(track.end(), {0x00, 0xff, 0x2f, 0x00});

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2); // format 0
    appendBigEndian(file, 1, 2); // one track
    appendBigEndian(file, ticksPerBeat, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    appendBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size())));
}
} // namespace demo
