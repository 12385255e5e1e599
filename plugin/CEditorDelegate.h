#pragma once

// What the processor tells its editor about loads. The editor registers itself with the processor
// for as long as it exists (CVRN::attachEditor). setLoadingProgress is called on the loading
// thread, with the processor's editor lock held, and must only store the value; every other call
// comes on the message thread.

#include <juce_core/juce_core.h>

class CEditorDelegate
{
public:
    virtual ~CEditorDelegate() = default;

    // A load was accepted: cover the editor with the busy overlay while the processor's
    // loadInProgress is set.
    virtual void showLoadingOverlay() = 0;

    // The part of the instrument read so far, 0 to 1.
    virtual void setLoadingProgress(float fraction) = 0;

    // A load has finished: take the overlay away and lay the face out for the instrument now held.
    virtual void hideLoadingOverlay() = 0;
    virtual void rebuildPlayerFace() = 0;

    // The samples of the instrument now held that its load could not find and left out: tell the
    // user, until they dismiss it. Each load's are told once, to the editor open when it ends or
    // to the next one.
    virtual void showMissingSamples(const juce::String& instrumentName, const juce::StringArray& samples) = 0;
};
