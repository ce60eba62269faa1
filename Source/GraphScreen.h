#pragma once

#include "DotRasterizer.h"
#include "GraphDisplay.h"
#include "dsp/ChainReadout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KorvaneTarvikAudioProcessor;

/** The faceplate's graph display: one of six pages (what each shows is decided in GraphDisplay,
    as lit cells), the preset banner after a preset change, the timed messages (EXTREME engaged,
    the processing advisory) and the bypass marker, drawn as amber dots with an afterglow of the
    three frames before. Its readings hold still while the processor is bypassed. It sits on the
    display's lit area; the editor's timer ticks it. */
class GraphScreen : public juce::Component
{
public:
    explicit GraphScreen (KorvaneTarvikAudioProcessor&);

    /** One editor tick (about 30 a second): takes the readout unless bypassed, keeps the level
        histories and decaying peaks, and times the banner and the messages. Returns whether the
        display's picture changes: its dots moved, or the afterglow of a change is still fading. */
    bool tick (const kt::ChainReadout& readout);

    /** Pages 1 ... 6, cycling both ways. */
    void changePage (int delta);
    int page() const noexcept { return displayPage; }

    /** What the display shows now: the page (or banner), then what is drawn over it. */
    void collectCells (GraphCells& page, GraphCells& overlay) const;

    /** The display draws what the faceplate paints beneath it (a copy kept from the editor, black
        until given) with its frames blended over that, as one opaque image. */
    void setUnderlay (const juce::Image& faceplateBeneath);

    void paint (juce::Graphics&) override;

    // State, as the pages and the tests see it
    const kt::ChainReadout& snapshot() const noexcept { return shown; }
    int message() const noexcept { return graphMessage; }
    int messageAge() const noexcept { return graphMessageAge; }
    int presetBannerTicks() const noexcept { return bannerTicks; }
    int advisoryCooldown() const noexcept { return cooldown; }
    const float* inputHistory() const noexcept { return inputLevels.data(); }
    int historyWriteIndex() const noexcept { return historyIndex; }
    float bandGainReductionPeakDb (int band) const noexcept { return bandPeakDb[(size_t) band]; }

private:
    bool isOn (const char* parameterId) const;
    int currentPresetIndex() const;
    void advanceMessages (int presetIndex, bool extremeOn, bool bypassed);
    void drawFrame (juce::Image& frame, float brightness, bool bypassed);
    void drawCells (juce::Image& frame, const GraphCells& cells, float brightness) const;

    KorvaneTarvikAudioProcessor& processor;

    int displayPage = 2;
    kt::ChainReadout shown;
    std::array<float, 120> inputLevels {}, outputLevels {};
    int historyIndex = 0;
    int historyTickCount = 0;
    std::array<float, 5> bandPeakDb {};
    float agcGainPeakDb = 0.0f;

    int graphMessage = 0, graphMessageTicks = 0, graphMessageAge = 0, heavyProcessingCount = 0, cooldown = 0;
    bool lastExtremeOn = false;
    int lastPresetIndex = -1;
    int bannerTicks = 0;

    // The newest frame and the three before it, each the size of the display.
    std::array<juce::Image, 4> frames;
    juce::Image underlay, composite; // the faceplate beneath; it with the frames over it
    int frameIndex = 0;
    int lastPage = -1;
    bool lastBypass = false;

    GraphCells pageCells, overlayCells; // sized once: where a tick or a paint collects the cells
    GraphCells tickPage, tickOverlay;             // what the last tick found on the display

    /** Everything the display's dots are made from: while it stays the same, so do they. */
    struct Inputs
    {
        kt::ChainReadout shown;
        std::array<float, 5> bandPeakDb {};
        float agcGainPeakDb = 0.0f;
        int historyIndex = 0, page = 0, bannerTicks = 0, message = 0, messageAge = 0, preset = 0;
        bool bypassed = false;
        bool operator== (const Inputs& o) const noexcept;
    };
    Inputs tickInputs;
    Inputs currentInputs (bool bypassed) const;
    int steadyFrames = 0; // frames painted since the dots last moved (4 settle the afterglow)
    DotRasterizer dotRasterizer;
};
