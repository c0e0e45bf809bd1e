// Replace-by-rename file writing: the destination holds the old content or the complete new one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvo {

// Writes to destination + ".tmp.XXXXXX" beside it (owner-only, made by mkstemp) and moves that
// over the destination on commit. One object belongs to one thread.
class AtomicFile {
public:
    // Creates the temporary file and opens its stream; throws a runtime error with the user's text.
    explicit AtomicFile(std::string destinationPath);
    // Closes the stream if still open and removes the temporary file unless it was moved into place.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The stream to write the content to; the caller checks each write. Null after commit.
    std::FILE* file() const { return file_; }
    const std::string& destination() const { return destination_; }
    // Empty once the file has been moved into place.
    const std::string& temporary() const { return temporary_; }

    // Flushes and syncs, closes, renames over the destination, then syncs the folder; throws. A
    // stream whose error flag is set (a write stored less) fails with "Output write failed".
    void commit();

private:
    std::string destination_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    int descriptor_ = -1;  // the stream's descriptor, for fsync
};

// Appends the value as four bytes, least significant first.
void appendU32(std::vector<std::uint8_t>& buffer, std::uint32_t value);

}  // namespace kelvo
