/*
 * Tests the editor's dot-matrix graph display at each level: the font tables and how GraphCells
 * lays out text, the DotRasterizer that draws one dot, blendImageOver checked against
 * juce::Graphics, each graph page drawn from a GraphInputs, and the graph screen's state as the
 * editor's timer ticks. Page tests fill a PageFixture, draw one page into a GraphCells grid and
 * probe single cells with intensityAt or colourAt, where -1 marks an unlit cell. Editor tests
 * build a ProcessorHarness, set parameters or publish readouts into its chain, then call
 * timerCallback a set number of times and read the page, banner, message and cooldown counters.
 */
#include "DotMatrixFont.h"
#include "DotRasterizer.h"
#include "EditorConstants.h"
#include "GraphDisplay.h"
#include "ImageBlend.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using Editor = KorvaneTarvikAudioProcessorEditor;
// The expected colours come from the editor's own constants, so colourAt comparisons stay exact.
const juce::Colour amber = editorconstants::amber;
const juce::Colour redLed = editorconstants::redLed;

/** Inputs for the pages with an all-default snapshot and silent histories. */
struct PageFixture
{
    // Default-constructed, so every page starts from the snapshot's default values.
    kt::ChainReadout snapshot;
    // Zero-initialised, so both 120-entry level histories hold silence until a test writes a
    // sample.
    float inputHistory[120] {}, outputHistory[120] {};
    float peaks[5] {};
    // Returns pointers into this fixture, so the GraphInputs must not outlive it. The four fixed
    // crossovers set the band edges and frequency labels that the multiband test probes.
    GraphInputs inputs()
    {
        GraphInputs in;
        in.snapshot = &snapshot;
        in.inputHistory = inputHistory;
        in.outputHistory = outputHistory;
        in.bandGainReductionPeakDb = peaks;
        in.crossoverHz = { 120.0f, 420.0f, 1600.0f, 5200.0f };
        return in;
    }
};

// Reduces a drawing to the set of lit (column, row) positions, ignoring intensity and colour, so
// two drawings can be compared by shape alone.
std::set<std::pair<int, int>> litCells (const GraphCells& cells)
{
    std::set<std::pair<int, int>> lit;
    for (const auto& c : cells.all())
        lit.insert ({ c.column, c.row });
    return lit;
}

// Uses an exact != comparison, so the expected intensity must equal the stored float exactly. The
// row range is inclusive, and an empty range (fromRow > toRow) returns true.
bool columnLit (const GraphCells& cells, int column, int fromRow, int toRow, float intensity)
{
    for (int r = fromRow; r <= toRow; ++r)
        if (cells.intensityAt (column, r) != intensity)
            return false;
    return true;
}

//==================================================================================================
TEST (DotMatrix, TextIsUpperCaseAndBlankCellsStillAdvance)
{
    // Identical lit cells for "abc" and "ABC" show that text is upper-cased before the glyph
    // lookup.
    GraphCells lower, upper;
    lower.text ("abc", 10, 10, 1.0f, amber);
    upper.text ("ABC", 10, 10, 1.0f, amber);
    EXPECT_EQ (litCells (lower), litCells (upper));
    EXPECT_FALSE (lower.all().empty());

    // A space, a character outside '!' ... ']' and a blank entry each take a full advance.
    for (const char* gap : { " ", "~", "#", "\x01" })
    {
        // With 'A' at column 10 and an advance of 6 columns, the gap takes column 16 and 'B' lands
        // on 10 + 2 × 6 = 22, which is where the lone 'B' is drawn for comparison.
        GraphCells spaced;
        spaced.text (juce::String ("A") + gap + "B", 10, 10, 1.0f, amber);
        GraphCells b;
        b.text ("B", 22, 10, 1.0f, amber);
        auto expected = litCells (b);
        GraphCells a;
        a.text ("A", 10, 10, 1.0f, amber);
        for (auto cell : litCells (a))
            expected.insert (cell);
        EXPECT_EQ (litCells (spaced), expected) << (int) gap[0];
    }

    GraphCells tiny;
    tiny.tinyText ("A B", 0, 0, 1.0f, amber);
    EXPECT_GE (tiny.intensityAt (8, 2), 0.0f); // 'B' starts at column 8: 4 columns per character
}

TEST (DotMatrix, CellsOffTheGridAreSkippedAndTheRestDrawn)
{
    // The bounds checked below show a grid of 235 columns by 82 rows.
    GraphCells cells;
    cells.text ("HI", -6, 0, 1.0f, amber); // 'H' entirely off the left edge
    // Here 'H' covers columns 230 to 234 and 'I' starts past the right edge. Seven rows from 78
    // run past row 81, so the lower rows are clipped too.
    cells.text ("HI", 230, 78, 1.0f, amber);
    for (const auto& c : cells.all())
    {
        EXPECT_GE (c.column, 0);
        EXPECT_LT (c.column, 235);
        EXPECT_GE (c.row, 0);
        EXPECT_LT (c.row, 82);
    }
    EXPECT_GE (cells.intensityAt (0, 0), 0.0f);   // the 'I' of the first text
    EXPECT_GE (cells.intensityAt (230, 78), 0.0f); // the top of the second 'H'
}

TEST (DotMatrix, ADotsBrightnessFollowsItsLevelAndStopsAtFull)
{
    // The brightest pixel of one dot drawn into a clear image, at a level.
    const DotRasterizer rasterizer;
    // Draws one dot at a fractional centre into a clear 8×8 image and returns its highest alpha.
    // The BitmapData sits in its own scope, so it is released before getPixelAt reads the image.
    const auto brightest = [&] (float level) {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        {
            juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
            rasterizer.draw (bitmap, 3.2f, 3.4f, juce::Colour (0xffff9f16), level);
        }
        int alpha = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                alpha = std::max (alpha, (int) image.getPixelAt (x, y).getAlpha());
        return alpha;
    };
    const int full = brightest (1.0f);
    EXPECT_GT (full, 100);
    // Bypass dims the display to 28 %: the dot's three layers stack, so its peak falls a little less.
    EXPECT_GT (brightest (0.28f), full / 5);
    EXPECT_LT (brightest (0.28f), full / 2);
    EXPECT_EQ (brightest (3.0f), full) << "above full it draws exactly like full";
    EXPECT_EQ (brightest (0.0f), 0);
    EXPECT_EQ (brightest (-1.0f), 0);
}

TEST (DotMatrix, ADotBlendsEachChannelTowardItsColourByItsCoverage)
{
    // Over a background of every shade, a dot leaves each channel at colour * (1 - keep) * 255 +
    // channel * keep, rounded to nearest (ties to even) and limited to 0 ... 255, where keep is
    // what the dot lets through: the pixel's share of the dot read back at a known colour.
    const DotRasterizer rasterizer;
    // The background is opaque, so the dot's result can be read channel by channel.
    const auto drawn = [&] (juce::Colour background, juce::Colour colour, float level) {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        image.clear (image.getBounds(), background);
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
        rasterizer.draw (bitmap, 3.3f, 2.6f, colour, level);
        return image;
    };
    // The fixed seed makes the forty random trials repeat exactly on each run.
    juce::Random random (7);
    for (int trial = 0; trial < 40; ++trial)
    {
        // The first trial uses full level, so the undimmed case is always covered.
        const float level = trial == 0 ? 1.0f : random.nextFloat();
        const juce::Colour colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256));
        const juce::Colour background ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256));
        // On black a channel of 255 reads (1 - keep) * 255 rounded: keep, to within half a step.
        const auto white = drawn (juce::Colours::black, juce::Colours::white, level);
        const auto over = drawn (background, colour, level);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // For example, a red of 204 read on black gives keep = 1 - 204 / 255 = 0.2.
                const float keep = 1.0f - (float) white.getPixelAt (x, y).getRed() / 255.0f;
                const auto expect = [&] (float source, juce::uint8 below) {
                    // With keep = 0.2, a source channel of 1.0 over a background of 100 gives 1.0
                    // × 0.8 × 255 + 100 × 0.2 = 224. The 1.01 tolerance allows for rounding in
                    // both the white probe and the blend.
                    return juce::jlimit (0.0f, 255.0f, source * (1.0f - keep) * 255.0f + (float) below * keep);
                };
                const auto p = over.getPixelAt (x, y);
                EXPECT_NEAR (p.getRed(), expect (colour.getFloatRed(), background.getRed()), 1.01f) << x << "," << y;
                EXPECT_NEAR (p.getGreen(), expect (colour.getFloatGreen(), background.getGreen()), 1.01f) << x << "," << y;
                EXPECT_NEAR (p.getBlue(), expect (colour.getFloatBlue(), background.getBlue()), 1.01f) << x << "," << y;
                // An opaque background stays opaque whatever the dot's coverage.
                EXPECT_EQ (p.getAlpha(), 255);
            }
    }
}

TEST (Afterglow, FramesBlendOverTheFaceplateExactlyAsTheRendererDrawsThem)
{
    // Random premultiplied frames (many fully transparent runs, as a dark display has) over an
    // opaque background, at the afterglow's opacities and at full: every pixel as Graphics draws it.
    juce::Random random (3);
    const int width = 53, height = 7; // an odd width leaves a tail after whole vectors
    // Leaves about a third of pixels clear at random, plus every pixel where (x / 16 + y) % 3 ==
    // 0, which gives 16-column transparent runs. The other pixels get a random colour and a random
    // alpha.
    const auto randomFrame = [&] {
        juce::Image frame (juce::Image::ARGB, width, height, true);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (random.nextInt (3) != 0 && (x / 16 + y) % 3 != 0)
                    frame.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                          (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256)));
        return frame;
    };
    // An opaque random background, so any difference between the two paths shows in the colour
    // channels.
    juce::Image background (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            background.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) 255));

    // Besides the afterglow's own opacities, the list covers the edge cases 1 and 0 and a value
    // just below 1.
    for (float opacity : { 0.082f, 0.052f, 0.03f, 0.5f, 0.996f, 1.0f, 0.0f })
    {
        const auto frame = randomFrame();
        // Each path gets a fresh copy, so the renderer and blendImageOver start from the same
        // pixels.
        auto byRenderer = background.createCopy();
        {
            juce::Graphics g (byRenderer);
            g.setOpacity (opacity);
            g.drawImageAt (frame, 0, 0);
        }
        auto byBlend = background.createCopy();
        blendImageOver (byBlend, frame, opacity);

        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += byRenderer.getPixelAt (x, y) != byBlend.getPixelAt (x, y) ? 1 : 0;
        // Pixels must match exactly; no tolerance is allowed.
        EXPECT_EQ (differing, 0) << "opacity " << opacity;
    }
}

TEST (DotMatrix, FontTables)
{
    // glyph5x7 returns a pointer to the character's seven row bytes, or nullptr when it has no
    // entry.
    const auto* a = dotfont::glyph5x7 ('A');
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a[0], 0x0E);
    EXPECT_EQ (a[3], 0x1F);
    // Lower case resolves to the same table entry as upper case, so the pointers are equal.
    EXPECT_EQ (dotfont::glyph5x7 ('a'), a);
    EXPECT_EQ (dotfont::glyph3x5 ('Q')[4], 1);
    EXPECT_EQ (dotfont::glyph5x7 (' '), nullptr);
    EXPECT_EQ (dotfont::glyph5x7 ('^'), nullptr);
    // These characters have an entry whose seven rows are all zero, so they draw nothing but still
    // advance.
    for (char blank : { '"', '#', '$', '&', '*', ';', '@', '\\' })
    {
        const auto* rows = dotfont::glyph5x7 (blank);
        for (int j = 0; j < 7; ++j)
            EXPECT_EQ (rows[j], 0) << blank;
    }
}

//==================================================================================================
TEST (GraphPages, DimColoursFollowTheBrightenRule)
{
    // Each fraction must give exactly this opaque colour, so any change in how dim rounds will
    // fail here.
    EXPECT_EQ (graphgrid::dim (0.18f), juce::Colour (0xff744c2b));
    EXPECT_EQ (graphgrid::dim (0.2f), juce::Colour (0xff764f2e));
    EXPECT_EQ (graphgrid::dim (0.25f), juce::Colour (0xff7b5637));
    EXPECT_EQ (graphgrid::dim (0.3f), juce::Colour (0xff805c3e));
    EXPECT_EQ (graphgrid::dim (0.35f), juce::Colour (0xff856245));
}

TEST (GraphPages, MultibandBandEdgesLabelsAndBars)
{
    PageFixture f;
    // Band 2 gets both compressor and limiter reduction, and band 4 gets compressor reduction
    // only.
    f.snapshot.bandCompReductionDb[2] = 1.5f;
    f.snapshot.bandLimitReductionDb[2] = 3.0f;
    f.snapshot.bandCompReductionDb[4] = 6.0f;
    f.snapshot.bandLinkPercent = 30.0f;
    GraphCells cells;
    graphpages::multibandGainReduction (cells, f.inputs());

    // The four edges between the five bands sit at row 19, drawn at 0.22. Column 1 on that row
    // stays dark.
    for (int edge : { 61, 103, 148, 188 })
        EXPECT_EQ (cells.intensityAt (edge, 19), 0.22f) << edge;
    EXPECT_EQ (cells.intensityAt (1, 19), -1.0f);

    // "120", "420", "1.6K", "5.2K" start at 56, 98, 141, 181 (first lit dots of '1', '4', '1', '5').
    EXPECT_EQ (cells.intensityAt (56, 10), 0.7f);
    EXPECT_EQ (cells.intensityAt (98, 9), 0.7f);
    EXPECT_EQ (cells.intensityAt (141, 10), 0.7f);
    EXPECT_EQ (cells.intensityAt (181, 9), 0.7f);

    // Band 2 (columns 105 ... 146): hc = hl = 23, dim rows 20 ... 43, bright 43 ... 66.
    EXPECT_EQ (cells.intensityAt (106, 20), 0.4f);
    EXPECT_EQ (cells.intensityAt (106, 42), 0.4f);
    EXPECT_EQ (cells.intensityAt (105, 43), 0.98f);
    EXPECT_EQ (cells.intensityAt (105, 65), 0.98f);
    EXPECT_EQ (cells.intensityAt (106, 66), 0.98f);
    // Nothing is lit below row 66, the bottom of the bar.
    EXPECT_EQ (cells.intensityAt (105, 67), -1.0f);
    EXPECT_EQ (cells.intensityAt (104, 44), -1.0f); // outside the band
    // Band 4 (190 ... 231): compressor alone past 3 dB fills 46 rows dim, one bright row at 66.
    EXPECT_EQ (cells.intensityAt (190, 64), 0.4f);
    EXPECT_EQ (cells.intensityAt (190, 66), 0.98f);
    // Bands without reduction: the baseline drawn dim then bright.
    EXPECT_EQ (cells.intensityAt (4, 20), 0.98f);
}

TEST (GraphPages, GainControlMarkers)
{
    PageFixture f;
    // A trim of 0 dB puts the trim marker on column 118, rows 21 to 34.
    f.snapshot.inputTrimDb = 0.0f;
    f.snapshot.agcGainDb = -3.2f;
    auto in = f.inputs();
    in.agcGainPeakDb = 5.0f;
    GraphCells cells;
    graphpages::gainControl (cells, in);
    // The AGC gain of -3.2 dB draws column 90 across rows 55 to 69. The 5 dB peak lights (75, 53)
    // at 0.76.
    EXPECT_TRUE (columnLit (cells, 118, 21, 34, 1.0f)); // row 35 carries the "0" label on top
    EXPECT_TRUE (columnLit (cells, 90, 55, 69, 1.0f));
    EXPECT_EQ (cells.intensityAt (75, 53), 0.76f);

    // Both 18 and 25 dB land on column 218, so the trim marker stops at the right end of the
    // scale. -25 dB lands on column 17.
    for (auto [trim, column] : { std::pair { 25.0f, 218 }, std::pair { -25.0f, 17 }, std::pair { 18.0f, 218 } })
    {
        f.snapshot.inputTrimDb = trim;
        GraphCells c;
        graphpages::gainControl (c, f.inputs());
        EXPECT_TRUE (columnLit (c, column, 21, 34, 1.0f)) << trim;
    }
    // signedDb always prints a sign and one decimal, followed by "DB", so zero reads "+0.0DB".
    EXPECT_EQ (graphtext::signedDb (25.0f), "+25.0DB");
    EXPECT_EQ (graphtext::signedDb (-25.0f), "-25.0DB");
    EXPECT_EQ (graphtext::signedDb (0.0f), "+0.0DB");
}

TEST (GraphPages, CorrelationMarkers)
{
    PageFixture f;
    // Both markers fit column 117 + 100 × correlation: -0.2 gives 97 and 0.4 gives 157.
    f.snapshot.stereoCorrelation = -0.2f;
    f.snapshot.outputCorrelation = 0.4f;
    GraphCells cells;
    graphpages::stereoCorrelation (cells, f.inputs());
    // The stereoCorrelation marker is red at 0.34 and spans rows 28 to 48. The outputCorrelation
    // marker is amber at full intensity and spans the taller range of rows 26 to 50.
    EXPECT_TRUE (columnLit (cells, 97, 28, 48, 0.34f));
    EXPECT_EQ (cells.colourAt (97, 28), redLed);
    EXPECT_TRUE (columnLit (cells, 157, 26, 50, 1.0f));
    EXPECT_EQ (cells.colourAt (157, 26), amber);
}

TEST (GraphPages, LevelHistoryOfSilenceIsFlatOnRow74)
{
    PageFixture f;
    GraphCells cells;
    graphpages::levelHistory (cells, f.inputs());
    // Both traces sit on row 74 for silence, and the output is drawn last, so its 0.95 is what
    // remains.
    for (int c = 4; c <= 230; ++c)
        EXPECT_EQ (cells.intensityAt (c, 74), 0.95f) << c; // output over input
    f.outputHistory[60] = 1.0f; // 0 dBFS, in the middle of the trace: row 20
    GraphCells loud;
    graphpages::levelHistory (loud, f.inputs());
    bool reachesRow20 = false;
    // A sample maps to a column by the trace's horizontal scaling, so the test searches a window
    // around the middle rather than one exact column.
    for (int c = 100; c <= 130; ++c)
        reachesRow20 = reachesRow20 || loud.intensityAt (c, 20) == 0.95f;
    EXPECT_TRUE (reachesRow20);
}

TEST (GraphPages, LfShelfCurve)
{
    PageFixture f;
    // A 4 dB shelf at 100 Hz, checked at the left end, at the corner and at the right end, where
    // it has returned to the 0 dB row, 63.
    f.snapshot.lfShelfGainDb = 4.0f;
    auto in = f.inputs();
    in.lfShelfHz = 100.0f;
    GraphCells cells;
    graphpages::lfShelf (cells, in);
    EXPECT_EQ (cells.intensityAt (25, 25), 0.92f);
    EXPECT_EQ (cells.intensityAt (71, 43), 0.92f); // the corner, 100 Hz
    EXPECT_EQ (cells.intensityAt (223, 63), 0.92f);

    // Negative gains are drawn as 0 dB, so the whole curve lies on row 63.
    f.snapshot.lfShelfGainDb = -3.0f; // shown as 0: flat on row 63
    GraphCells flat;
    graphpages::lfShelf (flat, in);
    for (int c = 25; c <= 223; ++c)
        EXPECT_EQ (flat.intensityAt (c, 63), 0.92f) << c;

    // Gains above 5 dB are drawn as 5 dB, which lifts the left end to row 16.
    f.snapshot.lfShelfGainDb = 9.0f; // shown as 5
    GraphCells high;
    graphpages::lfShelf (high, in);
    EXPECT_EQ (high.intensityAt (25, 16), 0.92f);
}

TEST (GraphPages, BandLimitLabelsAndSlopes)
{
    PageFixture f;
    f.snapshot.inputHpfHz = 30.0f;
    f.snapshot.finalLowpassHz = 15000.0f;
    GraphCells cells;
    graphpages::bandLimitFilters (cells, f.inputs());
    GraphCells expected;
    // The LPF label is right-aligned to column 231. Nine characters at 4 columns each make 36
    // columns, so it starts at 231 - 36 = 195.
    expected.tinyText ("HPF 30HZ", 5, 10, 0.76f, amber);
    expected.tinyText ("LPF 15KHZ", 231 - 36, 10, 0.76f, amber);
    for (const auto& c : expected.all())
        EXPECT_EQ (cells.intensityAt (c.column, c.row), 0.76f);
    EXPECT_EQ (cells.intensityAt (215, 29), 0.95f); // 15 kHz: -3 dB is row 29

    f.snapshot.inputHpfHz = 200.0f; // 20 Hz is then 40 dB down: drawn on row 67
    GraphCells steep;
    graphpages::bandLimitFilters (steep, f.inputs());
    EXPECT_EQ (steep.intensityAt (25, 67), 0.95f);

    f.snapshot.finalLowpassHz = 16500.0f;
    // A 10 Hz high-pass is labelled "HPF 20HZ", so the label shows no value below 20 Hz. "LPF
    // 16.5KHZ" has 11 characters, so it starts at 231 - 44.
    f.snapshot.inputHpfHz = 10.0f;
    GraphCells other;
    graphpages::bandLimitFilters (other, f.inputs());
    GraphCells label;
    label.tinyText ("LPF 16.5KHZ", 231 - 44, 10, 0.76f, amber);
    label.tinyText ("HPF 20HZ", 5, 10, 0.76f, amber);
    for (const auto& c : label.all())
        EXPECT_EQ (other.intensityAt (c.column, c.row), 0.76f);
}

TEST (GraphPages, NonFiniteValuesAreSafe)
{
    PageFixture f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and infinity reach the gain, correlation, filter and band fields and one history sample.
    // Every page from 1 to 6, drawn through graphpages::draw, must still light some cells.
    f.snapshot.inputTrimDb = f.snapshot.agcGainDb = f.snapshot.stereoCorrelation = nan;
    f.snapshot.lfShelfGainDb = f.snapshot.finalLowpassHz = f.snapshot.inputHpfHz = nan;
    f.snapshot.bandCompReductionDb[0] = std::numeric_limits<float>::infinity();
    f.inputHistory[3] = nan;
    for (int page = 1; page <= 6; ++page)
    {
        GraphCells cells;
        graphpages::draw (cells, page, f.inputs());
        EXPECT_FALSE (cells.all().empty()) << page;
    }
}

//==================================================================================================
struct EditorFixture
{
    ProcessorHarness h;
    std::unique_ptr<Editor> editor;
    // createEditor returns a base pointer, so it is cast to the concrete editor and owned by the
    // unique_ptr.
    EditorFixture() { editor.reset (dynamic_cast<Editor*> (h.proc.createEditor())); }
    // Calls timerCallback directly, so tests step the display tick by tick without a running
    // timer.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            editor->timerCallback();
    }
};

TEST (GraphDisplay, PagesCycleBothWaysFromPageTwo)
{
    EditorFixture f;
    // The screen opens on page 2 and wraps at both ends: forward from 6 goes to 1, and back from 1
    // goes to 6.
    EXPECT_EQ (f.editor->graphScreen().page(), 2);
    std::vector<int> forward, backward;
    for (int i = 0; i < 6; ++i)
    {
        f.editor->graphScreen().changePage (+1);
        forward.push_back (f.editor->graphScreen().page());
    }
    for (int i = 0; i < 6; ++i)
    {
        f.editor->graphScreen().changePage (-1);
        backward.push_back (f.editor->graphScreen().page());
    }
    EXPECT_EQ (forward, (std::vector<int> { 3, 4, 5, 6, 1, 2 }));
    EXPECT_EQ (backward, (std::vector<int> { 1, 6, 5, 4, 3, 2 }));
}

TEST (GraphDisplay, BannerOnARealPresetChangeOnly)
{
    {
        // Opened while the preset is 5: the first tick shows no banner.
        ProcessorHarness h;
        // The preset is already 5 when the editor is created, so the first tick sees no change and
        // shows no banner.
        h.set ("preset", 5.0f);
        std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (h.proc.createEditor()));
        editor->timerCallback();
        EXPECT_EQ (editor->graphScreen().presetBannerTicks(), 0);
    }

    EditorFixture f;
    f.h.set ("preset", 5.0f);
    f.ticks (1);
    // A real change starts a 75-tick banner, counted down by one on each tick.
    EXPECT_EQ (f.editor->graphScreen().presetBannerTicks(), 75);
    f.ticks (74);
    EXPECT_EQ (f.editor->graphScreen().presetBannerTicks(), 1);
    f.h.set ("preset", 5.0f); // the same preset again
    f.ticks (1);
    // Setting the same preset again does not restart the banner, so the next tick finishes the
    // countdown at 0.
    EXPECT_EQ (f.editor->graphScreen().presetBannerTicks(), 0);

    GraphCells page, overlay;
    f.h.set ("preset", 6.0f);
    f.ticks (1);
    f.editor->graphScreen().collectCells (page, overlay);
    GraphCells banner;
    graphpages::presetBanner (banner, 6);
    // While the banner runs, the page layer holds exactly the banner's cells.
    EXPECT_EQ (litCells (page), litCells (banner));

    // Bypassed: no banner, the page dims and "[BYPASS]" goes on top.
    f.h.set ("bypass", 1.0f);
    f.editor->graphScreen().collectCells (page, overlay);
    EXPECT_NE (litCells (page), litCells (banner));
    GraphCells marker;
    graphpages::bypassMarker (marker);
    EXPECT_EQ (litCells (overlay), litCells (marker));
    // With a 6-column advance, column 100 is the 'B' that follows '['.
    EXPECT_GE (overlay.intensityAt (94 + 6, 35), 0.0f); // "[BYPASS]" starts at column 94
}

TEST (GraphDisplay, ExtremeMessageReplacesTheAdvisoryAndUnfoldsLineByLine)
{
    EditorFixture f;
    auto& chain = f.h.proc.chain;
    // Activity of 0.8 must persist: 45 ticks show nothing, the 46th raises message 2 and starts a
    // 360-tick cooldown.
    publishReadout (chain, [&] (auto& r) { r.processingActivity = 0.8f; });
    f.ticks (45);
    EXPECT_EQ (f.editor->graphScreen().message(), 0);
    f.ticks (1);
    EXPECT_EQ (f.editor->graphScreen().message(), 2);
    EXPECT_EQ (f.editor->graphScreen().advisoryCooldown(), 360);

    // Switching extreme on replaces the advisory with message 1 at age 1 on the next tick.
    f.h.set ("extreme", 1.0f);
    f.ticks (1);
    EXPECT_EQ (f.editor->graphScreen().message(), 1);
    EXPECT_EQ (f.editor->graphScreen().messageAge(), 1);

    // Counts how many of the message's five lines have any lit cell on their first row at a given
    // age.
    const auto linesAtAge = [] (int age) {
        GraphCells c;
        graphpages::messageText (c, 1, age);
        size_t lines = 0;
        for (int row : { 18, 34, 44, 54, 67 }) // the first row of each line
            for (int column = 0; column < 235; ++column)
                if (c.intensityAt (column, row) >= 0.0f)
                {
                    ++lines;
                    break;
                }
        return lines;
    };
    EXPECT_EQ (linesAtAge (7), 1u);
    EXPECT_EQ (linesAtAge (8), 2u);
    EXPECT_EQ (linesAtAge (15), 3u);
    EXPECT_EQ (linesAtAge (22), 4u);
    EXPECT_EQ (linesAtAge (32), 4u);
    EXPECT_EQ (linesAtAge (33), 5u);

    // After 149 more ticks, at age 150, message 1 has cleared.
    f.ticks (149);
    EXPECT_EQ (f.editor->graphScreen().message(), 0);
}

TEST (GraphDisplay, AdvisoryNeedsSustainedHeavyProcessing)
{
    {
        // Alternating above and below 0.5: the count falls by 2 for each rise of 1.
        EditorFixture f;
        auto& chain = f.h.proc.chain;
        // The readout alternates every tick for 400 ticks, and no advisory may appear on any of
        // them.
        for (int i = 0; i < 400; ++i)
        {
            publishReadout (chain, [&] (auto& r) { r.processingActivity = i % 2 ? 0.9f : 0.1f; });
            f.ticks (1);
            ASSERT_EQ (f.editor->graphScreen().message(), 0);
        }
    }
    {
        // Never with the low-input warning.
        EditorFixture f;
        auto& chain = f.h.proc.chain;
        publishReadout (chain, [&] (auto& r) { r.processingActivity = 0.9f; });
        // The low-input warning blocks the advisory even after 200 ticks of heavy activity.
        publishReadout (chain, [&] (auto& r) { r.lowInputWarning = 1.0f; });
        f.ticks (200);
        EXPECT_EQ (f.editor->graphScreen().message(), 0);
    }
    {
        // Not again within its cooldown.
        EditorFixture f;
        publishReadout (f.h.proc.chain, [&] (auto& r) { r.processingActivity = 0.9f; });
        // Raised at tick 46, the advisory is gone within 120 ticks. It is still absent at tick 404
        // and shows again by tick 408, once the 360-tick cooldown has run out.
        f.ticks (46);
        EXPECT_EQ (f.editor->graphScreen().message(), 2);
        f.ticks (120);
        EXPECT_EQ (f.editor->graphScreen().message(), 0);
        f.ticks (360 - 120 - 2);
        EXPECT_EQ (f.editor->graphScreen().message(), 0);
        f.ticks (4);
        EXPECT_EQ (f.editor->graphScreen().message(), 2);
    }
}

TEST (GraphDisplay, PageOrBypassChangeWipesTheAfterglow)
{
    EditorFixture f;
    // Band 1 gets 3 dB of compressor reduction, so page 2 shows a bar whose afterglow can linger.
    publishReadout (f.h.proc.chain, [&] (auto& r) { r.bandCompReductionDb[1] = 3.0f; });
    f.ticks (1);
    // Five paints of page 2 build up the afterglow image that a page switch must clear.
    for (int i = 0; i < 5; ++i)
        f.editor->createComponentSnapshot (f.editor->getLocalBounds()); // page 2 glows on

    f.editor->graphScreen().changePage (+1);
    const auto afterSwitch = f.editor->createComponentSnapshot (f.editor->getLocalBounds());

    // A second editor that goes straight to page 3 after one tick, giving a reference with no
    // earlier page in its afterglow.
    EditorFixture fresh; // the same page, never anything else
    publishReadout (fresh.h.proc.chain, [&] (auto& r) { r.bandCompReductionDb[1] = 3.0f; });
    fresh.ticks (1);
    fresh.editor->graphScreen().changePage (+1);
    const auto clean = fresh.editor->createComponentSnapshot (fresh.editor->getLocalBounds());

    // This region must match the reference pixel for pixel, so no trace of page 2 may survive the
    // switch.
    for (int y = 352; y < 461; ++y)
        for (int x = 146; x < 575; ++x)
            ASSERT_EQ (afterSwitch.getPixelAt (x, y), clean.getPixelAt (x, y)) << x << ", " << y;
}
} // namespace
