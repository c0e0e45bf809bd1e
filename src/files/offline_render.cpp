// The offline Song render, its closing fade and bounds, and the 24-bit WAV sink.
#include "files/offline_render.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "audio/library.h"
#include "engine/engine.h"
#include "model/arena.h"
#include "model/validate.h"

namespace kelvo {

namespace {

// Renders a Song block by block through an Engine of its own into an AudioSink, and stores the
// result as 24-bit stereo WAV. renderSong checks the input, gets the frame counts from
// renderLength, prepares the Engine and then opens the sink with the announced total.
// renderStretch passes blocks through Engine::render, finishExportBlock and AudioSink::write,
// while one `position` runs on across the stretches and tells the fade how far away the end is. A
// WavSink must be opened before it is written, and finish() puts the file in place. Failures after
// the first checks travel as exceptions, which renderSong turns into an error text.
void putU16(std::uint8_t* at, std::uint32_t v) {
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
}

void putU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(v >> (8 * i));
}

// Renders `frames` frames from the engine through the fade and bounds into the sink, advancing
// `position`.
void renderStretch(Engine& engine, AudioSink& sink, float* left, float* right, std::uint64_t frames,
                   std::uint64_t& position, std::uint64_t total) {
    // A stretch need not be a multiple of the block size: 600 frames go out as 256, 256 and 88.
    while (frames > 0) {
        const auto n = std::uint32_t(std::min<std::uint64_t>(frames, kRenderBlockFrames));
        engine.render(left, right, n);
        finishExportBlock(left, right, n, position, total);
        sink.write(left, right, n);
        position += n;
        frames -= n;
    }
}

}  // namespace

RenderLength renderLength(std::uint32_t songSteps, float bpm, int loops, double tailSeconds) {
    // Four steps make a beat, so 64 steps at 120 bpm last 64 * 60 / 480 = 8 seconds, which is
    // 384000 frames.
    const double passSeconds = double(songSteps) * 60.0 / (double(bpm) * 4.0);
    RenderLength length;
    // Rounded once over the loops together, so the error of a pass does not add up: 16 steps at
    // 130 bpm are 88615.38 frames, giving passFrames 88615, yet two loops give 177231 and not
    // 177230.
    length.songFrames = std::uint64_t(std::round(passSeconds * loops * kRenderRate));
    length.passFrames = std::uint64_t(std::round(passSeconds * kRenderRate));
    length.tailFrames = std::uint64_t(tailSeconds * kRenderRate);
    return length;
}

namespace {

// A block wholly before the closing fade keeps its gain of exactly one, so only the finite check
// and the bounds remain: one pass per channel, on the bits, that the compiler can widen.
void boundBlock(float* channel, std::uint32_t frames) {
    // An exponent of all ones marks infinity and NaN. The result is gathered here and thrown after
    // the loop, which keeps the loop free of early exits. The bounds alone would not do: NaN fails
    // both comparisons and would be stored unchanged.
    std::uint32_t unfinite = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &channel[i], sizeof bits);
        unfinite |= std::uint32_t((bits & 0x7f800000u) == 0x7f800000u);
        const float x = channel[i];
        const float low = x < -1.0f ? -1.0f : x;
        channel[i] = 1.0f < low ? 1.0f : low;
    }
    if (unfinite != 0) throw std::runtime_error("Non-finite audio during export");
}

}  // namespace

void finishExportBlock(float* left, float* right, std::uint32_t frames, std::uint64_t position, std::uint64_t total) {
    // The gain is 1 while at least 959 frames follow, so the last frame of the block decides. With
    // a total of 48000, a block of 256 takes this path up to position 46785. Written as a sum, the
    // test also holds for a total shorter than the fade, where a subtraction would wrap.
    if (position + frames + kExportFadeFrames <= total) {
        boundBlock(left, frames);
        boundBlock(right, frames);
        return;
    }
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint64_t at = position + i;
        // The final frame has 0 remaining and gain 0; frame total - 960 has 959 and gain 1. A
        // frame at or past the total is muted, as the unsigned subtraction would wrap there.
        const double remaining = at < total ? double(total - 1 - at) : 0.0;
        const auto gain = float(std::min(remaining / kExportFadeFrames, 1.0));
        for (float* channel : {left, right}) {
            const float product = channel[i] * gain;
            // Tested before the clamp, which would turn an infinity into a plain 1.
            if (!std::isfinite(product)) throw std::runtime_error("Non-finite audio during export");
            channel[i] = std::clamp(product, -1.0f, 1.0f);
        }
    }
}

void WavSink::open(std::uint32_t sampleRate, std::uint64_t totalFrames) {
    // Checked before multiplying, so no total can wrap the 64-bit product.
    if (totalFrames > kWavMaxDataBytes / 6) throw std::runtime_error("WAV exceeds RIFF size limit");
    const std::uint64_t dataSize = totalFrames * 6;
    std::uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    // The field counts what follows it: the other 36 header bytes and the samples.
    putU32(header + 4, std::uint32_t(36 + dataSize));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putU32(header + 16, 16);
    putU16(header + 20, 1);
    putU16(header + 22, 2);
    putU32(header + 24, sampleRate);
    putU32(header + 28, sampleRate * 6);
    putU16(header + 32, 6);
    putU16(header + 34, 24);
    std::memcpy(header + 36, "data", 4);
    putU32(header + 40, std::uint32_t(dataSize));
    // A file from an unfinished earlier open is dropped before the new one is made. An oversized
    // total throws above this point, so it leaves the state as it was and is not recorded as a
    // file error.
    out_.reset();
    frames_ = 0;
    peak_ = squares_ = 0;
    writeError_ = 0;
    try {
        out_ = std::make_unique<AtomicFile>(path_);
        if (std::fwrite(header, 1, sizeof header, out_->file()) != sizeof header)
            throw std::runtime_error("Output write failed");
    } catch (const std::exception&) {
        noteWriteError();
        throw;
    }
}

void WavSink::noteWriteError() {
    // Copied first, before another call can change errno. The first error recorded since open() is
    // kept.
    const int error = errno;
    if (writeError_ == 0) writeError_ = error != 0 ? error : EIO;
}

void WavSink::write(const float* left, const float* right, std::uint32_t frames) {
    if (!out_ || !out_->file()) throw std::runtime_error("Output write failed");
    // Larger blocks than the render's are written in pieces, so the buffer never overflows.
    while (frames > 0) {
        const std::uint32_t n = std::min(frames, kRenderBlockFrames);
        std::uint8_t* at = buffer_.data();
        for (std::uint32_t i = 0; i < n; ++i) {
            for (const float sample : {left[i], right[i]}) {
                const std::int32_t pcm = pcm24(sample);
                // Measured on the integer that is stored, not on the float: -8388608 counts as
                // exactly 1, 8388607 as slightly less.
                const double level = double(pcm) / 8388608.0;
                peak_ = std::max(peak_, std::fabs(level));
                squares_ += level * level;
                const auto value = std::uint32_t(pcm);
                at[0] = std::uint8_t(value);
                at[1] = std::uint8_t(value >> 8);
                at[2] = std::uint8_t(value >> 16);
                at += 3;
            }
        }
        const std::size_t bytes = std::size_t(n) * 6;
        if (std::fwrite(buffer_.data(), 1, bytes, out_->file()) != bytes) {
            noteWriteError();
            throw std::runtime_error("Output write failed");
        }
        left += n;
        right += n;
        frames -= n;
        frames_ += n;
    }
}

void WavSink::finish() {
    if (!out_) throw std::runtime_error("Output write failed");
    try {
        out_->commit();
    } catch (const std::exception&) {
        noteWriteError();
        throw;
    }
}

bool renderSong(const Project& project, int loops, AudioSink& sink, std::string& error, double tailSeconds,
                const Library* library) {
    error.clear();
    if (std::find(project.name.begin(), project.name.end(), '\0') == project.name.end()) {
        error = "Project name must fit in 63 bytes";
        return false;
    }
    if (!validateProject(project, error)) return false;
    try {
        if (loops < 1 || loops > kMaxExportLoops) throw std::runtime_error("Export loops must be 1..64");
        const std::uint32_t songSteps = songEnd(project);
        if (songSteps == 0) throw std::runtime_error("Nothing to export: the Song has no Clips");
        // Negative zero passes: it compares equal to zero.
        if (!std::isfinite(tailSeconds) || tailSeconds < 0 || tailSeconds > kMaxTailSeconds)
            throw std::runtime_error("Tail must be 0..12 seconds");
        const RenderLength length = renderLength(songSteps, project.bpm, loops, tailSeconds);
        const std::uint64_t total = length.total();

        auto engine = std::make_unique<Engine>(double(kRenderRate));
        if (library != nullptr) library->loadInto(*engine, project, nullptr);
        if (!engine->submitProject(project)) throw std::runtime_error("Engine rejected export project");
        // begin 0 and end 0 loop the whole Song.
        engine->setLoop(Engine::Loop{.enabled = loops > 1, .begin = 0, .end = 0});
        engine->setPlaying(true);

        // Opened after the Engine has accepted the Project, so a rejected one creates no output.
        sink.open(kRenderRate, total);
        std::vector<float> left(kRenderBlockFrames, 0.0f), right(kRenderBlockFrames, 0.0f);
        std::uint64_t position = 0;
        std::uint64_t songLeft = length.songFrames;
        if (loops >= 2) {
            // The loop is switched off half a pass before the end, so the last pass plays to the
            // Song's end and stops there instead of wrapping.
            const std::uint64_t looped = length.songFrames - length.passFrames / 2;
            // For three passes of 384000 frames, 1152000 - 192000 = 960000 frames play looped and
            // 192000 remain, the second half of the last pass.
            renderStretch(*engine, sink, left.data(), right.data(), looped, position, total);
            engine->setLoop(Engine::Loop{.enabled = false, .begin = 0, .end = 0});
            songLeft -= looped;
        }
        renderStretch(*engine, sink, left.data(), right.data(), songLeft, position, total);
        // The Engine goes on rendering with the transport stopped. With a tail of 0 this last
        // stretch is empty and the fade falls on the end of the Song itself.
        engine->setPlaying(false);
        renderStretch(*engine, sink, left.data(), right.data(), length.tailFrames, position, total);
        sink.finish();
        return true;
    } catch (const std::exception& e) {
        // bad_alloc too: an Engine that cannot be made is a failed render, not a crash.
        error = e.what();
        return false;
    }
}

bool exportWav(const Project& project, const std::string& path, int loops, std::string& error, double tailSeconds,
               const Library* library) {
    // The sink lives for this call, so after a failed render its temporary file is gone before the
    // caller sees false.
    WavSink sink(path);
    return renderSong(project, loops, sink, error, tailSeconds, library);
}

}  // namespace kelvo
