/*
 * Turns the figures of a render into text and JSON. StageReductions::add folds each block's chain
 * readout into per-stage maxima and an AGC range. FileReport carries those and the loudness
 * figures into batchLine, batchTable and fileJson. jsonNumber rounds every JSON figure and turns
 * infinite or NaN values into null, and reductionsJson is also used for the per-second meter
 * lines. fixed and durationText give the text forms, and left and right pad the columns of
 * loudnessTable and batchTable.
 */
#include "RenderReport.h"

#include <cmath>

namespace kt::tools
{
juce::var jsonNumber (double value)
{
    // Non-finite values, such as the figures of silence, become a void var, which JSON writes as
    // null.
    if (! std::isfinite (value))
        return {};
    const double rounded = std::round (value * 100.0) / 100.0;
    // Rounding to two decimals turns 1.234 into 1.23. It turns -0.004 into round(-0.4) / 100, a
    // negative zero, which compares equal to 0.0 and is swapped for a plain 0.0, so the report
    // never shows -0.
    return rounded == 0.0 ? 0.0 : rounded; // no -0
}

juce::var reductionsJson (const StageReductions& r)
{
    auto* agc = new juce::DynamicObject();
    agc->setProperty ("minDb", jsonNumber (r.agcMinDb));
    agc->setProperty ("maxDb", jsonNumber (r.agcMaxDb));

    juce::Array<juce::var> bands;
    // bandDb keeps band order, so an index into the JSON array is the band index.
    for (float band : r.bandDb)
        bands.add (jsonNumber (band));

    auto* o = new juce::DynamicObject();
    o->setProperty ("agcGainDb", agc);
    o->setProperty ("postCompressorDb", jsonNumber (r.postCompressorDb));
    o->setProperty ("multibandDb", bands);
    o->setProperty ("hfLimiterDb", jsonNumber (r.hfLimiterDb));
    o->setProperty ("fmClipperActivityDb", jsonNumber (r.fmClipperDb));
    o->setProperty ("bassClipperDb", jsonNumber (r.bassClipperDb));
    o->setProperty ("truePeakLimiterDb", jsonNumber (r.truePeakLimiterDb));
    return o;
}

namespace
{
juce::var loudnessJson (const LoudnessFigures& f)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("integratedLufs", jsonNumber (f.integratedLufs));
    o->setProperty ("rangeLu", jsonNumber (f.rangeLu));
    o->setProperty ("truePeakDbtp", jsonNumber (f.truePeakDbtp));
    o->setProperty ("samplePeakDbfs", jsonNumber (f.samplePeakDbfs));
    return o;
}

const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x86\x92"));

juce::String right (const juce::String& text, int width) { return text.paddedLeft (' ', width); }
// Pads on the right up to width; longer text is not cut, so a column can grow past its width.
juce::String left (const juce::String& text, int width) { return text + juce::String::repeatedString (" ", width - text.length()); }

juce::var settingsJson (const RenderSettings& s)
{
    auto* stages = new juce::DynamicObject();
    // Each stage id becomes a key holding its on/off flag, taken in the vector's order.
    for (const auto& [id, on] : s.stages)
        stages->setProperty (id, on);

    auto* o = new juce::DynamicObject();
    o->setProperty ("preset", s.preset);
    o->setProperty ("presetIndex", s.presetIndex);
    o->setProperty ("extreme", s.extreme);
    o->setProperty ("bypass", s.bypass);
    o->setProperty ("autoInput", s.autoInput);
    o->setProperty ("inputDb", jsonNumber (s.inputDb));
    o->setProperty ("stages", stages);
    o->setProperty ("blockSize", s.blockSize);
    o->setProperty ("keepLatency", s.keepLatency);
    // floatOutput is tested first, so with both flags set the report says 32-bit float WAV.
    o->setProperty ("outputFormat", s.floatOutput ? "32-bit float WAV" : s.flacOutput ? "24-bit FLAC" : "24-bit WAV");
    return o;
}

juce::var fileJson (const FileReport& r)
{
    auto* o = new juce::DynamicObject();
    // The demo has no input file, so inputName stands in for its path.
    o->setProperty ("input", r.inputFile == juce::File() ? r.inputName : r.inputFile.getFullPathName());
    o->setProperty ("output", r.outputFile.getFullPathName());
    o->setProperty ("ok", r.ok);
    // A failed file gets only its names, ok and the error, and none of the measurement keys.
    if (! r.ok)
    {
        o->setProperty ("error", r.error);
        return o;
    }
    if (r.plotFile != juce::File())
        o->setProperty ("plot", r.plotFile.getFullPathName());
    o->setProperty ("sampleRate", r.sampleRate);
    o->setProperty ("channels", r.channels);
    // Seconds are rounded to 0.001 directly rather than through jsonNumber, so the length keeps
    // millisecond detail; seconds() is 0 when sampleRate is 0.
    o->setProperty ("seconds", std::round (r.seconds() * 1000.0) / 1000.0);
    o->setProperty ("speed", jsonNumber (r.speed()));
    o->setProperty ("nonFiniteSamples", r.nonFiniteSamples);
    // firstNonFiniteFrame stays -1 when every input sample was a number, and then the key is left
    // out. Otherwise frame 24000 at 48000 Hz gives 0.5.
    if (r.firstNonFiniteFrame >= 0)
        o->setProperty ("firstNonFiniteSeconds", jsonNumber ((double) r.firstNonFiniteFrame / r.sampleRate));

    auto* loudness = new juce::DynamicObject();
    loudness->setProperty ("input", loudnessJson (r.inputLoudness));
    loudness->setProperty ("output", loudnessJson (r.outputLoudness));
    o->setProperty ("loudness", loudness);
    o->setProperty ("largestGainReduction", reductionsJson (r.reductions));
    return o;
}
} // namespace

//==================================================================================================
void StageReductions::add (const kt::ChainReadout& p)
{
    const float agc = p.agcGainDb;
    // The first block sets both ends of the AGC range to its gain, because the 0.0 starting values
    // are not a gain the AGC showed; later blocks only widen the range.
    agcMinDb = any ? std::min (agcMinDb, agc) : agc;
    agcMaxDb = any ? std::max (agcMaxDb, agc) : agc;
    any = true;

    // Every reduction is a running maximum starting from 0, so a stage that never reduced, or
    // published only negative numbers, reports 0.
    postCompressorDb = std::max (postCompressorDb, p.postCompReductionDb);
    for (size_t i = 0; i < bandDb.size(); ++i)
        bandDb[i] = std::max (bandDb[i], p.bandGainReductionDb[i]);
    hfLimiterDb = std::max (hfLimiterDb, p.hfLimiterReductionDb);
    fmClipperDb = std::max (fmClipperDb, p.fmClipperActivityDb);
    bassClipperDb = std::max (bassClipperDb, p.bassClipperReductionDb);
    truePeakLimiterDb = std::max (truePeakLimiterDb, p.truePeakReductionDb);
}

juce::StringArray RenderSettings::stagesOff() const
{
    juce::StringArray off;
    // Keeps the order of stages, so the summary lists the stages that are off in that same order.
    for (const auto& [id, on] : stages)
        if (! on)
            off.add (id);
    return off;
}

//==================================================================================================
juce::String fixed (double value, int decimals)
{
    if (std::isnan (value))
        return "?";
    if (std::isinf (value))
        return value < 0.0 ? "-inf" : "inf";
    auto text = juce::String (value, decimals);
    // Rounding can leave a minus sign on a zero: -0.04 with one decimal gives text made only of a
    // minus, zeros and a point, and the sign is dropped. "-0.5" keeps its sign because it contains
    // a 5.
    if (text.startsWithChar ('-') && text.containsOnly ("-0."))
        text = text.substring (1);
    return text;
}

juce::String durationText (double seconds)
{
    // Negative durations clamp to 0 and the rest round to whole seconds. 3725.4 gives 3725, so h =
    // 1, m = 2, s = 5 and "1:02:05"; 65 gives "1:05".
    const auto total = (juce::int64) std::llround (std::max (0.0, seconds));
    const auto h = total / 3600, m = (total / 60) % 60, s = total % 60;
    const auto two = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return h > 0 ? juce::String (h) + ":" + two (m) + ":" + two (s) : juce::String (m) + ":" + two (s);
}

juce::String loudnessTable (const LoudnessFigures& in, const LoudnessFigures& out)
{
    constexpr int labelWidth = 20, valueWidth = 7;
    // Each row is the label padded to 20, then the input figure right-aligned in 7, the arrow, and
    // the output figure right-aligned in 7, all at fixed's default of one decimal.
    const auto row = [&] (const char* label, double a, double b) {
        return left (label, labelWidth) + right (fixed (a), valueWidth) + "  " + arrow + " " + right (fixed (b), valueWidth) + "\n";
    };
    return left ("loudness", labelWidth) + right ("input", valueWidth) + "  " + arrow + " " + right ("output", valueWidth) + "\n"
           + row ("integrated LUFS", in.integratedLufs, out.integratedLufs)
           + row ("loudness range LU", in.rangeLu, out.rangeLu)
           + row ("true peak dBTP", in.truePeakDbtp, out.truePeakDbtp)
           + row ("sample peak dBFS", in.samplePeakDbfs, out.samplePeakDbfs);
}

juce::String batchLine (const FileReport& r, int number, int count)
{
    // Reads the integrated loudness before and after, the output true peak and the speed, each at
    // one decimal, so it is meant for a file that rendered.
    return "[" + juce::String (number) + "/" + juce::String (count) + "] " + r.inputName + ": " + durationText (r.seconds())
           + ", " + fixed (r.inputLoudness.integratedLufs) + " " + arrow + " " + fixed (r.outputLoudness.integratedLufs)
           + " LUFS, true peak " + fixed (r.outputLoudness.truePeakDbtp) + " dBTP, " + fixed (r.speed()) + "x real time, written to "
           + r.outputFile.getFullPathName();
}

juce::String batchTable (const std::vector<FileReport>& reports)
{
    constexpr int maxNameWidth = 40;
    // Starts at 4, the width of the "file" heading, and widens to the longest input name, capped
    // at 40.
    int nameWidth = 4;
    for (const auto& r : reports)
        nameWidth = std::max (nameWidth, std::min (maxNameWidth, r.inputName.length()));

    const auto name = [&] (const juce::String& text) {
        // A name wider than the column keeps its end: at width 40, a 50-character name becomes
        // "..." plus its last 37 characters, exactly 40.
        return left (text.length() > nameWidth ? "..." + text.getLastCharacters (nameWidth - 3) : text, nameWidth);
    };

    juce::String table;
    constexpr int w = 10;
    table << name ("file") << right ("length", w) << right ("in LUFS", w) << right ("out LUFS", w) << right ("out dBTP", w)
          << right ("speed", w) << "  result\n";

    int failed = 0;
    for (const auto& r : reports)
    {
        table << name (r.inputName);
        if (r.ok)
            table << right (durationText (r.seconds()), w) << right (fixed (r.inputLoudness.integratedLufs), w)
                  << right (fixed (r.outputLoudness.integratedLufs), w) << right (fixed (r.outputLoudness.truePeakDbtp), w)
                  << right (fixed (r.speed()) + "x", w) << "  ok\n";
        else
            table << right ("-", w) << right ("-", w) << right ("-", w) << right ("-", w) << right ("-", w) << "  FAILED: " << r.error << "\n";
        failed += r.ok ? 0 : 1;
    }

    const auto count = (int) reports.size();
    // For example "3 of 4 files rendered, 1 failed"; the failed part appears only when something
    // failed.
    table << (count - failed) << " of " << count << " files rendered";
    if (failed > 0)
        table << ", " << failed << " failed";
    return table << "\n";
}

juce::var jsonReport (const RenderSettings& settings, const std::vector<FileReport>& reports)
{
    juce::Array<juce::var> files;
    for (const auto& r : reports)
        files.add (fileJson (r));

    auto* o = new juce::DynamicObject();
    o->setProperty ("tool", "tarvik-render");
    o->setProperty ("version", TARVIK_VERSION);
    o->setProperty ("settings", settingsJson (settings));
    o->setProperty ("files", files);
    return o;
}
} // namespace kt::tools
