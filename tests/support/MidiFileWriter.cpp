/*
 * Writes a one-track standard MIDI file. Each note becomes a note-on and a zero-velocity note-off,
 * and the events are sorted by tick and written with variable-length delta times. An end-of-track
 * event closes the track, which follows the header and the track length.
 */
#include "MidiFileWriter.h"

#include "FileBuilders.h"

#include <algorithm>
#include <cstdint>

bool writeMidiFile(const std::string& path, const std::vector<MidiNote>& notes)
{
    struct Event
    {
        int tick;
        uint8_t status, key, velocity;
    };
    std::vector<Event> events;
    for (const MidiNote& n : notes)
    {
        events.push_back({n.start, 0x90, static_cast<uint8_t>(n.key), static_cast<uint8_t>(n.velocity)});
        events.push_back({n.start + n.length, 0x80, static_cast<uint8_t>(n.key), 0});
    }
    // The sort is stable, so events at the same tick keep the order in which the notes were given.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<uint8_t> track;
    int previous = 0;
    for (const Event& e : events)
    {
        auto delta = static_cast<uint32_t>(e.tick - previous);
        previous = e.tick;
        // Each byte holds seven bits, most significant first, and every byte but the last carries
        // 0x80, so 960 becomes 0x87 0x40.
        std::vector<uint8_t> groups = {static_cast<uint8_t>(delta & 0x7f)};
        while ((delta >>= 7) != 0)
            groups.insert(groups.begin(), static_cast<uint8_t>((delta & 0x7f) | 0x80));
        track.insert(track.end(), groups.begin(), groups.end());
        track.insert(track.end(), {e.status, e.key, e.velocity});
    }
    track.insert(track.end(), {0x00, 0xff, 0x2f, 0x00});
    testfiles::Bytes file;
    file.text("MThd");
    for (const uint8_t b : {0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0})
        file.u8(b);
    file.text("MTrk");
    // The length is written big-endian one byte at a time, because Bytes writes little-endian.
    for (int shift = 24; shift >= 0; shift -= 8)
        file.u8(static_cast<uint8_t>(track.size() >> shift));
    file.append(track);
    return testfiles::writeFile(path, file.data);
}
