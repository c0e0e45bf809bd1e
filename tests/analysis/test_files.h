// Temporary folders, child processes and hand-made WAV bytes for the analysis tests.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace kelvo::test {

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X in place, so the string holds the real name only after the
        // call has succeeded. On failure path_ stays empty and the destructor removes nothing.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-analysis-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        // The overload with an error code does not throw for a file system error, which a
        // destructor must not let out.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would be a second owner and remove the folder while the first still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs a program found on PATH with the arguments; its exit status, or -1 when it did not run.
inline int runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the child's start. The list must not be empty,
    // because argv[0] names the program.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds RIFF/WAVE bytes chunk by chunk.
struct WavBytes {
    std::vector<unsigned char> bytes;

    WavBytes() {
        id("RIFF");
        // The RIFF size stays 0 while chunks are added.
        u32(0);
        id("WAVE");
    }
    void id(const char* four) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(four[i]));
    }

    void u16(unsigned v) {
        bytes.push_back(static_cast<unsigned char>(v));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    }
    void u32(std::uint32_t v) {
        // Lowest byte first: 48000 is 0xBB80 and becomes 80 BB 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    // The declared length is written as given and no padding follows, so a test can make a chunk
    // that claims more or less than it holds.
    void chunk(const char* id, const std::vector<unsigned char>& data, std::uint32_t declared) {
        this->id(id);
        u32(declared);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void chunk(const char* id, const std::vector<unsigned char>& data) {
        chunk(id, data, static_cast<std::uint32_t>(data.size()));
        // Chunks start at even offsets. Three bytes of data are declared as 3 but take 4, because
        // the padding is not counted.
        if (data.size() % 2) bytes.push_back(0);
    }
    void fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
        WavBytes f;
        // The constructor has already written a RIFF header, which does not belong inside a chunk.
        f.bytes.clear();
        f.u16(tag);
        f.u16(channels);
        f.u32(rate);
        // Bytes a second, then bytes a frame: 48000 Hz, 2 channels and 16 bits give 192000 and 4.
        f.u32(rate * channels * (bits / 8));
        f.u16(channels * (bits / 8));
        f.u16(bits);
        chunk("fmt ", f.bytes);
    }
};

}  // namespace kelvo::test
