// Reading audio files into the 48 kHz buffer, resampling and the buffer operations.
#include "analysis/audio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>

#include "platform/audio_codec.h"
#include "test_files.h"

namespace kelvo::analysis {
namespace audio_test {

using test::runProgram;
using test::TempDir;
using test::WavBytes;

// Checks audio reading and the buffer operations against files made on the spot, either by the sox
// program or byte by byte with WavBytes. Most reading tests follow one path: write a file into a
// TempDir, read it with readAudio, then compare samples, lengths or the error text that errorOf
// extracts. The resampler is checked on its own too, against a slow reference in this file that
// computes every filter weight directly. The remaining tests compare reading in pieces with
// reading whole, and try shifting, mixing and de-interleaving on small known signals. The tests
// share no mutable state, but those that call sox need it to be installed.
std::string errorOf(const std::string& path) {
    try {
        // The audio itself is dropped. Only std::runtime_error is caught, so an exception of an
        // unrelated type escapes and fails the calling test.
        readAudio(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Matches none of the expected messages, so a file that reads without complaint fails the
    // comparison.
    return "(no error)";
}

// Stereo samples that every encoding holds exactly: multiples of 1/128 within -1 .. 1 - 1/128.
constexpr std::size_t kFrames = 300;
// Frame 0 gives -1 and frame 255 gives 127/128, so the 300 frames cover every 8-bit level.
float leftValue(std::size_t i) { return static_cast<float>(static_cast<int>(i % 256) - 128) / 128.0f; }
// 7 is odd, so this too runs through all 256 levels, in another order. The two channels differ in
// every frame, since i and 7i + 3 always have opposite parity, and swapped channels therefore
// cannot pass.
float rightValue(std::size_t i) { return static_cast<float>(static_cast<int>((i * 7 + 3) % 256) - 128) / 128.0f; }

// Writes headerless interleaved 32-bit floats in the machine's byte order, left before right: 300
// frames x 2 channels x 4 bytes = 2400 bytes. soxFrom has to describe this layout on its command
// line because the file does not.
std::string writeRawSource(const TempDir& dir) {
    std::vector<unsigned char> raw;
    for (std::size_t i = 0; i < kFrames; ++i) {
        for (float v : {leftValue(i), rightValue(i)}) {
            unsigned char b[4];
            std::memcpy(b, &v, 4);
            raw.insert(raw.end(), b, b + 4);
        }
    }
    const std::string path = dir.file("source.f32");
    test::writeBytes(path, raw);
    return path;
}

std::string soxFrom(const TempDir& dir, const std::string& raw, const std::string& name,
                    const std::vector<std::string>& outputOptions) {
    const std::string out = dir.file(name);
    // sox applies format options to the file name that follows them, so the raw input's
    // description comes before `raw` and the output options before `out`. -D turns dithering off;
    // with it on, reducing to fewer bits could add noise and the exact comparisons would fail.
    std::vector<std::string> args = {"sox", "-V1", "-D", "-t", "raw", "-r", "48000", "-e", "floating-point",
                                     "-b",  "32",  "-c", "2",  raw};
    args.insert(args.end(), outputOptions.begin(), outputOptions.end());
    args.push_back(out);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string. After a failure the path is still returned, and reading it
    // then fails in the caller.
    EXPECT_EQ(runProgram(args), 0) << name;
    return out;
}

struct SoxCase {
    const char* name;
    std::vector<std::string> options;
    // Whether the header's format tag should be 0xFFFE, extensible, and not a plain one. Above 16
    // bits sox writes the extensible form by itself, and "-t wavpcm" forces the plain one.
    bool extensible;
};

TEST(ReadAudio, SoxFilesOfEveryEncodingReadExactly) {
    TempDir dir;
    const std::string raw = writeRawSource(dir);
    const SoxCase cases[] = {
        {"u8.wav", {"-t", "wavpcm", "-e", "unsigned-integer", "-b", "8"}, false},
        {"s16.wav", {"-e", "signed-integer", "-b", "16"}, false},
        {"s24.wav", {"-t", "wavpcm", "-e", "signed-integer", "-b", "24"}, false},
        {"s32.wav", {"-t", "wavpcm", "-e", "signed-integer", "-b", "32"}, false},
        {"f32.wav", {"-t", "wavpcm", "-e", "floating-point", "-b", "32"}, false},
        {"f64.wav", {"-t", "wavpcm", "-e", "floating-point", "-b", "64"}, false},
        {"s24-extensible.wav", {"-e", "signed-integer", "-b", "24"}, true},
        {"s32-extensible.wav", {"-e", "signed-integer", "-b", "32"}, true},
    };
    for (const SoxCase& c : cases) {
        const std::string path = soxFrom(dir, raw, c.name, c.options);
        std::ifstream in(path, std::ios::binary);
        unsigned char head[22] = {};
        in.read(reinterpret_cast<char*>(head), 22);
        // The RIFF header takes 12 bytes and the chunk's name and size 8 more, so the format tag
        // sits at bytes 20 and 21, low byte first. This proves that both header forms really get
        // exercised. The zeroed array makes a short file count as not extensible.
        EXPECT_EQ(head[20] == 0xFE && head[21] == 0xFF, c.extensible) << c.name;

        const Audio audio = readAudio(path);
        // The lengths are asserted before the loop, which would otherwise index past the end of a
        // short result.
        ASSERT_EQ(audio.left.size(), kFrames) << c.name;
        ASSERT_EQ(audio.right.size(), kFrames) << c.name;
        for (std::size_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(audio.left[i], leftValue(i)) << c.name << " frame " << i;
            ASSERT_EQ(audio.right[i], rightValue(i)) << c.name << " frame " << i;
        }
    }
}

TEST(ReadAudio, FlacAndAiffDecodeLikeTheirWav) {
    TempDir dir;
    const std::string raw = writeRawSource(dir);
    for (const char* bits : {"16", "24"}) {
        const std::string base = std::string("s") + bits;
        // The WAV of the same bit depth serves as the reference, since the previous test compares
        // WAV reading with the source values.
        const Audio wav = readAudio(soxFrom(dir, raw, base + ".wav", {"-e", "signed-integer", "-b", bits}));
        ASSERT_EQ(wav.left.size(), kFrames);
        for (const std::string ext : {".flac", ".aiff"}) {
            const Audio other = readAudio(soxFrom(dir, raw, base + ext, {"-e", "signed-integer", "-b", bits}));
            // Comparing whole vectors covers the length as well, so extra or missing frames at
            // either end also fail.
            EXPECT_EQ(other.left, wav.left) << base << ext;
            EXPECT_EQ(other.right, wav.right) << base << ext;
        }
    }
}

TEST(ReadAudio, MonoFeedsBothChannelsAndSixChannelsKeepTheFirstTwo) {
    TempDir dir;
    const std::string mono = dir.file("mono.wav");
    ASSERT_EQ(
        runProgram({"sox", "-V1", "-n", "-r", "48000", "-c", "1", "-b", "16", mono, "synth", "0.1", "sine", "440"}), 0);
    const Audio m = readAudio(mono);
    // 0.1 s at 48000 Hz.
    ASSERT_EQ(m.left.size(), 4800u);
    EXPECT_EQ(m.left, m.right);

    // Channel c holds the constant (c + 1) / 8.
    WavBytes w;
    w.fmt(1, 6, 48000, 16);
    std::vector<unsigned char> data;
    for (int frame = 0; frame < 10; ++frame)
        for (int c = 0; c < 6; ++c) {
            // 4096 / 32768 = 1/8, so channel 0 reads 0.125 and channel 1 reads 0.25. The largest
            // value, 6 x 4096 = 24576, still fits 16 signed bits. The bytes go out low first, as
            // WAV requires: 4096 becomes 0x00, 0x10.
            const int v = (c + 1) * 4096;
            data.push_back(static_cast<unsigned char>(v));
            data.push_back(static_cast<unsigned char>(v >> 8));
        }
    w.chunk("data", data);
    const std::string six = dir.file("six.wav");
    test::writeBytes(six, w.bytes);
    const Audio s = readAudio(six);
    ASSERT_EQ(s.left.size(), 10u);
    EXPECT_EQ(s.left[9], 0.125f);
    EXPECT_EQ(s.right[9], 0.25f);
}

TEST(ReadAudio, DecoderFeedsMonoToBothChannelsAndBoundsItsOutput) {
    TempDir dir;
    const std::string wav = dir.file("mono.wav");
    const std::string flac = dir.file("mono.flac");
    ASSERT_EQ(
        runProgram({"sox", "-V1", "-n", "-r", "48000", "-c", "1", "-b", "16", wav, "synth", "0.1", "sine", "440"}), 0);
    ASSERT_EQ(runProgram({"sox", "-V1", wav, flac}), 0);
    const Audio fromWav = readAudio(wav);
    const Audio fromFlac = readAudio(flac);
    EXPECT_EQ(fromFlac.left, fromWav.left);
    // Compared with the WAV's left channel on purpose: the single decoded channel must reach the
    // right side too.
    EXPECT_EQ(fromFlac.right, fromWav.left);

    platform::DecodedAudio decoded;
    // The limit is in seconds: 0.05 s is 2400 frames at 48 kHz, half of what the file holds.
    // Exceeding it is reported with an empty output, not with a shortened one.
    EXPECT_EQ(platform::decodeAudioFile(flac, 0.05, decoded), platform::DecodeStatus::tooLong);
    EXPECT_TRUE(decoded.interleaved.empty());
    EXPECT_EQ(platform::decodeAudioFile(flac, 1.0, decoded), platform::DecodeStatus::ok);
    EXPECT_EQ(decoded.rate, 48000);
    // The output is stereo even for a mono file: 4800 frames x 2 = 9600 samples.
    EXPECT_EQ(decoded.interleaved.size(), 9600u);
}

TEST(ReadAudio, PlaylistsThatPointElsewhereAreRefused) {
    // A playlist would make the decoder open other files (or, with another protocol, hosts).
    TempDir dir;
    // The file named by both lists is real and playable. A reader that followed a list would
    // therefore succeed, and errorOf would return "(no error)" instead of the expected refusal.
    const std::string flac = dir.file("part.flac");
    ASSERT_EQ(
        runProgram({"sox", "-V1", "-n", "-r", "48000", "-c", "1", "-b", "16", flac, "synth", "0.1", "sine", "440"}), 0);
    const std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.1,\n" + flac + "\n#EXT-X-ENDLIST\n";
    const std::string playlist = dir.file("list.m3u8");
    test::writeBytes(playlist, std::vector<unsigned char>(text.begin(), text.end()));
    EXPECT_EQ(errorOf(playlist), playlist + ": not an audio file this system can decode");
    // The same trap in the concat script format of FFmpeg, which needs no playlist tags.
    const std::string concat = "ffconcat version 1.0\nfile '" + flac + "'\n";
    const std::string list = dir.file("list.ffconcat");
    test::writeBytes(list, std::vector<unsigned char>(concat.begin(), concat.end()));
    EXPECT_EQ(errorOf(list), list + ": not an audio file this system can decode");
}

TEST(ReadAudio, SineAt44100ResamplesToTheRightLengthAndFrequency) {
    TempDir dir;
    const std::string path = dir.file("sine44.wav");
    ASSERT_EQ(runProgram({"sox", "-V1", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "1", "sine", "1000",
                          "vol", "0.5"}),
              0);
    const Audio audio = readAudio(path);
    ASSERT_EQ(audio.left.size(), 48000u);  // round(48000 / 44100 x 44100)
    // Upward zero crossings over the middle 0.5 s: 500 for 1 kHz.
    int crossings = 0;
    // 24000 samples are 0.5 s at 48 kHz. Staying in the middle avoids the edges, where the filter
    // lacks input on one side, and a start above 0 keeps i - 1 valid. Depending on the phase, one
    // crossing more or less can fall inside the stretch.
    for (std::size_t i = 12000; i < 36000; ++i)
        if (audio.left[i - 1] < 0 && audio.left[i] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 500, 1);
    // The amplitude survives the conversion.
    float peak = 0;
    // A 1 kHz cycle spans 48 samples, or 7.5 degrees each, so some sample lies within 3.75 degrees
    // of a crest and reaches at least 0.998 of the amplitude. The tolerance of 0.01 therefore
    // leaves room for the sampling grid.
    for (std::size_t i = 12000; i < 36000; ++i) peak = std::max(peak, std::fabs(audio.left[i]));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

TEST(ReadAudio, HandMadeHeadersFollowTheChunkRules) {
    TempDir dir;
    const std::string path = dir.file("case.wav");

    {  // unknown chunks before and after fmt, an odd-sized one with its pad byte, data declared too long
        WavBytes w;
        w.chunk("LIST", {1, 2, 3});
        w.fmt(1, 1, 48000, 16);
        w.chunk("junk", {9});
        // The last argument is the size written into the header, far beyond the five bytes
        // present, so the reader has to stop at the end of the file. 0x4000 is 16384 / 32768 = 0.5
        // and 0xC000 is -16384 / 32768 = -0.5.
        w.chunk("data", {0x00, 0x40, 0x00, 0xC0, 0x01}, 0xFFFFFFF0u);
        test::writeBytes(path, w.bytes);
        const Audio a = readAudio(path);
        ASSERT_EQ(a.left.size(), 2u);  // 5 bytes: two whole samples, the partial third dropped
        EXPECT_EQ(a.left[0], 0.5f);
        EXPECT_EQ(a.left[1], -0.5f);
    }
    {  // 8-bit: 128 reads 0, 0 reads -1
        WavBytes w;
        w.fmt(1, 1, 48000, 8);
        // 8-bit WAV samples are unsigned with 128 as the zero level, so 255 gives (255 - 128) /
        // 128 and full positive scale is not reached.
        w.chunk("data", {128, 0, 255});
        test::writeBytes(path, w.bytes);
        const Audio a = readAudio(path);
        ASSERT_EQ(a.left.size(), 3u);
        EXPECT_EQ(a.left[0], 0.0f);
        EXPECT_EQ(a.left[1], -1.0f);
        EXPECT_EQ(a.left[2], 127.0f / 128.0f);
    }
    {  // extensible with a float sub-format
        WavBytes w;
        // 26 bytes: tag 0xFFFE, one channel, 0xBB80 = 48000 Hz, byte rate 0, 4 bytes per frame, 32
        // bits, then the extension. The sub-format begins at offset 24 with 3, float, and is cut
        // after its first two bytes. The case thus passes only if those two bytes are enough and
        // the zero byte rate is ignored.
        std::vector<unsigned char> fmt = {0xFE, 0xFF, 1, 0,  0x80, 0xBB, 0, 0, 0, 0, 0, 0, 4,
                                          0,    32,   0, 22, 0,    32,   0, 0, 0, 0, 0, 3, 0};
        w.chunk("fmt ", fmt);
        float v = 0.25f;
        std::vector<unsigned char> data(4);
        std::memcpy(data.data(), &v, 4);
        w.chunk("data", data);
        test::writeBytes(path, w.bytes);
        // at() throws on an empty result, where operator[] would read out of bounds.
        EXPECT_EQ(readAudio(path).left.at(0), 0.25f);
    }
    {  // data shorter than one sample: empty, without an encoding check
        WavBytes w;
        w.fmt(1, 2, 48000, 24);
        // One stereo frame at 24 bits takes 6 bytes, so these two do not even fill one channel's
        // sample.
        w.chunk("data", {1, 2});
        test::writeBytes(path, w.bytes);
        const Audio a = readAudio(path);
        EXPECT_TRUE(a.left.empty());
        EXPECT_TRUE(a.right.empty());
    }
    {  // later fmt and data chunks replace earlier ones
        WavBytes w;
        w.fmt(1, 1, 48000, 8);
        w.chunk("data", {0});
        w.fmt(1, 1, 48000, 16);
        // 0x2000 is 8192 / 32768 = 0.25. Reading the first pair would give -1 from the 8-bit zero,
        // and the first data with the second fmt would give no sample at all, so each wrong
        // pairing is noticed.
        w.chunk("data", {0x00, 0x20});
        test::writeBytes(path, w.bytes);
        const Audio a = readAudio(path);
        ASSERT_EQ(a.left.size(), 1u);
        EXPECT_EQ(a.left[0], 0.25f);
    }
}

TEST(ReadAudio, BadFilesGiveTheirMessages) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        // The part after the path, which the loop below puts in front.
        const char* message;
    };
    // Runs the builder on a fresh WavBytes and returns its bytes, so each table row can build its
    // file in a single expression.
    auto wav = [](auto build) {
        WavBytes w;
        build(w);
        return w.bytes;
    };
    // Only the 16 basic bytes, without the extension that would name the real encoding. The tag
    // stays 0xFFFE, which the expected message prints as 65534.
    std::vector<unsigned char> tooShortExtensible = {0xFE, 0xFF, 1, 0, 0x80, 0xBB, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0};
    const Case cases[] = {
        {"truncated.wav",
         {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '},
         ": WAV without fmt or data"},
        {"nodata.wav", wav([](WavBytes& w) { w.fmt(1, 2, 48000, 16); }), ": WAV without fmt or data"},
        {"nochannels.wav", wav([](WavBytes& w) {
             // Zero channels would make a frame zero bytes long. The header counts as unusable and
             // gives the same message as a missing chunk.
             w.fmt(1, 0, 48000, 16);
             w.chunk("data", {0, 0});
         }),
         ": WAV without fmt or data"},
        {"lowrate.wav", wav([](WavBytes& w) {
             // Just under the lowest rate that is accepted:
             // AHeaderCannotAskForMoreThanAnHourOfAudio uses 1000 Hz and gets as far as the length
             // check.
             w.fmt(1, 1, 999, 16);
             w.chunk("data", {0, 0});
         }),
         ": WAV without fmt or data"},
        {"hugerate.wav", wav([](WavBytes& w) {
             // 2^31 does not fit a signed 32-bit integer and would turn negative if stored in one.
             w.fmt(1, 1, 0x80000000u, 16);
             w.chunk("data", {0, 0});
         }),
         ": WAV without fmt or data"},
        {"4bit.wav", wav([](WavBytes& w) {
             w.fmt(1, 1, 48000, 4);
             w.chunk("data", {0, 0});
         }),
         ": bad WAV sample size"},
        {"12bit.wav", wav([](WavBytes& w) {
             // 12 bits gets past the sample size check that stops 4 bits and is refused by its
             // encoding, hence the different message.
             w.fmt(1, 1, 48000, 12);
             w.chunk("data", {0, 0});
         }),
         ": unsupported WAV encoding (format 1, 12 bit)"},
        {"float16.wav", wav([](WavBytes& w) {
             // Format 3 is floating point, which the sox test above reads at 32 and 64 bits.
             w.fmt(3, 1, 48000, 16);
             w.chunk("data", {0, 0});
         }),
         ": unsupported WAV encoding (format 3, 16 bit)"},
        {"shortext.wav", wav([&](WavBytes& w) {
             w.chunk("fmt ", tooShortExtensible);
             w.chunk("data", {0, 0});
         }),
         ": unsupported WAV encoding (format 65534, 16 bit)"},
        {"hugefmt.wav", wav([](WavBytes& w) {
             // Ten bytes are present while the header declares the largest 32-bit size. Position
             // arithmetic in 32 bits would wrap around here, and the cut chunk must count as
             // absent.
             w.chunk("fmt ", {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0}, 0xFFFFFFFFu);
         }),
         ": WAV without fmt or data"},
        {"cutfmt.wav", wav([](WavBytes& w) {
             // The data chunk comes first and is complete, so the cut fmt, 4 of 16 declared bytes,
             // is the only cause of the error.
             w.chunk("data", {0, 0});
             w.chunk("fmt ", {1, 0, 2, 0}, 16);
         }),
         ": WAV without fmt or data"},
        {"empty.bin", {}, ": not an audio file this system can decode"},
        {"text.txt",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
         ": not an audio file this system can decode"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        test::writeBytes(path, c.bytes);
        EXPECT_EQ(errorOf(path), path + c.message) << c.name;
    }
    const std::string missing = dir.file("missing.wav");
    // A file that cannot be opened has its path at the end of the message, unlike the cases in the
    // table.
    EXPECT_EQ(errorOf(missing), "Cannot read " + missing);
}

TEST(ReadAudio, OnlyRegularFilesAreRead) {
    TempDir dir;
    // The name ends like an audio file, so the refusal has to come from the kind of file and not
    // from its extension.
    const std::string folder = dir.file("folder.wav");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(errorOf(folder), "Cannot read " + folder);
    // A FIFO would block a reader forever; it is refused without waiting for a writer.
    const std::string fifo = dir.file("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(errorOf(fifo), "Cannot read " + fifo);
    // A device that delivers zeros without end: reading to its end would not finish.
    EXPECT_EQ(errorOf("/dev/zero"), "Cannot read /dev/zero");
}

TEST(ReadAudio, AHeaderCannotAskForMoreThanAnHourOfAudio) {
    // 3.7 MB of 8-bit mono at 1000 Hz would become 61.7 minutes at 48 kHz (over 1.4 GB of floats).
    TempDir dir;
    WavBytes w;
    w.fmt(1, 1, 1000, 8);
    w.chunk("data", std::vector<unsigned char>(3'700'000, 128));
    const std::string path = dir.file("long.wav");
    test::writeBytes(path, w.bytes);
    EXPECT_EQ(errorOf(path), path + ": audio longer than 60 minutes");

    // A WAV beyond 2 GiB (sparse here) is refused before anything is read into memory.
    WavBytes big;
    big.fmt(1, 2, 48000, 16);
    test::writeBytes(path, big.bytes);
    // One byte over the limit. The header has no data chunk, so getting the size message and not
    // "WAV without fmt or data" shows that the size is checked before the chunks are.
    std::filesystem::resize_file(path, (std::uintmax_t{2} << 30) + 1);
    EXPECT_EQ(errorOf(path), path + ": WAV file larger than 2 GiB");

    // Thousands of channels: only two are converted, so this stays small (and 16 frames long).
    WavBytes many;
    many.fmt(1, 65535, 48000, 8);
    // 65535 is the most a 16-bit channel count can hold. One byte per channel makes a frame of
    // 65535 bytes, and the value 192 reads as (192 - 128) / 128 = 0.5.
    many.chunk("data", std::vector<unsigned char>(65535 * 16, 192));
    test::writeBytes(path, many.bytes);
    const Audio a = readAudio(path);
    ASSERT_EQ(a.left.size(), 16u);
    EXPECT_EQ(a.right[15], 0.5f);
}

TEST(Resample, KeepsConstantsAndLengths) {
    EXPECT_TRUE(resample({}, 44100, 48000).empty());
    const std::vector<float> same = {0.1f, -0.2f, 0.3f};
    // Equal rates must return the input bit for bit, without a pass through the filter.
    EXPECT_EQ(resample(same, 22050, 22050), same);

    const std::vector<float> constant(1000, 0.75f);
    for (auto [from, to] : {std::pair{44100, 48000}, std::pair{96000, 48000}, std::pair{8000, 48000}}) {
        const std::vector<float> out = resample(constant, from, to);
        // 1000 samples become 1088 from 44100 Hz, 500 from 96000 Hz and 6000 from 8000 Hz.
        EXPECT_EQ(out.size(), static_cast<std::size_t>(std::lround(1000.0 * to / from)));
        // The first and last samples are checked as well. There part of the filter falls outside
        // the input, and the level holds only if the sum is divided by the weights actually used.
        for (float v : out) ASSERT_NEAR(v, 0.75f, 1e-6f) << from << " -> " << to;
    }
    EXPECT_TRUE(resample({1.0f}, 48000, 1000).empty());  // round(1 / 48) = 0
}

TEST(Resample, DownsamplingRemovesWhatCannotBeRepresented) {
    // 30 kHz at 96 kHz lies above the 24 kHz Nyquist frequency of the result.
    std::vector<float> tone(9600);
    // Merely dropping every second sample would fold this tone down to 48 - 30 = 18 kHz at full
    // strength.
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 30000.0 * static_cast<double>(i) / 96000.0));
    const std::vector<float> out = resample(tone, 96000, 48000);
    ASSERT_EQ(out.size(), 4800u);
    double energy = 0;
    // The 500 samples skipped at each end leave out the response to the tone's abrupt start and
    // stop.
    for (std::size_t i = 500; i < 4300; ++i) energy += out[i] * out[i];
    // A full-scale sine has a mean square of 0.5, so the limit asks for about 37 dB of
    // suppression.
    EXPECT_LT(energy / 3800.0, 1e-4);
}

// The resampler as it was before it became table-driven: every weight computed per tap.
std::vector<float> perTapResample(const std::vector<float>& samples, int fromRate, int toRate) {
    const std::size_t n = samples.size();
    const double r = static_cast<double>(toRate) / fromRate;
    const auto m = static_cast<std::size_t>(std::round(r * static_cast<double>(n)));
    // `c` shrinks the passband when the rate goes down, and `h`, the filter's half width in input
    // samples, grows to match. From 96000 to 48000 Hz, r = 0.5 gives h = 48 and k = 0.47, a cutoff
    // of 0.47 x 48000 = 22560 Hz, just below the new limit of 24000 Hz. When the rate goes up, c
    // stays 1 and h stays 24.
    const double c = std::min(r, 1.0), h = 24.0 / c, k = 0.94 * c, pi = std::numbers::pi;
    std::vector<float> out(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double p = static_cast<double>(i) / r;
        // The taps are clipped to the samples that exist. An empty input cannot reach n - 1, which
        // would wrap around, because m is then 0 and the loop does not run.
        const double lo = std::max(0.0, std::ceil(p - h)), hi = std::min(static_cast<double>(n - 1), std::floor(p + h));
        double sum = 0.0, weights = 0.0;
        for (double jd = lo; jd <= hi; jd += 1.0) {
            const double d = jd - p, x = pi * k * d;
            // A Blackman window times a sinc. The window is 0.42 + 0.5 + 0.08 = 1 at the centre
            // and 0.42 - 0.5 + 0.08 = 0 at a distance of h. The centre tap needs its own case
            // because sin(x) / x is 0 / 0 there.
            const double w = (0.42 + 0.5 * std::cos(pi * d / h) + 0.08 * std::cos(2.0 * pi * d / h)) *
                             (x == 0.0 ? 1.0 : std::sin(x) / x);
            sum += w * samples[static_cast<std::size_t>(jd)];
            weights += w;
        }
        // Dividing by the sum of the weights sets the gain for constant input to 1, also at the
        // edges where taps are missing.
        out[i] = weights > 0.0 ? static_cast<float>(sum / weights) : 0.0f;
    }
    return out;
}

// Power of one frequency over a stretch, by correlation with a complex tone.
double toneLevelDb(const std::vector<float>& x, double hz, int rate, std::size_t from, std::size_t to) {
    double re = 0, im = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        // The Hann window fades both ends of the stretch, so strong neighbouring tones do not leak
        // into the measured frequency.
        const double hann =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i - from) / static_cast<double>(to - from));
        re += x[i] * std::cos(a) * hann;
        im += x[i] * std::sin(a) * hann;
    }
    // A sine of amplitude A reads 20 log10(A / 4), since the window halves the sum and the
    // correlation halves it again: 0.15 gives about -28.5 dB. The 1e-30 turns total silence into
    // -300 dB instead of the logarithm of zero.
    return 10 * std::log10((re * re + im * im) / std::pow(static_cast<double>(to - from), 2) + 1e-30);
}

TEST(Resample, TheTableKeepsThePerTapOutputAndSpectrum) {
    // Tones across the band and a burst of noise: the table's weights must give the same signal
    // as weights computed per tap, edges included, for the common rates and an uncommon one.
    struct Case {
        int from;
        int to;
    };
    // 44100 to 48000 reduces to 147:160, so the filter positions repeat after 160 outputs. 44101
    // shares no factor with 48000 and has 48000 different positions, the hard case for a table.
    // 96000 and 88200 cover going down.
    for (const Case c : {Case{44100, 48000}, Case{22050, 48000}, Case{32000, 48000}, Case{96000, 48000},
                         Case{88200, 48000}, Case{44101, 48000}}) {
        std::vector<float> x(c.from / 2);
        std::uint32_t seed = 5;
        const std::array<double, 4> tones = {100.0, 1000.0, 9000.0, 19000.0};
        for (std::size_t i = 0; i < x.size(); ++i) {
            // Unsigned arithmetic wraps by definition, so the fixed seed gives the same noise on
            // every run and platform.
            seed = seed * 1664525u + 1013904223u;
            // seed >> 8 has 24 bits, so dividing by 2^23 and subtracting 1 gives -1 up to just
            // under 1. With the four tones of 0.15 the signal stays within 0.9.
            double v = i > x.size() / 2 && i < x.size() / 2 + 500
                           ? 0.3 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0)
                           : 0.0;
            for (double hz : tones) v += 0.15 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / c.from);
            x[i] = static_cast<float>(v);
        }
        const std::vector<float> want = perTapResample(x, c.from, c.to);
        const std::vector<float> got = resample(x, c.from, c.to);
        ASSERT_EQ(got.size(), want.size()) << c.from;
        double worst = 0, difference = 0, energy = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            worst = std::max(worst, std::fabs(static_cast<double>(got[i]) - want[i]));
            difference += std::pow(static_cast<double>(got[i]) - want[i], 2);
            energy += static_cast<double>(want[i]) * want[i];
        }
        EXPECT_LT(worst, 2e-6) << c.from;
        // Bounds the energy of the whole difference to 110 dB below the signal, which catches
        // small errors spread over many samples that the limit on the single worst one lets
        // through.
        EXPECT_LT(10 * std::log10(difference / energy + 1e-30), -110.0) << c.from;
        for (double hz : {100.0, 1000.0, 9000.0, 19000.0, 5000.0, 21000.0}) {
            // The stretch ends at the middle, where the noise burst begins; noise inside it would
            // fill the gaps between the tones. Starting at one eighth keeps clear of the first
            // edge.
            const std::size_t from = got.size() / 8, to = got.size() / 2;
            // Where the reference has a tone the level matches; where it has none (a gap between the
            // tones, or past the input's Nyquist frequency) both stay at least 100 dB down.
            const double wantDb = toneLevelDb(want, hz, c.to, from, to), gotDb = toneLevelDb(got, hz, c.to, from, to);
            if (wantDb > -100) EXPECT_NEAR(gotDb, wantDb, 0.01) << c.from << " at " << hz << " Hz";
            else EXPECT_LT(gotDb, -100) << c.from << " at " << hz << " Hz";
        }
    }
}

TEST(ReadAudio, TheSourceGivesWhatReadAudioGivesInAnyPieces) {
    const TempDir dir;
    for (int rate : {48000, 44100}) {
        std::vector<float> left(30011), right(30011);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
            right[i] = static_cast<float>(0.25 * std::cos(0.003 * static_cast<double>(i)));
        }
        const std::string path = dir.file("piece" + std::to_string(rate) + ".wav");
        WavBytes wav;
        // Format 3 with 32 bits stores the floats unchanged, which the exact comparison at 48000
        // Hz below relies on.
        wav.fmt(3, 2, static_cast<std::uint32_t>(rate), 32);
        std::vector<unsigned char> data;
        for (std::size_t i = 0; i < left.size(); ++i)
            for (float v : {left[i], right[i]}) {
                unsigned char b[4];
                std::memcpy(b, &v, 4);
                data.insert(data.end(), b, b + 4);
            }
        wav.chunk("data", data);
        test::writeBytes(path, wav.bytes);
        const Audio whole = readAudio(path);
        ASSERT_EQ(whole.left.size(), static_cast<std::size_t>(std::lround(30011.0 * 48000 / rate)));
        const std::unique_ptr<AudioSource> source = openAudio(path);
        // The hint must already count frames at 48 kHz: for the 44100 Hz file that is 32665, not
        // 30011.
        EXPECT_EQ(source->frameHint(), whole.left.size());
        Audio pieces;
        std::vector<float> l(1200), r(1200);  // pieces of 1 .. 1107 frames
        // Asks for 1, 132, 263 and so on up to 1049, then 1049 % 977 + 131 = 203, so the piece
        // boundaries keep moving against any internal block size. The largest possible request,
        // 976 + 131 = 1107, fits the buffers of 1200.
        for (std::size_t most = 1;; most = most % 977 + 131) {
            const std::size_t got = source->read(l.data(), r.data(), most);
            // Zero is the only sign of the end. A read may return fewer frames than asked for and
            // the loop goes on.
            if (got == 0) break;
            ASSERT_LE(got, most);
            // Only the first `got` frames are new; the rest of the buffer may still hold an
            // earlier piece.
            pieces.left.insert(pieces.left.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(got));
            pieces.right.insert(pieces.right.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(got));
        }
        EXPECT_EQ(pieces.left, whole.left) << rate;
        EXPECT_EQ(pieces.right, whole.right) << rate;
        // At 48000 Hz nothing is resampled, so the samples must come back exactly as written.
        if (rate == 48000) {
            EXPECT_EQ(whole.left, left);
        }
    }
}

Audio ramp(std::size_t frames, float scale) {
    Audio a;
    for (std::size_t i = 0; i < frames; ++i) {
        // Counting from 1 leaves no sample at zero, so the silence put in by a shift can be told
        // from signal. Distinct values show where each sample came from, and the right channel's
        // opposite sign exposes swapped channels.
        a.left.push_back(static_cast<float>(i + 1) * scale);
        a.right.push_back(-static_cast<float>(i + 1) * scale);
    }
    return a;
}

TEST(BufferOperations, ShiftMixAndWetShare) {
    const Audio one = ramp(48000, 1e-5f);
    // 0.5 s is 24000 frames, so frame 24000 holds the first sample and the second half of the
    // input is cut off by the requested length of 48000.
    const Audio delayed = shifted(one, 0.5, 48000);
    ASSERT_EQ(delayed.left.size(), 48000u);
    EXPECT_EQ(delayed.left[23999], 0.0f);
    EXPECT_EQ(delayed.left[24000], one.left[0]);
    EXPECT_EQ(delayed.right[47999], one.right[23999]);
    // A negative shift drops the start: the first 24000 frames are gone and frame 24000 comes
    // first.
    const Audio advanced = shifted(one, -0.5, 100);
    EXPECT_EQ(advanced.left[0], one.left[24000]);
    // Converting NaN or 1e300 to an integer frame count is undefined in C++. Both must give
    // silence of the requested length instead.
    EXPECT_EQ(shifted(one, std::nan(""), 10).left, std::vector<float>(10, 0.0f));
    EXPECT_EQ(shifted(one, 1e300, 10).left, std::vector<float>(10, 0.0f));

    EXPECT_TRUE(mixed({}).left.empty());
    const Audio two = ramp(96000, 1e-5f);
    // The mix is as long as its longest input, and the shorter one adds nothing after its end:
    // frame 50000 comes from `two` alone.
    const Audio sum = mixed({one, two});
    ASSERT_EQ(sum.left.size(), 96000u);
    EXPECT_FLOAT_EQ(sum.left[10], 2 * one.left[10]);
    EXPECT_EQ(sum.left[50000], two.left[50000]);

    // Identical buffers give the floor of -120 dB and not minus infinity.
    EXPECT_EQ(wetShareDb(one, one), -120.0);
    Audio silent;
    silent.left.assign(48000, 0.0f);
    silent.right.assign(48000, 0.0f);
    // Against silence of the same length the whole signal counts as difference, a ratio of 1 or 0
    // dB.
    EXPECT_NEAR(wetShareDb(one, silent), 0.0, 1e-9);
    // An empty buffer gives the floor as well, not an error.
    EXPECT_EQ(wetShareDb(one, Audio{}), -120.0);
}

TEST(InterleavedToAudio, DropsPartialFramesAndResamples) {
    // Five samples at two channels make two frames; the fifth has no partner and is dropped.
    const Audio a = interleavedToAudio({1, 2, 3, 4, 5}, 2, 48000);
    EXPECT_EQ(a.left, (std::vector<float>{1, 3}));
    EXPECT_EQ(a.right, (std::vector<float>{2, 4}));
    // 24000 frames at 24000 Hz last one second and so become 48000 frames.
    const Audio b = interleavedToAudio(std::vector<float>(2 * 24000, 0.5f), 2, 24000);
    EXPECT_EQ(b.left.size(), 48000u);
}

}  // namespace audio_test
}  // namespace kelvo::analysis
