// SFZ imports played by the real processor beside another SFZ player's renderer, sfizz_render,
// which stands for what an SFZ file means where the format leaves it open. Both render the same
// MIDI file at the samples' own rate, so neither resamples; each note is compared: the sample
// played (its waveform), its pitch, level and pan. Skipped when sfizz_render is not on PATH.

#include "PackTestSupport.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

constexpr int rate = 44100;
constexpr int firstNoteTick = 960; // the reference loads its samples during the first second
constexpr int referenceAttempts = 12;
// The reference's render runs far ahead of real time and its loading has to keep up: in blocks
// this small it renders several times slower and falls behind far less often on a busy machine,
// with the same sound.
constexpr int referenceBlockFrames = 16;

// Within these a note plays as the reference plays it.
constexpr double levelToleranceDb = 1.5;
constexpr double panToleranceDb = 1.0;
constexpr double pitchToleranceCents = 5.0;
constexpr double sameSoundCorrelation = 0.9;

std::string onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
    {
        const fs::path candidate = fs::path(folder) / program;
        std::error_code failed;
        if (!folder.empty() && fs::is_regular_file(candidate, failed))
            return candidate.string();
    }
    return {};
}

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

Stereo readStereo(const std::string& path)
{
    Stereo sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels != 2)
    {
        if (file != nullptr)
            sf_close(file);
        return sound;
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) * 2);
    frames.resize(static_cast<size_t>(sf_readf_float(file, frames.data(), info.frames)) * 2);
    sf_close(file);
    for (size_t i = 0; i + 1 < frames.size(); i += 2)
    {
        sound.left.push_back(frames[i]);
        sound.right.push_back(frames[i + 1]);
    }
    return sound;
}

// The mean of frames [start, start + count) of a channel.
double mean(const std::vector<float>& channel, size_t start, size_t count)
{
    double sum = 0.0;
    size_t frames = 0;
    for (size_t i = start; i < start + count && i < channel.size(); ++i, ++frames)
        sum += channel[i];
    return frames > 0 ? sum / static_cast<double>(frames) : 0.0;
}

// Energy of frames [start, start + count) of a channel about their mean, 0 beyond its end. The
// reference writes 16-bit files whose rounding leaves an offset of half a step, as loud as the
// quietest takes of the library it is compared on.
double energy(const std::vector<float>& channel, size_t start, size_t count)
{
    const double offset = mean(channel, start, count);
    double sum = 0.0;
    for (size_t i = start; i < start + count && i < channel.size(); ++i)
        sum += (channel[i] - offset) * (channel[i] - offset);
    return sum;
}

double decibels(double energyRatio)
{
    return 10.0 * std::log10(std::max(energyRatio, 1e-30));
}

// The correlation of a's frames from start with b's lag frames later, about their means.
double correlation(const std::vector<float>& a, const std::vector<float>& b, size_t start, size_t count,
                   int lag = 0)
{
    const auto lagged = static_cast<size_t>(static_cast<int64_t>(start) + lag);
    const double meanA = mean(a, start, count);
    const double meanB = mean(b, lagged, count);
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (size_t i = 0; i < count && start + i < a.size() && lagged + i < b.size(); ++i)
    {
        const double x = a[start + i] - meanA;
        const double y = b[lagged + i] - meanB;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return ab / std::sqrt(aa * bb + 1e-30);
}

// The lag of b behind a, up to reach frames either way, at which they correlate best.
int bestLag(const std::vector<float>& a, const std::vector<float>& b, size_t start, size_t count, int reach)
{
    int best = 0;
    double bestCorrelation = -2.0;
    for (int lag = -reach; lag <= reach; ++lag)
        if (const double c = correlation(a, b, start, count, lag); c > bestCorrelation)
            bestCorrelation = c, best = lag;
    return best;
}

// Frames [start - 1, start + count + 1) of a channel, 0 beyond its ends.
std::vector<float> slice(const std::vector<float>& channel, size_t start, size_t count)
{
    std::vector<float> frames(count + 2, 0.0f);
    for (size_t i = 0; i < frames.size(); ++i)
        if (start + i > 0 && start + i - 1 < channel.size())
            frames[i] = channel[start + i - 1];
    return frames;
}

// The correlation of b with a in 10 ms pieces, each at its own lag, weighed by a's energy. The
// reference renders in blocks and starts a note a frame early, keeping to the MIDI file's time
// only from its next block on. The lag is kept to that frame, since takes of one hit that are
// allowed to slide further against each other look alike.
double correlationInPieces(const std::vector<float>& a, const std::vector<float>& b, size_t start,
                           size_t count)
{
    constexpr size_t piece = rate / 100;
    double weighed = 0.0;
    double weights = 0.0;
    for (size_t at = start; at + piece <= start + count; at += piece)
    {
        const double weight = energy(a, at, piece);
        weighed += weight * correlation(a, b, at, piece, bestLag(a, b, at, piece, 1));
        weights += weight;
    }
    return weights > 0.0 ? weighed / weights : 0.0;
}

// The frequency of a tone from its rising zero crossings, placed between frames.
double frequencyOf(const std::vector<float>& channel, size_t start, size_t count)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = start + 1; i < start + count && i < channel.size(); ++i)
        if (channel[i - 1] < 0.0f && channel[i] >= 0.0f)
        {
            const double at = static_cast<double>(i - 1) + channel[i - 1] / (channel[i - 1] - channel[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / (last - first) : 0.0;
}

size_t frameOf(int tick)
{
    return static_cast<size_t>(std::llround(tick / 960.0 * rate));
}

struct Comparison
{
    double levelDb = 0.0; // ours against the reference, both channels
    double panDb = 0.0;   // difference of the left-to-right balance
    double cents = 0.0;   // of ours against the reference
    double correlation = 1.0;
    bool referenceSilent = false;
};

enum class Material
{
    tone,       // a steady tone: pitch from its frequency
    percussion, // hits: pitch from how their waveforms drift apart
};

// A tone is measured once it has settled; a hit from its start over 100 ms, long enough that
// another take of the same hit does not pass for it.
size_t measuredFrom(Material material)
{
    return material == Material::tone ? rate / 10 : 0;
}

size_t measuredFrames(Material material)
{
    return measuredFrom(material) + (material == Material::tone ? rate / 4 : rate / 10);
}

bool silentSlice(const Stereo& sound, size_t at, size_t count)
{
    return decibels((energy(sound.left, at, count) + energy(sound.right, at, count)) /
                    static_cast<double>(count)) < -100.0;
}

// Whether no 5 ms of the frames from start on is silent.
bool soundsThroughout(const Stereo& sound, size_t start, size_t count)
{
    constexpr size_t slice = rate / 200;
    for (size_t at = start; at + slice <= start + count; at += slice)
        if (silentSlice(sound, at, slice))
            return false;
    return true;
}

// Whether the frames from start on sound and, once they do, no 5 ms of them is silent: samples
// may begin with a little silence, a note cut short never sounds again.
bool soundsOnceStarted(const Stereo& sound, size_t start, size_t count)
{
    constexpr size_t slice = rate / 200;
    bool started = false;
    for (size_t at = start; at + slice <= start + count; at += slice)
    {
        const bool silent = silentSlice(sound, at, slice);
        if (started && silent)
            return false;
        started = started || !silent;
    }
    return started;
}

// How well our hit from oursStart on sounds like the reference's from referenceStart on, on the
// channel where the reference's is louder.
double match(const Stereo& reference, size_t referenceStart, const Stereo& ours, size_t oursStart)
{
    const size_t length = measuredFrames(Material::percussion);
    const bool left =
        energy(reference.left, referenceStart, length) >= energy(reference.right, referenceStart, length);
    const std::vector<float>& r = left ? reference.left : reference.right;
    const std::vector<float>& o = left ? ours.left : ours.right;
    // A frame either side, for the lags.
    return correlationInPieces(slice(r, referenceStart, length), slice(o, oursStart, length), 1, length);
}

Comparison compareNote(const Stereo& reference, const Stereo& ours, size_t start, Material material)
{
    Comparison c;
    const size_t from = start + measuredFrom(material);
    const size_t length = measuredFrames(material) - measuredFrom(material);
    const double referenceLeft = energy(reference.left, from, length);
    const double referenceRight = energy(reference.right, from, length);
    const double oursLeft = energy(ours.left, from, length);
    const double oursRight = energy(ours.right, from, length);
    c.referenceSilent = decibels((referenceLeft + referenceRight) / static_cast<double>(length)) < -100.0;
    c.levelDb = decibels((oursLeft + oursRight) / (referenceLeft + referenceRight));
    if (referenceLeft > 0.0 && referenceRight > 0.0 && oursLeft > 0.0 && oursRight > 0.0)
        c.panDb = decibels(oursLeft / oursRight) - decibels(referenceLeft / referenceRight);
    if (material == Material::tone)
    {
        const double wanted =
            frequencyOf(reference.left, from, length) + frequencyOf(reference.right, from, length);
        const double got = frequencyOf(ours.left, from, length) + frequencyOf(ours.right, from, length);
        c.cents = wanted > 0.0 && got > 0.0 ? 1200.0 * std::log2(got / wanted) : 0.0;
        return c;
    }
    c.correlation = match(reference, start, ours, start);
    const std::vector<float>& r = referenceLeft >= referenceRight ? reference.left : reference.right;
    const std::vector<float>& o = referenceLeft >= referenceRight ? ours.left : ours.right;
    // Two pieces 40 ms apart: a pitch off by 5 cents moves the later one 5 frames further.
    const size_t piece = rate / 50;
    const size_t distance = rate * 4 / 100;
    if (decibels(energy(r, start + distance, piece) / piece) > -70.0)
    {
        const int drift = bestLag(r, o, start + distance, piece, 8) - bestLag(r, o, start, piece, 8);
        c.cents = -1200.0 * std::log2(1.0 + drift / static_cast<double>(distance));
    }
    return c;
}

class SfzReference : public ::testing::Test
{
protected:
    SfzReference()
    {
        // vornel-render opens JUCE's desktop; a display no server answers keeps it without one.
        if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == 0)
            setenv("DISPLAY", ":none", 1);
    }

    // Both renders of sfz playing notes, and for each note whether the reference was seen to play it
    // whole.
    bool render(const std::string& sfz, const std::vector<packtest::Note>& notes, Material material,
                Stereo& reference, Stereo& ours, std::vector<bool>& referenceWhole)
    {
        std::vector<packtest::Note> played = notes;
        const packtest::Note& last = notes.back();
        // The reference renders up to the last event: a silent note on an unmapped key a second
        // after the last one lets it ring out.
        played.push_back({0, last.start + last.length + 960, 96, 1});
        const std::string midi = folder.path("notes.mid");
        const std::string instrument = folder.path("imported.vrq");
        const std::string oursPath = folder.path("ours.wav");
        if (!packtest::writeMidi(midi, played))
            return false;
        const packtest::RunResult packed = packtest::run(VORNEL_PACK_TOOL, {sfz, instrument});
        EXPECT_EQ(packed.exitCode, 0) << packed.output;
        const packtest::RunResult rendered =
            packtest::run(VORNEL_RENDER_TOOL, {"--rate", std::to_string(rate), instrument, midi, oursPath});
        EXPECT_EQ(rendered.exitCode, 0) << rendered.output;
        ours = readStereo(oursPath);

        // The reference streams the part of a sample beyond what it loaded ahead in the background,
        // and on a busy machine its render now and then runs past what has arrived: the note, or
        // many notes of that render at once, stop after their first part and stay silent. It only
        // ever loses sound that way, and renders that keep up agree to the frame, so each note is
        // taken from the render in which it is loudest where it is measured. Rendering stops once
        // every note's loudest render sounds throughout, or, for a sample that begins with silence,
        // sounds on once started and another render played it alike.
        struct Best
        {
            double energy = -1.0;
            bool repeated = false;
        };
        std::vector<Best> best(notes.size());
        referenceWhole.assign(notes.size(), false);
        const size_t measured = measuredFrames(material);
        for (int attempt = 0; attempt < referenceAttempts; ++attempt)
        {
            const std::string path = folder.path("reference" + std::to_string(attempt) + ".wav");
            const packtest::RunResult run =
                packtest::run(sfizz, {"--sfz", sfz, "--midi", midi, "--wav", path, "-s", std::to_string(rate),
                                      "-b", std::to_string(referenceBlockFrames)});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            const Stereo attemptSound = readStereo(path);
            if (attempt == 0)
                reference = attemptSound;
            bool allWhole = true;
            for (size_t n = 0; n < notes.size(); ++n)
            {
                const size_t start = frameOf(notes[n].start);
                const size_t end =
                    n + 1 < notes.size() ? frameOf(notes[n + 1].start) : attemptSound.left.size();
                const double loudness =
                    energy(attemptSound.left, start, measured) + energy(attemptSound.right, start, measured);
                if (loudness > best[n].energy * (1.0 + 1e-6))
                {
                    best[n] = {loudness, false};
                    for (size_t i = start;
                         i < end && i < attemptSound.left.size() && i < reference.left.size(); ++i)
                    {
                        reference.left[i] = attemptSound.left[i];
                        reference.right[i] = attemptSound.right[i];
                    }
                }
                else if (loudness >= best[n].energy * (1.0 - 1e-6))
                {
                    best[n].repeated = true;
                }
                referenceWhole[n] = soundsThroughout(reference, start, measured) ||
                                    (best[n].repeated && soundsOnceStarted(reference, start, measured));
                allWhole = allWhole && referenceWhole[n];
            }
            if (allWhole)
                break;
        }
        return !reference.left.empty() && !ours.left.empty();
    }

    TempFolder folder;
    const std::string sfizz = onPath("sfizz_render");
};

// Where a note fails with this, the reference, not ours, is the likely cause.
const std::string notWholeInAnyRender = "the reference did not play this note whole in any of " +
                                        std::to_string(referenceAttempts) +
                                        " renders; it was compared with the loudest";

// A tone of the samples' own rate, mono or stereo, long enough for every note.
bool writeTone(const std::string& path, double frequency, int channels)
{
    std::vector<float> values;
    for (int f = 0; f < rate * 2; ++f)
        for (int c = 0; c < channels; ++c)
            values.push_back(
                static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * f / rate)));
    return packtest::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, channels, rate, values);
}
} // namespace

// The faults found in real libraries, each as the smallest file that shows it, played by both.
TEST_F(SfzReference, SmallFilesPlayAsTheReferencePlaysThem)
{
    if (sfizz.empty())
        GTEST_SKIP() << "sfizz_render is not on PATH";
    ASSERT_TRUE(writeTone(folder.path("mono.wav"), 441.0, 1));
    ASSERT_TRUE(writeTone(folder.path("stereo.wav"), 441.0, 2));
    ASSERT_TRUE(packtest::writeText(folder.path("parts/kit.sfz"), "<region> sample=stereo.wav key=64\n"));
    struct Case
    {
        const char* what;
        const char* sfz;
        std::vector<std::pair<int, int>> notes; // key, velocity
    };
    const Case cases[] = {
        {"level and pan",
         "<region> sample=mono.wav key=60\n<region> sample=stereo.wav key=61\n"
         "<region> sample=mono.wav key=62 pan=-50\n<region> sample=stereo.wav key=63 pan=100\n"
         "<region> sample=mono.wav key=64 pan=30 volume=-6\n",
         {{60, 127}, {61, 127}, {62, 127}, {63, 127}, {64, 127}}},
        {"#include after a value", "<master> master_label=Kit #include \"parts/kit.sfz\"\n", {{64, 127}}},
        {"octave_offset and note_offset",
         "<control> octave_offset=1 note_offset=-2\n<region> sample=mono.wav\n",
         {{60, 127}, {67, 127}}},
        {"controller defaults",
         "<control> set_cc10=64 set_cc103=127 set_cc41=63.5 set_hdcc42=0.25\n"
         "<region> sample=mono.wav key=60 pan=-100 pan_oncc10=200\n"
         "<region> sample=mono.wav key=61 ampeg_sustain=0 ampeg_sustain_oncc103=100\n"
         "<region> sample=mono.wav key=62 tune_cc41=1200 tune_curvecc41=1\n"
         "<region> sample=mono.wav key=63 tune_oncc42=1200 amplitude_oncc42=50\n",
         {{60, 127}, {61, 127}, {62, 127}, {63, 127}}},
        {"an opcode before the first header", "volume=-12\n<region> sample=mono.wav\n", {{60, 127}}},
        {"negative groups",
         "<region> sample=mono.wav key=60 group=-1 off_by=-2\n<region> sample=stereo.wav key=62 group=-2\n",
         {{60, 127}, {62, 127}}},
        {"amp_veltrack below 100",
         "<region> sample=mono.wav amp_veltrack=50\n",
         {{60, 32}, {60, 90}, {60, 127}}},
        {"header volumes",
         "<global> global_volume=-3\n<master> master_volume=-2\n<group> group_volume=-1\n"
         "<region> sample=mono.wav volume=-4\n",
         {{60, 127}}},
        {"amp_velcurve_N",
         "<region> sample=mono.wav hivel=63 amp_velcurve_63=1\n<region> sample=stereo.wav lovel=64\n",
         {{60, 20}, {60, 32}, {60, 50}, {60, 63}, {60, 64}, {60, 100}}},
        {"names replaced where they are used",
         "#define $B mo$A\n#define $A no\n<region> sample=$B.wav\n",
         {{60, 127}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string sfz = folder.path("case.sfz");
        ASSERT_TRUE(packtest::writeText(sfz, c.sfz));
        std::vector<packtest::Note> notes;
        for (const auto& [key, velocity] : c.notes)
            notes.push_back({key, firstNoteTick + static_cast<int>(notes.size()) * 480, 384, velocity});
        Stereo reference;
        Stereo ours;
        std::vector<bool> referenceWhole;
        ASSERT_TRUE(render(sfz, notes, Material::tone, reference, ours, referenceWhole));
        for (size_t n = 0; n < notes.size(); ++n)
        {
            const packtest::Note& note = notes[n];
            const Comparison got = compareNote(reference, ours, frameOf(note.start), Material::tone);
            SCOPED_TRACE("key " + std::to_string(note.key) + " velocity " + std::to_string(note.velocity));
            SCOPED_TRACE(referenceWhole[n] ? "the reference played it whole" : notWholeInAnyRender);
            EXPECT_FALSE(got.referenceSilent);
            EXPECT_NEAR(got.levelDb, 0.0, levelToleranceDb);
            EXPECT_NEAR(got.panDb, 0.0, panToleranceDb);
            EXPECT_NEAR(got.cents, 0.0, pitchToleranceCents);
        }
    }
}

// A real CC0 library of stereo 24-bit samples with round robins of 4 to 6 and two velocity layers,
// played on every key it maps at two velocities, three times each, so that round robins go round.
// The notes lie 2 s apart, longer than any of its samples, so that each is heard alone.
TEST_F(SfzReference, BodyPercussionPlaysAsTheReferencePlaysIt)
{
    if (sfizz.empty())
        GTEST_SKIP() << "sfizz_render is not on PATH";
    const std::string sfz = VORNEL_SFZ_LIBRARIES_DIR "/body_percussion/Programs/body.sfz";
    if (!fs::is_regular_file(sfz))
        GTEST_SKIP() << "the body percussion library is not there: " << sfz;
    constexpr int lowestKey = 36;
    constexpr int highestKey = 61;
    std::vector<packtest::Note> notes;
    for (int key = lowestKey; key <= highestKey; ++key)
        for (int round = 0; round < 6; ++round)
            notes.push_back(
                {key, firstNoteTick + static_cast<int>(notes.size()) * 1920, 288, round % 2 == 0 ? 40 : 100});
    Stereo reference;
    Stereo ours;
    std::vector<bool> referenceWhole;
    ASSERT_TRUE(render(sfz, notes, Material::percussion, reference, ours, referenceWhole));
    for (size_t n = 0; n < notes.size(); ++n)
    {
        const packtest::Note& note = notes[n];
        const Comparison got = compareNote(reference, ours, frameOf(note.start), Material::percussion);
        SCOPED_TRACE("key " + std::to_string(note.key) + " velocity " + std::to_string(note.velocity) +
                     " at tick " + std::to_string(note.start));
        SCOPED_TRACE(referenceWhole[n] ? "the reference played it whole" : notWholeInAnyRender);
        EXPECT_FALSE(got.referenceSilent);
        EXPECT_GE(got.correlation, sameSoundCorrelation) << "another sample than the reference's";
        // The takes of some hits are alike enough to pass the above for each other; the right
        // one is also the one that sounds most like the reference's, with the same take
        // repeated in the round robin as alike.
        for (const packtest::Note& other : notes)
        {
            if (&other != &note && other.key == note.key && other.velocity == note.velocity)
            {
                EXPECT_GT(got.correlation + 0.02,
                          match(reference, frameOf(other.start), ours, frameOf(note.start)))
                    << "the take the reference plays at tick " << other.start;
            }
        }
        EXPECT_NEAR(got.levelDb, 0.0, levelToleranceDb);
        EXPECT_NEAR(got.panDb, 0.0, panToleranceDb);
        EXPECT_NEAR(got.cents, 0.0, pitchToleranceCents);
    }
}
