#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the faceplate's two level meters: twenty segments from -60 to 0 dB (the top two red)
    and the round lamp under them (OVL on the input, CEILING on the output). It draws in the
    faceplate's coordinates, so its pictures do not depend on where it sits. */
class LevelMeter : public juce::Component
{
public:
    enum class Side
    {
        input,
        output
    };

    /** faceplate: the faceplate art, whose colours the lamp's surround continues. */
    LevelMeter (Side side, juce::Image faceplate);

    /** The peak hold (linear) and, on the output, whether the true-peak limiter is working.
        Repaints, and returns true, only when the picture changes. */
    bool setReading (float peakHold, bool limiterActive);

    /** Lit segments for a level in dB: segment i (0 = bottom) lights at 3 (i + 1) - 60 dB. */
    static int litSegments (float dB) noexcept;

    void paint (juce::Graphics&) override;

private:
    float meterX() const noexcept { return side == Side::output ? 657.0f : 62.0f; }
    float lampX() const noexcept { return side == Side::output ? 657.0f : 60.0f; }

    Side side;
    juce::Image faceplate;
    float level = 0.0f;
    bool limiting = false;
};
