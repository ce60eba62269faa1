#pragma once

// Files written whole or not at all. Every file the tools write goes to a hidden temporary
// file in the target's folder; every write, the flush to disk and the close are checked, and only
// then is it renamed over the target. A failure leaves the old file as it was and no temporary
// file behind.
//
// What a path points at is respected: a symbolic link is followed and the file it names is
// replaced (the link stays a link); a device, FIFO or socket (/dev/null, /dev/stdout, a pipe) is
// written straight through, never replaced by a file; an existing file that is read-only is
// refused; a replaced file keeps its permissions and, where the writer may set it, its owner.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace kt::tools
{
/** Why a file could not be written, with the system's reason ("No space left on device"). */
struct WriteError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class SafeFile
{
public:
    /** Creates the temporary file beside target; throws WriteError when it cannot. */
    explicit SafeFile (const juce::File& target);

    /** Deletes the temporary file unless it was committed. */
    ~SafeFile();

    SafeFile (const SafeFile&) = delete;
    SafeFile& operator= (const SafeFile&) = delete;

    /** Writes all of data at the current position; throws WriteError. */
    void write (const void* data, size_t size);

    void seek (juce::int64 position);
    juce::int64 position() const { return offset; }

    /** Flushes to disk, closes and renames over the target; throws WriteError (and then the
        temporary file is gone and the target as it was). */
    void commit();

    const juce::File& target() const { return targetFile; }
    const juce::File& temporary() const { return temporaryFile; }

    /** True when the target is a device, FIFO or socket written straight through. */
    bool writesThrough() const noexcept { return direct; }

    /** Writes a whole file from memory. */
    static void writeWhole (const juce::File& target, const void* data, size_t size);

    /** Deletes every temporary file still open in this process. For the last moment of an
        interrupted run, when the thread that owns a file may be stuck. */
    static void deleteAllTemporaryFiles() noexcept;

private:
    [[noreturn]] void failed (int error);

    juce::File targetFile, temporaryFile;
    int fd = -1;
    juce::int64 offset = 0;
    juce::int64 streamEnd = 0; // written straight through: how far the stream has gone
    bool committed = false;
    bool direct = false;
};

/** The file a path names once symbolic links are followed (a link to a file not there yet names
    where that file will be). */
juce::File followLinks (const juce::File& path);

/** A picture encoded as PNG and written to a SafeFile at once, put in place by commit(). Both
    throw WriteError. */
class SafePngFile
{
public:
    SafePngFile (const juce::File& target, const juce::Image& image);

    void commit() { file.commit(); }

private:
    SafeFile file;
};

/** A juce::OutputStream into a SafeFile, for the framework's audio writers (which own and delete
    their stream) and image formats. The first failure is kept in `firstError`, which the caller
    owns and so can read after the stream is gone; later writes then do nothing. */
class SafeFileStream final : public juce::OutputStream
{
public:
    SafeFileStream (SafeFile& target, std::string& firstError) : file (target), error (firstError) {}

    bool write (const void* data, size_t size) override;
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override { return file.position(); }
    void flush() override {}

private:
    SafeFile& file;
    std::string& error;
};
} // namespace kt::tools
