// FFmpeg and LAME behind the export encoders.
#include "platform/audio_encoder.h"

#include "platform/ffmpeg_api.h"
#include "platform/pcm24.h"
#include "platform/shared_library.h"

extern "C" {
#include <lame/lame.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kelvo::platform {

// Stereo float blocks go in and encoded bytes come out, through FFmpeg into a file descriptor or
// through LAME into a buffer the caller supplies. On the FFmpeg path, write fills one reusable
// frame; each full frame goes to the codec, and the packets it yields go to the muxer, which
// reaches the file through writeAll and seekTo. The last partial frame, the codec's delayed
// packets and the trailer are written only by finish, so it must follow the last write;
// destruction just frees memory. On the MP3 path the order is encode, flush, then lameTag.
std::string statusText(const std::string& message, int32_t status) {
    return message + " (error " + std::to_string(status) + ")";
}

namespace {

constexpr int kIoBufferBytes = 1 << 16;
// Frames per encoded frame for codecs that take any length (PCM).
constexpr int kVariableFrameSize = 4096;

// Write callback for FFmpeg's I/O context; `opaque` is the address of State::descriptor. A write
// may take fewer bytes than asked, so the loop resumes at `done`: if 40000 of 65536 bytes go out
// first, the next call offers the remaining 25536.
int writeAll(void* opaque, uint8_t* bytes, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, std::size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it is reported as EIO rather than retried
        // forever.
        if (n <= 0) return n < 0 ? AVERROR(errno) : AVERROR(EIO);
        done += int(n);
    }
    return done;
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // A size query must not move the file offset, so it is answered before lseek is reached.
    if (whence & AVSEEK_SIZE) {
        struct stat info;
        return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag; lseek would reject a whence that still carried it.
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// FFmpeg's notes go to standard error; the export reports its own failures.
void quietLogs(const FfmpegApi& ff) {
    // The level is process-wide, so it is set once, and only lowered: a quieter level already
    // chosen stays.
    static const bool once = [&ff] {
        if (ff.av_log_get_level() > AV_LOG_ERROR) ff.av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)once;
}

[[noreturn]] void fail(const char* message, int status) { throw std::runtime_error(statusText(message, status)); }

// Expanded once for the slots of LameApi and once in fillLame, so a function added here gets both
// its pointer and its lookup.
#define TARVEL_LAME_FUNCTIONS(X)     \
    X(lame_init)                     \
    X(lame_set_in_samplerate)        \
    X(lame_set_out_samplerate)       \
    X(lame_set_num_channels)         \
    X(lame_set_mode)                 \
    X(lame_set_VBR)                  \
    X(lame_set_brate)                \
    X(lame_set_quality)              \
    X(lame_set_bWriteVbrTag)         \
    X(lame_init_params)              \
    X(lame_close)                    \
    X(lame_encode_buffer_ieee_float) \
    X(lame_encode_flush)             \
    X(lame_get_lametag_frame)

struct LameApi {
    TARVEL_LAME_FUNCTIONS(TARVEL_LIBRARY_SLOT)
};

void fillLame(LameApi& api) {
    const SharedLibrary library("libmp3lame.so.0", "LAME", "libmp3lame0");
    TARVEL_LAME_FUNCTIONS(TARVEL_LIBRARY_RESOLVE)
}

constinit LibraryTable<LameApi> lameTable(fillLame);

}  // namespace

// Owns the FFmpeg objects of one export. FileEncoder's constructor can throw at many points;
// state_ is complete by then, so ~State still runs and frees whatever was made, although
// ~FileEncoder does not.
struct FileEncoder::State {
    explicit State(const FfmpegApi& api) : ff(api) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const FfmpegApi& ff;
    // The I/O context keeps this field's address, so the State must not move while the container
    // lives.
    int descriptor = -1;
    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int frameSize = 0;
    int filled = 0;        // frames waiting in `frame`
    int64_t position = 0;  // frames handed to the encoder
    bool planar = false;
    bool finished = false;

    ~State() {
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        // avformat_free_context leaves a caller-supplied I/O context alone, so it is freed here
        // first. The buffer is taken from the context because FFmpeg may have replaced the one
        // allocated at the start. The descriptor stays open.
        if (container) {
            if (container->pb) {
                ff.av_freep(&container->pb->buffer);
                ff.avio_context_free(&container->pb);
            }
            ff.avformat_free_context(container);
        }
    }

    // Moves every packet the codec has ready into the container. EAGAIN means it wants more input,
    // EOF that it has been flushed; both end the loop normally.
    void drainPackets() {
        for (;;) {
            const int status = ff.avcodec_receive_packet(codec, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
            if (status < 0) fail("Encoding failed", status);
            // avformat_write_header may replace the stream's time base, so timestamps counted in
            // 1/sampleRate are converted to whatever the muxer chose.
            ff.av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = ff.av_write_frame(container, packet);
            // av_write_frame does not take over the packet's data, so the reference is dropped
            // before the result is checked.
            ff.av_packet_unref(packet);
            if (written < 0) fail("Encoding failed", written);
        }
    }

    // Stamps the frame with the count of frames sent before it: blocks of 4096, 4096 and 1000 get
    // pts 0, 4096 and 8192. Draining after each send keeps the codec ready to accept the next one.
    void sendFrame() {
        frame->nb_samples = filled;
        frame->pts = position;
        position += filled;
        filled = 0;
        const int status = ff.avcodec_send_frame(codec, frame);
        if (status < 0) fail("Encoding failed", status);
        drainPackets();
    }
};

FileEncoder::FileEncoder(EncodedFormat format, int descriptor, uint32_t sampleRate)
    : state_(std::make_unique<State>(ffmpeg())) {
    State& s = *state_;
    const FfmpegApi& ff = s.ff;
    quietLogs(ff);
    s.descriptor = descriptor;
    const char* muxer = format == EncodedFormat::Aiff ? "aiff" : format == EncodedFormat::Flac ? "flac" : "ipod";
    const AVCodecID codecId = format == EncodedFormat::Aiff   ? AV_CODEC_ID_PCM_S24BE
                              : format == EncodedFormat::Flac ? AV_CODEC_ID_FLAC
                                                              : AV_CODEC_ID_AAC;
    const AVCodec* encoder = ff.avcodec_find_encoder(codecId);
    if (!encoder) fail("This system cannot encode the format", AVERROR_ENCODER_NOT_FOUND);

    int status = ff.avformat_alloc_output_context2(&s.container, nullptr, muxer, nullptr);
    if (status < 0 || !s.container) fail("Cannot create the file", status < 0 ? status : AVERROR(ENOMEM));
    auto* ioBuffer = static_cast<unsigned char*>(ff.av_malloc(kIoBufferBytes));
    if (!ioBuffer) fail("Cannot create the file", AVERROR(ENOMEM));
    s.container->pb = ff.avio_alloc_context(ioBuffer, kIoBufferBytes, 1, &s.descriptor, nullptr, writeAll, seekTo);
    if (!s.container->pb) {
        // The buffer belongs to the I/O context only once that exists, so ~State would not free it
        // here.
        ff.av_free(ioBuffer);
        fail("Cannot create the file", AVERROR(ENOMEM));
    }
    s.container->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    s.codec = ff.avcodec_alloc_context3(encoder);
    if (!s.codec) fail("Cannot set up the encoder", AVERROR(ENOMEM));
    s.codec->sample_rate = int(sampleRate);
    ff.av_channel_layout_default(&s.codec->ch_layout, 2);
    s.codec->time_base = AVRational{1, int(sampleRate)};
    if (format == EncodedFormat::Aac) {
        s.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        s.codec->bit_rate = 256000;
        s.planar = true;
    } else {
        // 24-bit samples left-justified in 32 bits, as FFmpeg's PCM and FLAC encoders take them.
        s.codec->sample_fmt = AV_SAMPLE_FMT_S32;
        s.codec->bits_per_raw_sample = 24;
    }
    // Some containers keep the codec's setup data in their header instead of in the packets. The
    // flag must be set before avcodec_open2, which produces that data.
    if (s.container->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    s.codec->flags |= AV_CODEC_FLAG_BITEXACT;
    status = ff.avcodec_open2(s.codec, encoder, nullptr);
    if (status < 0) fail("Cannot set up the encoder", status);

    s.stream = ff.avformat_new_stream(s.container, nullptr);
    if (!s.stream) fail("Cannot create the file", AVERROR(ENOMEM));
    s.stream->time_base = s.codec->time_base;
    // Copied after the codec is opened, so its setup data is included, and before the header that
    // stores it is written.
    status = ff.avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    if (status < 0) fail("Cannot set up the encoder", status);
    status = ff.avformat_write_header(s.container, nullptr);
    if (status < 0) fail("Cannot create the file", status);

    // A codec with a fixed size must get exactly that many frames per send, except in the last
    // one. PCM reports 0 and takes the 4096 fallback.
    s.frameSize = (encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || s.codec->frame_size <= 0
                      ? kVariableFrameSize
                      : s.codec->frame_size;
    s.frame = ff.av_frame_alloc();
    s.packet = ff.av_packet_alloc();
    if (!s.frame || !s.packet) fail("Cannot set up the encoder", AVERROR(ENOMEM));
    s.frame->format = s.codec->sample_fmt;
    s.frame->sample_rate = s.codec->sample_rate;
    // av_frame_get_buffer sizes the buffer from nb_samples, so this must be the full frame size
    // even though sendFrame may later lower it.
    s.frame->nb_samples = s.frameSize;
    status = ff.av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
    if (status >= 0) status = ff.av_frame_get_buffer(s.frame, 0);
    if (status < 0) fail("Cannot set up the encoder", status);
}

FileEncoder::~FileEncoder() = default;

// Accepts blocks of any length. With a frame size of 1024 and an empty frame, a block of 1500
// sends one frame and leaves 476 in `frame` for the next call.
void FileEncoder::write(const float* left, const float* right, uint32_t frames) {
    State& s = *state_;
    const FfmpegApi& ff = s.ff;
    uint32_t at = 0;
    while (at < frames) {
        // The codec may still hold the data of the frame just sent; this gives `frame` a buffer of
        // its own before it is overwritten.
        if (s.filled == 0) {
            const int status = ff.av_frame_make_writable(s.frame);
            if (status < 0) fail("Encoding failed", status);
        }
        const uint32_t take = std::min(frames - at, uint32_t(s.frameSize - s.filled));
        if (s.planar) {
            float* l = reinterpret_cast<float*>(s.frame->data[0]) + s.filled;
            float* r = reinterpret_cast<float*>(s.frame->data[1]) + s.filled;
            std::copy_n(left + at, take, l);
            std::copy_n(right + at, take, r);
        } else {
            int32_t* out = reinterpret_cast<int32_t*>(s.frame->data[0]) + 2 * s.filled;
            for (uint32_t i = 0; i < take; ++i) {
                // The shift is done unsigned so that negative samples keep their bit pattern: -1
                // becomes 0xFFFFFF00, which is -256.
                out[2 * i] = int32_t(uint32_t(pcm24(left[at + i])) << 8);
                out[2 * i + 1] = int32_t(uint32_t(pcm24(right[at + i])) << 8);
            }
        }
        s.filled += int(take);
        at += take;
        if (s.filled == s.frameSize) s.sendFrame();
    }
}

void FileEncoder::finish() {
    State& s = *state_;
    if (s.finished) return;
    // Set before the work, so a call after a failed one returns without trying again.
    s.finished = true;
    const FfmpegApi& ff = s.ff;
    if (s.filled > 0) s.sendFrame();
    // A null frame tells the codec that input has ended; it then releases its delayed packets,
    // which must reach the muxer before the trailer.
    int status = ff.avcodec_send_frame(s.codec, nullptr);
    if (status < 0) fail("Cannot finish the file", status);
    s.drainPackets();
    status = ff.av_write_trailer(s.container);
    if (status < 0) fail("Cannot finish the file", status);
    // avio_flush returns nothing, so a failed write of the last buffered bytes shows up only in
    // the context's error field.
    ff.avio_flush(s.container->pb);
    if (s.container->pb->error < 0) fail("Cannot finish the file", s.container->pb->error);
}

Mp3Encoder::Mp3Encoder(uint32_t sampleRate) {
    const LameApi& lame = lameTable.get();
    lame_global_flags* flags = lame.lame_init();
    if (!flags) throw std::runtime_error("Cannot start the MP3 encoder");
    lame_ = flags;
    lame.lame_set_in_samplerate(flags, int(sampleRate));
    lame.lame_set_out_samplerate(flags, int(sampleRate));
    lame.lame_set_num_channels(flags, 2);
    lame.lame_set_mode(flags, JOINT_STEREO);
    lame.lame_set_VBR(flags, vbr_off);
    lame.lame_set_brate(flags, 320);
    lame.lame_set_quality(flags, 2);
    lame.lame_set_bWriteVbrTag(flags, 1);
    // Fixes the settings made above, so they must all come first. A throwing constructor skips the
    // destructor, hence the explicit close.
    if (lame.lame_init_params(flags) < 0) {
        lame.lame_close(flags);
        lame_ = nullptr;
        throw std::runtime_error("Cannot set up the MP3 encoder");
    }
}

Mp3Encoder::~Mp3Encoder() {
    // lame_ is set only after the table loaded, so get() cannot throw here.
    if (lame_) lameTable.get().lame_close(static_cast<lame_global_flags*>(lame_));
}

// LAME is told buffer.size(), not the capacity, and the vector is never resized here, so the
// caller must size it beforehand. LAME's worst case is 1.25 * frames + 7200 bytes: 8640 for 1152
// frames.
int Mp3Encoder::encode(const float* left, const float* right, uint32_t frames, std::vector<unsigned char>& buffer) {
    const LameApi& lame = lameTable.get();
    return lame.lame_encode_buffer_ieee_float(static_cast<lame_global_flags*>(lame_), left, right, int(frames),
                                              buffer.data(), int(buffer.size()));
}

int Mp3Encoder::flush(std::vector<unsigned char>& buffer) {
    const LameApi& lame = lameTable.get();
    return lame.lame_encode_flush(static_cast<lame_global_flags*>(lame_), buffer.data(), int(buffer.size()));
}

// Call it after flush, when the totals the tag records are final. A result above buffer.size() is
// the size needed, with nothing copied.
std::size_t Mp3Encoder::lameTag(std::vector<unsigned char>& buffer) {
    const LameApi& lame = lameTable.get();
    return lame.lame_get_lametag_frame(static_cast<lame_global_flags*>(lame_), buffer.data(), buffer.size());
}

}  // namespace kelvo::platform
