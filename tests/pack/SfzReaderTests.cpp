// The SFZ reader: headers hand their opcodes down to the regions after them until a header of
// their rank or above starts again; #define, #include and comments work on the text; faults name
// the file and line.

#include "PackTestSupport.h"

#include "sfz/SfzReader.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using sfz::Document;

// The value of an opcode in effect for a region, or "-" when none is.
std::string valueOf(const Document& document, size_t region, const std::string& opcode)
{
    // at() throws when the region index is out of range, so a bad index fails the test instead of
    // reading past the end.
    const sfz::Opcode* found = document.regions.at(region).find(opcode);
    return found != nullptr ? found->value : "-";
}

// The EXPECT lets a failed read still return its document, with the reader's error printed.
Document read(const TempFolder& folder, const std::string& text)
{
    EXPECT_TRUE(packtest::writeText(folder.path("main.sfz"), text));
    Document document;
    std::string error;
    EXPECT_TRUE(sfz::readSfz(folder.path("main.sfz"), document, error)) << error;
    return document;
}
} // namespace

// Traced: region 0 takes everything above it. Region 1's key=64 replaces the group's lokey=10.
// Region 2's new <group> drops lokey=10 but keeps the master's tune=5. Region 3's new <master>
// drops the group's and the master's opcodes but keeps the global's volume. Region 4's new
// <global> drops volume yet keeps control's default_path.
TEST(SfzReader, HeadersHandTheirOpcodesDownUntilAHeaderOfTheirRankStartsAgain)
{
    const TempFolder folder;
    const Document document = read(folder, R"(<control> default_path=audio/
<global> volume=-1 pan=10
<master> tune=5
<group> lokey=10
<region> sample=a.wav
<region> sample=b.wav volume=-3 key=64
<group> hikey=20
<region> sample=c.wav
<master>
<region> sample=d.wav
<global>
<region> sample=e.wav
)");
    ASSERT_EQ(document.regions.size(), 5u);
    struct Case
    {
        size_t region;
        const char* opcode;
        const char* value;
    };
    const Case cases[] = {
        {0, "default_path", "audio/"},
        {0, "volume", "-1"},
        {0, "pan", "10"},
        {0, "tune", "5"},
        {0, "lokey", "10"},
        {1, "volume", "-3"}, // the region's own wins
        {1, "lokey", "64"},
        {1, "hikey", "64"},
        {1, "pitch_keycenter", "64"}, // key sets all three
        {0, "volume", "-1"},          // and only for that region
        {2, "lokey", "-"},
        {2, "hikey", "20"},
        {2, "tune", "5"}, // a new group drops the last
        {3, "hikey", "-"},
        {3, "tune", "-"},
        {3, "volume", "-1"}, // a new master drops both
        {4, "volume", "-"},
        {4, "default_path", "audio/"}, // a new global keeps control's
    };
    for (const Case& c : cases)
        EXPECT_EQ(valueOf(document, c.region, c.opcode), c.value) << "region " << c.region << " " << c.opcode;
    // where.line counts from 1 and is the line of the <region> header: c.wav's header stands on
    // the eighth line.
    EXPECT_EQ(document.regions[2].where.line, 8);
}

TEST(SfzReader, DefinesIncludesAndCommentsWorkOnTheText)
{
    const TempFolder folder;
    ASSERT_TRUE(packtest::writeText(folder.path("parts/layer.sfz"),
                                    "// the included part\n"
                                    "<region> sample=$NAME.wav lokey=$KEYS\n"));
    // hidden.wav sits inside the block comment, and lokey=1 follows //, so neither counts, leaving
    // 4 regions. The first #include uses a backslash and still reaches parts/layer.sfz, giving
    // region 1. The second comes after $NAME is redefined, giving region 2.
    const Document document = read(folder, R"(#define $KEY 60
#define $KEYS 62
#define $NAME low
<group> /* a comment
   over lines <region> sample=hidden.wav
*/ hivel=100 // and one to the end of the line lokey=1
<region> sample=$NAME.wav lokey=$KEY
#include "parts\layer.sfz"
#define $NAME high
#include "parts/layer.sfz"
<region> sample=a.wav loop_mode=one_shot loopstart=5 loopend=9
)");
    ASSERT_EQ(document.regions.size(), 4u);
    EXPECT_EQ(valueOf(document, 0, "sample"), "low.wav");
    EXPECT_EQ(valueOf(document, 0, "lokey"), "60");
    EXPECT_EQ(valueOf(document, 0, "hivel"), "100");
    // $KEYS must be replaced as a whole, giving 62, not as $KEY followed by S, which would give
    // "60S".
    EXPECT_EQ(valueOf(document, 1, "lokey"), "62") << "the longest defined name is replaced";
    EXPECT_EQ(valueOf(document, 1, "sample"), "low.wav");
    EXPECT_EQ(valueOf(document, 2, "sample"), "high.wav") << "a name defined again takes its new value";
    EXPECT_EQ(valueOf(document, 2, "hivel"), "100")
        << "an included file's regions inherit as if written here";
    EXPECT_EQ(document.regions[2].where.file, folder.path("parts/layer.sfz"));
    // An included region records the included file and its line within it.
    EXPECT_EQ(document.regions[2].where.line, 2);
    EXPECT_EQ(valueOf(document, 3, "loop_start"), "5") << "older spellings of the loop opcodes";
    EXPECT_EQ(valueOf(document, 3, "loop_end"), "9");
    EXPECT_EQ(document.regions[3].where.line, 11);
}

// Directives stand wherever a header may, in the middle of a line too; a $NAME's value is taken
// where it is used, with the names in it as they are defined then.
TEST(SfzReader, DirectivesWorkWhereverTheyStandAndNamesAreReplacedWhereUsed)
{
    // Each case writes main.sfz, plus parts/other.sfz when given, in a fresh folder, and checks
    // region opcodes by index.
    struct Expected
    {
        size_t region;
        const char* opcode;
        const char* value;
    };
    struct Case
    {
        const char* what;
        const char* main;
        const char* other; // parts/other.sfz, when given
        std::vector<Expected> expected;
    };
    // In the one-word case, $PATH is only "My", so $PATH/b.wav becomes My/b.wav. In the late-use
    // case, $B stays si$A until it is used, so it reads *sine while $A is ne and *size after $A
    // becomes ze.
    const Case cases[] = {
        {"an #include after a value",
         "<master> master_label=Kit #include \"parts/other.sfz\"\n",
         "<region> sample=kit.wav\n",
         {{0, "master_label", "Kit"}, {0, "sample", "kit.wav"}}},
        {"the line goes on after an #include",
         "<group> lokey=1 #include \"parts/other.sfz\" hivel=50\n<region> sample=b.wav\n",
         "<region> sample=a.wav\n",
         {{0, "hivel", "50"}, {1, "hivel", "-"}, {1, "lokey", "1"}}},
        {"a #define after an opcode",
         "<region> sample=a.wav #define $KEY 61\n<region> sample=b.wav key=$KEY\n",
         nullptr,
         {{0, "sample", "a.wav"}, {1, "lokey", "61"}}},
        {"a #define's value is one word, and the line goes on after it",
         "#define $KEY 61 <region> sample=a.wav key=$KEY\n#define $PATH My Samples/\n"
         "<region> sample=$PATH/b.wav\n",
         nullptr,
         {{0, "lokey", "61"}, {1, "sample", "My/b.wav"}}},
        {"a # inside a value is the value's",
         "<region> sample=snare #2.wav lokey=3\n",
         nullptr,
         {{0, "sample", "snare #2.wav"}, {0, "lokey", "3"}}},
        {"a value's names are replaced where it is used",
         "#define $B si$A\n#define $A ne\n<region> sample=*$B\n#define $A ze\n<region> sample=*$B\n",
         nullptr,
         {{0, "sample", "*sine"}, {1, "sample", "*size"}}},
        {"an included file's name takes the names defined so far",
         "#define $PART other\n#define $DIR parts\n#include \"$DIR/$PART.sfz\"\n",
         "<region> sample=a.wav\n",
         {{0, "sample", "a.wav"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TempFolder folder;
        // The folder is new for every case, so no case sees another case's parts/other.sfz.
        if (c.other != nullptr)
        {
            ASSERT_TRUE(packtest::writeText(folder.path("parts/other.sfz"), c.other));
        }
        const Document document = read(folder, c.main);
        for (const Expected& e : c.expected)
        {
            // Guards valueOf's at() with a clearer failure when a case expects more regions than
            // were read.
            ASSERT_LT(e.region, document.regions.size());
            EXPECT_EQ(valueOf(document, e.region, e.opcode), e.value) << e.region << " " << e.opcode;
        }
    }
}

// Another player warns about them and goes on; so does this reader.
TEST(SfzReader, OpcodesBeforeTheFirstHeaderAreReadPastWithAWarning)
{
    const TempFolder folder;
    const Document document = read(folder, "// a library\nlokey=1 volume=-3\n<region> sample=a.wav\n");
    ASSERT_EQ(document.regions.size(), 1u);
    EXPECT_EQ(valueOf(document, 0, "lokey"), "-");
    EXPECT_EQ(document.warnings,
              (std::vector<std::string>{
                  folder.path("main.sfz") + ":2: lokey=1 stands before any header and is ignored",
                  folder.path("main.sfz") + ":2: volume=-3 stands before any header and is ignored"}));
}

// A <sample> header embeds a sound as base64 text, which may run over lines and hold what looks
// like comments; it is read past up to the next header.
TEST(SfzReader, SampleDataOverSeveralLinesIsReadPast)
{
    const TempFolder folder;
    const Document document = read(folder, "<sample> name=a.wav data=UklGRi4A//BBV0FW\n"
                                           "ZWZtIBAAAAABAAEA/*RKwAAIhYBAAIAEABk\n"
                                           "YXRhCgAAAA==\n"
                                           "<region> sample=b.wav\n"
                                           "<sample> name=c.wav data=QUJD <region> sample=d.wav\n");
    ASSERT_EQ(document.regions.size(), 2u);
    EXPECT_EQ(valueOf(document, 0, "sample"), "b.wav");
    EXPECT_EQ(valueOf(document, 1, "sample"), "d.wav");
    EXPECT_EQ(document.skippedHeaders.at("sample").count, 2);
}

TEST(SfzReader, ValuesRunToTheNextOpcodeSoThatSamplePathsKeepTheirSpaces)
{
    // The sample value keeps its inner spaces and backslash and ends where lokey= begins; the
    // double space before lokey is not part of it. On the second line, headers follow one another
    // with no space between.
    const TempFolder folder;
    const Document document = read(folder, "<region> sample=My Piano\\C 4 soft.wav  lokey=60 hikey=62\n"
                                           "<region>sample=x.wav<region>sample=y.wav hikey=1\n");
    ASSERT_EQ(document.regions.size(), 3u);
    EXPECT_EQ(valueOf(document, 0, "sample"), "My Piano\\C 4 soft.wav");
    EXPECT_EQ(valueOf(document, 0, "hikey"), "62");
    EXPECT_EQ(valueOf(document, 1, "sample"), "x.wav");
    EXPECT_EQ(valueOf(document, 2, "sample"), "y.wav");
    EXPECT_EQ(valueOf(document, 2, "hikey"), "1");
}

TEST(SfzReader, KeysAreNumbersOrNoteNames)
{
    // Note names count c4 as 60. So c-1 is 0, a-1 is 0+9=9, g9 is 10*12+7=127, and c#4 and db4 are
    // both 61. An octave is required, h is not a note, and c10 lies beyond g9. A plain number such
    // as -1 is accepted as it stands.
    struct Case
    {
        const char* text;
        int key; // -100: not a key
    };
    const Case cases[] = {
        {"60", 60},  {"c4", 60},    {"C4", 60},    {"c#4", 61}, {"db4", 61},  {"b3", 59},
        {"bb3", 58}, {"a-1", 9},    {"c-1", 0},    {"g9", 127}, {"-1", -1},   {"h4", -100},
        {"c", -100}, {"c10", -100}, {"60x", -100}, {"", -100},  {"#4", -100},
    };
    for (const Case& c : cases)
    {
        // key starts at the "not a key" value, and it is checked only when parsing succeeds.
        int key = -100;
        const bool parsed = sfz::parseKey(c.text, key);
        EXPECT_EQ(parsed, c.key != -100) << c.text;
        if (parsed)
        {
            EXPECT_EQ(key, c.key) << c.text;
        }
    }
}

TEST(SfzReader, FaultsNameTheFileAndLine)
{
    struct Case
    {
        const char* main;
        const char* other; // parts/other.sfz, when given
        const char* where; // file and line the message begins with
        const char* what;
    };
    // The 1 MiB case expands 8^6 = 262144 copies of the 10-character $G, giving 2621440 bytes,
    // more than 1048576. Like the self-naming $A, it is reported on the line where it is used, not
    // where it is defined.
    const Case cases[] = {
        {"<group>\n<regoin> sample=a.wav\n", nullptr, "main.sfz:2:", "unknown header <regoin>"},
        {"<region sample=a.wav\n", nullptr, "main.sfz:1:", "no closing '>'"},
        {"<region>\n\nsample\n", nullptr, "main.sfz:3:", "expected opcode=value"},
        {"<region> sample=a.wav\n#include \"parts/other.sfz\n", nullptr, "main.sfz:2:", "ended by a quote"},
        {"#include \"parts/missing.sfz\"\n", nullptr, "main.sfz:1:", "cannot find the included file"},
        {"<group>\n#include \"parts/other.sfz\"\n", "<region> sample=a.wav\n#include \"main.sfz\"\n",
         "parts/other.sfz:2:", "cycle"},
        {"#include \"parts/other.sfz\"\n", "\n\n#include \"parts/other.sfz\"\n",
         "parts/other.sfz:3:", "cycle"},
        {"#pragma once\n", nullptr, "main.sfz:1:", "unknown directive #pragma"},
        {"<region> sample=a.wav\n/* never\nclosed\n", nullptr, "main.sfz:2:", "comment has no end"},
        {"#define KEY 60\n", nullptr, "main.sfz:1:", "#define takes a $NAME"},
        {"#define $A x$A\n\n<region> sample=$A.wav\n", nullptr, "main.sfz:3:", "does $A name itself?"},
        {"#define $A $B$B$B$B$B$B$B$B\n#define $B $C$C$C$C$C$C$C$C\n#define $C $D$D$D$D$D$D$D$D\n"
         "#define $D $E$E$E$E$E$E$E$E\n#define $E $F$F$F$F$F$F$F$F\n#define $F $G$G$G$G$G$G$G$G\n"
         "#define $G 0123456789\n<region> sample=$A\n",
         nullptr, "main.sfz:8:", "passes 1 MiB"},
        {"<region> sample=a.wav #include \"parts/other.sfz\n", nullptr, "main.sfz:1:", "ended by a quote"},
        {"#include \"parts/other.sfz\"\n", "<region> sample=a.wav\n<nope>\n",
         "parts/other.sfz:2:", "unknown header <nope>"},
    };
    for (const Case& c : cases)
    {
        const TempFolder folder;
        ASSERT_TRUE(packtest::writeText(folder.path("main.sfz"), c.main));
        if (c.other != nullptr)
        {
            ASSERT_TRUE(packtest::writeText(folder.path("parts/other.sfz"), c.other));
        }
        Document document;
        std::string error;
        EXPECT_FALSE(sfz::readSfz(folder.path("main.sfz"), document, error)) << c.main;
        // rfind from position 0 matches only at the start, so the message must begin with
        // file:line.
        EXPECT_EQ(error.rfind(folder.path(c.where), 0), 0u) << c.main << "\ngave: " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.main << "\ngave: " << error;
    }
}

TEST(SfzReader, IncludesNestOnlySoDeep)
{
    const TempFolder folder;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(packtest::writeText(folder.path("f" + std::to_string(i) + ".sfz"),
                                        "#include \"f" + std::to_string(i + 1) + ".sfz\"\n"));
    ASSERT_TRUE(packtest::writeText(folder.path("f40.sfz"), "<region> sample=a.wav\n"));
    Document document;
    std::string error;
    EXPECT_FALSE(sfz::readSfz(folder.path("f0.sfz"), document, error));
    EXPECT_NE(error.find(":1: #include files nest more than"), std::string::npos) << error;
}

TEST(SfzReader, HeadersWithoutCounterpartAreCountedAndTheirOpcodesLeftOut)
{
    // <effect> and <curve> have no counterpart here. They are counted by name, the first one's
    // line is kept, and region 0, which stands before them, gets none of their opcodes.
    const TempFolder folder;
    const Document document =
        read(folder, "<region> sample=a.wav\n<effect> type=reverb\n<effect> type=delay\n"
                     "<curve> curve_index=1 v000=0\n<region> sample=b.wav\n");
    ASSERT_EQ(document.regions.size(), 2u);
    EXPECT_EQ(valueOf(document, 0, "type"), "-");
    ASSERT_EQ(document.skippedHeaders.count("effect"), 1u);
    EXPECT_EQ(document.skippedHeaders.at("effect").count, 2);
    EXPECT_EQ(document.skippedHeaders.at("effect").first.line, 2);
    EXPECT_EQ(document.skippedHeaders.at("curve").count, 1);
}

// Files that each include the next twice would be read 2^30 times; the reader stops at once.
TEST(SfzReader, IncludesThatMultiplyFailAtOnce)
{
    // Every file includes the next one twice. f14 alone would be read 2^14 = 16384 times, and f0
    // through f14 together 32767 times, so the 20000-file limit is passed long before f30.
    const TempFolder folder;
    for (int i = 0; i < 30; ++i)
    {
        const std::string next = "#include \"f" + std::to_string(i + 1) + ".sfz\"\n";
        ASSERT_TRUE(packtest::writeText(folder.path("f" + std::to_string(i) + ".sfz"), next + next));
    }
    ASSERT_TRUE(packtest::writeText(folder.path("f30.sfz"), "<region> sample=a.wav\n"));
    Document document;
    std::string error;
    EXPECT_FALSE(sfz::readSfz(folder.path("f0.sfz"), document, error));
    EXPECT_NE(error.find(".sfz:1: with its #include files the SFZ text passes 20000 files"),
              std::string::npos)
        << error;
}

TEST(SfzReader, RegionsAreCountedSoThatAFileCannotFillTheMemory)
{
    const TempFolder folder;
    std::string text;
    for (int i = 0; i < 100001; ++i)
        text += "<region> sample=a.wav\n";
    ASSERT_TRUE(packtest::writeText(folder.path("many.sfz"), text));
    Document document;
    std::string error;
    EXPECT_FALSE(sfz::readSfz(folder.path("many.sfz"), document, error));
    EXPECT_EQ(error, folder.path("many.sfz") + ":100001: more than 100000 regions");
}
