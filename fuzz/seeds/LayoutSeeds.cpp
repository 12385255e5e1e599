// Seeds of the player-layout reader: a face picture and a layout, in the target's encoding (the
// picture's size in four bytes, the picture, the layout).

#include "Seeds.h"

#include "harness/ScratchFolder.h"
#include "support/FileBuilders.h"

#include "resources/DefaultLayout.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
juce::MemoryBlock encoded(juce::ImageFileFormat& format, int w, int h, juce::Colour colour)
{
    // A cleared picture of the given size, flooded with colour, with pixel (0, 0) set to white so
    // the picture is not one flat colour.
    juce::Image picture(juce::Image::ARGB, w, h, true);
    picture.clear(picture.getBounds(), colour);
    picture.setPixelAt(0, 0, juce::Colours::white);
    juce::MemoryOutputStream out;
    format.writeImageToStream(picture, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock png(int w, int h, juce::Colour colour = juce::Colours::red)
{
    juce::PNGImageFormat format;
    return encoded(format, w, h, colour);
}

juce::MemoryBlock jpeg(int w, int h, juce::Colour colour = juce::Colours::blue)
{
    juce::JPEGImageFormat format;
    format.setQuality(0.5f);
    return encoded(format, w, h, colour);
}

juce::MemoryBlock gif()
{
    // The same one-pixel GIF the scratch folder wrote, so the GIF seeds need no GIF encoder.
    const std::vector<uint8_t> bytes = fileBytes(ScratchFolder::get().path("face.gif"));
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

std::string imageElement(const std::string& id, const juce::MemoryBlock& picture)
{
    // The picture as base64 text inside an element named by id, such as <1>…</1>.
    return "<" + id + ">" + picture.toBase64Encoding().toStdString() + "</" + id + ">";
}

std::vector<uint8_t> input(const juce::MemoryBlock& facePicture, const std::string& layout)
{
    const auto* picture = static_cast<const uint8_t*>(facePicture.getData());
    testfiles::Bytes bytes;
    // The four-byte length comes first and marks where the picture ends and the layout begins. An
    // empty block gives length 0 and no picture bytes.
    bytes.u32(static_cast<uint32_t>(facePicture.getSize()));
    bytes.append(std::vector<uint8_t>(picture, picture + facePicture.getSize()));
    return bytes.text(layout).data;
}
} // namespace

void writeLayoutSeeds(SeedFolder& out)
{
    // An empty block gives the default layout with no face picture.
    out.add("default-layout.face", input({}, resources::defaultLayoutXml));
    out.add("default-layout-png-face.face", input(png(60, 24), resources::defaultLayoutXml));
    out.add("jpeg-face.face", input(jpeg(32, 16), R"(<Player width="32" height="16"/>)"));
    // A GIF face with a lower-case root element.
    out.add("gif-face.face", input(gif(), R"(<player/>)"));

    // Labels, a keyboard, knobs, combos, buttons, a fader and meters on a 420 × 260 player. Four
    // pictures are embedded as base64 under ids 1 to 4, and attributes are keyed by number.
    const std::string everyControl =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<Player width="420" height="260">
<Images>)" +
        imageElement("1", png(20, 80)) + imageElement("2", jpeg(34, 34)) + imageElement("3", gif()) +
        imageElement("4", png(2, 14)) +
        R"(</Images>
<label x="5" y="5" width="200" height="20" 8="Title" 2="1" 5="36" 6="Serif" 7="14.5" 16777957="ff00ff00"/>
<label x="5" y="30" width="200" height="20" 2="2" 9="3"/>
<keyboard x="0" y="200" width="420" height="60" 4="24,96" 16797796="ffeeeeee" 16797797="ff111111"/>
<knob x="10" y="60" width="20" height="20" 1="1" 2="101" 9="1"/>
<knob x="40" y="60" width="40" height="40" 2="3" 16782198="66dfc4c4" 16782197="7fdadadc"/>
<combo x="100" y="60" width="120" height="20" 2="1" 16777572="ff202020"/>
<combo x="100" y="90" width="120" height="20" 2="100" 9="7"/>
<button x="230" y="60" width="34" height="34" 1="2" 10="64" 3="1"/>
<button x="270" y="60" width="40" height="20" 2="9" 8="Go"/>
<fader x="320" y="40" width="20" height="120" 1="1" 2="102"/>
<meter x="350" y="40" width="2" height="14" 1="4" 2="1"/>
<meter x="360" y="40" width="8" height="100" 2="2"/>
</Player>)";
    // The face picture has the same 420 × 260 size as the player.
    out.add("every-control.face", input(png(420, 260, juce::Colours::darkgrey), everyControl));

    // XML beyond plain elements: a DOCTYPE with an entity, a comment, CDATA and character
    // references. It also has an Images block holding one element with a short body and a stray
    // empty element.
    out.add("markup.face", input({}, R"(<!DOCTYPE Player [<!ENTITY e "x">]>
<!-- a comment --><Player width="100" height="50"><![CDATA[<label/>]]><label 8="&amp;&#x263A;&lt;"/>)"
                                     R"(<Images><9>4.ABCD</9><x/></Images></Player>)"));
}
