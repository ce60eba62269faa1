/*
 * Gathers the processor's per-block readouts into a thinned timeline and draws it as a four-panel
 * picture. addBlock keeps the worst reduction of each stage over an interval and, when the
 * interval ends, records one point with the meters' short-term loudness and the AGC gain at that
 * moment. plotSeries lists every line with its panel and how to read it from a point; panelRange,
 * the line drawing and the legend all walk that list, so a new line needs only an entry there.
 * drawActivityPlot takes positions from plotLayout, scales each panel from its own data and adds
 * one shared time axis.
 */
#include "ActivityPlot.h"

#include <cmath>

namespace kt::tools
{
//==================================================================================================
ActivityTimeline::ActivityTimeline (juce::int64 total, double rate, int maxPointCount)
    : totalSamples (std::max<juce::int64> (1, total)),
      sampleRate (rate > 0.0 ? rate : 48000.0),
      maxPoints (std::max (2, maxPointCount)),
      interval (std::max ((juce::int64) std::ceil (0.1 * sampleRate), (totalSamples + maxPoints - 1) / maxPoints)),
      nextPoint (interval)
{
    // The interval is at least 0.1 s and long enough that the programme fits in maxPoints
    // intervals: 10 minutes at 48 kHz is 28,800,000 samples, so with 2000 points it is 14,400
    // samples (0.3 s). addBlock records a point while the count is at most maxPoints, so up to
    // maxPoints + 1 points can exist, which this reservation covers.
    timeline.reserve ((size_t) maxPoints + 1);
}

void ActivityTimeline::addBlock (int numSamples, const kt::ChainReadout& p, const LoudnessMeter& input,
                                 const LoudnessMeter& output)
{
    // Once position reaches totalSamples nothing more is taken.
    if (numSamples <= 0 || position >= totalSamples)
        return; // the latency flush after the programme is not part of the timeline

    // The largest reduction in the interval is kept, so a short burst between points still shows.
    pending.postCompressorDb = std::max (pending.postCompressorDb, p.postCompReductionDb);
    for (size_t i = 0; i < pending.bandDb.size(); ++i)
        pending.bandDb[i] = std::max (pending.bandDb[i], p.bandGainReductionDb[i]);
    pending.hfLimiterDb = std::max (pending.hfLimiterDb, p.hfLimiterReductionDb);
    pending.fmClipperDb = std::max (pending.fmClipperDb, p.fmClipperActivityDb);
    pending.bassClipperDb = std::max (pending.bassClipperDb, p.bassClipperReductionDb);
    pending.truePeakLimiterDb = std::max (pending.truePeakLimiterDb, p.truePeakReductionDb);

    position = std::min (totalSamples, position + numSamples);
    // A point is taken when the interval boundary is reached or the programme ends mid-interval;
    // past maxPoints + 1 points further blocks only add to the peaks.
    if ((position < nextPoint && position < totalSamples) || (int) timeline.size() > maxPoints)
        return;

    // The interval is over (a long block may end several at once: it becomes one point).
    pending.seconds = (double) position / sampleRate;
    // Loudness and AGC gain are read as they are at this moment, not as peaks.
    pending.inputLufs = (float) input.shortTermLufs();
    pending.outputLufs = (float) output.shortTermLufs();
    pending.agcGainDb = p.agcGainDb;
    timeline.push_back (pending);
    // The next interval's peaks start afresh.
    pending = {};
    // The next boundary snaps to the interval grid: with interval 4800 and position 10000 it
    // becomes 14400, so one long block crossing two boundaries gives one point and later points
    // stay on the grid.
    nextPoint = (position / interval + 1) * interval;
}

//==================================================================================================
const std::vector<PlotSeries>& plotSeries()
{
    // Reductions are negated so more reduction plots lower; every other line in a shared panel is
    // dashed so close colours stay apart.
    static const std::vector<PlotSeries> series {
        { "input", juce::Colour (0xff8a9bb0), 0, [] (const ActivityPoint& p) { return p.inputLufs; } },
        { "output", juce::Colour (0xffd35400), 0, [] (const ActivityPoint& p) { return p.outputLufs; } },
        { "AGC gain", juce::Colour (0xff1f6fb4), 1, [] (const ActivityPoint& p) { return p.agcGainDb; } },
        { "post compressor", juce::Colour (0xff9a52c7), 1, [] (const ActivityPoint& p) { return -p.postCompressorDb; } },
        { "band 1 (low)", juce::Colour (0xffa6541c), 2, [] (const ActivityPoint& p) { return -p.bandDb[0]; } },
        { "band 2", juce::Colour (0xffe0211d), 2, [] (const ActivityPoint& p) { return -p.bandDb[1]; }, true },
        { "band 3", juce::Colour (0xff2e9a2a), 2, [] (const ActivityPoint& p) { return -p.bandDb[2]; } },
        { "band 4", juce::Colour (0xff1c76b8), 2, [] (const ActivityPoint& p) { return -p.bandDb[3]; }, true },
        { "band 5 (high)", juce::Colour (0xff6a3d9a), 2, [] (const ActivityPoint& p) { return -p.bandDb[4]; } },
        { "HF limiter", juce::Colour (0xffef8a00), 3, [] (const ActivityPoint& p) { return -p.hfLimiterDb; } },
        { "FM clipper", juce::Colour (0xffd81b7a), 3, [] (const ActivityPoint& p) { return -p.fmClipperDb; }, true },
        { "bass clipper", juce::Colour (0xff4e9c9c), 3, [] (const ActivityPoint& p) { return -p.bassClipperDb; } },
        { "true-peak limiter", juce::Colour (0xff303030), 3, [] (const ActivityPoint& p) { return -p.truePeakLimiterDb; }, true },
    };
    return series;
}

namespace
{
// Canvas size, margins around the panels, the legend column's width and the gap between panels,
// all in pixels.
constexpr int kWidth = 1200, kHeight = 900;
constexpr int kLeft = 78, kLegendWidth = 170, kRight = 14, kTop = 88, kBottom = 52, kGap = 32;

const char* const kPanelTitles[kPlotPanelCount] = { "Short-term loudness (3 s)", "AGC and post compressor",
                                                    "Multiband gain reduction", "Limiters and clippers" };
const char* const kPanelUnits[kPlotPanelCount] = { "LUFS", "gain (dB)", "gain (dB)", "gain (dB)" };

const juce::Colour kInk (0xff202428), kGrid (0xffe3e6ea), kAxis (0xff9aa1a9), kFaint (0xff5d646c);

struct Range
{
    float low, high, step;
};

// The smallest listed step giving at most wantedTicks divisions: a span of 14 with 6 wanted skips
// 1 (14) and 2 (7) and takes 3 (about 4.7).
float niceStep (float span, int wantedTicks)
{
    for (float step : { 1.0f, 2.0f, 3.0f, 5.0f, 6.0f, 10.0f, 20.0f, 30.0f, 50.0f })
        if (span / step <= (float) wantedTicks)
            return step;
    return 100.0f;
}

/** The value range of a panel, from what is in it. */
Range panelRange (int panel, const std::vector<ActivityPoint>& points)
{
    float low = 0.0f, high = 0.0f;
    bool any = false;
    for (const auto& s : plotSeries())
        if (s.panel == panel)
            for (const auto& p : points)
                if (const float v = s.value (p); std::isfinite (v))
                {
                    low = any ? std::min (low, v) : v;
                    high = any ? std::max (high, v) : v;
                    any = true;
                }

    if (panel == 0)
    {
        // Loudness: from a round 10 below the quietest moment (no lower than -70) up to 0 LUFS.
        const float bottom = any ? std::floor (low / 10.0f) * 10.0f : -60.0f;
        // The bottom is also held at -30 or lower, so the panel always covers at least 30 LU: a
        // quietest value of -43.2 gives -50, and -85 gives -70.
        return { juce::jlimit (-70.0f, -30.0f, bottom), 0.0f, 10.0f };
    }
    if (panel == 1)
    {
        // Gain both ways: symmetric around 0 dB, at least +-6 dB.
        const float reach = std::max ({ 6.0f, std::abs (low), std::abs (high) });
        const float step = niceStep (2.0f * reach, 6);
        // A reach of 7.5 dB spans 15, niceStep picks 3, and the edge rounds up to 9, giving -9 to
        // +9 in steps of 3.
        const float edge = std::ceil (reach / step) * step;
        return { -edge, edge, step };
    }
    // Reductions: from 0 dB down to at least -3 dB.
    const float depth = std::max (3.0f, -low);
    const float step = niceStep (depth, 4);
    // A deepest reduction of 11 dB picks step 3 and a bottom of -12.
    return { -std::ceil (depth / step) * step, 0.0f, step };
}

juce::String timeLabel (double seconds, bool withHours)
{
    // Rounded to whole seconds: 3725.4 s with hours reads 1:02:05.
    const auto total = (juce::int64) std::llround (seconds);
    const auto two = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return withHours ? juce::String (total / 3600) + ":" + two ((total / 60) % 60) + ":" + two (total % 60)
                     : juce::String (total / 60) + ":" + two (total % 60);
}

double timeStep (double totalSeconds)
{
    // The smallest listed step giving at most 12 ticks: 600 s takes 60 s, since 30 s would give
    // 20.
    for (double step : { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0 })
        if (totalSeconds / step <= 12.0)
            return step;
    return 43200.0;
}

juce::String dbLabel (float value)
{
    if (value == 0.0f)
        return "0";
    // Zero has no sign; other values carry an explicit sign before their magnitude, shown without
    // decimals.
    return (value > 0.0f ? "+" : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"))) + juce::String (std::abs (value), 0);
}
} // namespace

PlotLayout plotLayout()
{
    PlotLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    const int plotRight = kWidth - kRight - kLegendWidth;
    // (900 - 88 - 52 - 3 * 32) / 4 gives panels 166 pixels high; each runs from x 78 to 1016, 938
    // pixels wide.
    const int panelHeight = (kHeight - kTop - kBottom - (kPlotPanelCount - 1) * kGap) / kPlotPanelCount;
    for (int i = 0; i < kPlotPanelCount; ++i)
        layout.panels[(size_t) i] = { kLeft, kTop + i * (panelHeight + kGap), plotRight - kLeft, panelHeight };
    // The legend column starts 12 pixels right of the panels: x 1028, 158 pixels wide.
    layout.legendColumn = { plotRight + 12, kTop, kLegendWidth - 12, kHeight - kTop - kBottom };
    return layout;
}

juce::Image drawActivityPlot (const ActivityTimeline& timeline, const juce::String& title, const juce::String& subtitle)
{
    const auto layout = plotLayout();
    const auto& points = timeline.points();
    // A floor on the length keeps xFor from dividing by zero for an empty programme.
    const double total = std::max (1.0e-3, timeline.totalSeconds());

    juce::Image image (juce::Image::RGB, layout.width, layout.height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    g.setColour (kInk);
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText (title, kLeft, 8, layout.width - kLeft - kRight, 24, juce::Justification::centredLeft, true);
    g.setColour (kFaint);
    g.setFont (juce::Font (13.5f));
    g.drawText (subtitle, kLeft, 32, layout.width - kLeft - kRight, 20, juce::Justification::centredLeft, true);

    const auto xFor = [&] (const juce::Rectangle<int>& area, double seconds) {
        return (float) area.getX() + (float) (seconds / total) * (float) area.getWidth();
    };
    const double step = timeStep (total);
    const bool withHours = total >= 3600.0;

    for (int panel = 0; panel < kPlotPanelCount; ++panel)
    {
        const auto area = layout.panels[(size_t) panel];
        const auto range = panelRange (panel, points);
        const auto yFor = [&] (float value) {
            // Values outside the panel's range are pinned to its top or bottom edge rather than
            // drawn outside it.
            const float v = juce::jlimit (range.low, range.high, value);
            return (float) area.getBottom() - (v - range.low) / (range.high - range.low) * (float) area.getHeight();
        };

        // Grid, value ticks and the panel's titles.
        g.setFont (juce::Font (12.0f));
        // The small tolerance lets the last tick through despite rounding in the repeated
        // additions.
        for (float v = range.low; v <= range.high + 1.0e-3f; v += range.step)
        {
            const float y = yFor (v);
            // In the gain panels the 0 dB line gets the darker axis colour so boost and reduction
            // are told apart.
            g.setColour (v == 0.0f && panel > 0 ? kAxis : kGrid);
            g.drawHorizontalLine ((int) std::lround (y), (float) area.getX(), (float) area.getRight());
            g.setColour (kFaint);
            g.drawText (dbLabel (v), area.getX() - 40, (int) y - 8, 34, 16, juce::Justification::centredRight, false);
        }
        for (double t = 0.0; t <= total + 1.0e-6; t += step)
        {
            g.setColour (kGrid);
            g.drawVerticalLine ((int) std::lround (xFor (area, t)), (float) area.getY(), (float) area.getBottom());
        }

        g.setColour (kInk);
        g.setFont (juce::Font (13.5f, juce::Font::bold));
        g.drawText (kPanelTitles[panel], area.getX(), area.getY() - 19, area.getWidth(), 18, juce::Justification::centredLeft, false);

        {
            juce::Graphics::ScopedSaveState saved (g);
            g.setColour (kFaint);
            g.setFont (juce::Font (12.5f));
            const auto centre = juce::Point<float> ((float) kLeft - 62.0f, (float) area.getCentreY());
            // Rotated a quarter turn about a point left of the panel, so the unit reads bottom to
            // top beside the ticks.
            g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
            g.drawText (kPanelUnits[panel], juce::Rectangle<float> (0.0f, 0.0f, (float) area.getHeight(), 16.0f).withCentre (centre),
                        juce::Justification::centred, false);
        }

        // The lines, broken where there is no value (silence). Each is stroked in short pieces:
        // one long zigzag path would make the rasteriser's tables, and so the memory, grow with
        // how busy the programme is.
        {
            juce::Graphics::ScopedSaveState saved (g);
            // The clip is one pixel taller than the panel so a line lying on the top or bottom
            // edge is not cut in half.
            g.reduceClipRegion (area.expanded (0, 1));
            const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            const float dashes[] = { 7.0f, 5.0f };
            for (const auto& s : plotSeries())
            {
                if (s.panel != panel)
                    continue;
                g.setColour (s.colour);

                juce::Path piece;
                int pieceLength = 0;
                const auto drawPiece = [&] {
                    if (pieceLength > 1)
                    {
                        if (s.dashed)
                        {
                            juce::Path dashed;
                            stroke.createDashedStroke (dashed, piece, dashes, 2);
                            g.fillPath (dashed);
                        }
                        else
                        {
                            g.strokePath (piece, stroke);
                        }
                    }
                    piece.clear();
                    pieceLength = 0;
                };

                for (const auto& p : points)
                {
                    const float v = s.value (p);
                    if (! std::isfinite (v))
                    {
                        drawPiece();
                        continue;
                    }
                    const juce::Point<float> at (xFor (area, p.seconds), yFor (v));
                    if (pieceLength == 0)
                        piece.startNewSubPath (at);
                    else
                        piece.lineTo (at);
                    // After 48 points the piece is drawn and the next one restarts at the last
                    // point, so the line shows no gap.
                    if (++pieceLength == 48)
                    {
                        drawPiece();
                        piece.startNewSubPath (at); // the next piece goes on from here
                        pieceLength = 1;
                    }
                }
                drawPiece();
            }
        }

        g.setColour (kAxis);
        g.drawRect (area);

        // The legend, beside the panel.
        int row = 0;
        g.setFont (juce::Font (13.0f));
        for (const auto& s : plotSeries())
        {
            if (s.panel != panel)
                continue;
            // Legend rows are 19 pixels apart from the panel's top; the five band lines need 99 of
            // the panel's 166 pixels.
            const int y = area.getY() + 4 + row++ * 19;
            g.setColour (s.colour);
            if (s.dashed)
            {
                // A dashed line is shown in the legend as two short bars.
                g.fillRect (layout.legendColumn.getX(), y + 7, 8, 3);
                g.fillRect (layout.legendColumn.getX() + 12, y + 7, 8, 3);
            }
            else
            {
                g.fillRect (layout.legendColumn.getX(), y + 7, 20, 3);
            }
            g.setColour (kInk);
            g.drawText (s.name, layout.legendColumn.getX() + 27, y, layout.legendColumn.getWidth() - 27, 17,
                        juce::Justification::centredLeft, true);
        }
    }

    // The shared time axis under the last panel.
    const auto last = layout.panels.back();
    g.setFont (juce::Font (12.0f));
    g.setColour (kFaint);
    // The same ticks as the vertical grid lines, now labelled once below the last panel.
    for (double t = 0.0; t <= total + 1.0e-6; t += step)
    {
        const float x = xFor (last, t);
        g.drawVerticalLine ((int) std::lround (x), (float) last.getBottom(), (float) last.getBottom() + 5.0f);
        g.drawText (timeLabel (t, withHours), (int) x - 40, last.getBottom() + 6, 80, 16, juce::Justification::centred, false);
    }
    g.setColour (kInk);
    g.setFont (juce::Font (13.0f));
    g.drawText (withHours ? "time (h:mm:ss)" : "time (min:s)", last.getX(), last.getBottom() + 25, last.getWidth(), 18,
                juce::Justification::centred, false);
    return image;
}
} // namespace kt::tools
