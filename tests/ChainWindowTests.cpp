/*
 * Tests for the signal-chain panel. TarvikChainView lays out, titles and paints twenty numbered
 * stage boxes from the processor's parameters, and TarvikChainWindow holds that view as a child
 * covering the whole editor. Each test builds a ProcessorHarness and sets parameters through it.
 * It then either constructs a view directly, or opens an editor and presses its "See chain"
 * button, which creates the window on the first press and reuses it afterwards. Results are read
 * back through off-screen snapshots compared pixel by pixel, through lookup of components by name,
 * and through the view's public layout and text queries; no display is needed at any point.
 */
#include "Parameters.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"
#include "TarvikChainView.h"
#include "TarvikChainWindow.h"

#include <gtest/gtest.h>

#include <set>

// The framework's own Linux message loop step (its plug-in wrappers declare it the same way): lets
// a test deliver what a button click posts, without a display.
namespace juce
{
// Always called with true so that, going by its parameter, it returns instead of waiting once
// nothing is pending, which is what lets deliverPendingMessages end.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Editor = KorvaneTarvikAudioProcessorEditor;

// Expected colours are compared exactly against snapshot pixels, so any change to the view's
// palette must be copied here. background is also the reference for inkIn and for every "just
// outside a box" check.
const juce::Colour background { 0xfff4f5f7 };
const juce::Colour engagedFill { 0xffffffff };
const juce::Colour extremeFill { 0xffe8f0ff };
const juce::Colour dimmedFill { 0xffe9ebee };
// Must equal the window's component name: chainWindowOf finds the panel only by this string.
const char* const windowTitle = "KORVANE Tarvik - Signal chain";

/** An editor made visible, as a host does before showing it. */
std::unique_ptr<Editor> openEditor (KorvaneTarvikAudioProcessor& p)
{
    // The unique_ptr takes ownership of what createEditor returns; the cast assumes the processor
    // creates this editor type.
    auto editor = std::unique_ptr<Editor> (dynamic_cast<Editor*> (p.createEditor()));
    editor->setVisible (true);
    return editor;
}

/** The component of that name anywhere inside parent (the rack's switches sit in the rack). */
template <typename T = juce::Component>
T* child (juce::Component& parent, const juce::String& name)
{
    // Depth-first and pre-order: a matching child is returned before its own subtree is searched,
    // and earlier siblings' subtrees are searched before later siblings. The first name match ends
    // the search even if it is not a T, in which case the cast yields null.
    for (auto* c : parent.getChildren())
    {
        if (c->getName() == name)
            return dynamic_cast<T*> (c);
        if (auto* inner = child<T> (*c, name))
            return inner;
    }
    // Null when no component of that name exists, as before the panel is first created.
    return nullptr;
}

/** A component's bounds in the coordinates of an ancestor. */
juce::Rectangle<int> boundsIn (juce::Component& ancestor, juce::Component& c)
{
    // Maps from c's parent because getBounds is relative to that parent; c must therefore have a
    // parent within ancestor's hierarchy.
    return ancestor.getLocalArea (c.getParentComponent(), c.getBounds());
}

// Calls the button's callback directly instead of simulating a mouse click, so no screen, focus or
// message loop is involved.
void clickSeeChain (Editor& editor) { child<juce::Button> (editor, "See chain")->onClick(); }

// Null until the first "See chain" click creates the panel.
TarvikChainWindow* chainWindowOf (Editor& editor) { return child<TarvikChainWindow> (editor, windowTitle); }

TarvikChainView* viewOf (TarvikChainWindow& window) { return &window.view(); }

// Renders the component and its children off screen into an image of its own size, so pixel
// coordinates are the component's local ones.
juce::Image paintOf (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds()); }

/** How far the pixels of an area are from the background, summed: where something is drawn. */
float inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // A pixel exactly at background brightness adds 0, and any other pixel adds its absolute
    // brightness difference. The sum grows with both area and contrast, which is why the arrow
    // test compares rectangles of equal size.
    float ink = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - background.getPerceivedBrightness());
    return ink;
}

/** The displayed numbers (01 ... 20) of the boxes the view dims. */
std::set<int> dimmedBoxes (const TarvikChainView& view)
{
    // View indices are 0-based while the set holds displayed 1-based numbers, so index 13 is
    // stored as 14 to match the expected sets.
    std::set<int> dimmed;
    for (int i = 0; i < TarvikChainView::numBoxes; ++i)
        if (! view.isBoxEngaged (i))
            dimmed.insert (i + 1);
    return dimmed;
}

// Inclusive at both ends: boxRange (3, 19) holds 17 numbers, and first > last gives an empty set.
std::set<int> boxRange (int first, int last)
{
    std::set<int> boxes;
    for (int n = first; n <= last; ++n)
        boxes.insert (n);
    return boxes;
}

/** Lets the framework deliver what is waiting in the message queue, up to a limit. */
void deliverPendingMessages()
{
    // Stops at the first call that reports nothing dispatched, or after 1000 messages, so a
    // message that keeps posting itself cannot hang the test.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

//==================================================================================================
TEST (ChainView, BoxesSnakeThroughFourRowsOfFive)
{
    // Displayed number, column and row: rows 1 and 3 run right to left.
    const struct
    {
        // Columns count from the left of the screen: box 6 sits under box 5 in column 4, and box
        // 10 ends row 1 at column 0.
        int number, column, row;
    } placements[] = { { 1, 0, 0 }, { 3, 2, 0 }, { 5, 4, 0 }, { 6, 4, 1 }, { 8, 2, 1 }, { 10, 0, 1 },
                       { 11, 0, 2 }, { 15, 4, 2 }, { 16, 4, 3 }, { 17, 3, 3 }, { 20, 0, 3 } };
    // Box 8 at column 2, row 1: x = 24 + 145 * 2 = 314, y = 88 + 85 = 173, size 132 x 65. This
    // leaves 13-unit gaps between columns and 20-unit gaps between rows for the arrows.
    for (const auto& p : placements)
        EXPECT_EQ (TarvikChainView::boxArea (p.number - 1),
                   juce::Rectangle<float> (24.0f + 145.0f * (float) p.column, 88.0f + 85.0f * (float) p.row, 132.0f, 65.0f))
            << "box " << p.number;

    // Every step is one box sideways within a row or straight down at a row's end; nothing overlaps
    // and everything fits the 760 x 500 design area above the footer.
    const juce::Rectangle<float> design (0.0f, 0.0f, 760.0f, 431.0f);
    for (int i = 0; i < TarvikChainView::numBoxes; ++i)
    {
        const auto box = TarvikChainView::boxArea (i);
        EXPECT_TRUE (design.contains (box)) << i;
        for (int j = i + 1; j < TarvikChainView::numBoxes; ++j)
            EXPECT_FALSE (box.intersects (TarvikChainView::boxArea (j))) << i << " " << j;
        if (i + 1 < TarvikChainView::numBoxes)
        {
            const auto step = TarvikChainView::boxArea (i + 1).getPosition() - box.getPosition();
            // A turn follows every fifth box (indices 4, 9, 14). Rows 0 and 2 (i / 5 even) step
            // +145, and rows 1 and 3 step -145. For example, i = 9 steps straight down, and i = 10
            // steps +145 again.
            const bool turn = (i + 1) % 5 == 0;
            EXPECT_EQ (step, turn ? juce::Point<float> (0.0f, 85.0f) : juce::Point<float> ((i / 5) % 2 == 0 ? 145.0f : -145.0f, 0.0f))
                << "from box " << i + 1;
        }
    }
}

TEST (ChainView, ArrowsJoinTheBoxesInChainOrder)
{
    // A view built alone, never sized by a window, is expected at scale 1, so the hard-coded pixel
    // areas below are design units.
    ProcessorHarness h;
    TarvikChainView view (h.proc);
    ASSERT_EQ (view.getScale(), 1.0f);
    const auto image = paintOf (view);

    // An arrow's head is heavier than its shaft: compare the two halves of each gap.
    struct Gap
    {
        const char* what;
        juce::Rectangle<int> tail, head;
    };
    // Each pair splits the gap between two boxes into a tail half and a head half, in the arrow's
    // direction. For 01 -> 02: box 1 ends at x 156 and box 2 starts at 169, so the tail covers x
    // 157-161 and the head x 163-167, both centred on y 120.
    const Gap arrows[] = {
        { "01 -> 02, pointing right", { 157, 116, 5, 9 }, { 163, 116, 5, 9 } },
        { "05 -> 06, turning down", { 665, 154, 11, 5 }, { 665, 166, 11, 5 } },
        { "06 -> 07, pointing left", { 598, 201, 5, 9 }, { 592, 201, 5, 9 } },
        { "10 -> 11, turning down", { 85, 239, 11, 5 }, { 85, 251, 11, 5 } },
        { "15 -> 16, turning down", { 665, 324, 11, 5 }, { 665, 336, 11, 5 } },
        { "19 -> 20, pointing left", { 163, 371, 5, 9 }, { 157, 371, 5, 9 } },
    };
    for (const auto& a : arrows)
    {
        EXPECT_GT (inkIn (image, a.tail), 1.0f) << a.what;
        // The factor 1.5 requires clearly more ink in the head than in the tail, which pins down
        // the direction: an arrow drawn the other way fails.
        EXPECT_GT (inkIn (image, a.head), 1.5f * inkIn (image, a.tail)) << a.what;
    }

    // No arrow where the snake does not go: up from box 10 to box 01, down from box 20, right of 05.
    for (const auto& empty : { juce::Rectangle<int> (80, 154, 20, 18), juce::Rectangle<int> (80, 409, 20, 20),
                               juce::Rectangle<int> (737, 110, 20, 20) })
        EXPECT_EQ (inkIn (image, empty), 0.0f) << empty.toString();
}

//==================================================================================================
TEST (ChainView, DimsDisengagedStagesAndTintsTheExtremeSection)
{
    // Sets hold displayed numbers. With EXTREME off, boxes 10-13 and 15 are expected dimmed while
    // box 14 stays engaged, retitled from "FM clipper" to "Clipper".
    const auto allEngaged = std::set<int>();
    const auto extremeOff = std::set<int> { 10, 11, 12, 13, 15 };
    // With EXTREME on and every stage switch off, boxes 3 to 19 are dimmed except 14, and boxes 1,
    // 2 and 20 are expected to stay engaged.
    auto everyStageButTheClipper = boxRange (3, 19);
    everyStageButTheClipper.erase (14);
    // Per case: settings applied in order, whether to switch off every stage afterwards, the
    // dimmed numbers, box 14's title, and the footer, where null means the normal footer. Bypass
    // dims all twenty boxes in either mode, and the FM clipper switch alone dims nothing.
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        bool allStagesOff;
        std::set<int> dimmed;
        const char* clipperTitle;
        const char* footer;
    } cases[] = {
        { "defaults (EXTREME off)", {}, false, extremeOff, "Clipper", nullptr },
        { "EXTREME on", { { "extreme", 1.0f } }, false, allEngaged, "FM clipper", nullptr },
        { "bypassed", { { "extreme", 1.0f }, { "bypass", 1.0f } }, false, boxRange (1, 20), "FM clipper", "Processing is bypassed." },
        { "bypassed, EXTREME off", { { "bypass", 1.0f } }, false, boxRange (1, 20), "Clipper", "Processing is bypassed." },
        { "FM clipper switch off", { { "extreme", 1.0f }, { "stageFmClipper", 0.0f } }, false, allEngaged, "FM clipper", nullptr },
        { "FM clipper switch off, EXTREME off", { { "stageFmClipper", 0.0f } }, false, extremeOff, "Clipper", nullptr },
        { "two FM switches off", { { "extreme", 1.0f }, { "stageFmPhase", 0.0f }, { "stageDeEmphasis", 0.0f } }, false, { 11, 15 },
          "FM clipper", nullptr },
        { "every stage off", { { "extreme", 1.0f } }, true, everyStageButTheClipper, "FM clipper", nullptr },
    };
    // The footer expected whenever a case gives null.
    const char* const normalFooter = "Dimmed stages are disengaged. Normal-mode clipping remains available with EXTREME off.";

    for (const auto& c : cases)
    {
        // A fresh harness per case, so one case's settings never carry into the next.
        ProcessorHarness h;
        for (const auto& [id, value] : c.settings)
            h.set (id, value);
        // Applied after the listed settings, so it overrides whatever they set for the stage
        // switches.
        if (c.allStagesOff)
            h.switchAllStagesOff();
        const auto& expectedDimmed = c.dimmed;

        TarvikChainView view (h.proc);
        EXPECT_EQ (dimmedBoxes (view), expectedDimmed) << c.what;
        EXPECT_EQ (view.boxTitle (13), c.clipperTitle) << c.what;
        EXPECT_EQ (view.footerText(), c.footer != nullptr ? c.footer : normalFooter) << c.what;

        // The painting agrees: fill inside each box, blue outline for boxes 10 ... 15 even when dimmed.
        const auto image = paintOf (view);
        for (int i = 0; i < TarvikChainView::numBoxes; ++i)
        {
            // At scale 1, view pixels equal design units. The sample at (110, 60) falls inside the
            // 132 x 65 box, near its lower-right corner, where the test expects plain fill.
            const auto box = TarvikChainView::boxArea (i).toNearestInt();
            const bool dimmed = expectedDimmed.count (i + 1) != 0;
            // Indices 9 to 14 are boxes 10 to 15, the blue-marked section.
            const bool extremeSection = i >= 9 && i <= 14;
            const auto fill = dimmed ? dimmedFill : extremeSection ? extremeFill : engagedFill;
            EXPECT_EQ (image.getPixelAt (box.getX() + 110, box.getY() + 60), fill) << c.what << ", box " << i + 1;
            const auto edge = image.getPixelAt (box.getX(), box.getY() + 40);
            // Sampled on the left edge 40 units down. Blue exceeding red by more than 30 counts as
            // the blue outline, and boxes outside the section must fail this test.
            EXPECT_EQ (edge.getBlue() - edge.getRed() > 30, extremeSection) << c.what << ", box " << i + 1;
        }
    }
}

TEST (ChainView, EachStageSwitchDimsItsOwnBox)
{
    // Sixteen stage switches, each expected to dim exactly one box bearing the given title.
    // EXTREME is on, so no box starts dimmed and only the switch's own effect shows.
    const std::pair<const char*, const char*> titleOf[] = {
        { "stageInputHpf", "Input high-pass" }, { "stagePhase", "Phase rotator" },
        { "stageAgc", "Automatic gain" },       { "stagePostComp", "Post compressor" },
        { "stageLfShelf", "Low shelf" },        { "stageMultiband", "Multiband" },
        { "stageStereo", "Stereo / mono bass" }, { "stageFmPreFilter", "15 kHz pre-filter" },
        { "stageFmPhase", "FM phase" },         { "stagePreEmphasis", "Pre-emphasis" },
        { "stageHfLimiter", "HF limiter" },     { "stageDeEmphasis", "De-emphasis" },
        { "stageBassClipper", "Bass clipper" }, { "stageOutputHpf", "Output high-pass" },
        { "stageFinal15k", "15 kHz final filter" }, { "stageTruePeak", "True-peak limiter" },
    };
    for (const auto& [id, title] : titleOf)
    {
        ProcessorHarness h;
        h.set ("extreme", 1.0f);
        h.set (id, 0.0f);
        TarvikChainView view (h.proc);
        const auto dimmed = dimmedBoxes (view);
        // A fatal assertion returns from the whole test, so begin() is never read on an empty or
        // larger set.
        ASSERT_EQ (dimmed.size(), 1u) << id;
        // Converts the displayed number back to a 0-based index.
        EXPECT_EQ (view.boxTitle (*dimmed.begin() - 1), title) << id;
    }
}

TEST (ChainView, TitlesFollowAutoInputAndExtreme)
{
    ProcessorHarness h;
    // One view is kept while parameters change, so titles and paints must follow the processor
    // without rebuilding the view.
    TarvikChainView view (h.proc);
    const auto box2 = (TarvikChainView::boxArea (1)).toNearestInt();
    const auto box14 = (TarvikChainView::boxArea (13)).toNearestInt();

    EXPECT_EQ (view.boxTitle (1), "Manual input trim");
    const auto manual = paintOf (view);

    h.set ("autoInput", 1.0f);
    EXPECT_EQ (view.boxTitle (1), "Auto input trim");
    const auto automatic = paintOf (view);

    h.set ("extreme", 1.0f);
    EXPECT_EQ (view.boxTitle (13), "FM clipper");
    const auto extreme = paintOf (view);

    // The next paint shows the new title in box 2 and nowhere else; EXTREME retitles box 14.
    const auto differs = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE (differs (manual, automatic, box2));
    // Full-width bands above box 2's top and below its bottom must be untouched. The two sides of
    // box 2's row are not checked.
    EXPECT_FALSE (differs (manual, automatic, { 0, 0, 760, box2.getY() }));
    EXPECT_FALSE (differs (manual, automatic, { 0, box2.getBottom(), 760, 500 - box2.getBottom() }));
    // Only box 14 is required to differ here. Other boxes may also change, since turning EXTREME
    // on engages boxes 10-13 and 15.
    EXPECT_TRUE (differs (automatic, extreme, box14));
}

TEST (ChainView, TextsFitTheirBoxes)
{
    // Every title fits its box in at most two lines without squeezing, and the page's texts fit
    // their 710-unit lines.
    const auto fitsInLines = [] (const juce::Font& font, const juce::String& text, float width, int lines)
    {
        juce::StringArray words;
        words.addTokens (text, " ", "");
        juce::String line;
        // The first line counts as used before any word, so an empty text has no tokens and
        // passes.
        int used = 1;
        for (const auto& word : words)
        {
            const auto longer = line.isEmpty() ? word : line + " " + word;
            if (font.getStringWidthFloat (longer) <= width)
                line = longer;
            else if (font.getStringWidthFloat (word) <= width && ++used <= lines)
                line = word;
            else
                return false;
        }
        return true;
    };

    ProcessorHarness h;
    // All eight combinations of the three switches are covered because titles and footer depend on
    // them. One harness is reused, and each set overwrites the last.
    for (float autoInput : { 0.0f, 1.0f })
        for (float extreme : { 0.0f, 1.0f })
            for (float bypass : { 0.0f, 1.0f })
            {
                h.set ("autoInput", autoInput);
                h.set ("extreme", extreme);
                h.set ("bypass", bypass);
                TarvikChainView view (h.proc);
                for (int i = 0; i < TarvikChainView::numBoxes; ++i)
                    EXPECT_TRUE (fitsInLines (juce::Font (12.0f, juce::Font::bold), view.boxTitle (i), 114.0f, 2)) << view.boxTitle (i);
                EXPECT_TRUE (fitsInLines (juce::Font (12.0f), view.footerText(), 710.0f, 1)) << view.footerText();
            }

    // These literals are measured as written here, not read from the view.
    EXPECT_TRUE (fitsInLines (juce::Font (22.0f, juce::Font::bold), "The processing chain", 710.0f, 1));
    EXPECT_TRUE (fitsInLines (juce::Font (12.0f), "Follow the numbered stages. Blue marks the EXTREME FM section.", 710.0f, 1));
    for (const char* legendLine : { "Round amber lamp = stage ON. Bars = processing amount or signal level.",
                                    "Hover over any stage for an explanation. Close this panel or press Escape to return." })
        EXPECT_TRUE (fitsInLines (juce::Font (11.0f), legendLine, 710.0f, 1)) << legendLine;
}

//==================================================================================================
TEST (ChainView, HoverAreasFollowTheScaledBoxes)
{
    ProcessorHarness h;
    // EXTREME on, so every box is engaged throughout.
    h.set ("extreme", 1.0f);
    TarvikChainView view (h.proc);
    view.setVisible (true);

    const struct
    {
        int width, height;
        float scale;
    } sizes[] = { { 760, 500, 1.0f }, { 718, 582, 718.0f / 760.0f }, { 380, 250, 0.5f }, { 1000, 500, 1.0f }, { 1140, 600, 1.2f },
                  { 900, 400, 0.8f } };
    for (const auto& size : sizes)
    {
        view.setSize (size.width, size.height);
        EXPECT_FLOAT_EQ (view.getScale(), size.scale) << size.width << " x " << size.height;
        const auto image = paintOf (view);

        for (int i = 0; i < TarvikChainView::numBoxes; ++i)
        {
            // Boxes are expected at design position times scale, with no centring offset, so any
            // extra width or height is left at the right or bottom.
            const auto scaled = TarvikChainView::boxArea (i) * size.scale;
            const auto centre = scaled.getCentre().roundToInt();

            // The area under the box's centre is its own, and its tooltip is its stage's explanation.
            auto* hovered = view.getComponentAt (centre);
            // The hover area is the component under the point that implements TooltipClient. The
            // view itself must not implement it, or the gap checks below would find a tooltip.
            auto* tip = dynamic_cast<juce::TooltipClient*> (hovered);
            ASSERT_NE (tip, nullptr) << "box " << i + 1 << " at " << size.width << " x " << size.height;
            EXPECT_EQ (tip->getTooltip(), TarvikChainView::stageExplanations[(size_t) i]);
            const auto bounds = hovered->getBounds();
            // Within half a pixel on each side, so any rounding of the scaled float rectangle is
            // accepted.
            EXPECT_LE (std::abs ((float) bounds.getX() - scaled.getX()), 0.5f);
            EXPECT_LE (std::abs ((float) bounds.getY() - scaled.getY()), 0.5f);
            EXPECT_LE (std::abs ((float) bounds.getWidth() - scaled.getWidth()), 0.5f);
            EXPECT_LE (std::abs ((float) bounds.getHeight() - scaled.getHeight()), 0.5f);

            // ...and it sits on the painted box: inside its edges the box, just outside them the page.
            for (const auto& [inside, outside] : { std::pair { juce::Point<int> (bounds.getX() + 2, bounds.getY() + bounds.getHeight() / 4),
                                                               juce::Point<int> (bounds.getX() - 3, bounds.getY() + bounds.getHeight() / 4) },
                                                   std::pair { juce::Point<int> (bounds.getRight() - 3, bounds.getY() + bounds.getHeight() / 4),
                                                               juce::Point<int> (bounds.getRight() + 2, bounds.getY() + bounds.getHeight() / 4) },
                                                   std::pair { juce::Point<int> (bounds.getX() + bounds.getWidth() / 4, bounds.getY() + 2),
                                                               juce::Point<int> (bounds.getX() + bounds.getWidth() / 4, bounds.getY() - 3) },
                                                   std::pair { juce::Point<int> (bounds.getX() + bounds.getWidth() / 4, bounds.getBottom() - 3),
                                                               juce::Point<int> (bounds.getX() + bounds.getWidth() / 4, bounds.getBottom() + 2) } })
            {
                EXPECT_NE (image.getPixelAt (inside.x, inside.y), background) << "box " << i + 1 << " " << inside.toString();
                EXPECT_EQ (image.getPixelAt (outside.x, outside.y), background) << "box " << i + 1 << " " << outside.toString();
            }
        }

        // Between the boxes and around them there is no tooltip.
        const auto s = size.scale;
        // Design-unit points: between boxes 1 and 2 (x 156 to 169), between rows 0 and 1 in column
        // 0 (y 153 to 173), above the grid, and below it. Each is scaled with the view.
        for (const auto& gap : { juce::Point<float> (162.5f, 100.0f), juce::Point<float> (50.0f, 163.0f), juce::Point<float> (380.0f, 30.0f),
                                 juce::Point<float> (380.0f, 440.0f) })
        {
            auto* hovered = view.getComponentAt ((gap * s).roundToInt());
            EXPECT_EQ (dynamic_cast<juce::TooltipClient*> (hovered), nullptr) << gap.toString();
        }
    }
}

TEST (ChainView, RepaintsOnItsTimerOnlyWhileShowing)
{
    /** Counts the repaints the view asks for. */
    struct RepaintCounter : juce::CachedComponentImage
    {
        // Refers to the test's local counter, so the cache must be removed before that int goes
        // away, as the last line does.
        int& count;
        explicit RepaintCounter (int& c) : count (c) {}
        void paint (juce::Graphics&) override {}
        // Each repaint request counts once; partial invalidations count the same as full ones.
        bool invalidateAll() override
        {
            ++count;
            return true;
        }
        bool invalidate (const juce::Rectangle<int>&) override { return invalidateAll(); }
        void releaseResources() override {}
    };

    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    clickSeeChain (*editor);
    auto* view = viewOf (*chainWindowOf (*editor));
    EXPECT_TRUE (view->isTimerRunning());
    // 66 ms between ticks, roughly fifteen per second.
    EXPECT_EQ (view->getTimerInterval(), 66);

    int repaints = 0;
    // The view takes ownership of this object, and it is replaced with null at the end of the
    // test.
    view->setCachedComponentImage (new RepaintCounter (repaints));
    // Reset after installing, so only requests made from here on are counted.
    repaints = 0;

    // Without a screen the editor is never showing, whether the panel is open or closed: no
    // repaints. (An explicit repaint still gets through, so the counter is listening.)
    view->timerCallback();
    EXPECT_EQ (repaints, 0);
    chainWindowOf (*editor)->setVisible (false);
    view->timerCallback();
    EXPECT_EQ (repaints, 0);
    view->repaint();
    EXPECT_EQ (repaints, 1);
    view->setCachedComponentImage (nullptr);
}

//==================================================================================================
TEST (ChainWindow, FirstClickCreatesItAndShowsItOverTheWholeEditor)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    // No window exists before the first click: the panel is created on demand.
    EXPECT_EQ (chainWindowOf (*editor), nullptr);

    clickSeeChain (*editor);
    auto* window = chainWindowOf (*editor);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    // Covers the editor's full 720 x 614 area from its origin.
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 720, 614));
    // Last among the editor's children, so it sits in front of every other child and receives hits
    // first.
    EXPECT_EQ (editor->getChildren().getLast(), window);
    // A child of the editor, not a separate desktop window.
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_TRUE (window->getWantsKeyboardFocus());
    // Its own title bar, 30 pixels inside a 1-pixel frame, with one button: the close button.
    int buttons = 0;
    for (auto* c : window->getChildren())
        buttons += dynamic_cast<juce::Button*> (c) != nullptr ? 1 : 0;
    EXPECT_EQ (buttons, 1);
    // The close button spans x 683 to 718, ending at the 1-pixel right border (720 - 1), and rows
    // 1 to 30 under the top border.
    EXPECT_EQ (window->closeButton().getBounds(), juce::Rectangle<int> (683, 1, 36, 30));

    // The view fills the area under the title bar and scales to its width.
    auto* view = viewOf (*window);
    ASSERT_NE (view, nullptr);
    const auto content = view->getBounds();
    // 1-pixel frame on each side and a 30-pixel title bar under the top frame: width 720 - 2 =
    // 718, height 614 - 32 = 582.
    EXPECT_EQ (content, juce::Rectangle<int> (1, 31, 718, 582));
    // 718 / 760 ≈ 0.945, set by width because 582 is more than 500 * 0.945 ≈ 472.
    EXPECT_FLOAT_EQ (view->getScale(), (float) content.getWidth() / 760.0f); // narrower than 760, taller than 500 in proportion
    EXPECT_GT (content.getHeight(), 500 * content.getWidth() / 760);

    // Everything on the faceplate is covered: a click anywhere lands in the panel.
    for (const char* name : { "Next preset", "Extreme", "Bypass", "See chain", "AGC" })
    {
        // Each control's centre, mapped into editor coordinates, must hit the window or one of its
        // descendants.
        const auto centre = boundsIn (*editor, *child (*editor, name)).getCentre();
        EXPECT_TRUE (window->isParentOf (editor->getComponentAt (centre)) || editor->getComponentAt (centre) == window) << name;
    }

    // And it is what the editor draws: the panel's page below the legend, where the rack would be.
    const auto image = paintOf (*editor);
    // The view's content at this scale ends near y 31 + 472 = 503, so y 600 lies in the extra
    // height and must show plain background.
    EXPECT_EQ (image.getPixelAt (360, 600), background);
    // A point in box 1, design (134, 148), scales to about (126.6, 139.8). Truncation gives (126,
    // 139), and adding the content origin (1, 31) gives editor pixel (127, 170).
    const auto inBox1 = TarvikChainView::boxArea (0).getPosition() + juce::Point<float> (110.0f, 60.0f);
    const auto pixel = (inBox1 * view->getScale()).toInt() + content.getPosition();
    EXPECT_EQ (image.getPixelAt (pixel.x, pixel.y), engagedFill);
}

TEST (ChainWindow, OnlyAPlainEscapeHidesIt)
{
    const struct
    {
        const char* what;
        juce::KeyPress key;
        bool hides;
    } keys[] = {
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), true },
        { "Shift+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { "Ctrl+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { "Alt+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { "Command+Escape", juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0), false },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), false },
        { "x", juce::KeyPress ('x'), false },
    };
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    // Each case opens the panel first, so the case after Escape starts visible again.
    for (const auto& k : keys)
    {
        clickSeeChain (*editor);
        auto* window = chainWindowOf (*editor);
        ASSERT_TRUE (window->isVisible());
        EXPECT_EQ (window->keyPressed (k.key), k.hides) << k.what; // keys it does not use go on to the editor
        EXPECT_EQ (window->isVisible(), ! k.hides) << k.what;
        EXPECT_EQ (chainWindowOf (*editor), window) << k.what; // hidden, never destroyed
    }
}

TEST (ChainWindow, ReopensTheSamePanel)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    clickSeeChain (*editor);
    auto* window = chainWindowOf (*editor);
    auto* view = viewOf (*window);
    // Plain Escape hides the panel, the same path covered by the key test.
    window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_FALSE (window->isVisible());

    // Moved while hidden (as a host resize would); the next click puts it back over the editor.
    window->setBounds (10, 10, 100, 100);
    clickSeeChain (*editor);
    EXPECT_EQ (chainWindowOf (*editor), window);
    EXPECT_EQ (viewOf (*window), view);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getBounds(), editor->getLocalBounds());

    // Clicking while it is open changes nothing.
    clickSeeChain (*editor);
    EXPECT_EQ (viewOf (*window), view);
    EXPECT_TRUE (window->isVisible());

    // Only one panel among the editor's children.
    int panels = 0;
    // Repeated clicks must reuse the panel, never add a second one.
    for (auto* c : editor->getChildren())
        panels += dynamic_cast<TarvikChainWindow*> (c) != nullptr ? 1 : 0;
    EXPECT_EQ (panels, 1);
}

TEST (ChainWindow, CloseButtonHidesItAndTheFaceplateWorksAgain)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    clickSeeChain (*editor);
    auto* window = chainWindowOf (*editor);
    // Taken before the click. The window is only hidden, never destroyed, so the pointer stays
    // valid.
    auto* close = &window->closeButton();
    EXPECT_TRUE (window->isParentOf (close));
    EXPECT_LE (close->getBottom(), 31); // in the title bar, below the 1-pixel border
    EXPECT_TRUE (close->isVisible());

    // The panel is not on screen here (nor the framework's active window), yet its close button works.
    EXPECT_TRUE (close->isEnabled());
    // triggerClick posts the click as a message instead of calling onClick at once, so the queue
    // must be pumped before the window hides.
    close->triggerClick();
    deliverPendingMessages();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (chainWindowOf (*editor), window);

    // The controls are reachable at once.
    for (const char* name : { "Next preset", "Extreme", "Bypass", "See chain", "AGC" })
    {
        auto* control = child (*editor, name);
        // Hit testing at each control's centre must now return the control itself: the hidden
        // window no longer intercepts clicks.
        EXPECT_EQ (editor->getComponentAt (boundsIn (*editor, *control).getCentre()), control) << name;
    }
    const auto before = h.get ("preset");
    child<juce::Button> (*editor, "Next preset")->onClick();
    // Next preset raises the preset value read back through the harness by exactly 1, which shows
    // the faceplate button acts again.
    EXPECT_EQ (h.get ("preset"), before + 1.0f);
}

TEST (ChainWindow, StaysPutWhenItsTitleBarIsDragged)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    clickSeeChain (*editor);
    auto* window = chainWindowOf (*editor);

    // Builds a left-button event on the window: position and mouse-down position in window
    // coordinates, one shared timestamp, click count 1, and whether the mouse has moved since the
    // down.
    const auto event = [&] (juce::Point<float> position, juce::Point<float> downAt, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, window, window,
                                 now, downAt, now, 1, dragged);
    };
    // The grab point at y 15 lies inside the 30-pixel title bar; the drop is 60 right and 200
    // down.
    const juce::Point<float> grab (200.0f, 15.0f), dropped (260.0f, 215.0f);
    // Calls the window's mouse overrides through the MouseListener interface, as the framework
    // dispatches them, without any screen-level routing.
    juce::MouseListener& mouse = *window; // as the framework delivers the events
    mouse.mouseDown (event (grab, grab, false));
    mouse.mouseDrag (event (dropped, grab, true));
    mouse.mouseUp (event (dropped, grab, true));
    // A draggable title bar would have moved the window by (60, 200); instead it must still cover
    // the editor exactly.
    EXPECT_EQ (window->getBounds(), editor->getLocalBounds());
}

TEST (ChainWindow, EachEditorMakesItsOwnPanel)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    clickSeeChain (*editor);
    ASSERT_NE (chainWindowOf (*editor), nullptr);
    // Destroying the editor also destroys its child panel.
    editor.reset();

    editor = openEditor (h.proc);
    // A new editor for the same processor starts with no panel; each panel belongs to its editor.
    EXPECT_EQ (chainWindowOf (*editor), nullptr);
    clickSeeChain (*editor);
    auto* window = chainWindowOf (*editor);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_NE (viewOf (*window), nullptr);
}
} // namespace
