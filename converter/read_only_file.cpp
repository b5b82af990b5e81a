/*
 * Opens a path for reading only if it names a regular file, records its size at that moment, and
 * reads from the descriptor until the buffer is full or the file ends. The descriptor is owned by
 * the object and closed in the destructor.
 */
#include "converter/read_only_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyFile::~ReadOnlyFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

// Non-blocking so that opening a pipe does not wait for a writer; a regular file reads as
// usual.
bool ReadOnlyFile::Open(const std::string& path) {
    // An object opens at most once; a second Open fails and keeps the first descriptor.
    if (descriptor_ >= 0) {
        return false;
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat status {};
    // A folder, pipe or device is closed again here, so no descriptor is kept for it.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    size_ = static_cast<int64_t>(status.st_size);
    return true;
}

int64_t ReadOnlyFile::Read(unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor_, buffer + done, size - done);
        // A read interrupted by a signal is retried without counting as an error.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        // End of file: the count so far is returned, which is below size.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<int64_t>(done);
}
