/*
 * Tests how the processor saves and restores its parameters, and checks its fixed identity. The
 * save and restore helpers wrap the processor's state calls, allValues snapshots every raw
 * parameter value so two snapshots compare position by position, blockFor frames any XML text as a
 * state block, and xmlText strips that frame off again. Good, damaged, hostile and fuzzed blocks
 * go through restore. Each test expects the values either to come back exactly, to fall back to
 * their defaults, or to stay untouched, and always to stay finite and in range. The last tests
 * check the name, programs, buses, MIDI flags and editor size.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
juce::MemoryBlock save (KorvaneTarvikAudioProcessor& proc)
{
    juce::MemoryBlock block;
    proc.getStateInformation (block);
    return block;
}

void restore (KorvaneTarvikAudioProcessor& proc, const juce::MemoryBlock& block)
{
    proc.setStateInformation (block.getData(), (int) block.getSize());
}

// Values are read by parameter ID in the order getParameters returns them, so vectors from two
// processors line up index by index.
std::vector<float> allValues (KorvaneTarvikAudioProcessor& proc)
{
    std::vector<float> values;
    for (auto* p : proc.getParameters())
        values.push_back (proc.parameters.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID())->load());
    return values;
}

juce::String xmlText (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    // Skips the 8-byte header of two 32-bit ints and drops the closing zero byte, hence size minus
    // 9: a 109-byte block yields 100 bytes of text.
    return juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
}

/** A state block around any XML text, as the framework writes one. */
juce::MemoryBlock blockFor (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // MemoryOutputStream::writeInt writes little-endian, so this frame matches the one the first
    // State test decodes.
    out.writeInt (0x21324356);
    // The length field counts UTF-8 bytes, not characters, which is what the saved block stores
    // (size minus 9 in the first State test).
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

/** Sets every parameter away from its default. */
void changeEverything (ProcessorHarness& h)
{
    // The first State test shows the defaults are input 0, preset 1, the three toggles 0 and every
    // stage on, so each value set here differs from its default.
    h.set ("input", 7.5f);
    h.set ("preset", 6.0f);
    h.set ("autoInput", 1.0f);
    h.set ("extreme", 1.0f);
    h.set ("bypass", 1.0f);
    for (const auto& stage : kStageSwitchParameters)
        h.set (stage.id, 0.0f);
}

//==================================================================================================
TEST (State, DefaultBlockHasTheFrameworkLayoutAndEveryDefault)
{
    KorvaneTarvikAudioProcessor proc;
    const auto block = save (proc);
    // More than 9 bytes means the header and closing zero leave at least one byte of XML text.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The second header int must equal the text length, i.e. the block size less 8 header bytes
    // and 1 terminator.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlText (block);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    // The state is written as single-line XML.
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    // One PARAM child per parameter, matching the 22 parameters the processor exposes.
    EXPECT_EQ (xml->getNumChildElements(), 22);

    std::map<juce::String, double> values;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
        // The -99 fallback makes a PARAM without a value attribute fail the default checks below.
        values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value", -99.0);
    }
    EXPECT_EQ (values["input"], 0.0);
    EXPECT_EQ (values["preset"], 1.0);
    for (const char* off : { "autoInput", "extreme", "bypass" })
        EXPECT_EQ (values[off], 0.0) << off;
    for (const auto& stage : kStageSwitchParameters)
        EXPECT_EQ (values[stage.id], 1.0) << stage.id;
}

TEST (State, SaveChangeEverythingRestoreGivesBackEveryValue)
{
    ProcessorHarness h;
    h.set ("input", -3.3f);
    h.set ("preset", 3.0f);
    h.set ("stageAgc", 0.0f);
    const auto saved = save (h.proc);
    // Snapshot taken after the three changes, so restore must return these and not the defaults.
    const auto expected = allValues (h.proc);

    changeEverything (h);
    // Confirms changeEverything really moved values, otherwise the restore check below would pass
    // trivially.
    EXPECT_NE (allValues (h.proc), expected);
    restore (h.proc, saved);
    EXPECT_EQ (allValues (h.proc), expected);
}

TEST (State, ABlockSavedBy410RestoresItsValuesAndTheLV2BlockIsTheSame)
{
    // Saved by 4.1.0 with DANCE, EXTREME, +2.5 dB, the AGC and the true-peak limiter off.
    juce::MemoryBlock old;
    // TARVIK_TEST_DATA_DIR is a string-literal macro joined to the file name by literal
    // concatenation.
    ASSERT_TRUE (juce::File (TARVIK_TEST_DATA_DIR "/state-saved-by-4.1.0.bin").loadFileAsData (old));
    // Starts from every default and overrides only the five values the block was saved with.
    auto expected = kt::defaultParameterValues();
    expected[kt::paramPreset] = 6.0f;
    expected[kt::paramExtreme] = 1.0f;
    expected[kt::paramInput] = 2.5f;
    expected[(size_t) kt::parameterIndex ("stageAgc")] = 0.0f;
    expected[(size_t) kt::parameterIndex ("stageTruePeak")] = 0.0f;

    ProcessorHarness h;
    // Moving every value first means any parameter the old block failed to set would show as a
    // mismatch.
    changeEverything (h);
    restore (h.proc, old);
    EXPECT_EQ (allValues (h.proc), std::vector<float> (expected.begin(), expected.end()));

    // The LV2 plug-in reads the same values from the same block, and writes blocks this reader takes.
    const auto values = KorvaneTarvikAudioProcessor::readStateBlock (old.getData(), old.getSize());
    ASSERT_TRUE (values.has_value());
    EXPECT_EQ (*values, expected);
    const auto written = KorvaneTarvikAudioProcessor::stateBlockFor (expected);
    // Round trip: a block written from the values reads back as the same values.
    EXPECT_EQ (KorvaneTarvikAudioProcessor::readStateBlock (written.getData(), written.getSize()), std::optional (expected));
}

TEST (State, RootNameIsCheckedWithoutRegardToCaseAndAlwaysSavedAsSTATE)
{
    // Builds a state naming preset and input under the given root tag, so only the root differs
    // between cases.
    const auto xml = [] (const char* root) {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><") + root
               + "><PARAM id=\"preset\" value=\"5\"/><PARAM id=\"input\" value=\"-4\"/></" + root + ">";
    };

    for (const char* root : { "STATE", "state", "State" })
    {
        ProcessorHarness h;
        restore (h.proc, blockFor (xml (root)));
        EXPECT_FLOAT_EQ (h.get ("preset"), 5.0f) << root;
        EXPECT_FLOAT_EQ (h.get ("input"), -4.0f) << root;
        // Whatever spelling of the root was read, the next save writes it as STATE.
        EXPECT_TRUE (xmlText (save (h.proc)).contains ("<STATE>")) << root;
    }

    for (const char* root : { "STATES", "PARAMS", "S" })
    {
        ProcessorHarness h;
        // Preset 2 is neither the default 1 nor the block's 5, so an unchanged value can't be
        // mistaken for a reset or a partial read.
        h.set ("preset", 2.0f);
        const auto before = allValues (h.proc);
        restore (h.proc, blockFor (xml (root)));
        EXPECT_EQ (allValues (h.proc), before) << root;
    }
}

TEST (State, AParameterMissingFromTheBlockTakesItsDefault)
{
    ProcessorHarness h;
    changeEverything (h);
    // Only extreme is named; the unknown JUNK element is skipped, and every other parameter,
    // including the stages changeEverything switched off, returns to its default.
    restore (h.proc, blockFor ("<?xml version=\"1.0\"?><STATE><PARAM id=\"extreme\" value=\"1\"/><JUNK a=\"b\"/></STATE>"));

    EXPECT_FLOAT_EQ (h.get ("extreme"), 1.0f);
    EXPECT_FLOAT_EQ (h.get ("input"), 0.0f);
    EXPECT_FLOAT_EQ (h.get ("preset"), 1.0f);
    EXPECT_FLOAT_EQ (h.get ("bypass"), 0.0f);
    for (const auto& stage : kStageSwitchParameters)
        EXPECT_FLOAT_EQ (h.get (stage.id), 1.0f) << stage.id;
    // Unknown elements are not carried into the next save.
    EXPECT_FALSE (xmlText (save (h.proc)).contains ("JUNK"));
}

TEST (State, ValuesThatAreNotFiniteNumbersTakeTheDefault)
{
    ProcessorHarness h;
    h.set ("input", 5.0f);
    // Text that would parse as NaN or infinity counts as unreadable, so input, preset and bypass
    // take their defaults.
    restore (h.proc, blockFor ("<?xml version=\"1.0\"?><STATE><PARAM id=\"input\" value=\"nan\"/>"
                               "<PARAM id=\"preset\" value=\"inf\"/><PARAM id=\"bypass\" value=\"-inf\"/></STATE>"));
    EXPECT_FLOAT_EQ (h.get ("input"), 0.0f);
    EXPECT_FLOAT_EQ (h.get ("preset"), 1.0f);
    EXPECT_FLOAT_EQ (h.get ("bypass"), 0.0f);
}

TEST (State, DamagedBlocksAreIgnoredWithoutChangingAnything)
{
    ProcessorHarness h;
    h.set ("preset", 0.0f);
    h.set ("input", 2.0f);
    const auto good = save (h.proc);

    ProcessorHarness other;
    changeEverything (other);
    const auto otherBlock = save (other.proc);
    const auto before = allValues (h.proc);

    std::vector<std::pair<const char*, juce::MemoryBlock>> damaged;
    damaged.push_back ({ "empty", juce::MemoryBlock() });
    // A valid 8-byte header with no text after it.
    damaged.push_back ({ "header only", juce::MemoryBlock (otherBlock.getData(), 8) });
    damaged.push_back ({ "truncated", juce::MemoryBlock (otherBlock.getData(), otherBlock.getSize() / 2) });
    auto wrongMagic = otherBlock;
    // Flipping one bit of the first byte breaks the header value.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x40;
    damaged.push_back ({ "wrong magic", wrongMagic });
    damaged.push_back ({ "malformed XML", blockFor ("<?xml version=\"1.0\"?><STATE><PARAM id=\"preset\" value=\"6\"") });
    damaged.push_back ({ "not XML", blockFor ("preset=6") });
    // Header with a zero length field followed by only the closing zero.
    damaged.push_back ({ "empty XML", blockFor ("") });

    for (const auto& [name, block] : damaged)
    {
        restore (h.proc, block);
        EXPECT_EQ (allValues (h.proc), before) << name;
    }
    // A null pointer with a non-zero size must be refused without reading memory.
    h.proc.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (h.proc), before);
    (void) good;
}

TEST (State, SeededFuzzNeverCrashesOrLeavesAnIllegalValue)
{
    ProcessorHarness donor;
    changeEverything (donor);
    const auto valid = save (donor.proc);

    ProcessorHarness h;
    // A fixed seed makes every round reproducible when an assertion names it.
    std::mt19937 rng (20261211u);
    // A value is legal when it is finite and inside its parameter's normalisable range, in plain
    // units since get reads the raw value.
    const auto legal = [&] {
        for (auto* p : h.proc.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const float v = h.get (ranged->getParameterID());
            if (! std::isfinite (v) || v < ranged->getNormalisableRange().start || v > ranged->getNormalisableRange().end)
                return false;
        }
        return true;
    };

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block;
        // Rounds cycle through four kinds: random noise, random byte changes, XML-like character
        // changes and truncation of a valid block.
        const int kind = round % 4;
        if (kind == 0)
        {
            // Pure noise, sometimes behind a valid magic number.
            block.setSize ((size_t) (rng() % 200));
            for (size_t i = 0; i < block.getSize(); ++i)
                static_cast<char*> (block.getData())[i] = (char) rng();
            if (block.getSize() >= 8 && rng() % 2)
            {
                juce::ByteOrder::littleEndianInt (block.getData());
                // swapIfBigEndian puts the header value in little-endian byte order on any host,
                // as writeInt produces it.
                const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
                std::memcpy (block.getData(), &magic, 4);
            }
        }
        else
        {
            block = valid;
            auto* bytes = static_cast<char*> (block.getData());
            // Between 1 and 8 changes per round.
            const int flips = 1 + (int) (rng() % 8);
            for (int i = 0; i < flips; ++i)
            {
                const size_t at = rng() % block.getSize();
                if (kind == 1)
                    bytes[at] = (char) rng();                         // random byte
                else if (kind == 2)
                    bytes[at] = "<>\"=/ 0123456789.-eE"[rng() % 20]; // XML-ish damage
                else
                    block.setSize (at, false);                        // truncation
                // Truncating at position 0 empties the block, and the next rng() % getSize() would
                // divide by zero, so the loop stops.
                if (block.getSize() == 0)
                    break;
                // setSize can move the data, so the pointer is fetched again before the next
                // change.
                bytes = static_cast<char*> (block.getData());
            }
        }

        restore (h.proc, block);
        ASSERT_TRUE (legal()) << "round " << round;
    }

    // Still a working processor afterwards: a valid block restores exactly.
    restore (h.proc, valid);
    // After 3000 damaged restores the processor still takes a valid block exactly.
    EXPECT_EQ (allValues (h.proc), allValues (donor.proc));
}

TEST (State, ValuesThatAreNotPlainNumbersTakeTheDefault)
{
    // Each text is one a lenient number reader might half-accept, e.g. "5abc" as 5, "0x10" as hex,
    // "1e999" as infinity; all must be rejected.
    for (const char* text : { "abc", "", "0x10", " ", "1e", "--1", "5abc", "1,5", "1e-999", "1e999" })
    {
        ProcessorHarness h;
        // Values set away from their defaults, so reading a default proves the field was rejected
        // rather than left alone.
        h.set ("input", 5.0f);
        h.set ("preset", 4.0f);
        h.set ("stageAgc", 0.0f);
        const juce::String v (text);
        restore (h.proc, blockFor ("<?xml version=\"1.0\"?><STATE><PARAM id=\"input\" value=\"" + v + "\"/><PARAM id=\"preset\" value=\""
                                   + v + "\"/><PARAM id=\"stageAgc\" value=\"" + v + "\"/></STATE>"));
        EXPECT_FLOAT_EQ (h.get ("input"), 0.0f) << "'" << text << "'";
        EXPECT_FLOAT_EQ (h.get ("preset"), 1.0f) << "'" << text << "'";
        EXPECT_FLOAT_EQ (h.get ("stageAgc"), 1.0f) << "'" << text << "'";
    }
    ProcessorHarness h;
    // Surrounding spaces, an exponent and a leading plus sign are still read as plain numbers.
    restore (h.proc, blockFor ("<?xml version=\"1.0\"?><STATE><PARAM id=\"input\" value=\" -2.5e0 \"/><PARAM id=\"preset\" value=\"+3\"/></STATE>"));
    EXPECT_FLOAT_EQ (h.get ("input"), -2.5f) << "plain decimal numbers still read";
    EXPECT_FLOAT_EQ (h.get ("preset"), 3.0f);
}

TEST (State, HostileBlocksAreRefusedBeforeParsingAndChangeNothing)
{
    const juce::String head ("<?xml version=\"1.0\"?>");
    const juce::String good ("<PARAM id=\"preset\" value=\"6\"/>");
    std::vector<std::pair<const char*, juce::MemoryBlock>> hostile;
    // 30000 nested elements, far deeper than a state ever needs.
    hostile.push_back ({ "nested 30000 deep", blockFor (head + "<STATE>" + juce::String::repeatedString ("<a>", 30000) + good
                                                        + juce::String::repeatedString ("</a>", 30000) + "</STATE>") });
    // A PARAM with a child element is nesting beyond what a state has, so it is refused too.
    hostile.push_back ({ "nested 3 deep", blockFor (head + "<STATE><PARAM id=\"preset\" value=\"6\"><x/></PARAM></STATE>") });
    // The entity expands to two copies of itself, so expansion never ends.
    hostile.push_back ({ "self-referencing entity", blockFor ("<!DOCTYPE s [<!ENTITY a \"&a;&a;\">]><STATE><PARAM id=\"preset\" value=\"&a;\"/></STATE>") });
    hostile.push_back ({ "entity behind the declaration", blockFor (head + "<!DOCTYPE STATE [<!ENTITY six \"6\">]><STATE><PARAM id=\"preset\" value=\"&six;\"/></STATE>") });
    hostile.push_back ({ "CDATA", blockFor (head + "<STATE><![CDATA[x]]>" + good + "</STATE>") });
    // 1 << 20 is 1,048,576 spaces, which with the markup puts the text over 1 MB.
    hostile.push_back ({ "over 1 MB", blockFor (head + "<STATE>" + good + juce::String::repeatedString (" ", 1 << 20) + "</STATE>") });

    for (const auto& [name, block] : hostile)
    {
        ProcessorHarness h;
        h.set ("preset", 2.0f);
        const auto before = allValues (h.proc);
        // A non-empty description from problemWithStateBlock means the block is refused before any
        // XML parse.
        EXPECT_TRUE (KorvaneTarvikAudioProcessor::problemWithStateBlock (block.getData(), block.getSize()).isNotEmpty()) << name;
        restore (h.proc, block);
        EXPECT_EQ (allValues (h.proc), before) << name;
    }

    // Quotes may hold '>' and '/', and comments are markup a parser skips: still a state.
    ProcessorHarness h;
    // The leading comment and the quoted '>' and '/' in an attribute must not trip the pre-parse
    // check.
    restore (h.proc, blockFor (head + "<!-- saved --><STATE><PARAM note=\"a>/b\" id=\"preset\" value=\"6\"/></STATE>"));
    EXPECT_FLOAT_EQ (h.get ("preset"), 6.0f);
}

TEST (State, CutShortAnywhereOrWithAQuoteInAClosingTagIsRefusedWhole)
{
    ProcessorHarness donor;
    changeEverything (donor);
    const auto valid = save (donor.proc);

    ProcessorHarness h;
    h.set ("preset", 2.0f);
    h.set ("input", -4.0f);
    const auto before = allValues (h.proc);

    // Every length short of the whole XML text (the last byte is the frame's closing zero).
    for (size_t length = 0; length + 1 < valid.getSize(); ++length)
    {
        restore (h.proc, juce::MemoryBlock (valid.getData(), length));
        ASSERT_EQ (allValues (h.proc), before) << "cut to " << length << " bytes";
    }
    // Dropping only the closing zero leaves the full XML text, which is still accepted.
    restore (h.proc, juce::MemoryBlock (valid.getData(), valid.getSize() - 1));
    EXPECT_EQ (allValues (h.proc), allValues (donor.proc)) << "the XML whole without the closing zero is still a state";

    // A quote in a closing tag, then deep nesting: about 90 KB that once exhausted the stack.
    const auto quoted = blockFor ("<?xml version=\"1.0\"?><STATE><b></b\"><c>" + juce::String::repeatedString ("<c>", 30000));
    // 30000 copies of the 3-byte "<c>" alone give 90000 bytes.
    EXPECT_GT (quoted.getSize(), 90000u);
    ProcessorHarness other;
    other.set ("preset", 2.0f);
    const auto otherBefore = allValues (other.proc);
    EXPECT_TRUE (KorvaneTarvikAudioProcessor::problemWithStateBlock (quoted.getData(), quoted.getSize()).isNotEmpty());
    restore (other.proc, quoted);
    EXPECT_EQ (allValues (other.proc), otherBefore);
}

TEST (State, SeededFuzzWithDeepNestingAndEntitiesNeverCrashes)
{
    std::mt19937 rng (777u);
    const char* pieces[] = { "<a>", "</a>", "<STATE>", "</STATE>", "<PARAM id=\"preset\" value=\"3\"/>", "<!DOCTYPE x [", "<!ENTITY e \"&e;\">",
                             "]>", "&e;", "<?xml version=\"1.0\"?>", "\"", "'", "<", ">", "/>", "<!--", "-->", "\xff", "</b\">", "<c>" };
    ProcessorHarness h;
    for (int round = 0; round < 1000; ++round)
    {
        juce::String xml;
        // Up to 399 pieces per round, each repeated 1 to 50 times, so a single round can nest
        // thousands deep or chain many entity references.
        const int count = (int) (rng() % 400);
        for (int i = 0; i < count; ++i)
        {
            const auto& piece = pieces[rng() % std::size (pieces)];
            xml << juce::String::repeatedString (piece, 1 + (int) (rng() % 50));
        }
        restore (h.proc, blockFor (xml));
        for (auto* p : h.proc.getParameters())
            ASSERT_TRUE (std::isfinite (p->getValue())) << "round " << round;
    }
}

TEST (State, RestoringAutoInputOffKeepsTheTrimWhereAutoInputLeftIt)
{
    ProcessorHarness h;
    h.set ("autoInput", 1.0f);
    h.prepare (48000.0);
    // One block with auto input on, so it takes over from the applied trim.
    h.process (testsig::Stereo (480), 480);
    h.proc.chain.inputTrim.autoTrimDb = -9.0f; // where auto input has taken the trim
    // 9600 samples at 48 kHz is 200 ms, ten of the trim's 20 ms time constants, so the trim
    // settles at -9 dB.
    h.process (testsig::Stereo (9600), 480);

    ProcessorHarness saved;
    saved.set ("input", 4.0f);
    // The saved state has auto input off and input at 4 dB; restoring it must leave the trim where
    // auto input took it, not jump to 4.
    restore (h.proc, save (saved.proc));
    h.process (testsig::Stereo (9600), 480);
    EXPECT_NEAR (h.proc.chain.inputTrim.trimDb, -9.0f, 0.01f);

    // A real knob change afterwards does take over, and the trim glides to the new value.
    h.set ("input", 4.5f);
    h.process (testsig::Stereo (9600), 480);
    EXPECT_NEAR (h.proc.chain.inputTrim.trimDb, 4.5f, 0.01f);
}

//==================================================================================================
TEST (Identity, NameProgramsBusesAndMidi)
{
    KorvaneTarvikAudioProcessor proc;
    EXPECT_EQ (proc.getName(), "KORVANE Tarvik 4.1");
    EXPECT_EQ (proc.getNumPrograms(), 1);
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_EQ (proc.getProgramName (0), "");
    EXPECT_EQ (proc.getProgramName (5), "");
    // With one program, changing the program or renaming it has no effect, as the two checks after
    // it show.
    proc.setCurrentProgram (3);
    proc.changeProgramName (0, "x");
    EXPECT_EQ (proc.getCurrentProgram(), 0);
    EXPECT_EQ (proc.getProgramName (0), "");
    EXPECT_EQ (proc.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (proc.acceptsMidi());
    EXPECT_FALSE (proc.producesMidi());
    EXPECT_FALSE (proc.isMidiEffect());
    EXPECT_TRUE (proc.hasEditor());

    EXPECT_EQ (proc.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (proc.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (proc.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (proc.getMainBusNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    // Only matching mono or stereo input and output layouts are accepted.
    const std::tuple<Set, Set, bool> layouts[] = {
        { Set::stereo(), Set::stereo(), true }, { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false }, { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::disabled(), Set::disabled(), false },
    };
    for (const auto& [in, out, supported] : layouts)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (proc.checkBusesLayoutSupported (layout), supported) << in.getDescription() << " -> " << out.getDescription();
    }
}

TEST (Identity, EditorOpensAtItsFixedSizeAndPaintsWithoutADisplay)
{
    KorvaneTarvikAudioProcessor proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor (proc.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 614);
    // The snapshot paints the editor offscreen, so no display is needed.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 720);
}
} // namespace
