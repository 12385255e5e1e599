// The busy overlay on a real screen: lit petals fade out through JUCE's animator while the overlay
// shows, and vanish at once while it is hidden.

#include "WindowTests.h"

#include "face/CLoadingComponent.h"

TEST(SpinnerOnScreen, LitPetalsFadeOnlyWhileTheOverlayShows)
{
    ASSERT_TRUE(windowTestsHaveDisplay()) << noDisplayMessage;

    CLoadingComponent overlay;
    overlay.setBounds(40, 40, 600, 250);
    overlay.addToDesktop(0);
    overlay.setVisible(true);
    ASSERT_TRUE(overlay.isShowing());
    CSpinner& spinner = overlay.getSpinner();
    auto& animator = juce::Desktop::getInstance().getAnimator();

    spinner.timerCallback();
    EXPECT_EQ(spinner.getNumChildComponents(), 1) << "the lit petal's fading stand-in";
    EXPECT_TRUE(animator.isAnimating());
    spinner.timerCallback();
    EXPECT_EQ(spinner.getNumChildComponents(), 2);

    overlay.setVisible(false);
    const int fading = spinner.getNumChildComponents();
    spinner.timerCallback();
    EXPECT_EQ(spinner.getNumChildComponents(), fading) << "a hidden overlay's petals vanish without a fade";
    EXPECT_TRUE(spinner.isTimerRunning());
    EXPECT_EQ(spinner.getCurrentPetal(), 3);

    animator.cancelAllAnimations(false);
    overlay.removeFromDesktop();
}
