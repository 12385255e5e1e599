/*
 * Supplies the process-wide native message box: one function-local static, built on first use,
 * forwarding each message to JUCE's native box.
 */
#include "LayoutMessageBox.h"

namespace
{
class NativeLayoutMessageBox : public LayoutMessageBox
{
public:
    void show(const juce::String& title, const juce::String& message) override
    {
        juce::NativeMessageBox::showMessageBox(juce::MessageBoxIconType::NoIcon, title, message);
    }
};
} // namespace

LayoutMessageBox& LayoutMessageBox::native()
{
    static NativeLayoutMessageBox messageBox;
    return messageBox;
}
