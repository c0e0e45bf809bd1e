// The phrase command's sound suggestions and its preview files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "audio/sample_file.h"
#include "cli/core/failure.h"
#include "cli/sessions/phrase_command.h"
#include "sound/preset_vocab.h"

namespace kelvo::cli {

namespace {

// Notes of the take that the previews play: those starting in the first 30 s, at most 64.
constexpr double kPreviewSeconds = 30;
constexpr int kPreviewNotes = 64;
constexpr double kPreviewTailSeconds = 1.0;

constexpr const char* kPresetsNote =
    "The twelve BASIC Presets, ordered by how the phrase is held (long and joined, or short), where it lies and how "
    "bright the voice is. Listen to the previews before choosing.";

}  // namespace

void rankSounds(PhraseRun& run, json::Json& result) {
    run.suggestions = phrase::suggest(run.take, run.analysis, run.transpose);
    const std::size_t listed = std::min(run.suggestions.size(), std::size_t(std::max(run.top, 1)));
    json::Json presets = json::Json::array();
    for (std::size_t i = 0; i < listed; ++i) {
        const phrase::Suggestion& suggestion = run.suggestions[i];
        json::Json entry = json::Json::object();
        entry.set("rank", json::Json(i + 1));
        entry.set("name", suggestion.preset.name);
        entry.set("role", preset::roleName(suggestion.preset.role));
        entry.set("engine", preset::engineName(suggestion.preset));
        entry.set("score", phraseRounded(suggestion.score, 0));
        entry.set("character", suggestion.reasons);
        presets.append(std::move(entry));
    }
    result.set("presets", std::move(presets));
    result.set("presets_note", kPresetsNote);
}

std::string previewFileName(std::size_t rank, const std::string& presetName) {
    std::string name = presetName;
    for (char& c : name) {
        // A separator would put the file outside the preview folder.
        if (c == ' ' || c == '/') c = '-';
        else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    char text[96];
    std::snprintf(text, sizeof text, "%02zu-%s.wav", rank, name.c_str());
    return text;
}

std::string writePhraseWav(const std::string& folder, const std::string& name, const std::vector<float>& samples) {
    const std::string path = (std::filesystem::path(folder) / name).string();
    std::string reason;
    if (!sample::writeWav(path, samples.data(), samples.size(), reason))
        throw fileError("write_failed", "Cannot write " + path + ": " + reason, "");
    return path;
}

float previewGain(float takeDb, float renderDb) {
    // A near-silent render brought all the way up to the take would be clipped noise.
    constexpr float kMostBoostDb = 24;
    const float gain = std::pow(10.0f, std::min(takeDb - renderDb, kMostBoostDb) / 20.0f);
    // A level that is not a number has nothing to match; an endless gain would only give NaN.
    return std::isfinite(gain) ? gain : 1.0f;
}

void writePreviews(const PhraseRun& run, json::Json& result) {
    std::error_code ignored;  // a folder that cannot be made shows as the first write's failure
    std::filesystem::create_directories(run.previews, ignored);
    json::Json paths = json::Json::array();
    paths.append(writePhraseWav(run.previews, "phrase.wav", run.take));

    const float takeDb = phrase::loudnessDb(run.take);
    const std::vector<phrase::NoteTime> notes =
        phrase::referenceNotes(run.analysis, kPreviewSeconds, kPreviewNotes, run.transpose);
    const std::size_t previewed = std::min(run.suggestions.size(), std::size_t(std::max(run.top, 0)));
    for (std::size_t i = 0; i < previewed; ++i) {
        const preset::Preset& sound = run.suggestions[i].preset;
        std::vector<float> samples = phrase::renderNotes(phrase::soundOf(sound), notes, true, kPreviewTailSeconds);
        const float gain = previewGain(takeDb, phrase::loudnessDb(samples));
        for (float& sample : samples) sample = std::clamp(sample * gain, -1.0f, 1.0f);
        paths.append(writePhraseWav(run.previews, previewFileName(i + 1, sound.name), samples));
    }
    result.set("previews", std::move(paths));
}

}  // namespace kelvo::cli
