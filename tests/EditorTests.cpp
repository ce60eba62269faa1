/*
 * Google Test cases drive the plugin editor from a ProcessorHarness and from readout values
 * published into the processor's chain. They check the embedded image table, the fixed 720 by 614
 * layout, how controls bind to parameters, rack module toggling, what the timer does with readouts
 * and repaint areas, and several widget faces. Most tests follow one order: set parameters on the
 * harness, open the editor, publish readout edits, call timerCallback by hand, then inspect state
 * or a painted snapshot. The editor is always declared after its harness or processor, so it is
 * destroyed first. The test that swaps the resource lookup restores it before the next loop pass.
 */
#include "EditorResources.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
using Editor = KorvaneTarvikAudioProcessorEditor;

// Takes ownership of whatever createEditor returns. The pointer is empty when the dynamic_cast
// finds a different type, so callers that need the editor should check it before use.
std::unique_ptr<Editor> openEditor (KorvaneTarvikAudioProcessor& p)
{
    return std::unique_ptr<Editor> (dynamic_cast<Editor*> (p.createEditor()));
}

/** The component of that name anywhere inside parent (the rack's switches sit in the rack). */
template <typename T = juce::Component>
T* child (juce::Component& parent, const juce::String& name)
{
    // Searches depth first and tests each child's name before descending into it, so rack switches
    // nested inside the rack are found too. A name match whose cast to T fails ends the search
    // with nullptr instead of looking further.
    for (auto* c : parent.getChildren())
    {
        if (c->getName() == name)
            return dynamic_cast<T*> (c);
        if (auto* inner = child<T> (*c, name))
            return inner;
    }
    return nullptr;
}

/** A component's bounds in the coordinates of an ancestor. */
juce::Rectangle<int> boundsIn (juce::Component& ancestor, juce::Component& c)
{
    // getBounds is relative to c's parent, so the area is converted from that parent's space. For
    // a direct child of the editor this is just its bounds.
    return ancestor.getLocalArea (c.getParentComponent(), c.getBounds());
}

bool takesClicks (const juce::Component& c)
{
    bool self = false, children = false;
    // Both flags are filled in, but only the component's own flag is returned. Whether its
    // children take clicks is ignored.
    c.getInterceptsMouseClicks (self, children);
    return self;
}

// Paints the whole editor off screen into an image, 720 by 614 here, so tests can sample pixel
// colours.
juce::Image paintOf (Editor& editor) { return editor.createComponentSnapshot (editor.getLocalBounds()); }

/** Records the gestures and values around a parameter change. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // Events are kept in arrival order, so comparing against begin, value, end shows a change was
    // wrapped in exactly one gesture.
    std::vector<std::string> events;
    // The parameter index and new value are ignored; only the kind of event is logged.
    void parameterValueChanged (int, float) override { events.push_back ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
};

//==================================================================================================
TEST (Resources, EveryImageIsInTheTableAtItsSize)
{
    struct Expected
    {
        const char* file;
        int width, height;
    };
    // Rows must follow the order of BinaryData's arrays, because row i is compared with entry i of
    // originalFilenames and namedResourceList.
    const Expected expected[] = {
        { "faceplate.png", 720, 614 }, { "knob_body.png", 108, 108 }, { "left_rest.png", 36, 48 }, { "left_pressed.png", 36, 48 },
        { "right_rest.png", 36, 48 }, { "right_pressed.png", 36, 48 }, { "key_off.png", 120, 150 }, { "key_on.png", 120, 150 },
        { "key_cleanup.png", 76, 44 }, { "rack_switch_off.png", 22, 16 }, { "rack_switch_on.png", 22, 16 },
        { "rack_bars_blank.png", 22, 12 }, { "rack_empty_gen.png", 684, 92 }, { "rack_on_gen.png", 684, 92 },
        { "rack_module_off_gen.png", 24, 44 }, { "rack_module_on_gen.png", 24, 44 }, { "rack3_master_empty.png", 684, 78 },
        { "rack3_sprite_sheet.png", 684, 156 }, { "middle_screen_bezel_gen.png", 468, 138 }, { "middle_left_housing_gen.png", 94, 138 },
        { "middle_right_housing_gen.png", 94, 138 }, { "lamp_off.png", 22, 22 }, { "lamp_on.png", 22, 22 }, { "ovl_off.png", 18, 18 },
        { "ovl_on.png", 18, 18 }, { "ceiling_off.png", 18, 18 }, { "ceiling_on.png", 18, 18 }, { "bypass_off.png", 48, 92 },
        { "bypass_on.png", 48, 92 }, { "bypass_rocker_strip.png", 384, 368 }, { "name_base.png", 176, 48 },
        { "explanation_base.png", 268, 95 }, { "graph_base.png", 468, 140 },
    };
    // ASSERT rather than EXPECT, so a count mismatch stops the test before the loop indexes past
    // the end of expected.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) std::size (expected));
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto& e = expected[i];
        EXPECT_STREQ (BinaryData::originalFilenames[i], e.file);
        // Resource symbols replace the dot with an underscore, for example "knob_body.png" becomes
        // "knob_body_png".
        const juce::String symbol = juce::String (e.file).replaceCharacter ('.', '_');
        EXPECT_EQ (symbol, BinaryData::namedResourceList[i]);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (symbol.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << e.file;
        // Decoding proves the data is a real image, not only present, before its size is compared.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid()) << e.file;
        EXPECT_EQ (image.getWidth(), e.width) << e.file;
        EXPECT_EQ (image.getHeight(), e.height) << e.file;
    }
    // Size starts non-zero so the check below shows that an unknown name resets it to 0 as well as
    // returning nullptr.
    int size = 7;
    EXPECT_EQ (BinaryData::getNamedResource ("no_such_png", size), nullptr);
    EXPECT_EQ (size, 0);

    // The two opaque ones really are.
    for (const char* name : { "faceplate_png", "bypass_rocker_strip_png" })
    {
        const auto image = editorresources::loadImage (name);
        // Only the centre pixel is sampled. Its alpha must be fully opaque.
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 255) << name;
    }
}

//==================================================================================================
TEST (Editor, OpensAtItsFixedSizeAndPaintsWithAndWithoutArt)
{
    // Runs twice, first with the real table and then with a lookup that returns nullptr and size 0
    // for every name. Layout, the painted meter colour and the controls must survive both.
    for (bool emptyTable : { false, true })
    {
        // lookup() returns an assignable reference; the saved copy is put back at the end of each
        // pass so later tests see the real table.
        const auto saved = editorresources::lookup();
        if (emptyTable)
            editorresources::lookup() = [] (const char*, int& size) -> const char* { size = 0; return nullptr; };

        ProcessorHarness h;
        h.set ("extreme", 1.0f);
        h.prepare (48000.0);
        auto editor = openEditor (h.proc);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 720);
        EXPECT_EQ (editor->getHeight(), 614);
        EXPECT_FALSE (editor->isResizable());
        // One tick before painting so the meters and lamps reflect the current readout.
        editor->timerCallback();
        const auto image = paintOf (*editor);
        EXPECT_EQ (image.getWidth(), 720);

        // Painted parts show whatever the art: the meters' dark segments, the module lamps.
        EXPECT_EQ (image.getPixelAt (62, 445), juce::Colour (0xff362312)) << "empty table " << emptyTable;

        // Every control is still there and clickable.
        for (const char* name : { "Previous preset", "Next preset", "Previous display", "Next display", "Extreme", "Bypass", "Auto Input",
                                  "See chain", "AGC", "FM CLIPPER" })
        {
            // Rack modules such as "AGC" and "FM CLIPPER" sit inside the rack, which is why child
            // searches recursively.
            auto* c = child (*editor, name);
            ASSERT_NE (c, nullptr) << name;
            EXPECT_TRUE (c->isVisible()) << name;
            EXPECT_TRUE (takesClicks (*c)) << name;
        }

        // The editor is destroyed while the stub lookup is still installed, so each pass's editor
        // lives entirely under one table.
        editor.reset();
        editorresources::lookup() = saved;
    }
}

TEST (Editor, ChildrenSitWhereTheFaceplateExpectsThem)
{
    KorvaneTarvikAudioProcessor proc;
    auto editor = openEditor (proc);
    const std::pair<const char*, juce::Rectangle<int>> bounds[] = {
        { "Previous preset", { 213, 91, 36, 48 } },  { "Next preset", { 429, 91, 36, 48 } }, { "Previous display", { 88, 375, 46, 56 } },
        { "Next display", { 586, 375, 46, 56 } },    { "Extreme", { 496, 99, 120, 150 } },   { "Bypass", { 632, 111, 48, 92 } },
        { "Auto Input", { 64, 241, 62, 16 } },       { "See chain", { 631, 594, 72, 19 } },  { "AUTO TRIM", { 28, 521, 32, 68 } },
        { "TRUE PEAK LIMIT", { 623, 521, 32, 68 } },
    };
    // Expected rectangles are in editor coordinates. AUTO TRIM and TRUE PEAK LIMIT live inside the
    // rack, so boundsIn converts them from the rack's space.
    for (const auto& [name, rect] : bounds)
    {
        auto* c = child (*editor, name);
        ASSERT_NE (c, nullptr) << name;
        EXPECT_EQ (boundsIn (*editor, *c), rect) << name;
    }
}

//==================================================================================================
TEST (Editor, ControlsAreBoundToTheirParameters)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);

    // Looks only at the editor's direct children and takes the first Slider; the bounds check
    // below identifies it as the input knob.
    auto* knob = [&]() -> juce::Slider* {
        for (auto* c : editor->getChildren())
            if (auto* s = dynamic_cast<juce::Slider*> (c))
                return s;
        return nullptr;
    }();
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (48, 105, 108, 108));
    // A synchronous notification makes the attachment write the parameter before it is read back.
    knob->setValue (-6.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (h.get ("input"), -6.5f);
    // Tests the other direction: a parameter change must move the knob.
    h.set ("input", 4.2f);
    EXPECT_NEAR (knob->getValue(), 4.2, 1.0e-6);
    EXPECT_DOUBLE_EQ (knob->getDoubleClickReturnValue(), 0.0);

    // Each pair maps a button's component name to its parameter ID. Both directions are checked:
    // button to parameter, then parameter back to button.
    for (auto [name, id] : { std::pair { "Extreme", "extreme" }, std::pair { "Bypass", "bypass" }, std::pair { "Auto Input", "autoInput" } })
    {
        auto* button = child<juce::Button> (*editor, name);
        ASSERT_NE (button, nullptr);
        EXPECT_TRUE (button->getClickingTogglesState()) << name;
        button->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (h.get (id), 1.0f) << name;
        h.set (id, 0.0f);
        EXPECT_FALSE (button->getToggleState()) << name;
    }
}

TEST (Editor, RackModulesToggleTheirParameters)
{
    ProcessorHarness h;
    // Extreme is switched on so all eighteen modules are active, including the extreme-only ones.
    h.set ("extreme", 1.0f);
    auto editor = openEditor (h.proc);
    // ids and names are parallel arrays in rack slot order, so ids[i] belongs to names[i]. Slot 0
    // is AUTO TRIM, bound to autoInput.
    const char* ids[] = { "autoInput", "stageInputHpf", "stagePhase", "stageAgc", "stagePostComp", "stageLfShelf", "stageMultiband",
                          "stageStereo", "stageFmPreFilter", "stageFmPhase", "stagePreEmphasis", "stageHfLimiter", "stageFmClipper",
                          "stageDeEmphasis", "stageBassClipper", "stageOutputHpf", "stageFinal15k", "stageTruePeak" };
    const char* names[] = { "AUTO TRIM", "INPUT HPF", "PHASE ROTATOR", "AGC", "POST COMP", "LF SHELF", "MULTIBAND", "STEREO / MONO LF",
                            "15K PRE-FLTR", "FM PHASE", "PRE-EMPHASIS", "HF LIMITER", "FM CLIPPER", "DE-EMPHASIS", "BASS CLIPPER",
                            "OUTPUT HPF", "15K FINAL", "TRUE PEAK LIMIT" };
    // 18 is the length of both arrays.
    for (int i = 0; i < 18; ++i)
    {
        auto* area = child<juce::Button> (*editor, names[i]);
        ASSERT_NE (area, nullptr) << names[i];
        const float before = h.get (ids[i]);
        // Calls the handler directly rather than simulating the mouse. Two calls must return the
        // parameter to its starting value.
        area->onClick();
        // A value above 0.5 counts as on and must go to 0; anything else must go to 1.
        EXPECT_EQ (h.get (ids[i]), before > 0.5f ? 0.0f : 1.0f) << names[i];
        area->onClick();
        EXPECT_EQ (h.get (ids[i]), before) << names[i];
    }
}

TEST (Editor, AClickAnywhereOnAModuleTogglesIt)
{
    // Label, switch window, activity bars and the round lamp (the "stage ON" sign) all take it.
    ProcessorHarness h;
    h.set ("extreme", 1.0f);
    auto editor = openEditor (h.proc);
    editor->setVisible (true); // hit-testing looks at visible components only
    // A tick lets the rack take up the extreme state before hit testing.
    editor->timerCallback();
    // Each stage ID is paired with its rack slot: AGC is slot 3, FM CLIPPER 12 and TRUE PEAK LIMIT
    // 17, matching the arrays in the previous test.
    const std::pair<const char*, int> modules[] = { { "stageAgc", 3 }, { "stageFmClipper", 12 }, { "stageTruePeak", 17 } };
    for (const auto& [id, k] : modules)
    {
        // slotCentre's x is used directly as an editor x coordinate for getComponentAt.
        const int cx = juce::roundToInt (RackStrip::slotCentre (k));
        // Four heights down one module column. Each hit toggles again, so before is re-read on
        // every pass.
        for (int y : { 530, 555, 570, 582 })
        {
            // getComponentAt returns the deepest visible component at the point, which must be the
            // module's Button and not a decoration drawn over it.
            auto* hit = dynamic_cast<juce::Button*> (editor->getComponentAt (cx, y));
            ASSERT_NE (hit, nullptr) << id << " at y " << y;
            const float before = h.get (id);
            hit->onClick();
            EXPECT_EQ (h.get (id), before > 0.5f ? 0.0f : 1.0f) << id << " at y " << y;
        }
    }
    // Between two modules nothing is hit.
    EXPECT_EQ (dynamic_cast<juce::Button*> (editor->getComponentAt (juce::roundToInt (RackStrip::slotCentre (3) + 17.5f), 570)), nullptr);
}

TEST (Editor, ExtremeModulesAreHiddenAndInertWithoutExtreme)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    // One tick with extreme off applies the hidden state.
    editor->timerCallback();
    for (const char* name : { "15K PRE-FLTR", "FM PHASE", "PRE-EMPHASIS", "HF LIMITER", "FM CLIPPER", "DE-EMPHASIS" })
    {
        auto* area = child<juce::Button> (*editor, name);
        EXPECT_FALSE (area->isVisible()) << name;
        // Clicking a hidden module must have no effect; the check below shows FM CLIPPER's stage
        // is still 1.
        area->onClick();
    }
    EXPECT_EQ (h.get ("stageFmClipper"), 1.0f);
    EXPECT_TRUE (child (*editor, "BASS CLIPPER")->isVisible());

    h.set ("extreme", 1.0f);
    // After extreme goes on, a tick makes the module visible, and its click then toggles the stage
    // to 0.
    editor->timerCallback();
    EXPECT_TRUE (child (*editor, "FM CLIPPER")->isVisible());
    child<juce::Button> (*editor, "FM CLIPPER")->onClick();
    EXPECT_EQ (h.get ("stageFmClipper"), 0.0f);
}

TEST (Editor, SwitchingAutoInputOffHandsTheTrimToTheKnob)
{
    // Auto input is switched off two ways, by the rack's AUTO TRIM module and by the Auto Input
    // button. Both must behave the same.
    for (bool fromRack : { false, true })
    {
        ProcessorHarness h;
        h.set ("autoInput", 1.0f);
        h.set ("input", 3.0f);
        auto editor = openEditor (h.proc);
        // The readout's trim of -7.3 dB differs from the input parameter's 3, so the test can see
        // which value ends up in the parameter.
        publishReadout (h.proc.chain, [&] (auto& r) { r.inputTrimDb = -7.3f; }); // where auto input has taken the trim

        GestureLog log;
        // The listener watches only input, so the log shows how the trim hand-over is written.
        h.proc.parameters.getParameter ("input")->addListener (&log);
        if (fromRack)
            child<juce::Button> (*editor, "AUTO TRIM")->onClick();
        else
            child<juce::Button> (*editor, "Auto Input")->setToggleState (false, juce::sendNotificationSync);
        h.proc.parameters.getParameter ("input")->removeListener (&log);

        EXPECT_EQ (h.get ("autoInput"), 0.0f) << fromRack;
        EXPECT_NEAR (h.get ("input"), -7.3f, 1.0e-4f) << fromRack;
        // The trim must arrive as a single gesture with one value change.
        EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" })) << fromRack;
    }
}

TEST (Editor, KnobFollowsTheAutomaticTrimAndIgnoresTheMouseMeanwhile)
{
    ProcessorHarness h;
    h.set ("autoInput", 1.0f);
    auto editor = openEditor (h.proc);
    juce::Slider* knob = nullptr;
    for (auto* c : editor->getChildren())
        if (auto* s = dynamic_cast<juce::Slider*> (c))
            knob = s;
    // The knob must refuse clicks right after construction, before any timer tick has run.
    EXPECT_FALSE (takesClicks (*knob)); // from the first frame

    publishReadout (h.proc.chain, [&] (auto& r) { r.inputTrimDb = 5.5f; });
    // The tick copies the readout's 5.5 dB trim onto the knob.
    editor->timerCallback();
    EXPECT_NEAR (knob->getValue(), 5.5, 1.0e-6);
    EXPECT_EQ (h.get ("input"), 0.0f); // shown, not written

    h.set ("autoInput", 0.0f);
    // Once auto input is off, the next tick gives mouse control back to the knob.
    editor->timerCallback();
    EXPECT_TRUE (takesClicks (*knob));
}

TEST (Editor, PresetKeysWrapInsideAGesture)
{
    // Each case is start value, step and expected result. 8 plus 1 wraps to 0, 0 minus 1 wraps to
    // 8, the raw 8.6 plus 1 also gives 0, and 3 steps plainly to 4 or 2.
    const std::tuple<float, int, int> cases[] = { { 8.0f, +1, 0 }, { 0.0f, -1, 8 }, { 8.6f, +1, 0 }, { 3.0f, +1, 4 }, { 3.0f, -1, 2 } };
    for (auto [start, delta, expected] : cases)
    {
        ProcessorHarness h;
        auto editor = openEditor (h.proc);
        // setRaw is used so a start like 8.6 is passed to the parameter as it stands.
        h.setRaw ("preset", start);
        GestureLog log;
        h.proc.parameters.getParameter ("preset")->addListener (&log);
        editor->changePreset (delta);
        h.proc.parameters.getParameter ("preset")->removeListener (&log);
        EXPECT_EQ (h.get ("preset"), (float) expected) << start << " " << delta;
        EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" }));
    }

    // A fresh harness. Next preset from the default gives 2, and two Previous clicks then reach 0,
    // so the keys step by one.
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    child<juce::Button> (*editor, "Next preset")->onClick();
    EXPECT_EQ (h.get ("preset"), 2.0f);
    child<juce::Button> (*editor, "Previous preset")->onClick();
    child<juce::Button> (*editor, "Previous preset")->onClick();
    EXPECT_EQ (h.get ("preset"), 0.0f);
}

//==================================================================================================
TEST (EditorTimer, ModuleActivityFollowsTheMetersScaledByGainReduction)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    auto& chain = h.proc.chain;
    // Clears every stage meter first. The assertions need all the following edits present when the
    // single tick reads the readout.
    publishReadout (chain, [] (auto& r) { r.stageMeters.fill (0.0f); });
    publishReadout (chain, [&] (auto& r) { r.stageMeters[1] = std::pow (10.0f, -36.0f / 20.0f); }); // m = 0.5
    publishReadout (chain, [&] (auto& r) { r.stageMeters[2] = std::pow (10.0f, -6.0f / 20.0f); });  // above -12 dB: 1
    // With the AGC meter at full and gain at -2 dB, the activity is |−2| / 4 = 0.5, as checked on
    // levels[3].
    publishReadout (chain, [&] (auto& r) { r.stageMeters[3] = 1.0f; });                              // AGC: scaled by |gain| / 4
    publishReadout (chain, [&] (auto& r) { r.agcGainDb = -2.0f; });
    publishReadout (chain, [&] (auto& r) { r.stageMeters[6] = 1.0f; }); // multiband: by the deepest band
    publishReadout (chain, [&] (auto& r) { r.bandGainReductionDb[3] = 6.0f; });
    // Although the true peak meter is full, a reduction of 0 dB must give an activity of 0.
    publishReadout (chain, [&] (auto& r) { r.stageMeters[17] = 1.0f; }); // true peak, no reduction
    publishReadout (chain, [&] (auto& r) { r.truePeakReductionDb = 0.0f; });
    editor->timerCallback();

    // The pointer is read again after later ticks, so the activity array is updated in place.
    const auto* levels = editor->rack().activity().data();
    EXPECT_NEAR (levels[0], 0.0f, 1.0e-6f);
    EXPECT_NEAR (levels[1], 0.5f, 1.0e-4f);
    EXPECT_NEAR (levels[2], 1.0f, 1.0e-6f);
    EXPECT_NEAR (levels[3], 0.5f, 1.0e-6f);
    EXPECT_NEAR (levels[6], 1.0f, 1.0e-6f);
    EXPECT_NEAR (levels[17], 0.0f, 1.0e-6f);

    // Instant rise, 0.8 per tick decay.
    publishReadout (chain, [&] (auto& r) { r.stageMeters[2] = 0.0f; });
    // The meter has dropped to 0, so the level decays: 1.0 × 0.8 = 0.8, then 0.8 × 0.8 = 0.64 on
    // the next tick.
    editor->timerCallback();
    EXPECT_NEAR (levels[2], 0.8f, 1.0e-6f);
    editor->timerCallback();
    EXPECT_NEAR (levels[2], 0.64f, 1.0e-6f);
}

TEST (EditorTimer, SnapshotHoldsAndHistoriesFreezeWhileBypassed)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    auto& chain = h.proc.chain;
    publishReadout (chain, [&] (auto& r) { r.agcGainDb = 4.0f; });
    publishReadout (chain, [&] (auto& r) { r.bandGainReductionDb[2] = 3.0f; });
    publishReadout (chain, [&] (auto& r) { r.inputPeakHold = 0.5f; });
    // Eight ticks at one history value every fourth tick leave the write index at 8 / 4 = 2.
    for (int t = 0; t < 8; ++t)
        editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->graphScreen().snapshot().agcGainDb, 4.0f);
    EXPECT_EQ (editor->graphScreen().historyWriteIndex(), 2); // one value every fourth tick
    // The first history entry holds the published input peak hold of 0.5.
    EXPECT_FLOAT_EQ (editor->graphScreen().inputHistory()[0], 0.5f);

    publishReadout (chain, [&] (auto& r) { r.bandGainReductionDb[2] = 0.0f; });
    editor->timerCallback();
    // After the band's reduction drops to 0, its peak falls by 0.06 dB in one tick, from 3 to
    // 2.94.
    EXPECT_NEAR (editor->graphScreen().bandGainReductionPeakDb (2), 3.0f - 0.06f, 1.0e-5f);

    h.set ("bypass", 1.0f);
    publishReadout (chain, [&] (auto& r) { r.agcGainDb = -9.0f; });
    // While bypassed, twenty ticks must change neither the snapshot, the history index nor the
    // band peak, even though the readout's AGC gain moved to -9.
    for (int t = 0; t < 20; ++t)
        editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->graphScreen().snapshot().agcGainDb, 4.0f);
    EXPECT_EQ (editor->graphScreen().historyWriteIndex(), 2);
    EXPECT_NEAR (editor->graphScreen().bandGainReductionPeakDb (2), 3.0f - 0.06f, 1.0e-5f);

    h.set ("bypass", 0.0f);
    // One tick after bypass is cleared is enough to take up the -9 dB gain.
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->graphScreen().snapshot().agcGainDb, -9.0f);
}

TEST (EditorTimer, RepaintsOnlyWhatMoved)
{
    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    auto& chain = h.proc.chain;
    // Painting after each tick, as a host window would, lets the afterglow settle before the idle
    // tick is checked.
    for (int t = 0; t < 8; ++t)
    {
        editor->timerCallback();
        paintOf (*editor); // as the host's window would after each tick
    }
    // Nothing moves: the graph's afterglow has settled, no bar, meter or lamp changes.
    editor->timerCallback();
    // With nothing changing, the tick must mark no area for repainting.
    EXPECT_TRUE (editor->areasRepaintedByLastTick().isEmpty());

    // A louder input lights meter segments: the input meter repaints, the faceplate does not.
    publishReadout (chain, [] (auto& r) { r.inputPeakHold = 0.5f; });
    editor->timerCallback();
    const auto& areas = editor->areasRepaintedByLastTick();
    // (62, 400) lies in the input meter; (360, 60) lies in the faceplate's top, which must stay
    // untouched.
    EXPECT_TRUE (areas.containsPoint ({ 62, 400 }));
    EXPECT_FALSE (areas.containsPoint ({ 360, 60 })) << "the faceplate's top is not repainted";

    // A parameter the faceplate shows (the EXTREME lamp) repaints it whole, once.
    h.set ("extreme", 1.0f);
    // Turning extreme on must mark the whole editor for repainting.
    editor->timerCallback();
    EXPECT_TRUE (editor->areasRepaintedByLastTick().containsRectangle (editor->getLocalBounds()));
    editor->timerCallback();
    // On the next tick the point (600, 140), inside the Extreme key's bounds from the layout test,
    // is no longer repainted, so the full repaint happens once.
    EXPECT_FALSE (editor->areasRepaintedByLastTick().containsPoint ({ 600, 140 }));
}

TEST (EditorTimer, MeterSegmentsAndLamps)
{
    // The cases fit 3 dB per segment from -60 dB, clamped to 0 to 20. For example, -30 dB gives
    // (−30 + 60) / 3 = 10, -56.99 dB just reaches 1, and +6 dB stays at 20.
    EXPECT_EQ (LevelMeter::litSegments (-60.0f), 0);
    EXPECT_EQ (LevelMeter::litSegments (-57.01f), 0);
    EXPECT_EQ (LevelMeter::litSegments (-56.99f), 1);
    EXPECT_EQ (LevelMeter::litSegments (-30.0f), 10);
    EXPECT_EQ (LevelMeter::litSegments (0.0f), 20);
    EXPECT_EQ (LevelMeter::litSegments (6.0f), 20);

    ProcessorHarness h;
    auto editor = openEditor (h.proc);
    auto& chain = h.proc.chain;
    publishReadout (chain, [&] (auto& r) { r.inputPeakHold = 1.0f; });   // 0 dB: all twenty, the top two red; OVL on
    publishReadout (chain, [&] (auto& r) { r.outputPeakHold = 0.0f; });  // nothing lit
    publishReadout (chain, [&] (auto& r) { r.truePeakActive = 1.0f; });  // CEILING lamp on
    editor->timerCallback(); // the meters show what the tick read
    const auto full = paintOf (*editor);
    EXPECT_EQ (full.getPixelAt (62, 369), juce::Colour (0xffff3322)); // segment 19
    EXPECT_EQ (full.getPixelAt (62, 373), juce::Colour (0xffff3322)); // segment 18
    EXPECT_EQ (full.getPixelAt (62, 377), juce::Colour (0xffff9f16)); // segment 17
    // The output meter, with nothing lit, shows the same dark segment colour the first editor test
    // finds on the input side.
    EXPECT_EQ (full.getPixelAt (657, 445), juce::Colour (0xff362312));

    publishReadout (chain, [&] (auto& r) { r.inputPeakHold = 0.998f; });
    publishReadout (chain, [&] (auto& r) { r.truePeakActive = 0.0f; });
    editor->timerCallback();
    const auto under = paintOf (*editor);
    // At 0.998 the OVL lamp at (60, 461) must differ from its lit state. The right-hand lamp at
    // (657, 461) changes because truePeakActive was cleared.
    EXPECT_NE (full.getPixelAt (60, 461), under.getPixelAt (60, 461)); // OVL lit at 0.999, not below
    EXPECT_NE (full.getPixelAt (657, 461), under.getPixelAt (657, 461));
    publishReadout (chain, [&] (auto& r) { r.inputPeakHold = 0.999f; });
    editor->timerCallback();
    // Raising the peak hold to 0.999 must light OVL again, matching the first snapshot pixel for
    // pixel.
    EXPECT_EQ (paintOf (*editor).getPixelAt (60, 461), full.getPixelAt (60, 461));
}

TEST (EditorWidgets, KnobPointerSweepsFromLowerLeftToLowerRight)
{
    // pointerAngle returns radians; this factor converts them to degrees for the checks.
    const float degrees = 180.0f / juce::MathConstants<float>::pi;
    // 0 maps to -135°, 0.5 to 0°, 1 to +135°, and inputs outside 0 to 1 are held at the ends.
    EXPECT_NEAR (faceplate::KnobLookAndFeel::pointerAngle (0.0f) * degrees, -135.0f, 1.0e-4f);
    EXPECT_NEAR (faceplate::KnobLookAndFeel::pointerAngle (0.5f) * degrees, 0.0f, 1.0e-4f);
    EXPECT_NEAR (faceplate::KnobLookAndFeel::pointerAngle (1.0f) * degrees, 135.0f, 1.0e-4f);
    EXPECT_NEAR (faceplate::KnobLookAndFeel::pointerAngle (1.7f) * degrees, 135.0f, 1.0e-4f);
    EXPECT_NEAR (faceplate::KnobLookAndFeel::pointerAngle (-0.3f) * degrees, -135.0f, 1.0e-4f);
}

TEST (EditorWidgets, DisplayKeysDrawNothingWhateverTheirCase)
{
    const auto image = editorresources::loadImage ("left_rest_png");
    // The three keys share one image and differ only in name, including case, yet all must paint
    // fully transparent.
    for (const char* name : { "Previous display", "NEXT DISPLAY", "Display" })
    {
        faceplate::ImageButton key (name, image, image);
        key.setSize (46, 56);
        const auto shot = key.createComponentSnapshot (key.getLocalBounds());
        // Samples every fifth pixel in both directions.
        for (int y = 0; y < shot.getHeight(); y += 5)
            for (int x = 0; x < shot.getWidth(); x += 5)
                ASSERT_EQ (shot.getPixelAt (x, y).getAlpha(), 0) << name;
    }
    // The same image under a preset key's name must draw, so whether anything is drawn depends on
    // the name.
    faceplate::ImageButton preset ("Next preset", image, image);
    preset.setSize (36, 48);
    const auto shot = preset.createComponentSnapshot (preset.getLocalBounds());
    EXPECT_GT (shot.getPixelAt (18, 24).getAlpha(), 0);
}

TEST (EditorWidgets, AutoSwitchLedAndRockerFaces)
{
    faceplate::AutoInputToggle autoSwitch ("Auto Input");
    autoSwitch.setSize (62, 16);
    const auto off = autoSwitch.createComponentSnapshot (autoSwitch.getLocalBounds());
    autoSwitch.setToggleState (true, juce::dontSendNotification);
    const auto on = autoSwitch.createComponentSnapshot (autoSwitch.getLocalBounds());
    // With the toggle on, the pixel at (7, 8) must be exactly the lit colour, and it must differ
    // from the off state.
    EXPECT_EQ (on.getPixelAt (7, 8), juce::Colour (0xffff9f16)); // the LED, centred at (7, 8)
    EXPECT_NE (off.getPixelAt (7, 8), on.getPixelAt (7, 8));

    faceplate::RockerToggle rocker ("Bypass", editorresources::loadImage ("bypass_rocker_strip_png"));
    rocker.setSize (48, 92);
    const auto up = rocker.createComponentSnapshot (rocker.getLocalBounds());
    rocker.setToggleState (true, juce::dontSendNotification);
    const auto down = rocker.createComponentSnapshot (rocker.getLocalBounds());
    // The rocker's face at (24, 50) must change between up and down.
    EXPECT_NE (up.getPixelAt (24, 50), down.getPixelAt (24, 50));

    // With an empty image the rocker paints nothing, so its centre stays transparent.
    faceplate::RockerToggle blank ("Bypass", {});
    blank.setSize (48, 92);
    const auto nothing = blank.createComponentSnapshot (blank.getLocalBounds());
    EXPECT_EQ (nothing.getPixelAt (24, 46).getAlpha(), 0);
}
} // namespace

namespace
{
TEST (Editor, ScreensKeepTheirBrightnessWhateverWasPaintedBefore)
{
    // The grey ring painted while auto input is on must not dim the images drawn after it.
    const auto brightestRed = [] (bool autoInput) {
        ProcessorHarness h;
        h.set ("autoInput", autoInput ? 1.0f : 0.0f);
        auto editor = openEditor (h.proc);
        const auto image = paintOf (*editor);
        int best = 0;
        // Scans the band between the two preset keys for the highest red value.
        for (int y = 100; y < 130; ++y)
            for (int x = 270; x < 410; ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };
    // Auto input on or off must leave this peak unchanged, so the ring painted for auto input does
    // not dim what is drawn after it.
    EXPECT_EQ (brightestRed (true), brightestRed (false));
    // The bound shows the scanned region really contains bright red, so the equality above
    // compares something visible.
    EXPECT_GT (brightestRed (false), 200);
}
} // namespace
