/*
 * Helpers for the tool tests cover four jobs: a scratch folder that is deleted with its owner,
 * running a built tool in a working folder, and reading, writing, making and comparing audio.
 * runTool passes output through temporary files and a shell command, and runToolUnprivileged and
 * runOnTerminal both go through it. runPiped and runToolMeasured fork and exec the tool directly,
 * using CommandLine's argv. Wherever a wait status is obtained, a normal exit gives its status and
 * death by a signal gives the negated signal number. The audio helpers share one
 * AudioFormatManager that is set up on first use.
 */
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tooltest
{
namespace
{

// A function-local static, built on first use. Formats are registered only while none are known,
// so later calls reuse the same manager.
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();
    return manager;
}

/** An executable and its arguments as execv() takes them. */
struct CommandLine
{
    // All strings are copied before any pointer is taken, because growing the vector could move
    // the std::string objects and, with short strings, their characters. argv ends with the
    // nullptr that execv needs.
    CommandLine (const juce::String& executable, const std::vector<juce::String>& arguments)
    {
        strings.push_back (executable.toStdString());
        for (const auto& a : arguments)
            strings.push_back (a.toStdString());
        for (auto& a : strings)
            argv.push_back (a.data());
        argv.push_back (nullptr);
    }

    CommandLine (const CommandLine&) = delete; // argv points into strings
    CommandLine& operator= (const CommandLine&) = delete;

    std::vector<std::string> strings;
    std::vector<char*> argv;
};

int clampedCount (const juce::AudioBuffer<float>& b, int start, int numSamples)
{
    // A negative count means "to the end": with 1000 samples and start 200, -1 gives 800. A count
    // of zero or more is passed on unchecked.
    return numSamples < 0 ? b.getNumSamples() - start : numSamples;
}
} // namespace

//==================================================================================================
ScratchFolder::ScratchFolder()
{
    // The process id in the name: CTest runs tests in parallel processes, and two of them could
    // otherwise pick the same free name at once and share one folder.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("tarvik-tools-test-" + juce::String ((int) getpid()), {}, false);
    // getNonexistentChildFile adds a number when the name is taken, so a process id reused from an
    // earlier run still gets a fresh folder.
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    // Everything the test put inside goes with it, whichever way the test's scope is left.
    folder.deleteRecursively();
}

std::map<juce::String, juce::MemoryBlock> ScratchFolder::snapshot() const
{
    std::map<juce::String, juce::MemoryBlock> files;
    // Recursive, and keyed by the path relative to the folder. A directory maps to an empty block,
    // so the map records what exists as well as each file's bytes.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock data;
        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData (data);
        files[entry.getFile().getRelativePathFrom (folder)] = data;
    }
    return files;
}

//==================================================================================================
std::vector<std::string> RunResult::errLines() const
{
    std::vector<std::string> lines;
    juce::StringArray split;
    split.addLines (juce::String (err));
    // Blank lines are dropped, so a trailing newline adds no empty last entry.
    split.removeEmptyStrings();
    for (const auto& line : split)
        lines.push_back (line.toStdString());
    return lines;
}

juce::String shellQuoted (const juce::String& text)
{
    // Inside single quotes the shell takes everything literally; each embedded quote becomes '\''
    // (close, escaped quote, reopen). Example: it's becomes 'it'\''s'.
    return "'" + text.replace ("'", "'\\''") + "'";
}

RunResult runTool (const juce::String& executable, const std::vector<juce::String>& arguments,
                   const juce::File& workingFolder)
{
    // stdout and stderr go to two temporary files, which are read below and removed when these
    // objects go out of scope.
    const juce::TemporaryFile outFile (".out"), errFile (".err");

    // Built with juce::String: GCC 12 misreports std::string concatenation here (-Wrestrict).
    juce::String command ("cd " + shellQuoted (workingFolder.getFullPathName()) + " && exec " + shellQuoted (executable));
    for (const auto& argument : arguments)
        command << " " << shellQuoted (argument);
    // stdin comes from /dev/null, so a tool that reads input gets end of file at once instead of
    // waiting.
    command << " </dev/null >" << shellQuoted (outFile.getFile().getFullPathName())
            << " 2>" << shellQuoted (errFile.getFile().getFullPathName());

    RunResult result;
    // std::system returns the shell's wait status. Because the shell execs the tool, a signal that
    // kills the tool shows as WIFSIGNALED rather than as a shell exit code.
    const int status = std::system (command.toRawUTF8());
    // A status of -1 means the shell could not be run; exitCode then keeps RunResult's default.
    if (status != -1 && WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    else if (status != -1 && WIFSIGNALED (status))
        result.exitCode = -WTERMSIG (status);

    result.out = outFile.getFile().loadFileAsString().toStdString();
    result.err = errFile.getFile().loadFileAsString().toStdString();
    return result;
}

RunResult runToolUnprivileged (const juce::String& executable, const std::vector<juce::String>& arguments,
                               const juce::File& workingFolder)
{
    // Only a process with effective uid 0 is wrapped; any other runs the tool directly.
    if (geteuid() != 0)
        return runTool (executable, arguments, workingFolder);

    // setpriv sets the real and effective user and group ids to 65534 and clears the supplementary
    // groups before running the tool, so it meets the permission checks a non-root user would.
    std::vector<juce::String> wrapped { "--reuid=65534", "--regid=65534", "--clear-groups", "--", executable };
    wrapped.insert (wrapped.end(), arguments.begin(), arguments.end());
    return runTool ("/usr/bin/setpriv", wrapped, workingFolder);
}

std::string describe (const PipedRun& r)
{
    // stdout is reported only by size, since it can be large or binary; stderr is reported in
    // full.
    return "exit " + std::to_string (r.exitCode) + (r.timedOut ? " (timed out)" : "") + ", " + std::to_string (r.out.size())
           + " bytes on stdout\nstderr:\n" + r.err;
}

PipedRun runPiped (const juce::String& executable, const std::vector<juce::String>& arguments, const juce::File& folder,
                   const std::string& input, const PipedSetup& setup)
{
    std::signal (SIGPIPE, SIG_IGN); // a tool that is gone is seen as EPIPE here too

    CommandLine command (executable, arguments);
    const auto where = folder.getFullPathName().toStdString();

    int inPipe[2], outPipe[2], errPipe[2];
    // All six ends are O_CLOEXEC. The copies that dup2 makes on 0, 1 and 2 lack the flag and
    // survive exec, while the originals close, so the tool holds no extra pipe ends.
    if (pipe2 (inPipe, O_CLOEXEC) != 0 || pipe2 (outPipe, O_CLOEXEC) != 0 || pipe2 (errPipe, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2 (inPipe[0], 0);
        dup2 (outPipe[1], 1);
        dup2 (errPipe[1], 2);
        // Reset in the child, so the tool gets the default SIGPIPE action instead of the test's
        // ignore setting carried across exec.
        std::signal (SIGPIPE, SIG_DFL);
        if (setup.fileSizeLimit > 0)
        {
            std::signal (SIGXFSZ, SIG_IGN); // an ignored signal stays ignored across exec
            // Soft and hard limits are both set, in bytes.
            const rlimit limit { setup.fileSizeLimit, setup.fileSizeLimit };
            setrlimit (RLIMIT_FSIZE, &limit);
        }
        if (chdir (where.c_str()) != 0)
            _exit (127);
        execv (command.argv[0], command.argv.data());
        _exit (127);
    }
    // The parent closes the ends it does not use. If it still held a write end, the out and err
    // pipes would never reach end of file.
    close (inPipe[0]);
    close (outPipe[1]);
    close (errPipe[1]);

    // The writer: the whole input in pieces, then (unless asked not to) the end of input.
    std::atomic<bool> writerDone { false };
    int inFd = inPipe[1];
    // The writer has its own thread so that a tool writing before it has read all its input cannot
    // deadlock with the test: the loop below keeps draining output while this thread blocks on a
    // full pipe. Each write is capped by writePiece; for example, 10000 bytes in pieces of 4096 go
    // as 4096, 4096 and 1808.
    std::thread writer ([&] {
        for (size_t at = 0; at < input.size();)
        {
            const auto n = write (inFd, input.data() + at, std::min (setup.writePiece, input.size() - at));
            if (n <= 0)
                break; // the tool is gone
            at += (size_t) n;
        }
        writerDone.store (true);
    });

    PipedRun result;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point eventAt;
    bool event = false, exited = false, inputClosed = false;
    int status = 0;
    pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    std::string more;
    while (! exited)
    {
        // The 5 ms timeout makes the loop also wake, with no output arriving, for feedMore,
        // signals, exit checks and the deadline.
        poll (fds, 2, 5);
        for (int i = 0; i < 2; ++i)
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            {
                char buffer[65536];
                const auto n = read (fds[i].fd, buffer, sizeof (buffer));
                if (n > 0)
                    (i == 0 ? result.out : result.err).append (buffer, (size_t) n);
                else
                {
                    close (fds[i].fd);
                    fds[i].fd = -1;
                }
            }
        const auto now = std::chrono::steady_clock::now();
        // Once the writer is done, feedMore may keep adding input based on stdout so far for as
        // long as it returns true. When it declines or is absent, the input is closed if
        // closeInput is set.
        if (writerDone.load() && ! inputClosed)
        {
            if (setup.feedMore && setup.feedMore (result.out, more))
            {
                if (write (inFd, more.data(), more.size()) < 0)
                    more.clear();
            }
            else if (setup.closeInput)
            {
                close (inFd);
                inputClosed = true;
            }
        }
        // From stallOutputAfter bytes on, stdout is no longer polled, so the tool's output pipe
        // fills.
        if (result.out.size() >= setup.stallOutputAfter)
            fds[0].events = 0; // its writes block once the pipe is full
        // At most one event happens per run: closing stdout at closeOutputAfter bytes, or sending
        // the signal, whichever comes first. Its time is kept so the delay until the tool exits
        // can be measured.
        if (! event && fds[0].fd >= 0 && result.out.size() >= setup.closeOutputAfter)
        {
            close (fds[0].fd);
            fds[0].fd = -1;
            event = true;
            eventAt = now;
        }
        // With no signalWhen, the signal goes on the first pass.
        if (! event && setup.signal != 0 && (! setup.signalWhen || setup.signalWhen (result.out)))
        {
            kill (pid, setup.signal);
            event = true;
            eventAt = now;
        }
        // WNOHANG checks without waiting. Past timeoutSeconds, a live tool is killed with SIGKILL
        // and reaped.
        exited = waitpid (pid, &status, WNOHANG) == pid;
        if (! exited && std::chrono::duration<double> (now - start).count() > setup.timeoutSeconds)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            result.timedOut = true;
            exited = true;
        }
    }
    if (event)
        result.secondsToExit = std::chrono::duration<double> (std::chrono::steady_clock::now() - eventAt).count();
    if (! inputClosed)
        close (inFd);
    // The tool has exited, so its read end is gone and any write still under way fails and ends
    // the thread.
    writer.join();
    // Reads whatever the tool wrote but the loop had not yet read, including output held back by
    // stallOutputAfter.
    for (int i = 0; i < 2; ++i)
    {
        char buffer[65536];
        ssize_t n;
        while (fds[i].fd >= 0 && (n = read (fds[i].fd, buffer, sizeof (buffer))) > 0)
            (i == 0 ? result.out : result.err).append (buffer, (size_t) n);
        if (fds[i].fd >= 0)
            close (fds[i].fd);
    }
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        result.exitCode = -WTERMSIG (status);
    return result;
}

// Forks and execs directly rather than through a shell, so the resource usage reported by wait4 is
// the tool's own.
MeasuredRun runToolMeasured (const juce::String& executable, const std::vector<juce::String>& arguments,
                             const juce::File& workingFolder)
{
    const juce::TemporaryFile errFile (".err");
    CommandLine command (executable, arguments);
    const auto folder = workingFolder.getFullPathName().toStdString();
    const auto errPath = errFile.getFile().getFullPathName().toStdString();

    MeasuredRun result;
    const pid_t pid = fork();
    if (pid == 0)
    {
        // stdout is discarded, stderr goes to the temporary file, and stdin is at end of file.
        const int out = open ("/dev/null", O_WRONLY);
        const int err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open ("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir (folder.c_str()) != 0)
            _exit (127);
        dup2 (in, 0);
        dup2 (out, 1);
        dup2 (err, 2);
        execv (command.argv[0], command.argv.data());
        _exit (127);
    }
    if (pid < 0)
        return result;

    int status = 0;
    rusage usage {};
    // On Linux, ru_maxrss is in kilobytes. If wait4 fails, exitCode and peakResidentKb keep
    // MeasuredRun's defaults.
    if (wait4 (pid, &status, 0, &usage) == pid)
    {
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
        result.peakResidentKb = usage.ru_maxrss;
    }
    result.err = errFile.getFile().loadFileAsString().toStdString();
    return result;
}

RunResult runOnTerminal (const juce::String& executable, const std::vector<juce::String>& arguments,
                         const juce::File& workingFolder)
{
    // The tool runs under script so that it has a terminal. The command is quoted here for
    // script's shell, and runTool quotes it again for its own. script's transcript goes to
    // /dev/null, while the tool's output still reaches script's stdout, which runTool captures.
    juce::String command ("exec " + shellQuoted (executable));
    for (const auto& argument : arguments)
        command << " " << shellQuoted (argument);
    // -q: no start and end lines; -e: the command's exit status; -f: written as it comes.
    return runTool ("/usr/bin/script", { "-qefc", command, "/dev/null" }, workingFolder);
}

// Returns the rest of the first line that starts with label, trimmed: with label "Peak:" and the
// line "Peak:  -3.0 dB" it gives "-3.0 dB". A missing label gives an empty string.
std::string summaryValue (const std::string& summary, const std::string& label)
{
    juce::StringArray lines;
    lines.addLines (juce::String (summary));
    for (const auto& line : lines)
        if (line.startsWith (juce::String (label)))
            return line.substring ((int) label.size()).trim().toStdString();
    return {};
}

//==================================================================================================
Audio readAudio (const juce::File& file)
{
    Audio audio;
    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
    if (reader == nullptr)
    {
        // A reader that cannot be made counts as a test failure, and an empty Audio is returned so
        // the caller can go on.
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.floatingPoint = reader->usesFloatingPointData;
    // The whole file is read into memory, with lengthInSamples narrowed to int.
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (audio.samples.getArrayOfWritePointers(), audio.samples.getNumChannels(), 0, audio.samples.getNumSamples());
    return audio;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                 int bitsPerSample, int qualityIndex)
{
    auto* format = formats().findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr) << "no format for " << file.getFileName();

    file.deleteFile(); // a FileOutputStream appends to what is there
    auto stream = file.createOutputStream();
    ASSERT_TRUE (stream != nullptr && stream->openedOk()) << file.getFullPathName();

    // On success the writer owns the stream, so the unique_ptr gives it up just after. If creation
    // fails, stream still owns it and frees it on the assert's return.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) samples.getNumChannels(),
                                                                              bitsPerSample, {}, qualityIndex));
    ASSERT_NE (writer, nullptr) << format->getFormatName() << " cannot write " << samples.getNumChannels()
                                << " channels at " << bitsPerSample << " bits, " << sampleRate << " Hz";
    stream.release();
    // The writer finishes the file when it is destroyed at the end of this function.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

juce::AudioBuffer<float> sine (int channels, int numSamples, double sampleRate, double hz, double peakDbfs, double phase)
{
    // Converts peak dBFS to linear: -6 dBFS gives 10^(-6/20), about 0.501. Every channel gets the
    // same samples.
    const double amplitude = std::pow (10.0, peakDbfs / 20.0);
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int n = 0; n < numSamples; ++n)
    {
        const auto v = (float) (amplitude * std::sin (phase + juce::MathConstants<double>::twoPi * hz * n / sampleRate));
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, n, v);
    }
    return b;
}

juce::AudioBuffer<float> testSignal (int channels, int numSamples, double sampleRate, juce::int64 seed)
{
    // The seeded Random makes the same seed always give the same signal. Channel 0 has tones at
    // 110 and 1375 Hz, and channel 1 has tones at 220 and 1625 Hz. Noise of up to ±0.05 keeps
    // every sample within 0.23.
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
    {
        const double f1 = 110.0 * (1 + ch), f2 = 1375.0 + 250.0 * ch;
        for (int n = 0; n < numSamples; ++n)
        {
            const double t = n / sampleRate;
            const double tones = 0.12 * std::sin (juce::MathConstants<double>::twoPi * f1 * t)
                                 + 0.06 * std::sin (juce::MathConstants<double>::twoPi * f2 * t);
            b.setSample (ch, n, (float) (tones + 0.05 * (random.nextFloat() * 2.0f - 1.0f)));
        }
    }
    return b;
}

float maxDifference (const juce::AudioBuffer<float>& a, int aOffset, const juce::AudioBuffer<float>& b, int bOffset,
                     int numSamples)
{
    float worst = 0.0f;
    // Only the channels both buffers have are compared. The caller must keep n plus each offset
    // within its buffer.
    for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int n = 0; n < numSamples; ++n)
            worst = std::max (worst, std::abs (a.getSample (ch, n + aOffset) - b.getSample (ch, n + bOffset)));
    return worst;
}

// Keeps the lag from 0 to maxLag with the smallest mean absolute difference between out, shifted
// by the lag, and in, starting at sample from. A tie goes to the smaller lag. With in of 1000
// samples, out of 1010 and from 0, lag 10 compares 1000 samples. The search stops once the overlap
// is empty, and the result is -1 if no lag had one.
int measureDelay (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int maxLag, int from)
{
    int bestLag = -1;
    double bestError = 0.0;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        const int count = std::min (in.getNumSamples(), out.getNumSamples() - lag) - from;
        if (count <= 0)
            break;
        double error = 0.0;
        for (int ch = 0; ch < std::min (in.getNumChannels(), out.getNumChannels()); ++ch)
            for (int n = from; n < from + count; ++n)
                error += std::abs (out.getSample (ch, n + lag) - in.getSample (ch, n));
        error /= count;
        if (bestLag < 0 || error < bestError)
        {
            bestLag = lag;
            bestError = error;
        }
    }
    return bestLag;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int n = 0; n < b.getNumSamples(); ++n)
            if (! std::isfinite (b.getSample (ch, n)))
                return false;
    return true;
}

double peakDb (const juce::AudioBuffer<float>& b, int start, int numSamples)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, b.getMagnitude (ch, start, clampedCount (b, start, numSamples)));
    // The floor of 1e-12 makes silence -240 dB rather than minus infinity.
    return 20.0 * std::log10 (std::max (1.0e-12, (double) peak));
}

double rmsDb (const juce::AudioBuffer<float>& b, int start, int numSamples)
{
    const int count = clampedCount (b, start, numSamples);
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int n = start; n < start + count; ++n)
            sum += (double) b.getSample (ch, n) * b.getSample (ch, n);
    const double meanSquare = sum / std::max (1, count * b.getNumChannels());
    // The floor of 1e-24 on a mean square matches the amplitude floor of 1e-12, so silence is
    // again -240 dB; the max with 1 keeps an empty range from dividing by zero.
    return 10.0 * std::log10 (std::max (1.0e-24, meanSquare));
}
} // namespace tooltest
