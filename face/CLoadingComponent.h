#pragma once

// The busy overlay shown over the editor while an instrument loads: a light grey panel with a
// spinner, "Please wait..." and a progress bar on the load's progress. The overlay lives on the
// message thread; the loading thread writes progress, which the bar reads on its own timer.

#include "CSpinner.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CLoadingComponent : public juce::Component
{
public:
    CLoadingComponent();
    ~CLoadingComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The fraction of the instrument read so far, 0 to 1; -1 shows an indeterminate bar.
    double progress = -1.0;

    juce::ProgressBar& getProgressBar() { return progressBar; }
    juce::Label& getHintLabel() { return hintLabel; }
    CSpinner& getSpinner() { return spinner; }

private:
    juce::ProgressBar progressBar{progress};
    juce::Label hintLabel;
    CSpinner spinner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CLoadingComponent)
};
