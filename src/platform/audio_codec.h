// Decoding of audio files that are not RIFF/WAVE (FFmpeg), delivered as interleaved float stereo.
#pragma once

#include <string>
#include <vector>

namespace kelvo::platform {

enum class DecodeStatus {
    ok,
    cannotDecode,  // not a file this system can open as audio
    readFailed,    // opened, but a read or decode step failed
    tooLong,       // more frames than the caller's bound
};

struct DecodedAudio {
    std::vector<float> interleaved;  // two channels, left then right
    int rate = 0;                    // the file's own sample rate, Hz
};

// Decodes a local file at its own rate. Mono feeds both channels; with more channels the first
// two are kept. Only the local file protocol is used, never a network or pipe source.
// Stops with tooLong when the file yields more than maxSeconds of audio. FFmpeg is loaded on the
// first call; when it cannot be, MissingLibrary (platform/shared_library.h) is thrown.
DecodeStatus decodeAudioFile(const std::string& path, double maxSeconds, DecodedAudio& out);

}  // namespace kelvo::platform
