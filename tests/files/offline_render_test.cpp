// The offline render and the WAV sink, with sox and ffprobe reading the files back.
#include "files/offline_render.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

#include "files/temp_dir.h"
#include "model/arena.h"
#include "model/project.h"
#include "sound/new_song.h"
#include "support/run_process.h"

namespace kelvo {
namespace offline_render_test {

// Track 0 plays one empty Pattern in a Clip of `steps` Steps.
std::unique_ptr<Project> songOf(std::uint32_t steps, float bpm = 120) {
    auto p = std::make_unique<Project>();
    p->bpm = bpm;
    const int id = addPattern(*p, 0, 16);
    // Value initialisation zeroes the fields that are not set below.
    Clip clip{};
    clip.track = 0;
    clip.repeats = 1;
    clip.pattern = std::uint16_t(id);
    clip.length = steps;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(addClip(*p, clip));
    return p;
}

// Reads a little-endian number by starting at its highest byte: 80 BB 00 00 gives 0xBB80, which is
// 48000. The index is not checked, so the caller must have made sure that four bytes exist from
// `at` on.
std::uint32_t u32At(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return v;
}

std::uint16_t u16At(const std::string& bytes, std::size_t at) {
    // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and spoil the high byte.
    return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
}

// Finds a 24-bit sample behind the 44-byte header. A frame takes 6 bytes, 3 for each of two
// channels, so frame 1, channel 1 begins at 44 + 6 + 3 = 53. The bytes must exist, as nothing is
// checked here.
int32_t sampleAt(const std::string& bytes, std::size_t frame, int channel) {
    const std::size_t at = 44 + frame * 6 + std::size_t(channel) * 3;
    const std::uint32_t v = std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8) |
                            (std::uint32_t(std::uint8_t(bytes[at + 2])) << 16);
    // Moving bit 23 up to the sign bit and shifting back extends the sign: 0x800000 becomes
    // -8388608 instead of 8388608.
    return int32_t(v << 8) >> 8;
}

// Runs a program and returns its standard output without trailing newlines and spaces, so it can
// be compared with a plain literal. A nonzero exit code is recorded as a test failure, but the
// output is still returned.
std::string tool(const std::vector<std::string>& argv) {
    const test::ProcessResult r = test::runProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Records what a sink is asked to do.
class RecordingSink : public AudioSink {
public:
    void open(std::uint32_t rate, std::uint64_t total) override {
        ++opens;
        // this-> is needed because the parameter hides the member of the same name.
        this->rate = rate;
        announced = total;
    }
    void write(const float* left, const float* right, std::uint32_t frames) override {
        ++writes;
        largestBlock = std::max(largestBlock, frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Written as a negation so that NaN is caught as well: every comparison with NaN is
            // false, and a plain "> 1" test would let it through.
            if (!(std::fabs(left[i]) <= 1 && std::fabs(right[i]) <= 1)) outOfRange = true;
            lastLeft = left[i];
            lastRight = right[i];
        }
        written += frames;
        // Throws only after the block has been counted, so `written` includes the block that
        // failed. A failAfter of 0 turns this off.
        if (failAfter > 0 && written >= failAfter) throw std::runtime_error("Sink gave up");
    }
    void finish() override { ++finishes; }

    int opens = 0, writes = 0, finishes = 0;
    std::uint32_t rate = 0, largestBlock = 0;
    std::uint64_t announced = 0, written = 0, failAfter = 0;
    bool outOfRange = false;
    // Starts at 1 so that a check for a final sample of zero cannot succeed when nothing was
    // written.
    float lastLeft = 1, lastRight = 1;
};

TEST(RenderLength, PassesAndTail) {
    struct Case {
        std::uint32_t steps;
        float bpm;
        int loops;
        double tail;
        std::uint64_t song, pass, tailFrames;
    } cases[] = {
        {16, 120, 1, 0, 96000, 96000, 0},
        {16, 120, 2, 2.5, 192000, 96000, 120000},
        {64, 120, 64, 12, 64 * 384000ull, 384000, 576000},
        // 7 Steps at 97 BPM: 51958.76... frames a pass, rounded; the tail truncated.
        {7, 97, 3, 0.00003, 155876, 51959, 1},
    };
    // At 120 BPM a Step lasts 48000 * 60 / (120 * 4) = 6000 frames, so 16 Steps make 96000 and a
    // tail of 2.5 seconds adds 120000.
    for (const Case& c : cases) {
        const RenderLength l = renderLength(c.steps, c.bpm, c.loops, c.tail);
        // The song length is rounded once from the exact total, not built from rounded passes: 3 *
        // 51958.76 gives 155876, whereas 3 * 51959 would be 155877.
        EXPECT_EQ(l.songFrames, c.song) << c.steps << " " << c.loops;
        EXPECT_EQ(l.passFrames, c.pass) << c.steps;
        EXPECT_EQ(l.tailFrames, c.tailFrames) << c.tail;
        EXPECT_EQ(l.total(), c.song + c.tailFrames);
    }
}

TEST(RenderSong, FeedsTheSinkExactlyTheAnnouncedFrames) {
    auto song = songOf(16);
    RecordingSink sink;
    // A successful render must clear the message left by an earlier one.
    std::string error = "stale";
    ASSERT_TRUE(renderSong(*song, 2, sink, error, 2.5)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(sink.opens, 1);
    EXPECT_EQ(sink.finishes, 1);
    EXPECT_EQ(sink.rate, 48000u);
    // Two passes of 96000 frames plus 120000 of tail.
    EXPECT_EQ(sink.announced, 312000u);
    EXPECT_EQ(sink.written, 312000u);
    // 312000 is 1218 blocks of 256 frames and a remainder of 192, so the last block has to be
    // shorter for the count above to come out exactly.
    EXPECT_EQ(sink.largestBlock, 256u);
    EXPECT_FALSE(sink.outOfRange);
    EXPECT_EQ(sink.lastLeft, 0.0f);
    EXPECT_EQ(sink.lastRight, 0.0f);
}

TEST(RenderSong, RefusesInOrder) {
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*change)(Project&);
        int loops;
        double tail;
        const char* message;
    } cases[] = {
        {"name without NUL", [](Project& p) { p.name.fill('A'); }, 1, 0, "Project name must fit in 63 bytes"},
        {"loops 0", [](Project&) {}, 0, 0, "Export loops must be 1..64"},
        {"loops 65", [](Project&) {}, 65, 0, "Export loops must be 1..64"},
        {"no clips before the tail", [](Project& p) { clearArrangement(p); }, 1, -1,
         "Nothing to export: the Song has no Clips"},
        {"tail above 12", [](Project&) {}, 1, 12.0001, "Tail must be 0..12 seconds"},
        {"tail negative", [](Project&) {}, 1, -1, "Tail must be 0..12 seconds"},
        {"tail NaN", [](Project&) {}, 1, std::nan(""), "Tail must be 0..12 seconds"},
        {"tail infinite", [](Project&) {}, 1, std::numeric_limits<double>::infinity(), "Tail must be 0..12 seconds"},
    };
    // The table also fixes the order of the checks: the case without Clips has a tail of -1 as
    // well, and the message about the Clips must win.
    for (const Case& c : cases) {
        // Every case gets a new song, since its change would otherwise carry over into the next.
        auto song = songOf(16);
        c.change(*song);
        RecordingSink sink;
        std::string error;
        EXPECT_FALSE(renderSong(*song, c.loops, sink, error, c.tail)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        // A refusal comes before the sink is opened, so a sink that creates a file in open leaves
        // no trace.
        EXPECT_EQ(sink.opens, 0) << c.what;
        EXPECT_EQ(sink.finishes, 0) << c.what;
    }

    // An invariant broken: the validation's own message.
    auto broken = songOf(16);
    // The message belongs to the project validation, so only its presence is checked, not its
    // wording.
    broken->bpm = 1000;
    RecordingSink sink;
    std::string error;
    EXPECT_FALSE(renderSong(*broken, 1, sink, error, 0));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(sink.opens, 0);
}

TEST(RenderSong, AcceptsTheTailBounds) {
    auto song = songOf(4);
    // -0.0 compares equal to zero and so passes the lower bound; its product with 48000 converts
    // to 0 frames.
    for (const double tail : {0.0, -0.0, 12.0}) {
        RecordingSink sink;
        std::string error;
        EXPECT_TRUE(renderSong(*song, 1, sink, error, tail)) << tail << ": " << error;
        // Four Steps at 120 BPM make 24000 frames; the longest tail adds 12 * 48000 = 576000.
        EXPECT_EQ(sink.written, 24000u + std::uint64_t(tail * 48000));
    }
}

TEST(RenderSong, SinkFailureIsTheResult) {
    auto song = songOf(16);
    RecordingSink sink;
    // With blocks of 256 frames the limit is passed in the fourth, at 1024 frames.
    sink.failAfter = 1000;
    std::string error;
    EXPECT_FALSE(renderSong(*song, 1, sink, error, 0));
    // The exception does not leave renderSong: it becomes a false result with its text in error.
    // finish is skipped, so the sink is not told that a broken render is complete.
    EXPECT_EQ(error, "Sink gave up");
    EXPECT_EQ(sink.finishes, 0);
}

TEST(ExportBlock, FadeReachesZeroOnTheFinalFrame) {
    constexpr std::uint64_t total = 1500;
    std::vector<float> left(total, 0.8f), right(total, -0.8f);
    // The audio goes through in blocks as in a render. Each call is given its position and the
    // total, because the fade begins at frame 540, inside the third block, and must continue
    // evenly across the later ones.
    for (std::uint64_t at = 0; at < total; at += 256) {
        // Five full blocks cover 1280 frames and the last holds 220; without the minimum the final
        // call would run past the vectors.
        const auto n = std::uint32_t(std::min<std::uint64_t>(256, total - at));
        finishExportBlock(left.data() + at, right.data() + at, n, at, total);
    }
    EXPECT_EQ(left[total - 1], 0.0f);
    EXPECT_EQ(right[total - 1], 0.0f);
    EXPECT_EQ(left[total - 960], 0.8f);  // 959 frames before the end: gain 1
    EXPECT_EQ(left[total - 961], 0.8f);
    // This frame has 479 frames after it, and the gain is that number divided by 959.
    EXPECT_FLOAT_EQ(left[total - 960 + 480], 0.8f * float(479.0 / 959.0));
    // Each frame of the fade must be strictly quieter than the one before, which would expose a
    // jump or a repeated gain at a block boundary.
    for (std::uint64_t i = total - 960; i + 1 < total; ++i) EXPECT_LT(left[i + 1], left[i]) << i;
}

TEST(ExportBlock, ClampsAndRefusesNonFinite) {
    float left[4] = {1.5f, -1.5f, 0.25f, 1.0f};
    float right[4] = {-1.0f, 2.0f, -3.0f, 0.0f};
    // Frame 0 of 100000 is far from the fade, so only the clamping to -1..1 can change these
    // values.
    finishExportBlock(left, right, 4, 0, 100000);
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(left[1], -1.0f);
    EXPECT_EQ(left[2], 0.25f);
    EXPECT_EQ(right[1], 1.0f);
    EXPECT_EQ(right[2], -1.0f);
    // Before the closing fade and inside it, on either channel.
    for (const std::uint64_t position : {std::uint64_t(0), std::uint64_t(100000 - 2)})
        for (const float bad :
             {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
            for (const bool onLeft : {true, false}) {
                // The bad value goes into the second frame, so looking only at the first one is
                // not enough. From position 99998 that is the final frame, where the gain is 0.
                float l[2] = {0, 0}, r[2] = {0, 0};
                (onLeft ? l : r)[1] = bad;
                try {
                    finishExportBlock(l, r, 2, position, 100000);
                    ADD_FAILURE() << "accepted " << bad << " at " << position;
                } catch (const std::runtime_error& e) {
                    // Clamping alone would turn an infinity into full scale and hide it, so the
                    // value has to be refused instead.
                    EXPECT_STREQ(e.what(), "Non-finite audio during export");
                }
            }
}

TEST(WavSink, HeaderAndSamplesReadBackBySoxAndFfprobe) {
    test::TempDir dir;
    const std::string path = (dir.path / "tone.wav").string();
    constexpr std::uint32_t frames = 1000;
    std::vector<float> left(frames), right(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        left[i] = float(std::sin(i * 0.05) * 0.5);
        right[i] = -left[i];
    }
    // The first two frames go beyond and exactly to full scale, so that clipping and the largest
    // codes can be checked below.
    left[0] = 1.5f;
    right[0] = -1.5f;
    left[1] = 1.0f;
    right[1] = -1.0f;
    {
        // The inner scope destroys the sink before the file is read.
        WavSink sink(path);
        // The frame count is given before any samples, and the same number must then be written;
        // the header sizes checked below follow from it.
        sink.open(48000, frames);
        // One oversized block and ragged small ones.
        sink.write(left.data(), right.data(), 700);
        sink.write(left.data() + 700, right.data() + 700, 300);
        sink.finish();
    }
    const std::string bytes = test::slurp(path);
    // Checked with ASSERT because the helpers below index into the bytes without a bounds check.
    ASSERT_EQ(bytes.size(), 44u + frames * 6);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
    EXPECT_EQ(u32At(bytes, 4), 36u + frames * 6);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(bytes, 16), 16u);
    // Format 1 is plain PCM.
    EXPECT_EQ(u16At(bytes, 20), 1);
    EXPECT_EQ(u16At(bytes, 22), 2);
    EXPECT_EQ(u32At(bytes, 24), 48000u);
    // Bytes per second: 48000 frames of 6 bytes each.
    EXPECT_EQ(u32At(bytes, 28), 288000u);
    EXPECT_EQ(u16At(bytes, 32), 6);
    EXPECT_EQ(u16At(bytes, 34), 24);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32At(bytes, 40), frames * 6);
    EXPECT_EQ(sampleAt(bytes, 0, 0), 8388607);
    // The negative side reaches one code further than the positive, as 24-bit two's complement
    // does. 1.5 and 1.0 end at the same code.
    EXPECT_EQ(sampleAt(bytes, 0, 1), -8388608);
    EXPECT_EQ(sampleAt(bytes, 1, 0), 8388607);
    EXPECT_EQ(sampleAt(bytes, 1, 1), -8388608);
    for (std::uint32_t i = 2; i < frames; ++i) {
        const double x = left[i];
        // Each sign has its own scale, so that both -1 and 1 land exactly on the ends of the
        // range. std::round takes halves away from zero.
        const auto expected = int32_t(std::round(x < 0 ? x * 8388608.0 : x * 8388607.0));
        ASSERT_EQ(sampleAt(bytes, i, 0), expected) << i;
    }

    EXPECT_EQ(tool({"/usr/bin/soxi", "-r", path}), "48000");
    EXPECT_EQ(tool({"/usr/bin/soxi", "-c", path}), "2");
    EXPECT_EQ(tool({"/usr/bin/soxi", "-b", path}), "24");
    EXPECT_EQ(tool({"/usr/bin/soxi", "-s", path}), "1000");
    // duration_ts counts in the time base of the stream, which for this file is one frame, so it
    // equals the frame count.
    EXPECT_EQ(tool({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                    "stream=codec_name,sample_rate,channels,duration_ts", "-of", "default=noprint_wrappers=1", path}),
              "codec_name=pcm_s24le\nsample_rate=48000\nchannels=2\nduration_ts=1000");
    // sox decodes the same peak: full scale on both channels.
    const test::ProcessResult stat = test::runProcess({"/usr/bin/sox", path, "-n", "stat"});
    // sox writes its stat report to standard error, not to standard output.
    EXPECT_NE(stat.err.find("Maximum amplitude:     1.000000"), std::string::npos) << stat.err;
}

TEST(WavSink, SizeLimitAndOpeningFailures) {
    test::TempDir dir;
    const std::string path = (dir.path / "long.wav").string();
    {
        WavSink sink(path);
        try {
            // 715827877 * 6 + 36 = 4294967298, more than the 4294967295 a 32-bit size field can
            // hold. One frame fewer gives 4294967292 and fits.
            sink.open(48000, 715827877);
            ADD_FAILURE() << "too long accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "WAV exceeds RIFF size limit");
        }
        // The same sink is used again, so a refused open must leave it able to open.
        sink.open(48000, 715827876);  // the longest file fits
    }
    EXPECT_TRUE(dir.names().empty()) << "an unfinished sink leaves nothing";

    // Constructing a sink on an impossible path does not throw; the error appears in open, which
    // creates a temporary output first.
    WavSink missing((dir.path / "no" / "such.wav").string());
    try {
        missing.open(48000, 10);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create temporary output: No such file or directory");
    }
    WavSink empty("");
    EXPECT_THROW(empty.open(48000, 10), std::runtime_error);
    // write and finish are valid only after a successful open, and throw otherwise.
    WavSink unopened(path);
    const float x = 0;
    EXPECT_THROW(unopened.write(&x, &x, 1), std::runtime_error);
    EXPECT_THROW(unopened.finish(), std::runtime_error);
}

TEST(ExportWav, OneClipSongReadBack) {
    test::TempDir dir;
    const std::string path = (dir.path / "song.wav").string();
    auto song = songOf(16);
    std::string error;
    ASSERT_TRUE(exportWav(*song, path, 1, error, 0)) << error;
    const std::string bytes = test::slurp(path);
    // 96000 frames of 6 bytes make 576000 bytes behind the header.
    ASSERT_EQ(bytes.size(), 44u + 576000u);
    EXPECT_EQ(u32At(bytes, 4), 576036u);
    EXPECT_EQ(sampleAt(bytes, 95999, 0), 0);
    EXPECT_EQ(sampleAt(bytes, 95999, 1), 0);
    EXPECT_EQ(tool({"/usr/bin/soxi", "-s", path}), "96000");
    EXPECT_EQ(tool({"/usr/bin/soxi", "-D", path}), "2.000000");
    // Only the finished file may remain, so the temporary output has to be gone from the folder.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"song.wav"});

    // Two passes and a tail: 192000 + 120000 frames.
    ASSERT_TRUE(exportWav(*song, path, 2, error, 2.5)) << error;
    // The second export went to the same path and must have replaced the shorter file there.
    EXPECT_EQ(tool({"/usr/bin/soxi", "-s", path}), "312000");
    EXPECT_EQ(
        tool({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=bits_per_sample", "-of", "csv=p=0", path}),
        "24");
}

// The new song holds no notes, so it renders silence; with notes on its starter BASS and SYNTH A
// Tracks it renders sound on both channels, within full scale, as sox measures it.
TEST(ExportWav, TheNewSongRendersItsStarterSounds) {
    test::TempDir dir;
    const std::string path = (dir.path / "new.wav").string();
    auto song = makeProject();
    std::string error;
    ASSERT_TRUE(exportWav(*song, path, 1, error, 0)) << error;
    std::string bytes = test::slurp(path);
    ASSERT_EQ(bytes.size(), 44u + 16u * 6000u * 6u);
    // Looks at every 97th frame only, which spreads the samples over the whole song without
    // reading each one.
    for (std::size_t i = 0; i < 16 * 6000; i += 97) ASSERT_EQ(sampleAt(bytes, i, 0), 0) << i;

    // Puts notes on Steps 0, 4, 8 and 12 of both Tracks, with pitches 36, 40, 44, 48 on Track 1
    // and 60, 64, 68, 72 on Track 2.
    for (int step = 0; step < 16; step += 4) {
        for (int track : {1, 2}) {
            Note n{};
            n.pitch = std::uint8_t(track == 1 ? 36 + step : 60 + step);
            n.velocity = 110;
            n.length = 384;
            ASSERT_TRUE(setNote(*song, track, 0, step, 0, n));
        }
    }
    ASSERT_TRUE(exportWav(*song, path, 1, error, 1)) << error;
    bytes = test::slurp(path);
    const std::size_t frames = (bytes.size() - 44) / 6;
    // 96000 frames of song and one second of tail.
    ASSERT_EQ(frames, 16u * 6000u + 48000u);
    double squares = 0;
    std::int32_t left = 0, right = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::int32_t l = sampleAt(bytes, i, 0), r = sampleAt(bytes, i, 1);
        // The conversion to double comes before the product: 8388607 squared is about 7e13 and
        // would overflow 32 bits.
        squares += double(l) * l;
        left = std::max(left, std::abs(l));
        right = std::max(right, std::abs(r));
    }
    // The root mean square is taken relative to full scale, so one loud click in a silent file
    // would hardly pass, as it could with a peak check.
    EXPECT_GT(std::sqrt(squares / double(frames)) / 8388607.0, 0.005) << "the left channel sounds";
    EXPECT_GT(right, 8388607 / 50) << "the right channel sounds";
    // Strictly below the largest code, because a clamped sample sits exactly on it and one at
    // -8388608 even above it once the sign is dropped.
    EXPECT_LT(std::max(left, right), 8388607) << "not clipped at full scale";

    const test::ProcessResult stat = test::runProcess({"/usr/bin/sox", path, "-n", "stat"});
    ASSERT_EQ(stat.exitCode, 0) << stat.err;
    const std::size_t at = stat.err.find("RMS     amplitude:");
    ASSERT_NE(at, std::string::npos) << stat.err;
    // The label is 18 characters long, and std::stod skips the blanks between it and the number.
    // This gives a measurement that does not depend on sampleAt.
    EXPECT_GT(std::stod(stat.err.substr(at + 18)), 0.005) << stat.err;
}

TEST(ExportWav, FailureKeepsTheEarlierFile) {
    test::TempDir dir;
    const std::string path = (dir.path / "keep.wav").string();
    // Recognisable contents, so that any replacement or truncation of the file shows.
    test::spit(path, "earlier");
    auto song = songOf(16);
    std::string error;

    // Zero loops is refused before any output is opened.
    EXPECT_FALSE(exportWav(*song, path, 0, error, 0));
    EXPECT_EQ(error, "Export loops must be 1..64");
    EXPECT_EQ(test::slurp(path), "earlier");

    // A file-size limit makes the writes fail part way, as a full disk would.
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Crossing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write call fail with an error instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 64 KiB is far less than the 576044 bytes of the export. Only the soft limit is lowered, so
    // it can be raised again without privileges.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the signal handler are back, since
    // both affect the whole test process.
    const bool ok = exportWav(*song, path, 1, error, 0);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Output write failed");
    EXPECT_EQ(test::slurp(path), "earlier");
    // The temporary output of the failed export must be removed as well.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"keep.wav"});
}

}  // namespace offline_render_test
}  // namespace kelvo
