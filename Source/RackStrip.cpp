/*
 * Draws the strip of stage modules across the faceplate's bottom and holds one invisible click
 * button over each module. tick takes a chain readout and updates each module's decaying activity
 * level. It also shows or hides the buttons by the EXTREME switch and works out each module's
 * look, repainting only the modules whose look changed. It returns their union in faceplate
 * coordinates. paint redraws the clipped modules from the same lookOf, so their looks must agree,
 * and builds each label image once on first use.
 */
#include "RackStrip.h"

#include "EditorConstants.h"
#include "Parameters.h"

using namespace editorconstants;

namespace
{
// Indexes the stage table without a bounds check: k must be a valid stage index.
const kt::StageDescriptor& module (int k) noexcept { return kt::kStageTable[(size_t) k]; }

// The strip runs from y 520 to 594 of the 720-wide faceplate.
constexpr int kTop = 520, kHeight = 74; // the strip in faceplate coordinates
} // namespace

RackStrip::RackStrip (juce::AudioProcessorValueTreeState& state, juce::Image blankCover)
    : parameters (state), blank (std::move (blankCover))
{
    // Child bounds below are strip-relative, hence the later shifts by -kTop.
    setBounds (0, kTop, 720, kHeight);
    for (int i = 0; i < (int) buttons.size(); ++i)
    {
        auto button = std::make_unique<ModuleButton> (module (i).rackName);
        addAndMakeVisible (*button);
        // The captured index is forwarded only when a handler is set.
        button->onClick = [this, i] {
            if (onModuleClicked != nullptr)
                onModuleClicked (i);
        };
        // The whole module takes the click: label, switch window, bars and the round lamp.
        button->setBounds (juce::Rectangle<int> (juce::roundToInt (slotCentre (i)) - 16, 521, 32, 68).translated (0, -kTop));
        // The array owns the buttons; module 0 (centre 44) gets strip bounds (28, 1, 32, 68).
        buttons[(size_t) i] = std::move (button);
    }
}

// Modules sit 35 px apart from x 44: module 3 is centred at 149.
float RackStrip::slotCentre (int k) noexcept { return 44.0f + 35.0f * (float) k; }

bool RackStrip::isOn (const char* parameterId) const { return parameterview::isOn (parameters, parameterId); }

juce::Rectangle<int> RackStrip::tick (const kt::ChainReadout& r)
{
    // A module's activity: how loud its output is, scaled by how hard it works where it reduces
    // gain.
    for (int i = 0; i < kt::kMeterTapCount; ++i)
    {
        const float level = r.stageMeters[(size_t) i];
        // Silence or a non-positive level clamps to -80 dB.
        const float dB = level > 0.0f ? juce::jmax (-80.0f, 20.0f * std::log10 (level)) : -80.0f;
        // Maps -60 dB to 0 and -12 dB to 1: -36 dB gives 24 / 48 = 0.5.
        float m = juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 48.0f);

        // -1 marks a module with no work readout, whose level is left unscaled.
        float work = -1.0f;
        switch (module (i).readout)
        {
            // Magnitude, so AGC boost and cut both count as work.
            case kt::WorkReadout::agcGain: work = std::abs (r.agcGainDb); break;
            case kt::WorkReadout::postCompReduction: work = r.postCompReductionDb; break;
            case kt::WorkReadout::deepestBandReduction:
                work = 0.0f;
                // The busiest band wins, and no reduction reads as 0.
                for (const float band : r.bandGainReductionDb)
                    work = juce::jmax (work, band);
                break;
            case kt::WorkReadout::hfLimiterReduction: work = r.hfLimiterReductionDb; break;
            case kt::WorkReadout::fmClipperActivity: work = r.fmClipperActivityDb; break;
            case kt::WorkReadout::bassClipperReduction: work = r.bassClipperReductionDb; break;
            case kt::WorkReadout::truePeakReduction: work = r.truePeakReductionDb; break;
            case kt::WorkReadout::none: break;
        }
        // 4 dB of work gives full scale: m = 0.5 with 2 dB of work becomes 0.25.
        if (work >= 0.0f) // also false for NaN
            m *= juce::jlimit (0.0f, 1.0f, work * 0.25f);

        // Peak hold with decay: each tick keeps 80 percent of the old level, so 1.0 falls to 0.512
        // after three silent ticks.
        levels[(size_t) i] = juce::jmax (0.8f * levels[(size_t) i], m);
    }

    const bool extremeOn = isOn (ParameterIds::extreme);
    for (int i = 0; i < (int) buttons.size(); ++i)
    {
        auto& button = *buttons[(size_t) i];
        // Modules of the EXTREME section are hidden and ignore clicks while EXTREME is off.
        const bool available = ! module (i).extremeSection || extremeOn;
        button.setVisible (available);
        button.setInterceptsMouseClicks (available, false);
    }

    const bool bypassed = isOn (ParameterIds::bypass);
    // Stays empty, and is returned empty, when no look changed.
    juce::Rectangle<int> changed;
    for (int k = 0; k < kt::kMeterTapCount; ++k)
    {
        const auto look = lookOf (k, extremeOn, bypassed);
        if (! (look == shown[(size_t) k]))
        {
            // repaint takes strip coordinates; the returned union is shifted into the parent's.
            repaint (moduleArea (k));
            changed = changed.getUnion (moduleArea (k) + getPosition());
        }
        shown[(size_t) k] = look;
    }
    return changed;
}

juce::Rectangle<int> RackStrip::moduleArea (int k) noexcept
{
    // The area is 37 px wide from the truncated centre minus 18, over the strip's full height:
    // module 0 covers x 26 to 63.
    const int cx = (int) slotCentre (k);
    return { cx - 18, 0, 37, kHeight };
}

RackStrip::ModuleLook RackStrip::lookOf (int k, bool extremeOn, bool bypassed) const
{
    // State -1 with default colours can never equal a lit or unlit look, so toggling EXTREME
    // always repaints these modules.
    if (module (k).extremeSection && ! extremeOn)
        return { -1, {}, {} };
    const char* switchParameter = module (k).parameterId;
    // Unlit while bypassed or while the module's own switch parameter is off; a module without one
    // is otherwise always lit.
    const bool lit = ! bypassed && (switchParameter == nullptr || isOn (switchParameter));
    const float level = lit ? levels[(size_t) k] : 0.0f;
    const juce::Colour barOff (0xff322510);
    // The lower bar fills over levels 0 to 0.5 and the upper over 0.5 to 1: at level 0.75 the
    // lower bar is full amber and the upper is halfway.
    return { lit ? 1 : 0, barOff.interpolatedWith (amber, juce::jlimit (0.0f, 1.0f, 2.0f * level)),
             barOff.interpolatedWith (amber, juce::jlimit (0.0f, 1.0f, 2.0f * level - 1.0f)) };
}

void RackStrip::paint (juce::Graphics& g)
{
    // The clip test below shifts moduleArea by kTop to match.
    g.setOrigin (0, -kTop); // faceplate coordinates from here on
    const bool extremeOn = isOn (ParameterIds::extreme);
    const bool bypassed = isOn (ParameterIds::bypass);

    for (int k = 0; k < kt::kMeterTapCount; ++k)
    {
        if (! g.clipRegionIntersects (moduleArea (k) + juce::Point<int> (0, kTop)))
            continue; // only the modules being repainted
        const float cx = slotCentre (k);
        if (module (k).extremeSection && ! extremeOn)
        {
            // A hidden module gets a cover plate instead of its controls.
            const juce::Rectangle<int> cover ((int) cx - 17, 520, 35, 72);
            if (blank.isValid())
            {
                // Draws the blank image's region (2, 2, 32, 72) scaled into the 35 x 72 cover.
                g.drawImage (blank, cover.getX(), cover.getY(), cover.getWidth(), cover.getHeight(), 2, 2, 32, 72);
            }
            else
            {
                g.setColour (juce::Colour (0xff252624));
                g.fillRect (cover);
            }
            continue;
        }

        const auto look = lookOf (k, extremeOn, bypassed);
        const bool lit = look.state == 1;

        // The label plate; its lettering never changes, so it is drawn once onto the plate's colour
        // and copied from there (the same pixels: the plate under it is opaque).
        g.setColour (juce::Colour (0xff171815));
        g.fillRect (juce::Rectangle<float> (cx - 15.5f, 523.0f, 31.0f, 20.0f));
        auto& label = labels[(size_t) k];
        if (! label.isValid())
        {
            // Opaque RGB is used because the plate under it is filled with the same colour; the
            // origin shift puts the text rectangle at (0, 1) in the image.
            label = juce::Image (juce::Image::RGB, 30, 20, false);
            juce::Graphics lg (label);
            lg.fillAll (juce::Colour (0xff171815));
            lg.setOrigin (-((int) cx - 15), -523);
            lg.setColour (juce::Colour (0xffc7aa69));
            lg.setFont (juce::Font (5.8f, juce::Font::bold));
            lg.drawFittedText (module (k).rackLabel, juce::Rectangle<int> ((int) cx - 15, 524, 30, 18), juce::Justification::centred, 2, 1.0f);
        }
        g.drawImageAt (label, (int) cx - 15, 523);

        g.setColour (juce::Colour (0xff10100e));
        g.fillRoundedRectangle ({ cx - 6.0f, 551.0f, 12.0f, 8.0f }, 1.0f);
        // The switch window's indicator follows the lit state.
        g.setColour (lit ? amber : juce::Colour (0xff44321b));
        g.fillRoundedRectangle ({ cx - 3.0f, 555.0f, 6.0f, 2.0f }, 0.5f);

        g.setColour (juce::Colour (0xff14120b));
        g.fillRoundedRectangle ({ cx - 8.0f, 565.0f, 16.0f, 10.0f }, 1.0f);
        g.setColour (look.lowerBar);
        g.fillRoundedRectangle ({ cx - 6.0f, 571.0f, 12.0f, 2.0f }, 0.5f);
        g.setColour (look.upperBar);
        g.fillRoundedRectangle ({ cx - 6.0f, 567.0f, 12.0f, 2.0f }, 0.5f);

        g.setColour (juce::Colour (0xff12100a));
        g.fillEllipse (cx - 5.0f, 577.0f, 10.0f, 10.0f);
        const juce::Colour c0 (lit ? 0xffffcf45 : 0xff39290c);
        // A radial gradient that darkens from near the lamp's centre towards its lower right.
        g.setGradientFill (juce::ColourGradient (c0, cx - 1.0f, 580.0f, c0.darker (0.7f), cx + 3.0f, 585.0f, true));
        g.fillEllipse (cx - 3.5f, 578.5f, 7.0f, 7.0f);
    }
}
