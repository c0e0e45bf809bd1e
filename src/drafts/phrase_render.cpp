// Offline renders of timed notes and of one Pattern, and the level of a take.
#include "drafts/phrase.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "model/arena.h"
#include "sound/new_song.h"

namespace kelvo::phrase {

namespace {

constexpr std::uint32_t kBlockFrames = 256;
constexpr std::uint32_t kWarmFrames = 512;
// A render longer than this would ask for an absurd buffer; callers render previews of a take
// of at most 60 s.
constexpr double kMaxRenderSeconds = 600;

struct Event {
    std::uint64_t frame = 0;
    bool on = false;
    int pitch = 0;
    int velocity = 0;
};

// Limits the time before converting it, because turning a negative, non-finite or huge double into
// an unsigned integer is undefined. Fractions of a frame are dropped.
std::uint64_t framesOf(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return static_cast<std::uint64_t>(std::min(seconds, kMaxRenderSeconds) * kRate);
}

// Moves `done` forward to `until` in blocks of at most 256 frames: from 100 to 700 it renders 256,
// 256 and 88. Nothing happens when `until` is already reached. Both buffers must hold at least
// `until` frames.
void renderInto(Engine& engine, std::vector<float>& left, std::vector<float>& right, std::uint64_t& done,
                std::uint64_t until) {
    while (done < until) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockFrames, until - done));
        engine.render(left.data() + done, right.data() + done, frames);
        done += frames;
    }
}

}  // namespace

// Plays the notes live on track 1 of a fresh project and returns the mono mix. `notes` must be in
// order of start, since each end is cut to the next start and the length comes from the last note.
// No notes, or a project the engine refuses, give an empty result.
std::vector<float> renderNotes(const Track& track, const std::vector<NoteTime>& notes, bool keepEffects, double tail) {
    if (notes.empty()) return {};
    std::unique_ptr<Project> project = makeProject();
    Track& voice = project->tracks[1];
    voice = track;
    // The copied track is overridden so that its own mute, solo, level, pan and ducking do not
    // affect the render; its sends survive only with keepEffects.
    voice.kind = static_cast<std::uint8_t>(TrackKind::MELODIC);
    voice.mute = false;
    voice.solo = false;
    voice.level = 0.7f;
    voice.pan = 0;
    if (!keepEffects) {
        voice.send1 = 0;
        voice.send2 = 0;
    }
    voice.duckAmount = 0;
    for (int t = 0; t < kMaxTracks; ++t)
        if (t != 1) project->tracks[static_cast<std::size_t>(t)].mute = true;
    if (!keepEffects) {
        project->eq.fill(0);
        project->compAmount = 0;
        project->saturation = 0;
    }
    clearArrangement(*project);

    std::vector<Event> events;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteTime& note = notes[i];
        // One voice at a time: a note from 0 to 1.0 s followed by one at 0.8 is released at 0.8.
        // The release below still comes at least 10 ms after the start, however close the next
        // note is.
        const double cut = i + 1 < notes.size() ? std::min(note.end, notes[i + 1].start) : note.end;
        const int pitch = std::clamp(note.pitch, 0, 127);
        events.push_back(Event{.frame = framesOf(std::max(note.start, 0.0)),
                               .on = true,
                               .pitch = pitch,
                               .velocity = std::clamp(note.velocity, 1, 127)});
        events.push_back(
            Event{.frame = framesOf(std::max(note.start + 0.01, cut)), .on = false, .pitch = pitch, .velocity = 0});
    }
    // A repeated pitch is released before it is struck again.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        return !a.on && b.on;
    });

    auto engine = std::make_unique<Engine>(kRate);
    if (!engine->submitProject(*project)) return {};
    std::vector<float> left(kWarmFrames), right(kWarmFrames);
    // These first frames are thrown away; the buffers are cleared to the real length afterwards,
    // so frame 0 of the result comes after the warm-up.
    engine->render(left.data(), right.data(), kWarmFrames);

    const std::uint64_t total = framesOf(tail + notes.back().end);
    left.assign(total, 0.0f);
    right.assign(total, 0.0f);
    std::uint64_t done = 0;
    for (const Event& event : events) {
        // Renders up to the event before sending it, which places it on its exact frame and not on
        // a block edge. The min keeps an event past the 600 s limit from writing beyond the
        // buffers.
        renderInto(*engine, left, right, done, std::min(total, event.frame));
        if (event.on) engine->noteOn(1, event.pitch, event.velocity);
        else engine->noteOff(1, event.pitch);
    }
    renderInto(*engine, left, right, done, total);
    std::vector<float> mono(total);
    for (std::uint64_t i = 0; i < total; ++i) mono[i] = (left[i] + right[i]) * 0.5f;
    return mono;
}

// Works on a copy, so the mutes set for a solo render never reach `source`. Without soloTrack the
// project's own mutes and solos apply. A bad track, an empty pattern or a refused project returns
// empty audio.
analysis::Audio renderPattern(const Project& source, int track, int pattern, bool soloTrack, double tail) {
    analysis::Audio audio;
    if (track < 0 || track >= kMaxTracks) return audio;
    auto project = std::make_unique<Project>(source);
    if (soloTrack) {
        for (int t = 0; t < kMaxTracks; ++t) {
            project->tracks[static_cast<std::size_t>(t)].mute = t != track;
            project->tracks[static_cast<std::size_t>(t)].solo = false;
        }
    }
    const int length = patternLength(*project, track, pattern);
    if (length <= 0) return audio;
    std::int64_t start = 0;
    const Range clips = trackClips(*project, track);
    for (int c = clips.first; c < clips.second; ++c) {
        const Clip& clip = project->clips[static_cast<std::size_t>(c)];
        if (clip.pattern == pattern) {
            // Counts back to where the pattern's first step would lie: a clip at 32 with offset 8
            // gives 24. Only the first clip with this pattern is used; without one playback starts
            // at 0, as it does for a negative result.
            start = static_cast<std::int64_t>(clip.start) - clip.offset;
            break;
        }
    }
    auto engine = std::make_unique<Engine>(kRate);
    if (!engine->submitProject(*project)) return audio;
    engine->playFrom(static_cast<int>(std::max<std::int64_t>(start, 0)));

    const double bpm = std::isfinite(project->bpm) ? std::max(static_cast<double>(project->bpm), 1.0) : 120.0;
    const double swing =
        std::isfinite(project->swing) ? std::clamp(static_cast<double>(project->swing), 0.05, 0.95) : 0.5;
    // A pair of steps lasts half a beat, 0.25 s at 120 BPM, whatever the swing. Only an odd last
    // step depends on it: 5 steps at swing 0.6 last 0.5 + 0.15 = 0.65 s.
    const double pair = 60 / bpm * 0.25 * 2;
    const double seconds = (length / 2) * pair + (length % 2 != 0 ? pair * swing : 0.0);
    const std::uint64_t total = framesOf(tail + seconds);
    audio.left.assign(total, 0.0f);
    audio.right.assign(total, 0.0f);
    std::uint64_t done = 0;
    renderInto(*engine, audio.left, audio.right, done, total);
    return audio;
}

float loudnessDb(const std::vector<float>& samples) {
    constexpr std::size_t kLoudBlock = 2400;  // 50 ms
    std::vector<double> energies;
    for (std::size_t at = 0; at < samples.size(); at += kLoudBlock) {
        const std::size_t end = std::min(samples.size(), at + kLoudBlock);
        double sum = 0;
        // A sample that is not finite counts as silence rather than poisoning the level.
        for (std::size_t i = at; i < end; ++i)
            if (std::isfinite(samples[i])) sum += static_cast<double>(samples[i]) * samples[i];
        // The last block may be shorter, so it is divided by its own length.
        energies.push_back(sum / static_cast<double>(end - at));
    }
    if (energies.empty()) return -120;
    const double loudest = *std::max_element(energies.begin(), energies.end());
    if (!(loudest > 0)) return -120;
    double sum = 0;
    int kept = 0;
    for (double e : energies) {
        // Blocks more than 30 dB below the loudest are left out, so pauses do not pull the level
        // down: two blocks of energy 0.01 and two silent ones read -20 dB, not -23. The loudest
        // block always passes, so `kept` is at least 1.
        if (e >= 0.001 * loudest) {
            sum += e;
            ++kept;
        }
    }
    return static_cast<float>(10 * std::log10(sum / kept + 1e-20));
}

}  // namespace kelvo::phrase
