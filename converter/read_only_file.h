#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A regular file opened for reading only, while other programs may go on reading and writing
// it. Anything else at the path (a folder, a pipe, a device) does not open, so reading can
// neither block nor run on forever. The file is closed when the object goes.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // False when the path names no readable regular file.
    bool Open(const std::string& path);
    // The size when the file was opened.
    int64_t Size() const { return size_; }
    // Reads up to size bytes; fewer only at the end of the file. -1 on a read error.
    int64_t Read(unsigned char* buffer, std::size_t size);

private:
    int descriptor_ = -1;
    int64_t size_ = 0;
};
