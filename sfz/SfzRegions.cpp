/*
 * Turns one parsed Region into an ImportedRegion for this player. importRegion first notes the
 * opcodes it has no counterpart for. It then reads every value through RegionValues, which parses
 * each one, checks its range and adds the folded controller contributions, keeping only the first
 * problem. After that the region either fails (false, error set), is left out with a note (true,
 * played false), or has its SampleRecord filled from the sound's defaults. The record then gets
 * keys, pitch, level, envelope and frame positions on top. ImportNotes collects the notes, and
 * lines() prints each with its region count.
 */
#include "SfzRegions.h"

#include "SfzConfig.h"
#include "SfzControllers.h"

#include "engine/EngineConfig.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

namespace sfz
{
namespace
{
// The opcodes this importer reads. Any other is noted as having no counterpart.
const std::set<std::string> understood = {
    "sample",
    "default_path",
    "note_offset",
    "octave_offset",
    "lokey",
    "hikey",
    "pitch_keycenter",
    "lovel",
    "hivel",
    "tune",
    "transpose",
    "pitch_keytrack",
    "volume",
    "amplitude",
    "pan",
    "offset",
    "end",
    "loop_mode",
    "loop_start",
    "loop_end",
    "ampeg_attack",
    "ampeg_decay",
    "ampeg_sustain",
    "ampeg_release",
    "amp_veltrack",
    "seq_length",
    "seq_position",
    "lorand",
    "hirand",
    "sw_lokey",
    "sw_hikey",
    "sw_last",
    "sw_lolast",
    "sw_hilast",
    "sw_default",
    "sw_label",
    "trigger",
    "rt_decay",
    "group",
    "off_by",
    "off_mode",
    "polyphony",
    "note_polyphony",
    "output",
    "group_label",
    "master_label",
    "global_label",
    "global_volume",
    "master_volume",
    "group_volume",
    "global_amplitude",
    "master_amplitude",
    "group_amplitude",
    "width",
    "loprog",
    "hiprog",
    "ampeg_hold",
};

// Opcodes whose controller modulations are folded into them.
const std::set<std::string> foldable = {
    "volume",      "amplitude",     "pan",           "tune",       "offset", "ampeg_attack",
    "ampeg_decay", "ampeg_sustain", "ampeg_release", "ampeg_hold", "width",
};

// True only for prefix followed by a decimal number from 0 to high with nothing after it. "locc-1"
// fails the >= 0 test; "locc+1" fails in from_chars, which takes no '+'.
bool hasNumberAfter(const std::string& name, const std::string& prefix, int high)
{
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return false;
    int number = 0;
    const char* end = name.data() + name.size();
    const auto [stop, failure] = std::from_chars(name.data() + prefix.size(), end, number);
    return failure == std::errc() && stop == end && number >= 0 && number <= high;
}

// Opcodes this importer reads besides those named above: curve points, controller start values and
// labels, controller ranges, and controller modulations of the opcodes they are folded into, with
// the curves and smoothing that shape them.
bool understoodByPattern(const std::string& name)
{
    if (hasNumberAfter(name, "amp_velcurve_", 127) || hasNumberAfter(name, "set_cc", 511) ||
        hasNumberAfter(name, "set_hdcc", 511) || hasNumberAfter(name, "label_cc", 511) ||
        hasNumberAfter(name, "locc", 511) || hasNumberAfter(name, "hicc", 511))
        return true;
    std::string base;
    int controller = 0;
    // A controller modulation is understood only when its base opcode is one of those folded in.
    if (isControllerModulation(name, base, controller))
        return foldable.count(base) != 0;
    // For a suffix such as "volume_curvecc7", the text before the suffix must be foldable, or
    // foldable once a trailing "_on" is removed. Without "_on", the second lookup is of "", which
    // is not in the set.
    for (const char* shaping : {"_curvecc", "_smoothcc", "_stepcc"})
        if (const size_t at = name.find(shaping);
            at != std::string::npos && hasNumberAfter(name, name.substr(0, at) + shaping, 511))
            return foldable.count(name.substr(0, at)) != 0 ||
                   foldable.count(name.substr(0, at).ends_with("_on") ? name.substr(0, at - 3) : "") != 0;
    return false;
}

// An opcode's name with its numbers as N, so that amp_velcurve_1 to amp_velcurve_127 are noted once.
std::string opcodeFamily(const std::string& name)
{
    // Each run of digits becomes one N: "amp_velcurve_127" gives "amp_velcurve_N", and
    // "eq1_freqcc7" gives "eqN_freqccN".
    std::string family;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(name[i])) == 0)
            family += name[i];
        else if (i == 0 || std::isdigit(static_cast<unsigned char>(name[i - 1])) == 0)
            family += 'N';
    return family;
}

// std::to_chars with no format gives the shortest text that reads back as the same double, such as
// "100" or "-144".
std::string numberText(double value)
{
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

// The opcode values of a region, checked as they are read; the first problem stays in error.
class RegionValues
{
public:
    // The controller fold is worked out once per region, at construction; error is the caller's
    // string, shared by every check.
    RegionValues(const Region& r, std::string& e) : region(r), error(e), controllers(foldControllers(r)) {}

    bool has(const char* name) const { return region.find(name) != nullptr; }

    std::string text(const char* name) const
    {
        const Opcode* opcode = region.find(name);
        return opcode != nullptr ? opcode->value : std::string();
    }

    // The opcode's value, with what its controllers add at their start values, within its range.
    double number(const char* name, double fallback, double low, double high)
    {
        // An absent opcode takes the fallback without a range check, but still passes through
        // withControllers below.
        const Opcode* opcode = region.find(name);
        double value = fallback;
        if (opcode != nullptr && !parseNumber(opcode->value, value))
            return fail(*opcode, name, "is not a number", fallback);
        if (opcode != nullptr && !(value >= low && value <= high))
            return fail(*opcode, name,
                        "is out of range (" + numberText(low) + " to " + numberText(high) + ")", fallback);
        return withControllers(name, value, low, high);
    }

    double withControllers(const char* name, double value, double low, double high) const
    {
        const auto folded = controllers.byOpcode.find(name);
        if (folded == controllers.byOpcode.end())
            return value;
        // The folded value is clamped into the range without an error, unlike a written value that
        // is out of range.
        return std::clamp(value * folded->second.multiplied + folded->second.added, low, high);
    }

    const ControllerFold& controllerFold() const { return controllers; }

    int64_t whole(const char* name, int64_t fallback, int64_t low, int64_t high)
    {
        const Opcode* opcode = region.find(name);
        if (opcode == nullptr)
            return fallback;
        double value = 0.0;
        // Any number with no fraction is taken: "60.0" gives 60 and "1e3" gives 1000. Controller
        // folds do not apply to whole numbers.
        if (!parseNumber(opcode->value, value) || value != std::floor(value))
            return static_cast<int64_t>(
                fail(*opcode, name, "is not a whole number", static_cast<double>(fallback)));
        if (!(value >= static_cast<double>(low) && value <= static_cast<double>(high)))
            return static_cast<int64_t>(
                fail(*opcode, name,
                     "is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")",
                     static_cast<double>(fallback)));
        return static_cast<int64_t>(value);
    }

    // A key as written, 0 to 127; -1 (no key) where allowed.
    int key(const char* name, int fallback, int low = 0)
    {
        // Range 0 to 127, or -1 to 127 where the caller passes low = -1. keyOffset is not added
        // here.
        const Opcode* opcode = region.find(name);
        if (opcode == nullptr)
            return fallback;
        int value = 0;
        if (!parseKey(opcode->value, value))
            return static_cast<int>(
                fail(*opcode, name, "is no key (a number, or a name such as c4 or f#3)", fallback));
        if (value < low || value > 127)
            return static_cast<int>(fail(*opcode, name, "is out of range (0 to 127)", fallback));
        return value;
    }

    // A key switch, shifted by note_offset and octave_offset like every key; it must stay a key.
    int switchKey(const char* name, int fallback)
    {
        // Example: sw_lokey=120 with octave_offset=1 gives 132, which fails. The unshifted value
        // is returned whenever the shift would leave 0 to 127.
        const int value = key(name, fallback);
        if (value < 0 || value + keyOffset < 0 || value + keyOffset > 127)
        {
            if (const Opcode* opcode = region.find(name); opcode != nullptr && value >= 0)
                fail(*opcode, name, "is out of range (0 to 127) once note_offset and octave_offset move it");
            return value;
        }
        return value + keyOffset;
    }

    const Opcode* find(const char* name) const { return region.find(name); }

    void fail(const Opcode& opcode, const char* name, const std::string& why)
    {
        // Only the first problem is kept; later checks go on with their fallbacks.
        if (error.empty())
            error = opcode.where.text() + ": " + name + "=" + opcode.value + " " + why;
    }

    // note_offset + 12 * octave_offset. switchKey adds it, and importRegion adds it for lokey,
    // hikey and the key centre.
    int keyOffset = 0;

private:
    static bool parseNumber(const std::string& text, double& value)
    {
        // from_chars takes no leading '+', so one is skipped, though not before a '-': "+-5"
        // fails.
        const size_t skip = text.size() > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0;
        const char* end = text.data() + text.size();
        const auto [stop, failure] = std::from_chars(text.data() + skip, end, value);
        // The whole text must be consumed, and "inf" or "nan", which from_chars accepts, are
        // refused by isfinite. An empty text or a lone "+" fails.
        return failure == std::errc() && stop == end && std::isfinite(value) && text.size() > skip;
    }

    double fail(const Opcode& opcode, const char* name, const std::string& why, double fallback)
    {
        fail(opcode, name, why);
        return fallback;
    }

    const Region& region;
    std::string& error;
    const ControllerFold controllers;
};

// This player pans by lowering the far side, other players with equal power: the pan that gives
// the same balance, and the level in dB that gives the same power as theirs.
void equalPowerPan(double sfzPan, float& pan, double& levelDb)
{
    // Maps pan -100 to 100 onto 0 to pi/2. At pan 0, both sides are 0.707, far is 1, pan is 0 and
    // the level 0 dB. At pan 50, the angle is 67.5°, far is 0.414, pan 0.586 and the level +2.32
    // dB. At pan 100, far is about 0, pan 1 and the level +3.01 dB.
    const double angle = (std::clamp(sfzPan, -100.0, 100.0) / 100.0 + 1.0) * std::numbers::pi / 4.0;
    const double left = std::cos(angle);
    const double right = std::sin(angle);
    const double far = left >= right ? right / left : left / right;
    pan = static_cast<float>(left >= right ? far - 1.0 : 1.0 - far);
    levelDb = 10.0 * std::log10(2.0 / (1.0 + far * far));
}

// The amp_velcurve_N points of a region.
std::map<int, double> velocityCurvePoints(const Region& region, RegionValues& values)
{
    // The point's velocity is the number after the prefix, which hasNumberAfter has checked, so
    // stoi gets digits only. Each value is 0 to 1, with controller folds applied.
    std::map<int, double> points;
    for (const auto& [name, opcode] : region.opcodes)
        if (hasNumberAfter(name, "amp_velcurve_", 127))
            points[std::stoi(name.substr(std::string("amp_velcurve_").size()))] =
                values.number(name.c_str(), 1.0, 0.0, 1.0);
    return points;
}

// Leaves a region out: it can never sound.
bool leaveOut(bool& played, ImportNotes& notes, const std::string& why)
{
    // Returns true: a left-out region is no failure, and the caller sees played false.
    notes.add(why);
    played = false;
    return true;
}

float millisecondsOf(double seconds)
{
    return static_cast<float>(seconds * 1000.0);
}
} // namespace

// Each note gets its region count appended, as in "... (3 regions)", or "(1 region)" for one.
std::vector<std::string> ImportNotes::lines() const
{
    std::vector<std::string> out;
    for (const auto& [note, regions] : counts)
        out.push_back(note + " (" + std::to_string(regions) + (regions == 1 ? " region)" : " regions)"));
    return out;
}

bool importRegion(const Region& region, SfzSamples& samples, ImportedRegion& out, bool& played,
                  ImportNotes& notes, std::string& error)
{
    // label is accepted only when <control> set it; any other level's label counts as unknown.
    played = true;
    std::set<std::string> unknown;
    for (const auto& [name, opcode] : region.opcodes)
        if (understood.count(name) == 0 && !understoodByPattern(name) &&
            !(name == "label" && opcode.level == Level::control))
            unknown.insert(opcodeFamily(name));
    // Families are collected in a set, so each family is noted once per region, however many
    // numbered forms appear.
    for (const std::string& family : unknown)
        notes.add("opcode " + family + " has no counterpart and is ignored");

    ImportedRegion imported;
    // source points into the caller's region, which must outlive the imported region.
    imported.source = &region;
    RegionValues values(region, error);
    for (const auto& [base, folded] : values.controllerFold().byOpcode)
        for (const std::string& family : folded.families)
            if (foldable.count(base) != 0)
                notes.add(family + " is fixed at the value its controller has when the instrument loads "
                                   "(set_ccN, else 0; 100 for 7, 64 for 10, 127 for 11)");
    if (values.controllerFold().customCurves)
        notes.add("controller curves other than the built-in 0 to 6 are read as the linear one");
    // Example: note_offset=2 and octave_offset=-1 give -10. The combined range is -247 to 247.
    values.keyOffset = static_cast<int>(values.whole("note_offset", 0, -127, 127) +
                                        12 * values.whole("octave_offset", 0, -10, 10));

    // note_offset and octave_offset move every key, the key centre with them, as if the notes
    // played were moved the other way.
    const int writtenLow = values.key("lokey", 0, -1);
    const int writtenHigh = values.key("hikey", 127, -1);
    // -1 means no key. Shifted keys are clamped to 0 to 127: lokey=5 with offset -10 becomes 0.
    // hikey=3 with offset -10 becomes -7, a region that answers no key.
    const int keyLow = writtenLow < 0 ? -1 : std::max(writtenLow + values.keyOffset, 0);
    const int keyHigh = writtenHigh < 0 ? -1 : std::min(writtenHigh + values.keyOffset, 127);
    const int velocityLow = static_cast<int>(values.whole("lovel", 1, 0, 127));
    const int velocityHigh = static_cast<int>(values.whole("hivel", 127, 0, 127));
    values.switchKey("sw_lokey", 0);
    values.switchKey("sw_hikey", 127);
    imported.defaultSwitchKey = values.has("sw_default") ? values.switchKey("sw_default", -1) : -1;
    const std::string trigger = values.has("trigger") ? values.text("trigger") : "attack";
    imported.releaseFadeDb = static_cast<float>(values.number("rt_decay", 0.0, 0.0, 200.0));
    imported.sequenceLength = static_cast<int>(values.whole("seq_length", 1, 1, 100));
    imported.sequencePosition = static_cast<int>(values.whole("seq_position", 1, 1, 100));
    imported.randomLow = values.number("lorand", 0.0, 0.0, 1.0);
    imported.randomHigh = values.number("hirand", 1.0, 0.0, 1.0);
    imported.output = static_cast<int>(values.whole("output", 0, 0, 15));
    imported.velocityTrack = static_cast<float>(values.number("amp_veltrack", 100.0, -100.0, 100.0));
    imported.velocity.track = std::abs(imported.velocityTrack);
    imported.velocity.curvePoints = velocityCurvePoints(region, values);
    imported.chokeGroup = values.whole("group", 0, INT32_MIN, INT32_MAX);
    imported.offBy = values.whole("off_by", 0, INT32_MIN, INT32_MAX);
    const int64_t offset = values.whole("offset", 0, 0, INT64_C(1) << 40);
    // -2 marks an absent end, apart from end=-1, which leaves the region out further down.
    const int64_t end = values.whole("end", -2, -1, INT64_C(1) << 40);
    // -1 marks an absent loop_start or loop_end.
    const int64_t loopStart = values.whole("loop_start", -1, 0, INT64_C(1) << 40);
    const int64_t loopEnd = values.whole("loop_end", -1, 0, INT64_C(1) << 40);
    const double tune = values.number("tune", 0.0, -9600.0, 9600.0);
    const int transpose = static_cast<int>(values.whole("transpose", 0, -127, 127));
    const double keyTrack = values.number("pitch_keytrack", 100.0, -1200.0, 1200.0);
    double volume = values.number("volume", 0.0, -144.0, 48.0);
    double amplitude = values.number("amplitude", 100.0, 0.0, 100.0);
    // Volumes add in dB, and amplitudes multiply as fractions: amplitude=50 with
    // group_amplitude=50 gives 25.
    for (const char* level : {"global", "master", "group"})
    {
        volume += values.number((std::string(level) + "_volume").c_str(), 0.0, -144.0, 48.0);
        amplitude *= values.number((std::string(level) + "_amplitude").c_str(), 100.0, 0.0, 100.0) / 100.0;
    }
    const double pan = values.number("pan", 0.0, -100.0, 100.0);
    const double width = values.number("width", 100.0, -100.0, 100.0);
    const double attack = values.number("ampeg_attack", 0.0, 0.0, 100.0);
    const double hold = values.number("ampeg_hold", 0.0, 0.0, 100.0);
    const double decay = values.number("ampeg_decay", 0.0, 0.0, 100.0);
    const double sustain = values.number("ampeg_sustain", 100.0, 0.0, 100.0);
    const double release = values.number("ampeg_release", 0.0, 0.0, 100.0);
    const auto programLow = static_cast<int>(values.whole("loprog", 0, 0, 127));
    const auto programHigh = static_cast<int>(values.whole("hiprog", 127, 0, 127));
    // Walks the opcodes in the map's name order, so "hicc10" comes before "hicc7" and hicc before
    // locc; the controller met first is the one kept.
    for (const auto& [name, opcode] : region.opcodes)
        if (hasNumberAfter(name, "locc", 511) || hasNumberAfter(name, "hicc", 511))
        {
            // The four characters skipped are "locc" or "hicc"; the rest is the controller number.
            const int controller = std::stoi(name.substr(4));
            if (imported.controllerRange.controller >= 0 && imported.controllerRange.controller != controller)
            {
                notes.add("regions with locc/hicc ranges of several controllers play by the first of them");
                continue;
            }
            ControllerRange& range = imported.controllerRange;
            range.controller = controller;
            (name[0] == 'l' ? range.low : range.high) =
                static_cast<int>(values.whole(name.c_str(), name[0] == 'l' ? 0 : 127, 0, 127));
        }
    for (const char* name : {"polyphony", "note_polyphony"})
        if (const Opcode* opcode = values.find(name))
        {
            const auto voices = static_cast<int>(values.whole(name, 1, 1, engine::maxPolyphony));
            // Polyphony set in <global> or <control> sets the instrument's voice count. At lower
            // levels only 1 is kept, as the number of the header that set it.
            if (opcode->level == Level::global || opcode->level == Level::control)
            {
                if (name == std::string("polyphony"))
                    imported.instrumentVoices = voices;
                else
                    notes.add("note_polyphony in a <global> or <control> has no counterpart");
            }
            else if (voices == 1)
                (name == std::string("polyphony") ? imported.monoHeader : imported.monoPerKeyHeader) =
                    opcode->header;
            else
                notes.add(std::string(name) +
                          " above 1 in a <master>, <group> or <region> has no counterpart");
        }
    // sw_last gives one key; sw_lolast to sw_hilast gives every key between them, inclusive, none
    // when low lies above high.
    if (values.has("sw_last"))
        imported.switchKeys = {values.switchKey("sw_last", 0)};
    else if (values.has("sw_lolast") || values.has("sw_hilast"))
        for (int k = values.switchKey("sw_lolast", 0), high = values.switchKey("sw_hilast", 127); k <= high;
             ++k)
            imported.switchKeys.push_back(k);
    // Every value has been read by now, and each failed one left its fallback in place; the first
    // recorded problem fails the region here.
    if (!error.empty())
        return false;

    // What this player has in place of what the region asks.
    if (trigger == "release" || trigger == "release_key")
        imported.release = true;
    else if (trigger == "first" || trigger == "legato")
        notes.add("trigger=" + trigger + " plays on every note, as trigger=attack does");
    else if (trigger != "attack")
    {
        // trigger differs from "attack" only when it was written, so find returns its opcode here.
        values.fail(*values.find("trigger"), "trigger",
                    "is no trigger (attack, release, release_key, first, legato)");
        return false;
    }
    if (const std::string mode = values.text("off_mode"); !mode.empty() && mode != "fast")
        notes.add("off_mode=" + mode + " fades as off_mode=fast does");
    if (keyTrack != 0.0 && keyTrack != 100.0)
        notes.add("pitch_keytrack other than 0 and 100 plays as 100");
    if (imported.velocityTrack < 0.0f)
        notes.add("a negative amp_veltrack plays louder with higher velocities, as a positive one does");
    if (hold > 0.0 && sustain < 100.0)
        notes.add(
            "ampeg_hold has no counterpart where ampeg_sustain is below 100 %: the decay starts at once");
    // An empty list means every program; a narrower range lists each program in it.
    if (programLow > 0 || programHigh < 127)
        for (int program = programLow; program <= programHigh; ++program)
            imported.programs.push_back(program);
    if (programLow > programHigh)
        return leaveOut(played, notes, "regions whose hiprog lies below their loprog are left out");
    if (imported.controllerRange.controller >= 0)
    {
        ControllerRange& range = imported.controllerRange;
        if (range.low > range.high)
            return leaveOut(played, notes, "regions whose hiccN lies below their loccN are left out");
        // A range covering 0 to 127 sets no condition, so the controller is dropped.
        if (range.low == 0 && range.high == 127)
            range.controller = -1;
    }

    // seq_length above 1 makes the region round-robin, and its lorand and hirand are then not used
    // to choose.
    if (imported.sequenceLength > 1)
    {
        imported.choice = Choice::roundRobin;
        if (imported.sequencePosition > imported.sequenceLength)
            return leaveOut(played, notes,
                            "regions whose seq_position lies beyond their seq_length are left out");
    }
    else if (imported.randomLow != 0.0 || imported.randomHigh != 1.0)
    {
        imported.choice = Choice::random;
        if (imported.randomHigh <= imported.randomLow)
            return leaveOut(played, notes, "regions with hirand at or below lorand are left out");
    }
    if (keyLow < 0 || keyHigh < 0 || keyLow > keyHigh || velocityLow > velocityHigh)
        return leaveOut(played, notes, "regions that answer no key or no velocity are left out");
    if (end == -1)
        return leaveOut(played, notes, "regions with end=-1 are left out");

    // samples.find returns null with error empty when the region has no sample file to read, and
    // with error set when reading failed; only the first case leaves the region out.
    imported.sound = samples.find(region, error);
    if (imported.sound == nullptr)
        return error.empty()
                   ? leaveOut(played, notes,
                              "regions without a sample file (no sample opcode, or a generated sound such "
                              "as *sine) are left out")
                   : false;

    SampleRecord& r = imported.record;
    const SoundInfo& sound = *imported.sound;
    // The sound's defaults form the base, so whatever the region does not set, such as the loop
    // mode, stays as the sound has it.
    r = sound.defaults;
    r.keyLow = keyLow;
    r.keyHigh = keyHigh;
    r.velocityLow = velocityLow;
    r.velocityHigh = velocityHigh;

    // Pitch: transposing moves the root key, unless the pitch is fixed; then only tuning can.
    int keyCentre = 60;
    // pitch_keycenter=sample takes the sound's root key, or 60 when it has none. The key centre is
    // then shifted by keyOffset like every key.
    if (values.text("pitch_keycenter") == "sample")
        keyCentre = sound.hasRootKey ? sound.rootKey : 60;
    else
        keyCentre = values.key("pitch_keycenter", 60);
    keyCentre += values.keyOffset;
    r.fixedPitch = keyTrack == 0.0 ? 1 : 0;
    // With pitch tracking on, transpose=2 and centre 60 give root 58, so key 60 plays two
    // semitones up. With a fixed pitch, transpose becomes 100 cents per semitone in fineTune.
    r.rootKey = r.fixedPitch != 0 ? keyCentre : keyCentre - transpose;
    const double cents = r.fixedPitch != 0 ? tune + 100.0 * transpose : tune;
    // Example: tune=9000 with transpose=10 and a fixed pitch gives 10000 cents and fails.
    if (std::abs(cents) > 9600.0)
    {
        values.fail(*values.find("transpose"), "transpose",
                    "with the tune and a fixed pitch goes beyond 96 semitones");
        return false;
    }
    r.fineTune = static_cast<float>(cents);

    // amplitude=50 adds 20 * log10(0.5) = -6.02 dB; amplitude=0 adds silentSustainDb.
    if (amplitude < 100.0)
        volume +=
            amplitude > 0.0 ? 20.0 * std::log10(amplitude / 100.0) : static_cast<double>(silentSustainDb);
    double panLevelDb = 0.0;
    equalPowerPan(pan, r.pan, panLevelDb);
    // The pan level is added to the volume, and the sum is never set below silentSustainDb.
    r.volume = static_cast<float>(std::max(volume + panLevelDb, static_cast<double>(silentSustainDb)));
    if (width != 100.0 && sound.channels == 2)
        notes.add("width other than 100 has no counterpart: stereo samples play at their full width");
    // Silent when the volume, before the pan level, is at the floor, or when the envelope has no
    // attack, hold or decay and a zero sustain.
    imported.silent =
        volume <= silentSustainDb || (sustain == 0.0 && attack == 0.0 && hold == 0.0 && decay == 0.0);
    r.attack = millisecondsOf(attack);
    r.decay = millisecondsOf(decay);
    // Sustain percent becomes dB: 50 % gives -6.02 dB, and 0 % gives silentSustainDb.
    r.sustain = sustain > 0.0 ? static_cast<float>(20.0 * std::log10(sustain / 100.0)) : silentSustainDb;
    if (decay == 0.0 && sustain < 100.0)
        r.decay = instantDecayMs;
    r.release = millisecondsOf(release);
    r.ignoreVelocity = imported.velocityTrack == 0.0f ? 1 : 0;

    // Frame positions. The WAV file's own loop plays unless the region says otherwise.
    const std::string loopMode = values.text("loop_mode");
    // Without loop_mode, the loop mode the sound's defaults gave is kept.
    if (loopMode == "no_loop")
        r.loopMode = loopModeNone;
    else if (loopMode == "one_shot")
        r.loopMode = loopModeOneShot;
    else if (loopMode == "loop_continuous" || loopMode == "loop_sustain")
        r.loopMode = loopModeLoop;
    else if (!loopMode.empty())
    {
        values.fail(*values.find("loop_mode"), "loop_mode",
                    "is no loop mode (no_loop, one_shot, loop_continuous, loop_sustain)");
        return false;
    }
    if (loopMode == "loop_sustain")
        notes.add("loop_mode=loop_sustain keeps looping through the release, as loop_continuous does");
    r.start = static_cast<uint64_t>(offset);
    if (end >= 0)
        r.end = static_cast<uint64_t>(end);
    if (loopStart >= 0)
        r.loopStart = static_cast<uint64_t>(loopStart);
    // loop_end names the last frame of the loop. The record keeps one past it, so the check below
    // limits loopEnd to frames, not to the last frame.
    if (loopEnd >= 0)
        r.loopEnd = static_cast<uint64_t>(loopEnd) + 1;
    // A loop asked for where neither the sound nor the region gives one loops from start to end.
    if (r.loopMode == loopModeLoop && !sound.hasLoop && loopStart < 0 && loopEnd < 0)
    {
        r.loopStart = r.start;
        r.loopEnd = r.end;
    }
    if (!sound.hasLoop && loopEnd < 0 && r.loopMode != loopModeLoop)
        r.loopEnd = r.end;
    if (imported.release && r.loopMode == loopModeLoop)
    {
        r.loopMode = loopModeNone;
        notes.add("release-triggered regions play their sample once: their notes are never let go, so a loop "
                  "would not end");
    }
    // A sound with no frames gives last = 0, so every position is limited to 0.
    const uint64_t last = sound.frames > 0 ? sound.frames - 1 : 0;
    if (r.start > last || r.end > last || r.loopStart > last || r.loopEnd > sound.frames)
    {
        notes.add("positions beyond the end of their sample are moved to its end");
        r.start = std::min(r.start, last);
        r.end = std::min(r.end, last);
        r.loopStart = std::min(r.loopStart, last);
        r.loopEnd = std::min(r.loopEnd, sound.frames);
    }

    // The first label that is not empty wins, in the order sw_label, group_label, master_label,
    // global_label.
    for (const char* name : {"sw_label", "group_label", "master_label", "global_label"})
        if (imported.label.empty())
            imported.label = values.text(name);

    // out changes only here, so on failure or when the region is left out the caller's
    // ImportedRegion stays as it was.
    out = std::move(imported);
    return true;
}

} // namespace sfz
