// Audio files for the measurements that hold the whole recording: refused by their length before
// the samples are read, so a long file never costs gigabytes.
#pragma once

#include <string>
#include <vector>

#include "analysis/audio.h"

namespace kelvo::cli {

// Longest file compare, partials, character, pitch and sample import read (analyze reads any length).
inline constexpr int kMaxHeldMinutes = 10;

// The refusal's message: the path, the file's length and the limit the command keeps.
std::string tooLongMessage(const std::string& path, double seconds, const std::string& command, int maxMinutes);

// readAudioFile, but "invalid_audio" (3) naming the limit when the file is longer than maxMinutes;
// a WAV is refused by its header, before any sample is read.
analysis::Audio readAudioWithin(const std::string& path, const std::string& command,
                                int maxMinutes = kMaxHeldMinutes);

// The same file as one channel, (left + right) x 0.5, read a block at a time: the stereo pair is
// never held.
std::vector<float> readMonoWithin(const std::string& path, const std::string& command,
                                  int maxMinutes = kMaxHeldMinutes);

}  // namespace kelvo::cli
