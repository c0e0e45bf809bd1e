// FFmpeg decoding of local audio files into interleaved float stereo at the file's own rate.
#include "platform/audio_codec.h"

#include "platform/ffmpeg_api.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

namespace kelvo::platform {
namespace {

// Demuxers that follow references to other files or build a stream from many files; an audio
// file never needs them, and they would let a small file make us read elsewhere.
bool refusedDemuxer(const char* names) {
    constexpr std::string_view refused[] = {"hls",        "dash", "concat", "image2", "webm_dash_manifest",
                                            "ffmetadata", "tee"};
    // A null name becomes an empty list, which skips the loop and refuses nothing.
    std::string_view list(names ? names : "");
    while (!list.empty()) {
        // FFmpeg may give one demuxer several names in a comma-separated list, such as
        // "mov,mp4,m4a". Each is compared whole, so a name that merely contains "concat" is not
        // refused. For the last name `comma` is npos and substr takes the rest.
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        for (std::string_view r : refused)
            if (name == r) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// Converts one sample of one channel to float, with integer formats scaled to -1..1. Planar frames
// keep each channel in its own plane; packed ones interleave all of them in plane 0, so in packed
// stereo channel 1 of index 3 is element 3 * 2 + 1 = 7. The caller checks the format with
// knownFormat first and passes a channel the frame has.
float sampleAt(const FfmpegApi& ff, const AVFrame* frame, int channel, int index) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = ff.av_sample_fmt_is_planar(format) != 0;
    const uint8_t* base = planar ? frame->extended_data[channel] : frame->extended_data[0];
    const int at = planar ? index : index * channels + channel;
    switch (ff.av_get_packed_sample_fmt(format)) {
        // Unsigned bytes are centred on 128: 0 gives -1.0, 128 gives 0.0 and 255 gives about
        // 0.992.
        case AV_SAMPLE_FMT_U8: return static_cast<float>(static_cast<int>(base[at]) - 128) / 128.0f;
        case AV_SAMPLE_FMT_S16: {
            int16_t v;
            // `base` is a byte pointer, so the element index is scaled by the sample size; memcpy
            // reads the value without assuming alignment.
            std::memcpy(&v, base + 2 * static_cast<std::size_t>(at), 2);
            return static_cast<float>(v) / 32768.0f;
        }
        case AV_SAMPLE_FMT_S32: {
            int32_t v;
            std::memcpy(&v, base + 4 * static_cast<std::size_t>(at), 4);
            return static_cast<float>(static_cast<double>(v) / 2147483648.0);
        }
        case AV_SAMPLE_FMT_S64: {
            int64_t v;
            std::memcpy(&v, base + 8 * static_cast<std::size_t>(at), 8);
            return static_cast<float>(static_cast<double>(v) / 9223372036854775808.0);
        }
        case AV_SAMPLE_FMT_FLT: {
            float v;
            std::memcpy(&v, base + 4 * static_cast<std::size_t>(at), 4);
            // Floating-point samples are not clamped, so values beyond -1..1 reach the caller as
            // they are.
            return v;
        }
        case AV_SAMPLE_FMT_DBL: {
            double v;
            std::memcpy(&v, base + 8 * static_cast<std::size_t>(at), 8);
            return static_cast<float>(v);
        }
        default: return 0.0f;
    }
}

// Accepts exactly the formats sampleAt converts, with planar ones reduced to their packed
// counterpart first. Keep the two switches in step: a format added only here would decode as
// silence.
bool knownFormat(const FfmpegApi& ff, int format) {
    switch (ff.av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S64:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL: return true;
        default: return false;
    }
}

// Owns every FFmpeg object of one decode so each exit path releases them.
struct Session {
    explicit Session(const FfmpegApi& api) : ff(api) {}
    // A copy would free the same FFmpeg objects a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const FfmpegApi& ff;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVDictionary* options = nullptr;

    // The free functions accept pointers that are still null, so an early return at any stage can
    // rely on this. The demuxer is closed before the I/O context because it may still use that
    // context while closing.
    ~Session() {
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&format);  // leaves our own I/O context open
        ff.avio_closep(&io);
        ff.av_dict_free(&options);
    }
};

}  // namespace

// Opens and probes the I/O itself, so a refused demuxer is turned away before it is opened. After
// that each packet of the chosen stream is sent to the decoder and `drain` collects what comes
// out. `out` is empty on every return other than ok.
DecodeStatus decodeAudioFile(const std::string& path, double maxSeconds, DecodedAudio& out) {
    const FfmpegApi& ff = ffmpeg();
    // The log level belongs to the whole process, so one call is enough, even with several decodes
    // at once.
    static std::once_flag quiet;
    std::call_once(quiet, [&ff] { ff.av_log_set_level(AV_LOG_QUIET); });  // errors reach users as our text

    out = {};
    Session s(ff);
    // The "file:" prefix keeps a path like "http:x" or "pipe:" a local file name, and the
    // whitelist keeps every nested open local too.
    const std::string url = "file:" + path;
    // These options go to avformat_open_input, the ones below to avio_open2. Each call leaves only
    // the entries it did not use in its dictionary, so one dictionary cannot serve both.
    ff.av_dict_set(&s.options, "protocol_whitelist", "file", 0);

    AVDictionary* ioOptions = nullptr;
    ff.av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    const int opened = ff.avio_open2(&s.io, url.c_str(), AVIO_FLAG_READ, nullptr, &ioOptions);
    ff.av_dict_free(&ioOptions);
    if (opened < 0 || s.io == nullptr) return DecodeStatus::cannotDecode;

    const AVInputFormat* input = nullptr;
    // Probing rewinds the context over the bytes it has read, so the demuxer still starts at the
    // beginning of the file.
    if (ff.av_probe_input_buffer2(s.io, &input, url.c_str(), nullptr, 0, 0) < 0 || input == nullptr ||
        refusedDemuxer(input->name))
        return DecodeStatus::cannotDecode;

    s.format = ff.avformat_alloc_context();
    if (s.format == nullptr) return DecodeStatus::cannotDecode;
    s.format->pb = s.io;
    // Marks the I/O context as the caller's, which leaves its release to Session.
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (ff.avformat_open_input(&s.format, url.c_str(), input, &s.options) < 0)
        return DecodeStatus::cannotDecode;  // frees the context and nulls it
    if (ff.avformat_find_stream_info(s.format, nullptr) < 0) return DecodeStatus::cannotDecode;

    const AVCodec* decoder = nullptr;
    const int stream = ff.av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) return DecodeStatus::cannotDecode;

    s.codec = ff.avcodec_alloc_context3(decoder);
    if (s.codec == nullptr || ff.avcodec_parameters_to_context(s.codec, s.format->streams[stream]->codecpar) < 0 ||
        ff.avcodec_open2(s.codec, decoder, nullptr) < 0)
        return DecodeStatus::cannotDecode;
    const int rate = s.codec->sample_rate;
    // The rate is read after avcodec_open2, since a decoder may set it while opening.
    if (rate < 1000 || rate > 1'000'000 || s.codec->ch_layout.nb_channels < 1) return DecodeStatus::cannotDecode;

    s.packet = ff.av_packet_alloc();
    s.frame = ff.av_frame_alloc();
    if (s.packet == nullptr || s.frame == nullptr) return DecodeStatus::readFailed;

    // Held as a double so that fractional seconds and large bounds need no integer conversion: 1.5
    // seconds at 44100 Hz allow 66150 frames.
    const double maxFrames = maxSeconds * rate;
    std::size_t frames = 0;

    // Appends every frame the decoder has ready; false on a failure or when too long.
    DecodeStatus status = DecodeStatus::ok;
    auto drain = [&]() -> bool {
        for (;;) {
            const int got = ff.avcodec_receive_frame(s.codec, s.frame);
            // EAGAIN means the decoder wants another packet, EOF that it has been flushed and
            // emptied; neither is a failure.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) {
                status = DecodeStatus::readFailed;
                return false;
            }
            const int channels = s.frame->ch_layout.nb_channels;
            if (channels < 1 || !knownFormat(ff, s.frame->format)) {
                status = DecodeStatus::readFailed;
                return false;
            }
            const int count = s.frame->nb_samples;
            // Checked before any conversion, so the output never exceeds the bound. With a bound
            // of 100 and 90 frames held, 10 more are accepted and 11 end in tooLong.
            if (static_cast<double>(frames) + count > maxFrames) {
                status = DecodeStatus::tooLong;
                return false;
            }
            out.interleaved.reserve(out.interleaved.size() + 2 * static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                const float left = sampleAt(ff, s.frame, 0, i);
                out.interleaved.push_back(left);
                out.interleaved.push_back(channels == 1 ? left : sampleAt(ff, s.frame, 1, i));
            }
            frames += static_cast<std::size_t>(count);
            ff.av_frame_unref(s.frame);
        }
    };

    for (;;) {
        const int read = ff.av_read_frame(s.format, s.packet);
        if (read == AVERROR_EOF) break;
        if (read < 0) {
            out = {};
            return DecodeStatus::readFailed;
        }
        // Packets of other streams, such as embedded cover art, are dropped.
        if (s.packet->stream_index == stream) {
            const int sent = ff.avcodec_send_packet(s.codec, s.packet);
            // A damaged packet is skipped as players do; anything else ends the decode.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) status = DecodeStatus::readFailed;
        }
        ff.av_packet_unref(s.packet);
        // When sending failed, `drain` is not called and the status set above is returned.
        if (status != DecodeStatus::ok || !drain()) {
            out = {};
            return status;
        }
    }
    // A null packet starts the flush: decoders that hold frames back release them now, and without
    // it the end of the audio could be missing.
    ff.avcodec_send_packet(s.codec, nullptr);
    if (!drain()) {
        out = {};
        return status;
    }
    out.rate = rate;
    return DecodeStatus::ok;
}

}  // namespace kelvo::platform
