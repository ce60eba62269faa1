#include "SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::tools
{
namespace
{
// Read once at start-up: umask() can only be read by setting it, which is not safe once threads run.
const mode_t processUmask = [] {
    const auto mask = umask (0);
    umask (mask);
    return mask;
}();

std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::string>& openTemporaryFiles()
{
    static std::set<std::string> files;
    return files;
}

std::string systemReason (int error) { return std::strerror (error); }

juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }
} // namespace

juce::File followLinks (const juce::File& target)
{
    auto path = target.getFullPathName().toStdString();
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat link {};
        if (::lstat (path.c_str(), &link) != 0 || ! S_ISLNK (link.st_mode))
            break;
        std::string destination (4096, '\0');
        const auto length = ::readlink (path.c_str(), destination.data(), destination.size() - 1);
        if (length <= 0)
            break;
        destination.resize ((size_t) length);
        path = destination.front() == '/' ? destination
                                          : juce::File (juce::String (path)).getParentDirectory().getChildFile (juce::String (destination))
                                                .getFullPathName().toStdString();
    }
    return juce::File (juce::String (path));
}

SafeFile::SafeFile (const juce::File& target) : targetFile (target)
{
    struct stat existing {};
    const bool exists = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0;

    // A device, FIFO or socket is written straight through: nothing replaces the node. It is
    // opened by the name given, so links such as /dev/stdout reach what they stand for.
    if (exists && ! S_ISREG (existing.st_mode) && ! S_ISDIR (existing.st_mode))
    {
        fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
        {
            const int error = errno;
            throw WriteError ("cannot write " + quoted (target).toStdString() + ": " + systemReason (error));
        }
        direct = true;
        committed = true;
        return;
    }

    // A link is followed: the file it names is replaced, the link stays.
    targetFile = followLinks (target);
    const auto path = targetFile.getFullPathName().toStdString();

    // A file made read-only is not replaced behind its owner's back (root could).
    if (exists && S_ISREG (existing.st_mode) && (existing.st_mode & 0222) == 0)
        throw WriteError ("cannot write " + quoted (target).toStdString() + ": it is read-only");

    // A hidden name beside the target, cut short so any name the file system accepts for the
    // target itself works (a name may have 255 bytes).
    std::string name (1, '.');
    name.append (targetFile.getFileName().toStdString(), 0, 199);
    auto pattern = targetFile.getParentDirectory().getFullPathName().toStdString() + "/" + name + ".XXXXXX";
    {
        // Registered before it exists, so an interrupted run can never miss it.
        const std::lock_guard<std::mutex> guard (registryLock());
        fd = mkostemp (pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            openTemporaryFiles().insert (pattern);
    }
    if (fd < 0)
    {
        const int error = errno;
        throw WriteError ("cannot write " + quoted (target).toStdString() + ": " + systemReason (error));
    }
    temporaryFile = juce::File (juce::String (pattern));

    // The finished file gets the permissions and, where we may set it, the owner of the one it
    // replaces, or those of a new file.
    if (exists && S_ISREG (existing.st_mode))
    {
        fchmod (fd, existing.st_mode & 07777);
        [[maybe_unused]] const auto owned = fchown (fd, existing.st_uid, existing.st_gid);
    }
    else
    {
        fchmod (fd, 0666 & ~processUmask);
    }
}

SafeFile::~SafeFile()
{
    if (fd >= 0)
        ::close (fd);
    if (! committed)
    {
        const auto path = temporaryFile.getFullPathName().toStdString();
        const std::lock_guard<std::mutex> guard (registryLock());
        ::unlink (path.c_str());
        openTemporaryFiles().erase (path);
    }
}

void SafeFile::failed (int error)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    throw WriteError ("cannot write " + quoted (targetFile).toStdString() + ": " + systemReason (error));
}

void SafeFile::write (const void* data, size_t size)
{
    if (fd < 0)
        failed (EBADF);
    const auto* bytes = static_cast<const char*> (data);
    if (direct)
    {
        // A stream goes forward only: a writer going back to mend a header it wrote earlier
        // (the sizes of a WAV) is told it worked, as a pipe's reader could not take it anyway.
        if (offset < streamEnd)
        {
            const auto skipped = (size_t) std::min<juce::int64> ((juce::int64) size, streamEnd - offset);
            bytes += skipped;
            size -= skipped;
            offset += (juce::int64) skipped;
        }
    }
    while (size > 0)
    {
        // Straight through, a stream goes on where it is; a file is written at the position.
        const auto written = direct ? ::write (fd, bytes, size) : ::pwrite (fd, bytes, size, (off_t) offset);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            failed (errno);
        }
        if (written == 0)
            failed (ENOSPC);
        bytes += written;
        size -= (size_t) written;
        offset += written;
    }
    streamEnd = std::max (streamEnd, offset);
}

void SafeFile::seek (juce::int64 position) { offset = std::max<juce::int64> (0, position); }

void SafeFile::commit()
{
    if (fd < 0)
        failed (EBADF);
    if (direct)
    {
        const int descriptor = fd;
        fd = -1;
        if (::close (descriptor) != 0 && errno != EINTR)
            failed (errno);
        return;
    }
    if (::fsync (fd) != 0 && errno != EINVAL && errno != EROFS)
        failed (errno);
    const int descriptor = fd;
    fd = -1;
    if (::close (descriptor) != 0)
        failed (errno);

    const auto path = temporaryFile.getFullPathName().toStdString();
    const std::lock_guard<std::mutex> guard (registryLock());
    if (::rename (path.c_str(), targetFile.getFullPathName().toRawUTF8()) != 0)
    {
        const int error = errno;
        ::unlink (path.c_str());
        openTemporaryFiles().erase (path);
        committed = true; // nothing left to delete
        throw WriteError ("cannot write " + quoted (targetFile).toStdString() + ": " + systemReason (error));
    }
    openTemporaryFiles().erase (path);
    committed = true;

    // The rename itself reaches the disk with the folder.
    const int folder = ::open (targetFile.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
}

void SafeFile::writeWhole (const juce::File& target, const void* data, size_t size)
{
    SafeFile file (target);
    file.write (data, size);
    file.commit();
}

void SafeFile::deleteAllTemporaryFiles() noexcept
{
    // try_lock: a thread stuck while holding the lock must not stop the exit; the lock is only
    // ever held for a rename or a set insertion, so waiting a moment is enough.
    auto& lock = registryLock();
    bool locked = false;
    for (int attempt = 0; attempt < 50 && ! (locked = lock.try_lock()); ++attempt)
        ::usleep (1000);
    for (const auto& path : openTemporaryFiles())
        ::unlink (path.c_str());
    if (locked)
        lock.unlock();
}

//==================================================================================================
SafePngFile::SafePngFile (const juce::File& target, const juce::Image& image) : file (target)
{
    juce::MemoryOutputStream encoded;
    if (! juce::PNGImageFormat().writeImageToStream (image, encoded))
        throw WriteError ("cannot write " + quoted (target).toStdString() + ": the image could not be encoded");
    file.write (encoded.getData(), encoded.getDataSize());
}

//==================================================================================================
bool SafeFileStream::write (const void* data, size_t size)
{
    if (! error.empty())
        return false;
    try
    {
        file.write (data, size);
        return true;
    }
    catch (const WriteError& e)
    {
        error = e.what();
        return false;
    }
}

bool SafeFileStream::setPosition (juce::int64 position)
{
    if (! error.empty())
        return false;
    file.seek (position);
    return true;
}
} // namespace kt::tools
