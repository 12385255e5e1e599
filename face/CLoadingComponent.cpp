/*
 * Lays out the busy overlay as one centred column, with the spinner above the hint above the
 * progress bar, and paints a flat grey behind it.
 */
#include "CLoadingComponent.h"

#include "FaceConfig.h"

CLoadingComponent::CLoadingComponent() : hintLabel("Hint", face::pleaseWaitText)
{
    hintLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(progressBar);
    addAndMakeVisible(hintLabel);
    addAndMakeVisible(spinner);
}

CLoadingComponent::~CLoadingComponent()
{
    // Detaches the member children before they are destroyed, so the base class never holds a
    // child that is gone.
    removeAllChildren();
}

void CLoadingComponent::paint(juce::Graphics& g)
{
    g.fillAll(face::lightGrey);
}

void CLoadingComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    spinner.setBounds((w - face::spinnerSize) / 2, (h - face::overlayColumnHeight) / 2, face::spinnerSize,
                      face::spinnerSize);
    hintLabel.setBounds(0, spinner.getBottom() + face::overlayGap, w, face::hintHeight);
    progressBar.setBounds(face::progressBarMargin, hintLabel.getBottom() + face::overlayGap,
                          w - 2 * face::progressBarMargin, face::progressBarHeight);
}
