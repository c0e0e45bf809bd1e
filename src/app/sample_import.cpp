/*
 * Loads an audio file as mono samples by trying the WAV reader first and the platform's decoder
 * second. Both paths meet at the rate check, after which the audio is trimmed and named. The
 * output is filled only once reading has succeeded.
 */
#include "app/sample_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "audio/sample_file.h"
#include "platform/audio_codec.h"

namespace kelvo::app {

namespace {

// Generous enough for any file worth importing; the decoder stops there rather than filling memory.
constexpr double kDecodeBound = 3600;

std::string importName(const std::string& path) {
    std::string stem = std::filesystem::path(path).stem().string();
    // The unsigned cast is needed because toupper is undefined for negative char values. "kick
    // 01.wav" becomes "KICK 01".
    for (char& c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (stem.size() > 15) stem.resize(15);
    return stem;
}

}  // namespace

bool readImport(const std::string& path, ImportedAudio& out, std::string& message) {
    const std::string shown = std::filesystem::path(path).filename().string();
    std::vector<float> mono;
    double rate = 0;
    // The WAV reader's own message is dropped, since a failure there just leads to the decoder.
    std::string ignored;
    if (!sample::readWav(path, mono, rate, ignored)) {
        platform::DecodedAudio decoded;
        platform::DecodeStatus status = platform::DecodeStatus::cannotDecode;
        try {
            status = platform::decodeAudioFile(path, kDecodeBound, decoded);
        } catch (const std::exception&) {
            status = platform::DecodeStatus::cannotDecode;
        }
        if (status != platform::DecodeStatus::ok || decoded.rate <= 0) {
            message = "Cannot read " + shown;
            return false;
        }
        rate = decoded.rate;
        // Samples come in pairs, frame f at 2f and 2f + 1, and each pair is averaged: 0.5 and -0.1
        // give 0.2.
        mono.resize(decoded.interleaved.size() / 2);
        for (std::size_t f = 0; f < mono.size(); ++f)
            mono[f] = (decoded.interleaved[2 * f] + decoded.interleaved[2 * f + 1]) / 2;
    }
    // Written as !(rate > 0) so that NaN fails too. This also checks the WAV reader's rate.
    if (!(rate > 0) || !std::isfinite(rate)) {
        message = "Cannot read " + shown;
        return false;
    }
    // At 48000 Hz the limit is 2,880,000 samples. `cut` must be set before the resize, which makes
    // the sizes equal.
    const std::size_t keep = std::size_t(std::min(double(mono.size()), kImportSeconds * rate));
    out.cut = keep < mono.size();
    // At least one sample is kept, so empty audio becomes a single zero.
    mono.resize(std::max<std::size_t>(keep, 1), 0.0f);
    out.samples = std::move(mono);
    out.rate = rate;
    out.name = importName(path);
    // Recorded before the placeholder goes in, so callers can tell a real name from "IMPORT".
    out.named = !out.name.empty();
    if (!out.named) out.name = "IMPORT";
    return true;
}

std::string importingHint(const ImportedAudio& audio) {
    std::string text = "Importing " + audio.name + "\u2026";
    if (audio.cut) text += " \u00b7 only its first 60 seconds";
    return text;
}

}  // namespace kelvo::app
