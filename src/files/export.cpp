// Export sinks: the format table, the temporary output and the AIFF, FLAC, MP3 and AAC writers.
#include "files/export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "files/offline_render.h"
#include "platform/atomic_file.h"
#include "platform/audio_encoder.h"

namespace kelvo {

namespace {

// Turns a Song into an audio file of a chosen format. exportAudio hands WAV to exportWav and gives
// renderSong one of two sinks for the rest: Mp3Sink, which collects encoded bytes in its own
// buffer and writes them out, or ExtAudioSink, whose encoder is given the output's descriptor.
// Both sinks need open, then write for each block, then finish, and both fill a TempOutput that
// reaches the destination through commitTempOutput. A sink dropped before that takes its temporary
// file with it.
constexpr std::array<AudioFormatInfo, kAudioFormatCount> kFormats{{
    {.format = AudioFormat::WAV, .name = "WAV", .extension = "wav", .detail = "24-bit"},
    {.format = AudioFormat::AIFF, .name = "AIFF", .extension = "aiff", .detail = "24-bit"},
    {.format = AudioFormat::FLAC, .name = "FLAC", .extension = "flac", .detail = "lossless, 24-bit"},
    {.format = AudioFormat::MP3, .name = "MP3", .extension = "mp3", .detail = "320 kbps"},
    {.format = AudioFormat::AAC, .name = "AAC", .extension = "m4a", .detail = "256 kbps"},
}};
// The array's size is kAudioFormatCount, so this ties that constant to the last enumerator. A
// format added after AAC needs the count, a row and this line changed together.
static_assert(kFormats.size() == std::size_t(AudioFormat::AAC) + 1, "one row per AudioFormat");

constexpr std::size_t kMp3BufferBytes = 16384;

class Mp3Sink final : public AudioSink {
public:
    explicit Mp3Sink(std::string path) : path_(std::move(path)) {}

    void open(uint32_t sampleRate, uint64_t totalFrames) override {
        if (totalFrames > mp3MaxFrames(sampleRate)) throw std::runtime_error("MP3 exceeds its 4 GiB size limit");
        lame_.reset();
        lame_ = std::make_unique<platform::Mp3Encoder>(sampleRate);
        output_.reset();
        output_ = openTempOutput(path_);
        buffer_.assign(kMp3BufferBytes, 0);
    }

    void write(const float* left, const float* right, uint32_t frames) override {
        // LAME's worst case for one call is 1.25 x frames + 7200 bytes. Blocks of 256 frames need
        // 7520, so the 16384 bytes from open are enough; the buffer grows only from 7348 frames
        // on.
        const std::size_t bound = std::size_t(frames) + frames / 4 + 7200;
        if (buffer_.size() < bound) buffer_.resize(bound);
        handle(lame_->encode(left, right, frames, buffer_));
    }

    void finish() override {
        handle(lame_->flush(buffer_));
        const std::size_t tag = lame_->lameTag(buffer_);
        // A tag of 0 bytes or one larger than the buffer is skipped. Otherwise the position goes
        // back to 0 and the tag overwrites the first bytes of the file, so no audio may be written
        // after it.
        if (tag > 0 && tag <= buffer_.size()) {
            if (::lseek(output_->descriptor, 0, SEEK_SET) != 0) throw std::runtime_error("Output seek failed");
            handle(int(tag));
        }
        commitTempOutput(*output_);
    }

private:
    // n is a byte count or a negative LAME error. 0 is normal, as the encoder may hold samples
    // back until a frame is full.
    void handle(int n) {
        if (n < 0) throw std::runtime_error("MP3 encoding failed (LAME error " + std::to_string(n) + ")");
        if (n > 0 && writeAllTo(output_->descriptor, buffer_.data(), std::size_t(n)) != 0)
            throw std::runtime_error("Output write failed");
    }

    std::string path_;
    std::unique_ptr<TempOutput> output_;
    std::unique_ptr<platform::Mp3Encoder> lame_;
    std::vector<unsigned char> buffer_;
};

// The AIFF, FLAC and AAC writer (FFmpeg here in place of the platform's audio file service).
class ExtAudioSink final : public AudioSink {
public:
    ExtAudioSink(std::string path, AudioFormat format) : path_(std::move(path)), format_(format) {}

    void open(uint32_t sampleRate, uint64_t totalFrames) override {
        platform::EncodedFormat encoded;
        switch (format_) {
            case AudioFormat::AIFF:
                if (totalFrames > kAiffMaxFrames) throw std::runtime_error("AIFF exceeds its 4 GiB size limit");
                encoded = platform::EncodedFormat::Aiff;
                break;
            case AudioFormat::FLAC: encoded = platform::EncodedFormat::Flac; break;
            case AudioFormat::AAC: encoded = platform::EncodedFormat::Aac; break;
            default: throw std::runtime_error("Not an FFmpeg format");
        }
        // The encoder goes before the output, because it was given that output's descriptor.
        file_.reset();
        output_.reset();
        output_ = openTempOutput(path_);
        file_ = std::make_unique<platform::FileEncoder>(encoded, output_->descriptor, sampleRate);
    }

    void write(const float* left, const float* right, uint32_t frames) override { file_->write(left, right, frames); }

    void finish() override {
        file_->finish();
        file_.reset();
        commitTempOutput(*output_);
    }

private:
    std::string path_;
    AudioFormat format_;
    std::unique_ptr<TempOutput> output_;
    std::unique_ptr<platform::FileEncoder> file_;  // destroyed before the output it writes to
};

}  // namespace

const std::array<AudioFormatInfo, kAudioFormatCount>& audioFormats() { return kFormats; }

const AudioFormatInfo& audioFormatInfo(AudioFormat format) {
    // The rows are searched by value, so only WAV has a fixed place: first, as the fallback.
    for (const AudioFormatInfo& row : kFormats)
        if (row.format == format) return row;
    return kFormats[0];
}

std::unique_ptr<AudioSink> makeExportSink(const std::string& path, AudioFormat format) {
    switch (format) {
        case AudioFormat::AIFF:
        case AudioFormat::FLAC:
        case AudioFormat::AAC: return std::make_unique<ExtAudioSink>(path, format);
        case AudioFormat::MP3: return std::make_unique<Mp3Sink>(path);
        default: return nullptr;
    }
}

bool exportAudio(const Project& project, const std::string& path, AudioFormat format, int loops, std::string& message,
                 double tailSeconds, const Library* library) {
    // WAV must be taken out here: makeExportSink returns null for it, which would read as an
    // unknown format.
    if (format == AudioFormat::WAV) return exportWav(project, path, loops, message, tailSeconds, library);
    std::unique_ptr<AudioSink> sink = makeExportSink(path, format);
    if (!sink) {
        message = "Unknown format";
        return false;
    }
    return renderSong(project, loops, *sink, message, tailSeconds, library);
}

uint64_t mp3MaxFrames(uint32_t sampleRate) {
    if (sampleRate == 0) return 0;
    // A 320 kbps frame of 1152 samples takes 144 x 320000 / rate bytes, one more when padded; four
    // frames more cover the tag frame and the encoder's delay and flush.
    const uint64_t frameBytes = 46080000ull / sampleRate + 1;
    // At 44100 Hz a frame is 46080000 / 44100 + 1 = 1045 bytes. 4294967295 / 1045 gives 4110016
    // frames, less 4 is 4110012, and times 1152 that is 4734733824 samples, almost 30 hours.
    return (0xFFFFFFFFull / frameBytes - 4) * 1152;
}

TempOutput::~TempOutput() {
    if (descriptor >= 0) ::close(descriptor);
    if (!temporary.empty()) discardTemporary(temporary);
}

std::unique_ptr<TempOutput> openTempOutput(const std::string& destination) {
    auto output = std::make_unique<TempOutput>();
    // The struct exists before the file does, so its destructor cleans up if a later step throws.
    output->descriptor = openTemporaryOutput(destination, output->temporary);
    output->destination = destination;
    return output;
}

void commitTempOutput(TempOutput& output) {
    if (::fsync(output.descriptor) != 0) throw std::runtime_error("Output flush failed");
    const int fd = output.descriptor;
    // Cleared before close, so the destructor does not close the same number again when close
    // fails.
    output.descriptor = -1;
    if (::close(fd) != 0) throw std::runtime_error("Output close failed");
    replaceWithTemporary(output.temporary, output.destination);
    // Only after the rename: until then the destructor still has to remove the file.
    output.temporary.clear();
    syncFolderOf(output.destination);  // best effort: the file is in place already
}

}  // namespace kelvo
