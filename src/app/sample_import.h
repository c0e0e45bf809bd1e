// Reading an audio file for the Sample Library: at most its first minute, mixed to mono, with the
// name the Library gets and the hints the browser shows. Free of Qt; any thread.
#pragma once

#include <string>
#include <vector>

namespace kelvo::app {

inline constexpr double kImportSeconds = 60;
// The file chooser's filter for audio files, shared by the Sample import and the Voice import.
inline constexpr const char* kAudioFileFilter =
    "Audio files (*.wav *.aif *.aiff *.aifc *.flac *.mp3 *.m4a *.ogg *.opus *.caf)";

struct ImportedAudio {
    std::vector<float> samples;  // mono at the file's rate
    double rate = 0;
    std::string name;  // the file's stem upper-cased, at most 15 characters; "IMPORT" when empty
    bool named = false;
    bool cut = false;  // the file ran longer than the minute kept
};

// False with `message` set when the file cannot be read as audio.
bool readImport(const std::string& path, ImportedAudio& out, std::string& message);

// The hint shown while the import runs: a file cut to its first minute says so, since the
// Sample would otherwise stop short without a word.
std::string importingHint(const ImportedAudio& audio);

}  // namespace kelvo::app
