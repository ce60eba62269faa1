// tarvik-render: runs the plug-in's processor over audio files offline, block by block, the way
// a host would, and writes the results as WAV. See renderHelpText() for the command line.

#include "render/RenderJob.h"
#include "render/RenderOptions.h"
#include "render/RenderReport.h"
#include "render/StreamRender.h"
#include "common/DemoProgramme.h"
#include "common/SafeFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <semaphore.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace
{
using namespace kt::tools;

std::atomic<bool> stopRequested { false };
std::atomic<bool> runFinished { false };
static_assert (std::atomic<bool>::is_always_lock_free); // set from a signal handler
sem_t stopSignal;

/** What the watchdog says when it has to end a run: a file render leaves nothing behind, a
    stream has written what it processed. */
std::atomic<const char*> interruptedMessage { "tarvik-render: interrupted; nothing was written\n" };

extern "C" void requestStop (int)
{
    stopRequested.store (true);
    sem_post (&stopSignal); // async-signal-safe: wakes the watchdog
}

/** How long an interrupted run may take to stop on its own before the watchdog ends it. */
constexpr int kStopGraceMs = 250;

/** Ctrl-C or SIGTERM ask every step to stop, and each does within a block or a read. Should one
    be stuck (a read that does not return), this ends the process anyway, shortly after the
    request: the temporary files are deleted first, so nothing is left behind. */
void watchStopRequests()
{
    while (sem_wait (&stopSignal) != 0)
        ;
    std::this_thread::sleep_for (std::chrono::milliseconds (kStopGraceMs));
    if (runFinished.load())
        return;
    SafeFile::deleteAllTemporaryFiles();
    const char* message = interruptedMessage.load();
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, std::strlen (message));
    _exit (kExitInterrupted);
}

juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

/** A failure of the whole run, before any file is rendered. */
[[noreturn]] void fail (const juce::String& message, int exitCode = kExitIo)
{
    throw RenderFailure { message, exitCode };
}

void checkFolderFor (const juce::File& file, const juce::String& what)
{
    if (file.isDirectory())
        fail ("cannot write " + what + quoted (file) + ": it is a folder");
    if (! file.getParentDirectory().isDirectory())
        fail ("cannot write " + what + quoted (file) + ": its folder does not exist");
}

/** Writes a small file whole or not at all. */
void writeFileSafely (const juce::File& target, const void* data, size_t size, const juce::String& what)
{
    checkFolderFor (target, what);
    try
    {
        SafeFile::writeWhole (target, data, size);
    }
    catch (const WriteError& e)
    {
        fail (juce::String (e.what()).replace ("cannot write ", "cannot write " + what));
    }
}

//==================================================================================================
/** The bar on stderr: percentage, speed and time left. It only appears on a terminal, and only
    once a render has run long enough for it to be worth watching. */
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled) : active (enabled && isatty (STDERR_FILENO) != 0) {}

    ~ProgressBar() { clear(); }

    /** secondsDone of totalSeconds of programme rendered; filesDone of fileCount finished. */
    void update (double secondsDone, double totalSeconds, int filesDone, int fileCount)
    {
        if (! active)
            return;
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now - startMs < 300.0 || now - lastDrawMs < 100.0)
            return;
        lastDrawMs = now;

        constexpr int width = 24;
        const double fraction = totalSeconds > 0.0 ? juce::jlimit (0.0, 1.0, secondsDone / totalSeconds) : 0.0;
        const int filled = (int) (fraction * width);
        const double elapsed = (now - startMs) / 1000.0;
        const double speed = elapsed > 0.0 ? secondsDone / elapsed : 0.0;
        const double left = speed > 0.0 ? (totalSeconds - secondsDone) / speed : 0.0;

        juce::String line ("\rrendering ");
        if (fileCount > 1)
            line << filesDone << "/" << fileCount << " files ";
        line << "[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", width - filled) << "] "
             << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "%  " << fixed (speed) << "x real time  "
             << (speed > 0.0 ? durationText (left) : juce::String ("-:--")) << " left \033[K";
        std::fputs (line.toRawUTF8(), stderr);
        std::fflush (stderr);
        drawn = true;
    }

    void clear()
    {
        if (drawn)
        {
            std::fputs ("\r\033[K", stderr);
            std::fflush (stderr);
            drawn = false;
        }
    }

private:
    bool active;
    bool drawn = false;
    double startMs = juce::Time::getMillisecondCounterHiRes();
    double lastDrawMs = 0.0;
};

//==================================================================================================
// A run, step by step: check what concerns the whole run, render the files side by side, write
// the run's own files and summary, and work out the exit status.

/** Checks everything that concerns the whole run before anything is rendered; throws
    RenderFailure. Returns whether --plot names a folder (then each input gets a picture in it). */
bool checkRun (const RenderOptions& options, const juce::File& here)
{
    if (options.outputFolder.isNotEmpty())
    {
        const auto folder = here.getChildFile (options.outputFolder);
        if (folder.existsAsFile())
            fail ("output folder " + quoted (folder) + " is a file");
        if (! folder.isDirectory())
            fail ("output folder " + quoted (folder) + " does not exist");
    }
    if (const auto clash = findOutputClash (options, here); clash.isNotEmpty())
        fail (clash, kExitUsage);

    const bool plotToFolder = options.plotPath.isNotEmpty() && here.getChildFile (options.plotPath).isDirectory();
    if (options.plotPath.isNotEmpty() && ! plotToFolder)
    {
        if (options.isBatch())
            fail ("with several INPUTs, --plot needs an existing folder, not " + quoted (here.getChildFile (options.plotPath)), kExitUsage);
        checkFolderFor (here.getChildFile (options.plotPath), "picture ");
    }
    if (options.jsonPath.isNotEmpty() && ! options.jsonToStdout())
        checkFolderFor (here.getChildFile (options.jsonPath), "report ");
    if (options.saveStateFile.isNotEmpty())
        checkFolderFor (here.getChildFile (options.saveStateFile), "");
    if (const auto clash = findFileClash (options, here, plotToFolder); clash.isNotEmpty())
        fail (clash, kExitUsage);
    return plotToFolder;
}

/** How many files are rendered at once: --jobs, else one per core, and never more than there are. */
int workerCount (const RenderOptions& options)
{
    return std::max (1, std::min (options.renderCount(), options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus()));
}

/** One file's audio work, done on the pool. */
class ProcessJob final : public juce::ThreadPoolJob
{
public:
    ProcessJob (RenderJob& jobToRun, int fileIndex, juce::WaitableEvent& whenDone)
        : juce::ThreadPoolJob ("tarvik-render " + juce::String (fileIndex + 1)), job (jobToRun), index (fileIndex), wake (whenDone)
    {
    }

    JobStatus runJob() override
    {
        try
        {
            job.process (stopRequested);
        }
        catch (const RenderFailure& f)
        {
            failure = f;
        }
        catch (const std::exception& e)
        {
            failure = RenderFailure { e.what(), kExitIo };
        }
        done.store (true);
        wake.signal();
        return jobHasFinished;
    }

    RenderJob& job;
    const int index;
    std::optional<RenderFailure> failure; ///< read once done is set
    std::atomic<bool> done { false };

private:
    juce::WaitableEvent& wake;
};

/** Told of each file as it ends, whichever way: its index and its failure (nullptr when it was
    rendered). Called on the main thread. */
using FileOver = std::function<void (int index, const RenderFailure* failure)>;

/** Renders the files, up to `workers` side by side. A file is opened (prepare()) and put in place
    (finish()) on this thread, as RenderJob asks, and processed on a juce::ThreadPool; no more
    than `workers` are open at once. Once a stop is requested no further file is started.
    Returns how many were started: those from there on were not. */
int renderFiles (std::vector<std::unique_ptr<RenderJob>>& jobs, int workers, bool showProgress, const FileOver& fileOver)
{
    const int count = (int) jobs.size();
    ProgressBar progress (showProgress);

    // How long each file is, for the progress bar: known once its header was read (no file is
    // opened twice); until then, guessed as long as the average of those known.
    std::vector<double> seconds ((size_t) count, -1.0);
    double secondsFinished = 0.0;
    int finished = 0;
    const auto estimatedTotal = [&] {
        double known = 0.0;
        int knownCount = 0;
        for (const auto s : seconds)
            if (s >= 0.0)
                known += s, ++knownCount;
        return knownCount == 0 ? 0.0 : known + (known / knownCount) * (count - knownCount);
    };
    const auto over = [&] (int index, const RenderFailure* failure) {
        ++finished;
        secondsFinished += std::max (0.0, seconds[(size_t) index]);
        progress.clear();
        fileOver (index, failure);
    };

    juce::WaitableEvent wake;
    std::vector<std::unique_ptr<ProcessJob>> open; // declared before the pool, which lets go of them first
    juce::ThreadPool pool (workers);
    int next = 0;

    while (true)
    {
        // Open files while there are workers free; a file that cannot even start is over at once.
        while ((int) open.size() < workers && next < count && ! stopRequested.load())
        {
            const int index = next++;
            auto& job = *jobs[(size_t) index];
            try
            {
                job.prepare (stopRequested);
                seconds[(size_t) index] = job.report.sampleRate > 0.0 ? (double) job.programmeLength() / job.report.sampleRate : 0.0;
            }
            catch (const RenderFailure& f)
            {
                job.close();
                over (index, &f);
                continue;
            }
            open.push_back (std::make_unique<ProcessJob> (job, index, wake));
            pool.addJob (open.back().get(), false);
        }

        if (open.empty())
            break;

        wake.wait (100);

        double secondsDone = secondsFinished;
        for (const auto& file : open)
            if (file->job.programmeLength() > 0)
                secondsDone += seconds[(size_t) file->index] * (double) file->job.samplesDone.load() / (double) file->job.programmeLength();
        progress.update (secondsDone, estimatedTotal(), finished, count);

        // Put the processed files in place, on this thread.
        for (auto it = open.begin(); it != open.end();)
        {
            auto& file = **it;
            if (! file.done.load())
            {
                ++it;
                continue;
            }
            pool.waitForJobToFinish (&file, -1); // returns as soon as its thread has let go of it
            auto failure = file.failure;
            if (! failure.has_value())
            {
                try
                {
                    file.job.finish();
                }
                catch (const RenderFailure& f)
                {
                    failure = f;
                }
            }
            file.job.close();
            over (file.index, failure.has_value() ? &*failure : nullptr);
            it = open.erase (it);
        }
    }
    return next;
}

//==================================================================================================
/** The full summary of one render. */
juce::String summaryOf (const FileReport& r, const RenderJob& job, const RenderOptions& options, const juce::File& here)
{
    const auto& s = job.settings;
    juce::String text;
    text << "preset       " << s.preset << (s.extreme ? ", EXTREME" : "") << (s.bypass ? ", bypassed" : "") << "\n";
    if (const auto off = s.stagesOff(); ! off.isEmpty())
        text << "stages off   " << off.joinIntoString (", ") << "\n";
    text << "input        " << (r.inputFile == juce::File() ? r.inputName : r.inputFile.getFullPathName()) << " ("
         << (r.channels == 1 ? "mono" : "stereo") << ", " << juce::String (r.sampleRate, 0) << " Hz, " << juce::String (r.seconds(), 3) << " s)\n"
         << "speed        " << fixed (r.speed()) << "x real time\n"
         << loudnessTable (r.inputLoudness, r.outputLoudness)
         << "written to   " << r.outputFile.getFullPathName() << " (" << (options.floatOutput ? "32-bit float WAV" : options.flacOutput ? "24-bit FLAC" : "24-bit WAV") << ", "
         << (options.keepLatency ? "latency kept" : "latency removed") << ")\n";
    if (r.nonFiniteSamples > 0)
        text << "bad samples  " << juce::String (r.nonFiniteSamples) << " input samples are not numbers (not-a-number or infinite), the first at "
             << juce::String ((double) r.firstNonFiniteFrame / r.sampleRate, 3) << " s: rendered as silence\n";
    if (r.outputLoudness.samplePeakDbfs > 0.0 && ! options.floatOutput)
        text << "note         the output peaks at +" << fixed (r.outputLoudness.samplePeakDbfs)
             << " dBFS: clipped to 0 dBFS in the 24-bit file; --float keeps it\n";
    if (r.plotFile != juce::File())
        text << "picture      " << r.plotFile.getFullPathName() << "\n";
    if (options.jsonPath.isNotEmpty() && ! options.jsonToStdout())
        text << "report       " << here.getChildFile (options.jsonPath).getFullPathName() << "\n";
    if (options.saveStateFile.isNotEmpty())
        text << "state saved  " << here.getChildFile (options.saveStateFile).getFullPathName() << "\n";
    return text;
}

/** Notes how a file ended in its report and says so: a failure on stderr at once (in a batch with
    the file's number and name), and in a batch a line for each file rendered. */
void reportFileOver (RenderJob& job, int index, const RenderFailure* failure, const RenderOptions& options, std::ostream& summary)
{
    const int count = options.renderCount();
    const bool batch = options.isBatch();
    if (failure != nullptr)
    {
        job.report.ok = false;
        job.report.error = failure->message;
        job.report.exitCode = failure->exitCode;
        juce::String prefix;
        if (batch)
        {
            prefix << "[" << (index + 1) << "/" << count << "] ";
            if (! failure->message.contains (job.report.inputFile.getFullPathName()))
                prefix << job.report.inputName << ": ";
        }
        std::cerr << "tarvik-render: " << prefix << failure->message << std::endl;
    }
    else if (batch && ! options.quiet)
    {
        summary << batchLine (job.report, index + 1, count) << std::endl;
    }
}

/** The first file rendered, which the state and the report's settings are taken from; nullptr
    when none was. */
const RenderJob* firstRendered (const std::vector<std::unique_ptr<RenderJob>>& jobs)
{
    for (const auto& job : jobs)
        if (job->report.ok)
            return job.get();
    return nullptr;
}

std::vector<FileReport> reportsOf (const std::vector<std::unique_ptr<RenderJob>>& jobs)
{
    std::vector<FileReport> reports;
    for (const auto& job : jobs)
        reports.push_back (job->report);
    return reports;
}

/** --save-state and --json, once something was rendered; throws RenderFailure. */
void writeRunFiles (const std::vector<std::unique_ptr<RenderJob>>& jobs, const RenderOptions& options, const juce::File& here)
{
    const auto* first = firstRendered (jobs);
    if (first == nullptr)
        return;
    if (options.saveStateFile.isNotEmpty())
        writeFileSafely (here.getChildFile (options.saveStateFile), first->stateBlock.getData(), first->stateBlock.getSize(), "");
    if (options.jsonPath.isNotEmpty())
    {
        const auto json = juce::JSON::toString (jsonReport (first->settings, reportsOf (jobs))) + "\n";
        if (options.jsonToStdout())
            std::cout << json << std::flush;
        else
            writeFileSafely (here.getChildFile (options.jsonPath), json.toRawUTF8(), json.getNumBytesAsUTF8(), "report ");
    }
}

/** The summary at the end: one file's in full once it was rendered; a batch's as a table. */
void printSummary (const std::vector<std::unique_ptr<RenderJob>>& jobs, const RenderOptions& options, const juce::File& here, std::ostream& summary)
{
    if (! options.isBatch())
    {
        if (const auto& job = *jobs.front(); job.report.ok)
            summary << summaryOf (job.report, job, options, here) << std::flush;
        return;
    }
    summary << "\n" << batchTable (reportsOf (jobs));
    if (firstRendered (jobs) != nullptr && options.jsonPath.isNotEmpty() && ! options.jsonToStdout())
        summary << "report       " << here.getChildFile (options.jsonPath).getFullPathName() << "\n";
    summary << std::flush;
}

/** One file: its own exit code. Several: 130 when interrupted, else 0 only when every one was rendered. */
int exitStatus (const std::vector<std::unique_ptr<RenderJob>>& jobs, const RenderOptions& options, bool interrupted)
{
    if (! options.isBatch())
        return jobs.front()->report.ok ? 0 : jobs.front()->report.exitCode;
    if (interrupted)
        return kExitInterrupted;
    for (const auto& job : jobs)
        if (! job->report.ok)
            return kExitIo;
    return 0;
}

int run (const RenderOptions& options)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    const bool plotToFolder = checkRun (options, here);

    std::vector<std::unique_ptr<RenderJob>> jobs;
    for (int i = 0; i < options.renderCount(); ++i)
        jobs.push_back (std::make_unique<RenderJob> (options, i, here, plotToFolder));

    auto& summary = options.jsonToStdout() ? std::cerr : std::cout;
    const auto fileOver = [&] (int index, const RenderFailure* failure) {
        reportFileOver (*jobs[(size_t) index], index, failure, options, summary);
    };
    const int started = renderFiles (jobs, workerCount (options), ! options.quiet, fileOver);

    const bool interrupted = stopRequested.load();
    const RenderFailure notStarted { "interrupted before it started; nothing was written", kExitInterrupted };
    for (int i = started; i < (int) jobs.size(); ++i)
        fileOver (i, &notStarted);

    try
    {
        writeRunFiles (jobs, options, here);
    }
    catch (const RenderFailure& f)
    {
        std::cerr << "tarvik-render: " << f.message << std::endl;
        return f.exitCode;
    }

    if (! options.quiet)
        printSummary (jobs, options, here, summary);
    return exitStatus (jobs, options, interrupted);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the parameter tree needs a message manager

    const auto parsed = parseRenderCommandLine (commandLineArguments (argc, argv));
    if (! parsed.ok())
    {
        std::cerr << "tarvik-render: " << parsed.error << std::endl;
        return parsed.exitCode;
    }
    if (parsed.options.showHelp)
    {
        std::cout << renderHelpText();
        return 0;
    }

    sem_init (&stopSignal, 0, 0);
    std::thread (watchStopRequests).detach();
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    std::signal (SIGHUP, requestStop); // the terminal or the SSH session closed: stop and clean up

    if (parsed.options.streaming)
    {
        if (const auto clash = findFileClash (parsed.options, juce::File::getCurrentWorkingDirectory(), false); clash.isNotEmpty())
        {
            std::cerr << "tarvik-render: " << clash << std::endl;
            return kExitUsage;
        }
        // A reader that goes away is an EPIPE from write(), seen and answered where it happens.
        std::signal (SIGPIPE, SIG_IGN);
        interruptedMessage.store ("tarvik-render: interrupted\n");
        const int status = renderStream (parsed.options, juce::File::getCurrentWorkingDirectory(), stopRequested);
        runFinished.store (true);
        return status;
    }

    try
    {
        const int status = run (parsed.options);
        runFinished.store (true);
        return status;
    }
    catch (const RenderFailure& e)
    {
        std::cerr << "tarvik-render: " << e.message << std::endl;
        return e.exitCode;
    }
    catch (const std::exception& e)
    {
        std::cerr << "tarvik-render: " << e.what() << std::endl;
        return kExitIo;
    }
}
