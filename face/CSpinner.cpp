/*
 * Draws a faint ring of petals and, on a timer that runs only while the spinner is visible, lights
 * the next petal by adding a short-lived child petal that fades out as it is destroyed. Paint
 * recomputes the petal geometry from the current size, and the timer's rotations reuse it.
 */
#include "CSpinner.h"

#include "FaceConfig.h"

CSpinner::CSpinner()
{
    // Angles are fractions of a full turn; the last lands at about a whole turn, on the first
    // one's place, so paint leaves it out and the timer lights it in place of index 0.
    for (float angle = 0.0f; angle <= 1.0f; angle += face::petalAngleStep)
        petalAngles.push_back(angle);
    setBufferedToImage(true);
}

void CSpinner::updatePetalGeometry()
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    petalWidth = w / 11.0f;
    petalLength = h / 3.8f;
    petalX = w * 0.5f - petalWidth * 0.5f;
    petalY = h - petalLength;
    petalPath.clear();
    petalPath.addRoundedRectangle(petalX, petalY, petalWidth, petalLength, h / 40.0f, h / 40.0f, true, true,
                                  true, true);
}

juce::Point<float> CSpinner::getPivot() const
{
    // For a 50 by 50 spinner the petal is 4.5 wide and 13.2 long at y 36.8, so the pivot is (25,
    // 24.9), close to the centre.
    return {petalWidth * 0.5f + petalX, petalY - petalLength / 1.1f};
}

juce::AffineTransform CSpinner::rotationForPetal(int index) const
{
    const juce::Point<float> pivot = getPivot();
    return juce::AffineTransform::rotation(
        petalAngles[static_cast<size_t>(index)] * juce::MathConstants<float>::twoPi, pivot.x, pivot.y);
}

void CSpinner::paint(juce::Graphics& g)
{
    updatePetalGeometry();
    g.setColour(face::petalColour.withAlpha(face::petalRingAlpha));
    for (int i = 0; i < static_cast<int>(petalAngles.size()) - 1; ++i)
        g.fillPath(petalPath, rotationForPetal(i));
}

void CSpinner::visibilityChanged()
{
    if (isVisible())
        startTimer(face::spinnerTickMs);
    else
        stopTimer();
}

void CSpinner::timerCallback()
{
    if (currentPetal < static_cast<int>(petalAngles.size()) - 1)
        ++currentPetal;
    else
        currentPetal = 1;

    // The petal is destroyed when this method returns; it gets its bounds first so that it is
    // showing, and its destructor then fades a snapshot out.
    auto petal = std::make_unique<ProgressPetal>(rotationForPetal(currentPetal), petalPath);
    addAndMakeVisible(*petal);
    petal->setBounds(getLocalBounds());
}

CSpinner::ProgressPetal::ProgressPetal(const juce::AffineTransform& transformToUse,
                                       const juce::Path& pathToFill)
    : transform(transformToUse), path(pathToFill)
{
    setInterceptsMouseClicks(false, false);
}

CSpinner::ProgressPetal::~ProgressPetal()
{
    if (isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut(this, face::petalFadeMs);
    setVisible(false);
}

void CSpinner::ProgressPetal::paint(juce::Graphics& g)
{
    g.setColour(face::petalColour.withAlpha(face::litPetalAlpha));
    g.fillPath(path, transform);
}
