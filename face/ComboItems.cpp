/*
 * Maps a combo box's target id to its item list. Case 102 builds the items "1" to "16"; any id
 * without a case gives an empty list, so the box has no items.
 */
#include "ComboItems.h"

namespace face
{
juce::StringArray comboItemsForTarget(int targetId)
{
    switch (targetId)
    {
    case 1:
        return {"Low", "Mid", "High"};
    case 2:
        return {"Normal", "Weak", "Strong"};
    case 3:
        return {"Poly", "Mono", "Legato"};
    case 4:
        return {"Triangle", "Sin", "Saw", "Square", "Exponent"};
    case 5:
        return {"None", "Pitch", "Expression", "Pan"};
    case 6:
        return {"None", "Mod Wheel", "After Touch", "Velocity"};
    case 100:
        return {"Always", "Channel", "Note", "Controller", "Program", "Manual"};
    case 101:
        return {"Stack", "Round Robin", "Random Robin", "Total Random"};
    case 102:
    {
        juce::StringArray outputs;
        for (int i = 1; i <= 16; ++i)
            outputs.add(juce::String(i));
        return outputs;
    }
    default:
        return {};
    }
}
} // namespace face
