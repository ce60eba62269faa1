#pragma once

// A render that streams: audio is read from standard input (or a file), processed and written to
// standard output (or a file) block by block as it arrives, for as long as it comes.

#include "RenderOptions.h"

#include <atomic>

namespace kt::tools
{
/** Streams options.inputPaths[0] to options.outputPath ("-" for standard input and output) and
    returns the exit status: 0 at the end of the input (the tail flushed) or when the reader of the
    output went away, 1 for a damaged stream or a failed read or write (the reason on stderr), 2
    for bad settings, 130 once `stop` is set. Nothing but audio goes to the output. */
int renderStream (const RenderOptions& options, const juce::File& workingFolder, const std::atomic<bool>& stop);
} // namespace kt::tools
