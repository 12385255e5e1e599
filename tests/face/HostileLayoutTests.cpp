// Layouts made to hurt: absurd sizes and counts, deep nesting, lying base-64 counts. The face must
// stay within its named limits and never crash.

#include "FaceFixture.h"

#include "face/DocumentTypeFilter.h"
#include "face/FaceConfig.h"
#include "face/ProcessingInstructionFilter.h"
#include "face/Utf8Text.h"
#include "face/XmlShape.h"

namespace
{
std::string repeated(const std::string& text, int times)
{
    std::string result;
    result.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}
} // namespace

TEST(XmlShape, CountsWhatTheParserWouldBuild)
{
    struct Case
    {
        const char* text;
        int depth;
        int64_t elements;
        int64_t attributes;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"<a/>", 1, 1, 0},
        {"<?xml version=\"1.0\"?><a><b/><c><d/></c></a>", 3, 4, 0},
        {"<a><!-- <b><c><d> --></a>", 1, 1, 0},
        {"<a><![CDATA[<b><c>]]></a>", 1, 1, 0},
        {"<a x=\"<b>\" y='/>=='><c z=\"1\"/></a>", 2, 2, 3},
        {"<!DOCTYPE a><a><b></b><b></b></a>", 2, 3, 0},
        {"<a><b><c>", 3, 3, 0}, // unclosed elements still count
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const XmlShape shape = scanXmlShape(c.text);
        EXPECT_EQ(shape.depth, c.depth);
        EXPECT_EQ(shape.elements, c.elements);
        EXPECT_EQ(shape.attributes, c.attributes);
    }
}

TEST_F(FaceTest, DeepNestingIsRefusedBeforeTheParserRecurses)
{
    // Deep enough to overflow the stack of a recursive parser many times over.
    const int depth = 2000000;
    build("<Player>" + repeated("<a>", depth) + repeated("</a>", depth) + "</Player>");
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].first, "Layout XML Format Error");
    EXPECT_TRUE(face().components.isEmpty());

    messageBox.shown.clear();
    build(playerLayout(repeated("<a>", face::maxNestingDepth - 1) +
                       repeated("</a>", face::maxNestingDepth - 1) + "<label/>"));
    EXPECT_TRUE(messageBox.shown.empty()) << "nesting up to the limit is read";
    EXPECT_EQ(face().labels.size(), 1);
}

TEST_F(FaceTest, SizesAndPositionsAreClamped)
{
    build("<Player width=\"99999999999\" height=\"-40\"><label x=\"2147483647\" y=\"-2147483647\" "
          "width=\"2147483647\" height=\"-7\"/></Player>");
    EXPECT_EQ(face().getWidth(), face::maxFaceSize);
    EXPECT_EQ(face().getHeight(), 0);
    EXPECT_EQ(
        control(0).getBounds(),
        juce::Rectangle<int>(face::maxControlPosition, -face::maxControlPosition, face::maxControlSize, 0));
}

TEST_F(FaceTest, ControlAndImageCountsStopAtTheirLimits)
{
    const std::string picture = imageElement("1", 1, 1);
    build(playerLayout("<Images>" + repeated(picture, face::maxLayoutImages + 10) + "</Images>" +
                       repeated("<label/>", face::maxControls + 10)));
    EXPECT_EQ(face().layoutImages.size(), face::maxLayoutImages);
    EXPECT_EQ(face().labels.size(), face::maxControls);
    EXPECT_EQ(face().getNumChildComponents(), face::maxControls);
}

TEST_F(FaceTest, LayoutsTooLargeToParseAreRefused)
{
    // The parser would spend over a gigabyte on a layout of tiny elements as large as an
    // instrument file may hold; such a layout is refused before it is parsed.
    struct Case
    {
        std::string body;
        bool refused;
    };
    const int elements = static_cast<int>(face::maxLayoutElements);
    const int attributes = static_cast<int>(face::maxLayoutAttributes);
    const Case cases[] = {
        {repeated("<a/>", elements - 2), false}, // with the root and the label: exactly the limit
        {repeated("<a/>", elements - 1), true},
        {"<a " + repeated("b=\"\" ", attributes) + "/>", false},
        {"<a " + repeated("b=\"\" ", attributes + 1) + "/>", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.refused);
        messageBox.shown.clear();
        build("<Player>" + c.body + "<label/></Player>");
        EXPECT_EQ(messageBox.shown.size(), c.refused ? 1u : 0u);
        EXPECT_EQ(face().labels.size(), c.refused ? 0 : 1);
    }
}

TEST_F(FaceTest, LyingByteCountsAreSkipped)
{
    const std::string good = imageElement("3", 4, 4);
    build(playerLayout("<Images><1>2000000000.ABCD</1><2>-5.ABCD</2><4>99999999999999999999999.A</4>" + good +
                       "</Images><knob 1=\"3\"/>"));
    EXPECT_EQ(face().layoutImages.size(), 1);
    EXPECT_EQ(dynamic_cast<CKnob&>(control(0)).getImage().getWidth(), 4);
}

TEST_F(FaceTest, PictureDeclaringAHugeSizeIsNotDecoded)
{
    // A real PNG whose header claims 100000 x 100000 pixels (40 GB decoded).
    juce::MemoryBlock png = pngBytes(2, 2);
    auto* bytes = static_cast<uint8_t*>(png.getData());
    for (const size_t offset : {16u, 20u})
    {
        bytes[offset] = 0x00;
        bytes[offset + 1] = 0x01;
        bytes[offset + 2] = 0x86;
        bytes[offset + 3] = 0xa0;
    }
    build(playerLayout("<Images><7>" + png.toBase64Encoding().toStdString() + "</7></Images><meter 1=\"7\"/>",
                       10, 10),
          png);
    EXPECT_FALSE(face().getBackgroundImage().isValid());
    EXPECT_TRUE(face().layoutImages.isEmpty());
    EXPECT_EQ(face().meters[0]->getImage().getWidth(), 2) << "the meter falls back to the built-in picture";
}

TEST_F(FaceTest, EntitiesDeclaredInTheDocumentAreNotExpanded)
{
    // JUCE's parser expands the entities a document type declaration defines, recursively and
    // without a limit: an entity that names itself would recurse until the stack runs out.
    build("<!DOCTYPE Player [<!ENTITY a \"x&a;\">]><Player width=\"30\"><label 8=\"&a;\"/><label "
          "8=\"&amp;\"/></Player>");
    EXPECT_TRUE(messageBox.shown.empty());
    EXPECT_EQ(face().getWidth(), 30);
    ASSERT_EQ(face().labels.size(), 2);
    EXPECT_EQ(face().labels[1]->getText(), "&") << "the standard entities still apply";
}

TEST(DocumentTypeFilter, BlanksDeclarationsAndKeepsTheRestInPlace)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"<a/>", "<a/>"},
        {"<!DOCTYPE a><a/>", "            <a/>"},
        {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY b \"c\">]><a/>",
         "<?xml version=\"1.0\"?>" + std::string(30, ' ') + "<a/>"},
        {"<!DOCTYPE a [<!ENTITY b", std::string(23, ' ')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withoutDocumentType(c.text), c.expected);
    }
}

TEST_F(FaceTest, CharacterReferencesOutsideUnicodeAreHarmless)
{
    for (const char* value : {"&#xFFFFFFFF;", "&#99999999999;", "&#0;", "&#xD800;", "&#x110000;", "&#;", "&"})
    {
        SCOPED_TRACE(value);
        build(playerLayout(std::string("<label 8=\"") + value + "\"/><label 2=\"" + value + "\"/>"));
        EXPECT_LE(face().labels.size(), 2);
        face().createComponentSnapshot(face().getLocalBounds()); // and they paint
    }
}

TEST_F(FaceTest, DegenerateValuesAreHarmless)
{
    build(
        playerLayout("<Images>" + imageElement("1", 1, 5) + imageElement("2", 5, 1) +
                     "</Images><button 1=\"1\"/><knob 1=\"2\"/><meter 1=\"1\"/><fader 1=\"1\" height=\"1\"/>"
                     "<label 8=\"a\" 7=\"nan\"/><label 8=\"b\" 7=\"inf\"/><label 8=\"c\" 7=\"-inf\"/>"
                     "<keyboard 4=\",\" width=\"1\" height=\"1\"/><Combo 2=\"102\" width=\"0\"/>"));
    ASSERT_EQ(face().labels.size(), 3);
    for (auto* label : face().labels)
    {
        EXPECT_GE(label->getFont().getHeight(), 0.1f);
        EXPECT_LE(label->getFont().getHeight(), 10000.0f);
    }
    face().createComponentSnapshot(face().getLocalBounds());
}

TEST(Utf8Text, KeepsWellFormedTextAndReplacesEveryOtherByte)
{
    struct Case
    {
        std::string bytes;
        const char* text; // UTF-8
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xF0\x9F\x8E\xB9", "\xF0\x9F\x8E\xB9"},
        {"caf\xE9", "caf\xEF\xBF\xBD"},                           // a Latin-1 byte
        {"\xFF", "\xEF\xBF\xBD"},                                 // a lead byte no sequence has, at the end
        {"a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},               // a sequence cut short at the end
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // an overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // past U+10FFFF
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(utf8Text(c.bytes), juce::String::fromUTF8(c.text));
    }
}

TEST_F(FaceTest, LayoutBytesThatAreNotUtf8AreReadAsReplacementCharacters)
{
    // A lead byte at the very end once made the layout reader walk past the end of the text.
    build(std::string("\x7f\xff", 2));
    EXPECT_TRUE(face().components.isEmpty());

    build(playerLayout("<label 8=\"caf\xE9\"/><knob/>\xF0"));
    ASSERT_EQ(face().labels.size(), 1);
    EXPECT_EQ(face().labels[0]->getProperties()["8"].toString(), juce::String::fromUTF8("caf\xEF\xBF\xBD"));
    EXPECT_EQ(face().knobs.size(), 1);
}

TEST(ProcessingInstructionFilter, BlanksEveryInstructionWhereverItStands)
{
    struct Case
    {
        const char* text;
        const char* filtered;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><a/>", "                     <a/>"},
        {"<a>x<?p?>y</a>", "<a>x     y</a>"},
        {"<a b=\"<?p?>\" <?q?> c='?>'/>", "<a b=\"     \"       c='?>'/>"},
        {"<a><!-- <?p?> --><![CDATA[<?q?>]]></a>", "<a><!--       --><![CDATA[     ]]></a>"},
        {"<a<?p<?q?>?>", "<a        ?>"},
        {"<a>x<?p</a>", "<a>x<?p</a>"}, // unterminated: the parser reports it
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withoutProcessingInstructions(c.text), c.filtered);
    }
}

TEST_F(FaceTest, ProcessingInstructionFollowedByTextIsRead)
{
    // JUCE's parser went round such an instruction for ever.
    build(playerLayout("<label/>x<?p?>y<knob/>"));
    EXPECT_TRUE(messageBox.shown.empty());
    EXPECT_EQ(face().labels.size(), 1);
    EXPECT_EQ(face().knobs.size(), 1);

    // Also where a stray quote makes it look like part of an attribute value: the parser gives up
    // on the tag at the quote and takes what follows for text between elements.
    build(playerLayout("<label 2=\"1\" ' 3=\"x\"/>y<?p?>\"z\"<knob/>"));
    EXPECT_LE(face().knobs.size(), 1);
}
