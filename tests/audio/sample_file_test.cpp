// WAV sample files: the writer, the reader and the round trip of identities.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audio/sample.h"
#include "audio/sample_file.h"
#include "support/unique_folder.h"

namespace kelvo::sample {
namespace sample_file_test {

using test::TempFolder;

// Checks the WAV writer and reader against each other and against byte images built by hand. The
// small put and tag helpers append little-endian fields, fmtChunk joins them into a 16-byte fmt
// body, and wav wraps that body and the sample data in chunks. writeBytes puts such an image on
// disk, and readFile runs readWav on it and returns its results in one struct. The writer is
// judged by its bytes, its messages and what it leaves in the folder, the reader by exact sample
// values. Each test works in its own temporary folder.
std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream iterators copy raw bytes without skipping white space. A file that cannot be
    // opened gives an empty vector, so a size check at the caller fails.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Opening for output truncates, so a test can reuse one path for many images. The destructor
    // closes the stream on return, before a reader opens the path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Low byte first, as RIFF wants: 0x8000 becomes 00 80.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    // Low byte first as well: 44100 is 0xAC44 and becomes 44 AC 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// Copies exactly four characters and no terminator, so the text needs at least four; "fmt "
// carries its blank for that reason.
void tag(std::vector<std::uint8_t>& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(t[i]));
}

// A RIFF/WAVE file with the given fmt body and data, optionally a chunk in between.
std::vector<std::uint8_t> wav(const std::vector<std::uint8_t>& fmt, const std::vector<std::uint8_t>& data,
                              const std::vector<std::uint8_t>& extra = {}, std::uint32_t dataLength = 0) {
    std::vector<std::uint8_t> b;
    tag(b, "RIFF");
    put32(b, 0);  // ignored by the reader
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, std::uint32_t(fmt.size()));
    b.insert(b.end(), fmt.begin(), fmt.end());
    if (!extra.empty()) {
        tag(b, "LIST");
        put32(b, std::uint32_t(extra.size()));
        b.insert(b.end(), extra.begin(), extra.end());
        // RIFF chunks start at even offsets. The length field still holds the odd count: three
        // bytes are announced as 3 but take up 4.
        if (extra.size() % 2 == 1) b.push_back(0);
    }
    tag(b, "data");
    // Zero stands for the real size. Another value announces a length the file does not hold, such
    // as 1000 for 11 bytes present.
    put32(b, dataLength != 0 ? dataLength : std::uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::vector<std::uint8_t> fmtChunk(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                   std::uint16_t align) {
    std::vector<std::uint8_t> f;
    put16(f, format);
    put16(f, channels);
    put32(f, rate);
    // Bytes per second, for example 48000 * 3 = 144000 for mono 24-bit. The alignment comes from
    // the caller and is not derived from channels and bits, so a test can make them disagree.
    put32(f, rate * align);
    put16(f, align);
    put16(f, bits);
    return f;
}

struct Read {
    bool ok;
    std::vector<float> samples;
    // No valid file has this rate, so a read that leaves the field alone shows up in a comparison.
    double rate = -1;
    std::string message;
};

Read readFile(const std::string& path) {
    Read r;
    r.ok = readWav(path, r.samples, r.rate, r.message);
    return r;
}

// The file name is the hash of the samples, so one changed bit after a write and a read would give
// the Sample another identity. The input therefore holds values that a careless conversion would
// alter.
TEST(SampleFile, RoundTripIsBitIdenticalSoTheIdentitySurvives) {
    TempFolder folder;
    // A processed Sample: its fade starts at 0 and can produce -0.0 from a negative first sample.
    std::vector<float> x(3000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = -0.7f * float(std::sin(0.01 * double(i) + 0.3));
    const Processed p = process(x.data(), x.size(), 48000, ProcessOptions{});
    ASSERT_FALSE(p.samples.empty());
    std::vector<float> samples = p.samples;
    // Negative zero compares equal to zero, and the smallest denormal is lost wherever denormals
    // are flushed. Both go in before the hash is taken, so it covers them.
    samples.push_back(-0.0f);
    samples.push_back(std::numeric_limits<float>::denorm_min());
    const Hash hash = hashPcm(samples.data(), samples.size());
    const std::string path = folder / (hex(hash) + ".wav");
    std::string message;
    // The umask belongs to the whole process, and the call returns the previous value to put back.
    // Here 0666 & ~077 = 0600, the mode checked near the end.
    const mode_t umask = ::umask(077);  // a new file gets what the umask leaves of 0666
    ASSERT_TRUE(writeWav(path, samples.data(), samples.size(), message)) << message;
    ::umask(umask);
    EXPECT_TRUE(message.empty());

    const Read r = readFile(path);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.rate, 48000);
    ASSERT_EQ(r.samples.size(), samples.size());
    // Compares bits, because == on floats would accept 0.0 for -0.0.
    EXPECT_EQ(std::memcmp(r.samples.data(), samples.data(), 4 * samples.size()), 0);
    // The second to last sample is the -0.0 appended above.
    EXPECT_TRUE(std::signbit(r.samples[samples.size() - 2]));
    EXPECT_EQ(hex(hashPcm(r.samples.data(), r.samples.size())) + ".wav",
              std::filesystem::path(path).filename().string());

    const std::vector<std::uint8_t> bytes = readBytes(path);
    // The header is 12 bytes of RIFF, 8 + 18 of fmt, 8 + 4 of fact and 8 of data header, 58
    // together; four bytes per sample follow.
    ASSERT_EQ(bytes.size(), 58 + 4 * samples.size());
    // Offset 36 is 12 + 8 + 16, just past the basic fmt fields: a zero extension size of two
    // bytes, then the next chunk.
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "\0\0fact", 6), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(SampleFile, SoxAgreesWithTheHeader) {
    TempFolder folder;
    const std::vector<float> samples(4800, 0.25f);
    const std::string path = folder / "s.wav";
    std::string message;
    ASSERT_TRUE(writeWav(path, samples.data(), samples.size(), message));
    // The four calls print rate, frames, channels and bits, one per line and in this order, which
    // the expected text relies on. The quotes keep the path as one shell word.
    const std::string command =
        "soxi -r '" + path + "'; soxi -s '" + path + "'; soxi -c '" + path + "'; soxi -b '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // The zeroed buffer and the read of one byte less than its size keep the text terminated.
    char out[256] = {};
    EXPECT_GT(std::fread(out, 1, sizeof out - 1, pipe), 0u);
    ::pclose(pipe);
    EXPECT_EQ(std::string(out), "48000\n4800\n1\n32\n");
}

TEST(SampleFile, EmptySampleIs58Bytes) {
    TempFolder folder;
    std::string message;
    // A null pointer is accepted with a count of zero.
    ASSERT_TRUE(writeWav(folder / "e.wav", nullptr, 0, message));
    EXPECT_EQ(readBytes(folder / "e.wav").size(), 58u);
    const Read r = readFile(folder / "e.wav");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.rate, 48000);
}

TEST(SampleFile, WriterFailures) {
    TempFolder folder;
    std::string message;
    EXPECT_FALSE(writeWav("", nullptr, 0, message));
    EXPECT_EQ(message, "Empty WAV path");
    // The limit itself is already refused. The null pointer comes with a huge count, so the count
    // has to be checked before a sample is read.
    EXPECT_FALSE(writeWav(folder / "x.wav", nullptr, kMaxWavFrames, message));
    EXPECT_EQ(message, "Too many frames for a WAV file");
    const std::string dest = folder / "no/such/x.wav";
    const float one = 1;
    EXPECT_FALSE(writeWav(dest, &one, 1, message));
    // rfind with position 0 tests for a prefix; the system's reason after the colon is left open.
    // The temporary name extends the destination, so both lie in one folder.
    EXPECT_EQ(message.rfind("Cannot create " + dest + ".tmp.XXXXXX: ", 0), 0u) << message;
    // A destination that cannot be replaced keeps nothing beside it.
    std::filesystem::create_directory(folder / "dir.wav");
    // Makes the directory non-empty, so a rename cannot take its place.
    std::filesystem::create_directory(folder / "dir.wav/inside");
    EXPECT_FALSE(writeWav(folder / "dir.wav", &one, 1, message));
    EXPECT_EQ(message.rfind("Cannot replace " + folder / "dir.wav" + ": ", 0), 0u) << message;
    // The one entry is dir.wav itself; the iterator does not descend, so the inner directory is
    // not counted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(SampleFile, IntegerEncodingsAndChannels) {
    TempFolder folder;
    {
        std::vector<std::uint8_t> data;
        put16(data, 32767);
        put16(data, 0x8000);
        writeBytes(folder / "a.wav", wav(fmtChunk(1, 2, 44100, 16, 4), data));
        const Read r = readFile(folder / "a.wav");
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(r.samples.size(), 1u);
        // Two channels are averaged into one: (32767/32768 - 1) / 2 = -1/65536. The 0x8000 is
        // -32768, hence exactly -1.
        EXPECT_EQ(r.samples[0], float((32767.0 / 32768.0 - 1.0) / 2.0));
        EXPECT_EQ(r.rate, 44100);
    }
    {
        // Little-endian 24-bit values: 00 00 80 is -8388608 and FF FF 7F is 8388607. The first
        // checks that the sign bit is extended.
        writeBytes(folder / "b.wav", wav(fmtChunk(1, 1, 48000, 24, 3), {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}));
        const Read r = readFile(folder / "b.wav");
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(r.samples.size(), 2u);
        EXPECT_EQ(r.samples[0], -1.0f);
        EXPECT_EQ(r.samples[1], float(8388607.0 / 8388608.0));
    }
    {
        // Extensible with the integer PCM sub-format reads like plain 24-bit PCM.
        std::vector<std::uint8_t> f = fmtChunk(0xFFFE, 1, 48000, 24, 3);
        // The extension length: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format make
        // 22. The sub-format begins with the format code 1, and the whole body is 40 bytes.
        put16(f, 22);
        put16(f, 24);
        put32(f, 4);
        put16(f, 1);
        const std::uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        f.insert(f.end(), tail, tail + 14);
        // A LIST chunk of odd length with its pad byte before the data.
        writeBytes(folder / "c.wav", wav(f, {0x00, 0x00, 0x80}, {1, 2, 3}));
        const Read r = readFile(folder / "c.wav");
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(r.samples.size(), 1u);
        EXPECT_EQ(r.samples[0], -1.0f);
    }
    {
        // A data length past the end gives the whole frames present.
        std::vector<std::uint8_t> data;
        // Five frames are 10 bytes, and the stray byte makes 11, so 11 / 2 = 5 whole frames. 16384
        // / 32768 is exactly 0.5.
        for (int i = 0; i < 5; ++i) put16(data, 16384);
        data.push_back(1);
        writeBytes(folder / "d.wav", wav(fmtChunk(1, 1, 48000, 16, 2), data, {}, 1000));
        const Read r = readFile(folder / "d.wav");
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.samples, std::vector<float>(5, 0.5f));
    }
}

TEST(SampleFile, ReaderRefusals) {
    TempFolder folder;
    const std::string p = folder / "bad.wav";
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    // A fmt body of 4 bytes, less than the 16 that the basic fields need.
    std::vector<std::uint8_t> shortFmt = wav({1, 0, 1, 0}, {});
    std::vector<std::uint8_t> noData;
    tag(noData, "RIFF");
    put32(noData, 0);
    tag(noData, "WAVE");
    tag(noData, "fmt ");
    put32(noData, 16);
    const auto f = fmtChunk(1, 1, 48000, 16, 2);
    noData.insert(noData.end(), f.begin(), f.end());
    std::vector<std::uint8_t> badGuid = fmtChunk(0xFFFE, 1, 48000, 24, 3);
    // Fills bytes 16 to 39, so the chunk is long enough and the refusal has to come from the
    // sub-format.
    badGuid.resize(40, 7);
    const std::vector<Case> cases = {
        {{'R', 'I', 'F', 'F'}, p + ": not a RIFF/WAVE file"},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'a'}, p + ": WAV without fmt chunk"},
        {shortFmt, p + ": truncated fmt chunk"},
        {wav(fmtChunk(0xFFFE, 1, 48000, 24, 3), {}), p + ": truncated WAVE_FORMAT_EXTENSIBLE fmt chunk"},
        {wav(badGuid, {}), p + ": unknown WAVE_FORMAT_EXTENSIBLE subformat"},
        {noData, p + ": WAV without data chunk"},
        {wav(fmtChunk(1, 0, 48000, 16, 0), {}), p + ": WAV with 0 channels at 48000 Hz"},
        {wav(fmtChunk(1, 1, 48000, 8, 1), {1}),
         p + ": unsupported WAV encoding (format 1, 8 bit); use PCM 16/24/32-bit or float32"},
        {wav(fmtChunk(3, 1, 48000, 64, 8), {}),
         p + ": unsupported WAV encoding (format 3, 64 bit); use PCM 16/24/32-bit or float32"},
        {wav(fmtChunk(1, 2, 48000, 16, 2), {}), p + ": WAV block alignment 2 does not match 4"},
    };
    for (const Case& c : cases) {
        writeBytes(p, c.bytes);
        // Marker values: a refusal must replace the message but leave samples and rate as they
        // were.
        std::vector<float> samples = {9};
        double rate = 7;
        std::string message = "stale";
        EXPECT_FALSE(readWav(p, samples, rate, message));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(samples, std::vector<float>{9});
        EXPECT_EQ(rate, 7);
    }
    std::vector<float> samples;
    double rate = 0;
    std::string message;
    EXPECT_FALSE(readWav(folder / "missing.wav", samples, rate, message));
    EXPECT_EQ(message, "Cannot read " + folder / "missing.wav");
}

TEST(SampleFile, DamagedHeadersNeverReadOutOfBounds) {
    // Under AddressSanitizer: mutate valid files of every encoding and read them back.
    TempFolder folder;
    const std::string p = folder / "m.wav";
    // A fixed seed repeats the same damage in every run, so a failure can be reproduced.
    std::mt19937 rng(11);
    std::vector<std::vector<std::uint8_t>> seeds = {
        wav(fmtChunk(1, 2, 44100, 16, 4), std::vector<std::uint8_t>(64, 3)),
        wav(fmtChunk(1, 3, 48000, 24, 9), std::vector<std::uint8_t>(63, 5), {1, 2, 3}),
        wav(fmtChunk(3, 1, 48000, 32, 4), std::vector<std::uint8_t>(40, 0)),
    };
    for (int round = 0; round < 600; ++round) {
        std::vector<std::uint8_t> bytes = seeds[std::size_t(round) % seeds.size()];
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) bytes[rng() % bytes.size()] = std::uint8_t(rng());
        // About one round in four is also cut to between 0 and size - 1 bytes, so an empty file
        // can occur.
        if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
        writeBytes(p, bytes);
        std::vector<float> samples;
        double rate = 0;
        std::string message;
        // Damage may miss the fields that matter, so both outcomes are allowed, but each has its
        // own rule.
        if (readWav(p, samples, rate, message)) {
            EXPECT_GT(rate, 0);
            // The smallest encoding takes 2 bytes per sample, so more frames than this could not
            // have come from the file.
            EXPECT_LE(samples.size(), bytes.size() / 2);
        } else {
            EXPECT_FALSE(message.empty());
        }
    }
}

}  // namespace sample_file_test
}  // namespace kelvo::sample
