/*
 * Builds the player's face from the instrument's layout: loadLayout clears the old controls,
 * decodes the face picture, screens and parses the layout XML, sizes the face from its root and
 * reads the root's children in order. Images sections add decoded pictures to layoutImages; each
 * other known element becomes a control kept in its kind's list and in components, set up from its
 * attributes with copies stored as properties.
 */
#include "CPlayerGUI.h"

#include "BuiltInPictures.h"
#include "ColourAttributes.h"
#include "ComboItems.h"
#include "DocumentTypeFilter.h"
#include "FaceConfig.h"
#include "FaceStyle.h"
#include "LayoutBase64.h"
#include "LayoutPicture.h"
#include "ProcessingInstructionFilter.h"
#include "Utf8Text.h"
#include "WebLink.h"
#include "XmlShape.h"

#include <cmath>

namespace
{
// Names match without regard to case, so "KNOB" and "knob" both make a knob.
bool isNamed(const juce::XmlElement& element, const char* name)
{
    return element.getTagName().equalsIgnoreCase(name);
}

// Positions keep their sign but not their size: with a limit of 100, x="-250" becomes -100.
int clampedAttribute(const juce::XmlElement& element, const char* name, int absent, int limit)
{
    return juce::jlimit(-limit, limit, element.getIntAttribute(name, absent));
}

int clampedSize(const juce::XmlElement& element, const char* name, int absent, int limit)
{
    return juce::jlimit(0, limit, element.getIntAttribute(name, absent));
}

// The height a label's font gets: clamped, and a height that is no number at all (JUCE reads
// "nan" as one) counts as the smallest.
float fontHeightFor(double attribute)
{
    if (std::isnan(attribute))
        return face::minFontHeight;
    return juce::jlimit(face::minFontHeight, face::maxFontHeight, static_cast<float>(attribute));
}

// Clamped to the MIDI note range: "-3" gives 0 and "200" gives 127.
int noteValue(int value)
{
    return juce::jlimit(0, 127, value);
}
} // namespace

CPlayerGUI::CPlayerGUI(MInstrument& instrumentToShow, CPlayerGUIListener* editorToTell,
                       LayoutMessageBox& messageBoxToUse)
    : instrument(instrumentToShow), editor(editorToTell), messageBox(messageBoxToUse)
{
    if (editor != nullptr)
        keyboardState.addListener(editor);
    setOpaque(true);
}

CPlayerGUI::~CPlayerGUI()
{
    // Children are detached before clearLayout empties the control lists, and the keyboard
    // listener goes only after the keyboards are removed.
    removeAllChildren();
    clearLayout();
    if (editor != nullptr)
        keyboardState.removeListener(editor);
}

void CPlayerGUI::clearLayout()
{
    // The tracker forgets its controls before any of them leave the lists, so it never refers to a
    // removed one.
    bubbleTracker.forgetAll();
    const auto clearBackwards = [](auto& list)
    {
        for (int i = list.size(); --i >= 0;)
            list.remove(i);
    };
    clearBackwards(keyboards);
    clearBackwards(labels);
    clearBackwards(knobs);
    clearBackwards(combos);
    clearBackwards(buttons);
    clearBackwards(faders);
    clearBackwards(meters);
    components.clear();
    layoutImages.clear();
}

juce::Image CPlayerGUI::findImage(int32_t id) const
{
    // The id is compared with the picture's stored element name read as an integer; the first
    // match wins, and no match gives an invalid image.
    for (const juce::Image& image : layoutImages)
        if (image.getProperties()->getWithDefault(face::imagePathProperty, {}).toString().getIntValue() == id)
            return image;
    return {};
}

void CPlayerGUI::paint(juce::Graphics& g)
{
    // Grey goes under the stretched face picture, so the face is filled even when the picture is
    // invalid or has transparent parts.
    g.fillAll(face::lightGrey);
    if (backgroundImage.isValid())
        g.drawImage(backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void CPlayerGUI::loadLayout()
{
    // The background is decoded before the layout is parsed and the size set only from a parsed
    // root, so a failing layout keeps its old size and shows the new picture with no controls.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent(i);
    clearLayout();
    backgroundImage = decodeFaceImage();
    if (const std::unique_ptr<juce::XmlElement> root = parseLayout())
    {
        setSize(clampedSize(*root, "width", face::defaultFaceWidth, face::maxFaceSize),
                clampedSize(*root, "height", face::defaultFaceHeight, face::maxFaceSize));
        readElements(*root);
    }
    repaint();
}

juce::Image CPlayerGUI::decodeFaceImage() const
{
    // Without face picture bytes the built-in face is used; no more bytes are read than the vector
    // holds, even if faceImageSize claims more.
    if (instrument.faceImageSize < 1)
        return face::defaultFaceImage();
    int64_t pixels = face::maxImagePixels;
    const size_t bytes = std::min(instrument.faceImage.size(), static_cast<size_t>(instrument.faceImageSize));
    return decodeLayoutPicture(instrument.faceImage.data(), bytes, pixels);
}

std::unique_ptr<juce::XmlElement> CPlayerGUI::parseLayout()
{
    // Every failure below shows its message and gives null, which leaves loadLayout with no
    // controls.
    const std::string layout = withoutProcessingInstructions(withoutDocumentType(instrument.layoutXml));
    const juce::String text = utf8Text(layout);
    // JUCE's parser recurses once per level and spends many times a document's size on its
    // elements: a hostile shape must never reach it.
    const XmlShape shape = scanXmlShape(text);
    if (shape.depth > face::maxNestingDepth)
    {
        messageBox.show(face::layoutFormatErrorTitle, face::tooDeepMessage);
        return nullptr;
    }
    if (shape.elements > face::maxLayoutElements || shape.attributes > face::maxLayoutAttributes)
    {
        messageBox.show(face::layoutFormatErrorTitle, face::tooLargeMessage);
        return nullptr;
    }
    juce::XmlDocument document(text);
    std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    if (root == nullptr)
    {
        messageBox.show(face::layoutFormatErrorTitle, document.getLastParseError());
        return nullptr;
    }
    if (!isNamed(*root, face::playerElement))
    {
        messageBox.show(face::productName, face::noPlayerNodeMessage);
        return nullptr;
    }
    return root;
}

void CPlayerGUI::readElements(const juce::XmlElement& root)
{
    // The pixel allowance is reset once per layout and the same variable is handed to every
    // picture decoded from it.
    pixelsLeft = face::maxLayoutPixels;
    int controlElements = 0;
    for (const juce::XmlElement* element : root.getChildIterator())
    {
        // Images sections are read wherever they stand, but a control finds only pictures read
        // before it: a knob placed before the images section gets no picture.
        if (isNamed(*element, face::imagesElement))
        {
            readImages(*element);
            continue;
        }
        // Only created controls count toward maxControls; unknown elements, text and faders
        // without an image id do not, and images sections are still read after the limit.
        if (controlElements >= face::maxControls)
            continue;
        juce::Component* control = createControl(*element);
        if (control == nullptr)
            continue;
        ++controlElements;
        applyAttributes(*control, *element);
        addAndMakeVisible(control);
        components.add(control);
    }
}

void CPlayerGUI::readImages(const juce::XmlElement& section)
{
    for (const juce::XmlElement* element : section.getChildIterator())
    {
        if (element->isTextElement())
            continue;
        if (layoutImages.size() >= face::maxLayoutImages)
            return;
        // Undecodable entries are skipped without counting toward maxLayoutImages; reaching the
        // limit ends the section.
        const auto bytes = decodeLayoutBase64(element->getAllSubText(), face::maxImageFileBytes);
        if (!bytes)
            continue;
        juce::Image picture = decodeLayoutPicture(bytes->getData(), bytes->getSize(), pixelsLeft);
        if (!picture.isValid())
            continue;
        picture.getProperties()->set(face::imagePathProperty, element->getTagName());
        layoutImages.add(picture);
    }
}

juce::Component* CPlayerGUI::createControl(const juce::XmlElement& element)
{
    // Attribute "1" is read as the image id, -1 when absent; elements of no known kind make
    // nothing.
    const int imageId = element.getIntAttribute("1", -1);
    if (isNamed(element, "Label"))
        return createLabel();
    if (isNamed(element, "keyboard"))
        return createKeyboard();
    if (isNamed(element, "knob"))
        return createKnob(imageId);
    if (isNamed(element, "Combo"))
        return createCombo(element);
    if (isNamed(element, "Button"))
        return createButton(imageId);
    if (isNamed(element, "fader"))
        return createFader(imageId);
    if (isNamed(element, "meter"))
        return createMeter(imageId);
    return nullptr;
}

juce::Component* CPlayerGUI::createLabel()
{
    auto* label = labels.add(new juce::Label());
    if (editor != nullptr)
        label->addMouseListener(&editor->labelMouseListener(), false);
    return label;
}

juce::Component* CPlayerGUI::createKeyboard()
{
    return keyboards.add(new CPlayerKeyboard(keyboardState));
}

juce::Component* CPlayerGUI::createKnob(int imageId)
{
    juce::Slider* knob = nullptr;
    // Without an image id the knob is a plain slider drawn by the look-and-feel, carrying no "1"
    // property; with one it is a filmstrip knob, which paints grey when no picture matches.
    if (imageId == -1)
    {
        knob = new juce::Slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        knob->setRange(0.0, 1.0, 0.0);
        // The travel of the scales the face pictures draw around their knobs.
        knob->setRotaryParameters(face::style::knobStartAngle, face::style::knobEndAngle, true);
        knob->getProperties().remove("1");
    }
    else
    {
        auto* filmstripKnob = new CKnob();
        filmstripKnob->setImage(findImage(imageId));
        filmstripKnob->getProperties().set("1", imageId);
        knob = filmstripKnob;
    }
    if (editor != nullptr)
        knob->addListener(editor);
    bubbleTracker.track(*knob);
    return knobs.add(knob);
}

juce::Component* CPlayerGUI::createCombo(const juce::XmlElement& element)
{
    auto* combo = combos.add(new juce::ComboBox());
    // The target is applied first because the items depend on it; a target stored as text, such as
    // a web link, leaves the list empty.
    applyTargetAndGroups(*combo, element);
    const juce::var target = combo->getProperties().getWithDefault("2", {});
    if (target.isInt())
    {
        const juce::StringArray items = face::comboItemsForTarget(static_cast<int>(target));
        for (int i = 0; i < items.size(); ++i)
            combo->addItem(items[i], i + 1);
    }
    if (editor != nullptr)
        combo->addListener(editor);
    bubbleTracker.track(*combo);
    return combo;
}

juce::Component* CPlayerGUI::createButton(int imageId)
{
    juce::Button* button = nullptr;
    if (imageId == -1)
    {
        button = new juce::TextButton();
        button->getProperties().remove("1");
    }
    else
    {
        juce::Image picture = findImage(imageId);
        // The left half is the normal image and the right half the pressed one: the built-in 34 x
        // 17 picture splits into two 17 x 17 frames, and an odd width drops its last column.
        if (!picture.isValid())
            picture = face::defaultButtonImage();
        const int w = picture.getWidth() / 2;
        const int h = picture.getHeight();
        const juce::Image normal = picture.getClippedImage({0, 0, w, h});
        const juce::Image down = picture.getClippedImage({w, 0, w, h});
        auto* imageButton = new juce::ImageButton("button");
        imageButton->setImages(true, false, true, normal, 1.0f, juce::Colours::transparentBlack,
                               juce::Image(), 1.0f, juce::Colours::transparentBlack, down, 1.0f,
                               juce::Colours::transparentBlack, 0.0f);
        imageButton->getProperties().set("1", imageId);
        button = imageButton;
    }
    if (editor != nullptr)
        button->addListener(editor);
    return buttons.add(button);
}

juce::Component* CPlayerGUI::createFader(int imageId)
{
    // A fader needs an image id: without attribute "1" none is made. Its delegate is the editor,
    // which may be null.
    if (imageId == -1)
        return nullptr;
    auto* fader = faders.add(new RFader());
    fader->setImage(findImage(imageId));
    fader->setDelegate(editor);
    fader->getProperties().set("1", imageId);
    bubbleTracker.track(*fader);
    return fader;
}

juce::Component* CPlayerGUI::createMeter(int imageId)
{
    juce::Image picture = findImage(imageId);
    if (!picture.isValid())
        picture = face::defaultMeterImage();
    auto* meter = meters.add(new RLevelMeter(picture));
    meter->getProperties().set("1", imageId);
    return meter;
}

void CPlayerGUI::applyAttributes(juce::Component& control, const juce::XmlElement& element)
{
    juce::NamedValueSet& stored = control.getProperties();
    auto* label = dynamic_cast<juce::Label*>(&control);
    auto* keyboard = dynamic_cast<CPlayerKeyboard*>(&control);
    auto* button = dynamic_cast<juce::Button*>(&control);
    auto* meter = dynamic_cast<RLevelMeter*>(&control);

    control.setBounds(clampedAttribute(element, "x", 0, face::maxControlPosition),
                      clampedAttribute(element, "y", 0, face::maxControlPosition),
                      clampedSize(element, "width", face::defaultControlSize, face::maxControlSize),
                      clampedSize(element, "height", face::defaultControlSize, face::maxControlSize));

    if (label != nullptr)
    {
        const int justification = element.getIntAttribute("5", 0);
        stored.set("5", justification);
        label->setJustificationType(juce::Justification(justification));
    }

    const juce::String typeface = element.getStringAttribute("6", face::defaultTypefaceName);
    const double fontHeight = element.getDoubleAttribute("7", face::defaultFontHeight);
    stored.set("6", typeface);
    stored.set("7", fontHeight);
    if (label != nullptr)
        label->setFont(juce::Font(typeface, fontHeightFor(fontHeight), juce::Font::plain));

    // A key range such as "96,36" gives keys 36 to 96; with no comma the second number reads 0, so
    // "60" gives 0 to 60.
    const juce::String keyRange = element.getStringAttribute("4");
    if (keyboard != nullptr && keyRange.isNotEmpty())
    {
        stored.set("4", keyRange);
        const int first = noteValue(keyRange.upToFirstOccurrenceOf(",", false, false).getIntValue());
        const int second = noteValue(keyRange.fromFirstOccurrenceOf(",", false, false).getIntValue());
        // JUCE's keyboard needs its lowest key first.
        keyboard->setAvailableRange(std::min(first, second), std::max(first, second));
    }

    const juce::String note = element.getStringAttribute("10");
    // The note is stored only for buttons with the attribute; "0" or text that is no number stores
    // defaultButtonNote instead.
    if (button != nullptr && note.isNotEmpty())
    {
        const int value = note.getIntValue();
        stored.set("10", value == 0 ? face::defaultButtonNote : value);
    }

    // Each colour id the layout may set has its own attribute name; a given colour is set on the
    // control and stored in its normalised text form.
    for (const int colourId : face::layoutColourIds)
    {
        const juce::String value = element.getStringAttribute(face::colourAttributeName(colourId));
        if (value.isEmpty())
            continue;
        const juce::Colour colour = juce::Colour::fromString(value);
        control.setColour(colourId, colour);
        stored.set(face::colourAttributeName(colourId), colour.toString());
    }

    const juce::String text = element.getStringAttribute("8");
    stored.set("8", text);
    if (button != nullptr)
        button->setButtonText(text);
    if (label != nullptr)
        label->setText(text, juce::dontSendNotification);

    // One flag serves three kinds: a toggle for buttons, note names for keyboards and fade mode
    // for meters.
    const bool flag = element.getBoolAttribute("3");
    stored.set("3", flag);
    if (button != nullptr)
        button->setClickingTogglesState(flag);
    if (keyboard != nullptr)
        keyboard->setShowNoteNames(flag);
    if (meter != nullptr)
        meter->setFadeMode(flag);

    applyTargetAndGroups(control, element);
}

void CPlayerGUI::applyTargetAndGroups(juce::Component& control, const juce::XmlElement& element)
{
    juce::NamedValueSet& stored = control.getProperties();
    // Only an element with attribute "2" stores a target. Since text without a number reads 0,
    // "abc" is stored as 0, while "-3" is kept as the text "-3".
    if (element.hasAttribute("2"))
    {
        const juce::String text = element.getStringAttribute("2");
        const int target = text.getIntValue();
        // A web link would read as target 0: it is kept as the text a button opens.
        if (face::hasWebScheme(text))
            stored.set("2", text);
        else if (target >= 0)
            stored.set("2", target);
        else if (text.isNotEmpty())
            stored.set("2", text);
    }
    if (element.hasAttribute("9"))
    {
        const juce::String mask = element.getStringAttribute("9");
        if (mask != "-1")
            stored.set("9", mask);
    }
    if (auto* keyboard = dynamic_cast<CPlayerKeyboard*>(&control))
    {
        // Read again from attribute "2", as 0 when absent; any value from 0 up that differs from
        // the current channel is clamped to 1 to 16, so absence sets channel 1 and "20" sets 16.
        const int channel = element.getIntAttribute("2");
        if (channel >= 0 && channel != keyboard->getMidiChannel())
            keyboard->setMidiChannel(juce::jlimit(1, 16, channel));
    }
}
