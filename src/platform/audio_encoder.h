// The export encoders: FFmpeg encoders and muxers for AIFF, FLAC and AAC in .m4a, LAME for MP3.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::platform {

enum class EncodedFormat { Aiff, Flac, Aac };

// `message` + " (error " + status + ")".
std::string statusText(const std::string& message, int32_t status);

// Encodes stereo float blocks into a container written to `descriptor`, a seekable file the caller
// keeps open and owns (the muxers seek back to fill in sizes). Failures throw std::runtime_error
// with the user-facing text and the FFmpeg status; MissingLibrary when FFmpeg cannot be loaded.
// One thread at a time.
class FileEncoder {
public:
    FileEncoder(EncodedFormat format, int descriptor, uint32_t sampleRate);
    ~FileEncoder();
    FileEncoder(const FileEncoder&) = delete;
    FileEncoder& operator=(const FileEncoder&) = delete;

    void write(const float* left, const float* right, uint32_t frames);
    // Encodes what is buffered, writes the container's trailer and hands every byte to the
    // descriptor; syncing is the caller's.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// LAME, called as the export's MP3 settings say: in and out rate `sampleRate`, 2 channels, joint
// stereo, constant 320 kbps, quality 2, with the VBR (LAME) tag. The encode calls answer LAME's
// result: bytes placed in the buffer, or a negative LAME error. The constructor throws
// MissingLibrary when LAME cannot be loaded.
class Mp3Encoder {
public:
    explicit Mp3Encoder(uint32_t sampleRate);
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    int encode(const float* left, const float* right, uint32_t frames, std::vector<unsigned char>& buffer);
    int flush(std::vector<unsigned char>& buffer);
    // The tag frame that belongs over the start of the file; 0 when LAME has none.
    std::size_t lameTag(std::vector<unsigned char>& buffer);

private:
    void* lame_ = nullptr;
};

}  // namespace kelvo::platform
