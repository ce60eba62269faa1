// tarvik-soak: pushes hours of generated programme through `tarvik-render - -` on a pipe as fast
// as it goes, and reports what a station running it for days needs to know: whether its memory
// stays where it started, whether every sample that went in came out, and what an hour of audio
// costs in CPU time.
//
//   tarvik-soak [--hours H] [--render PATH] [-- RENDER_OPTIONS...]
//
// The programme is the demo generator's music (two minutes with quiet, normal and loud passages)
// played over and over at levels that change every pass, with a stretch of silence now and then,
// as a 48 kHz stereo 16-bit WAV stream of unknown length.

#include "common/CommandLine.h"
#include "common/DemoProgramme.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFrameBytes = 4;

/** VmRSS and VmHWM of a running process, in kB; 0 when they cannot be read. */
struct Memory
{
    long rssKb = 0, hwmKb = 0;
};

Memory memoryOf (pid_t pid)
{
    Memory m;
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (status, line))
    {
        if (line.rfind ("VmRSS:", 0) == 0)
            m.rssKb = std::atol (line.c_str() + 6);
        else if (line.rfind ("VmHWM:", 0) == 0)
            m.hwmKb = std::atol (line.c_str() + 6);
    }
    return m;
}

std::string megabytes (long kb)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f MB", kb / 1024.0);
    return text;
}

void putLittleEndian (std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((unsigned char) (value >> (8 * i)));
}

/** A WAV stream header of unknown length: 48 kHz stereo 16-bit PCM. */
std::vector<unsigned char> streamHeader()
{
    std::vector<unsigned char> h;
    const auto id = [&] (const char* text) { h.insert (h.end(), text, text + 4); };
    id ("RIFF");
    putLittleEndian (h, 0xFFFFFFFFu, 4);
    id ("WAVE");
    id ("fmt ");
    putLittleEndian (h, 16, 4);
    putLittleEndian (h, 1, 2);
    putLittleEndian (h, kChannels, 2);
    putLittleEndian (h, kRate, 4);
    putLittleEndian (h, kRate * kFrameBytes, 4);
    putLittleEndian (h, kFrameBytes, 2);
    putLittleEndian (h, 16, 2);
    id ("data");
    putLittleEndian (h, 0xFFFFFFFFu, 4);
    return h;
}

bool writeAll (int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = ::write (fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t) n;
    }
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    double hours = 1.0;
    std::string render = TARVIK_RENDER_PATH;
    std::vector<std::string> renderOptions { "--quiet", "--preset", "BROADCAST" };
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--hours" && i + 1 < argc)
            hours = std::atof (argv[++i]);
        else if (a == "--render" && i + 1 < argc)
            render = argv[++i];
        else if (a == "--")
        {
            renderOptions.assign (argv + i + 1, argv + argc);
            break;
        }
        else
        {
            std::cerr << "usage: tarvik-soak [--hours H] [--render PATH] [-- RENDER_OPTIONS...]\n";
            return a == "--help" || a == "-h" ? 0 : kt::tools::kExitUsage;
        }
    }
    if (! (hours > 0.0 && hours <= 24.0 * 30.0))
    {
        std::cerr << "tarvik-soak: --hours must be more than 0 and at most 720\n";
        return kt::tools::kExitUsage;
    }

    // Two minutes of programme as 16-bit samples, played at a different level on each pass.
    const auto programme = kt::tools::makeDemoProgramme (kRate, 120.0);
    const int programmeFrames = programme.getNumSamples();
    const float passGainsDb[] = { 0.0f, -6.0f, 4.0f, -12.0f, -3.0f, 2.0f, -20.0f };
    constexpr int kSilentPassEvery = 9; ///< every ninth pass is 20 s of silence instead
    const auto totalFrames = (std::int64_t) std::llround (hours * 3600.0 * kRate);

    int toRender[2], fromRender[2];
    if (pipe (toRender) != 0 || pipe (fromRender) != 0)
        return 1;
    std::vector<std::string> args { render };
    args.insert (args.end(), renderOptions.begin(), renderOptions.end());
    args.insert (args.end(), { "-", "-" });
    std::vector<char*> childArgv;
    for (auto& a : args)
        childArgv.push_back (a.data());
    childArgv.push_back (nullptr);

    const auto wallStart = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2 (toRender[0], 0);
        dup2 (fromRender[1], 1);
        close (toRender[0]), close (toRender[1]), close (fromRender[0]), close (fromRender[1]);
        execv (childArgv[0], childArgv.data());
        std::perror ("tarvik-soak: cannot start the renderer");
        _exit (127);
    }
    close (toRender[0]);
    close (fromRender[1]);
    std::signal (SIGPIPE, SIG_IGN);

    std::atomic<std::int64_t> framesSent { 0 };
    std::atomic<bool> sendingDone { false };
    std::thread writer ([&] {
        auto header = streamHeader();
        bool ok = writeAll (toRender[1], header.data(), header.size());
        constexpr int kChunk = 4096;
        std::vector<std::int16_t> chunk ((size_t) kChunk * kChannels);
        std::int64_t sent = 0;
        for (int pass = 0; ok && sent < totalFrames; ++pass)
        {
            const bool silent = pass % kSilentPassEvery == kSilentPassEvery - 1;
            const int passFrames = silent ? 20 * kRate : programmeFrames;
            const float gain = std::pow (10.0f, passGainsDb[pass % std::size (passGainsDb)] / 20.0f);
            for (int at = 0; ok && at < passFrames && sent < totalFrames;)
            {
                const int n = (int) std::min<std::int64_t> ({ (std::int64_t) kChunk, (std::int64_t) (passFrames - at), totalFrames - sent });
                for (int i = 0; i < n; ++i)
                    for (int ch = 0; ch < kChannels; ++ch)
                    {
                        const float x = silent ? 0.0f : programme.getSample (ch, at + i) * gain;
                        chunk[(size_t) (i * kChannels + ch)] = (std::int16_t) std::lrint (std::clamp (x, -1.0f, 32767.0f / 32768.0f) * 32768.0f);
                    }
                ok = writeAll (toRender[1], chunk.data(), (size_t) n * kFrameBytes);
                at += n;
                sent += n;
                framesSent.store (sent);
            }
        }
        sendingDone.store (true);
        close (toRender[1]);
    });

    // Read everything that comes back; note the memory after the first minute of audio, every
    // hour, and once the last input was sent (just before the renderer ends).
    std::vector<char> buffer (1 << 16);
    std::int64_t bytesOut = 0;
    Memory afterFirstMinute, atEnd;
    std::vector<Memory> hourly;
    const std::int64_t minuteBytes = 44 + (std::int64_t) 60 * kRate * kFrameBytes;
    const std::int64_t hourBytes = (std::int64_t) 3600 * kRate * kFrameBytes;
    for (;;)
    {
        const auto n = ::read (fromRender[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const auto before = bytesOut;
        bytesOut += n;
        if (before < minuteBytes && bytesOut >= minuteBytes)
            afterFirstMinute = memoryOf (pid);
        if ((before - 44) / hourBytes != (bytesOut - 44) / hourBytes)
            hourly.push_back (memoryOf (pid));
        if (sendingDone.load() && atEnd.rssKb == 0)
            atEnd = memoryOf (pid);
    }
    writer.join();
    int status = 0;
    rusage usage {};
    wait4 (pid, &status, 0, &usage);
    const double wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();

    const std::int64_t framesOut = (bytesOut - 44) / kFrameBytes;
    const double user = (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    const double system = (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    const double audioHours = (double) framesSent.load() / kRate / 3600.0;
    const int exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;

    std::string command;
    for (size_t i = 0; i + 2 < args.size(); ++i)
        command += (i == 0 ? std::string ("tarvik-render") : " " + args[i]);
    std::printf ("soak: %.2f h of generated programme (48000 Hz stereo 16-bit WAV stream) through `%s - -`\n", audioHours, command.c_str());
    std::printf ("renderer exit code     %d\n", exitCode);
    std::printf ("samples in             %lld per channel\n", (long long) framesSent.load());
    std::printf ("samples out            %lld per channel (%s)\n", (long long) framesOut,
                 framesOut == framesSent.load() ? "equal" : "DIFFERENT");
    std::printf ("memory after 1 min     VmRSS %s, VmHWM %s\n", megabytes (afterFirstMinute.rssKb).c_str(), megabytes (afterFirstMinute.hwmKb).c_str());
    std::printf ("memory at the end      VmRSS %s, VmHWM %s\n", megabytes (atEnd.rssKb).c_str(), megabytes (atEnd.hwmKb).c_str());
    if (! hourly.empty())
    {
        std::printf ("VmRSS each hour        ");
        for (size_t i = 0; i < hourly.size(); ++i)
            std::printf ("%s%.1f", i == 0 ? "" : " ", hourly[i].rssKb / 1024.0);
        std::printf (" MB\n");
    }
    std::printf ("CPU time               %.1f s (user %.1f, system %.1f): %.1f s per hour of audio\n", user + system, user, system,
                 (user + system) / audioHours);
    std::printf ("wall time              %.1f s (%.0fx real time)\n", wallSeconds, audioHours * 3600.0 / wallSeconds);
    const bool ok = exitCode == 0 && framesOut == framesSent.load() && framesSent.load() == totalFrames;
    return ok ? 0 : 1;
}
