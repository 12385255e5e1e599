/*
 * Reads what a face control stands for from its properties: its target id, taken as an int or as
 * numeric text, and its group mask text.
 */
#include "ControlBinding.h"

#include "EditorConfig.h"

namespace binding
{
std::optional<int> numericTargetOf(const juce::Component& control)
{
    const juce::var* target = control.getProperties().getVarPointer(editor::targetProperty);
    if (target == nullptr)
        return std::nullopt;
    if (target->isInt())
        return static_cast<int>(*target);
    const juce::String text = target->toString();
    const int number = text.getIntValue();
    // Text must print back unchanged: "7" gives 7, while "07" or "abc" give nothing.
    if (juce::String(number) == text)
        return number;
    return std::nullopt;
}

juce::String groupMaskOf(const juce::Component& control)
{
    return control.getProperties()[editor::groupMaskProperty].toString();
}
} // namespace binding
