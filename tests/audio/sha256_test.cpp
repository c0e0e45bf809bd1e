// SHA-256 known answers, Sample identities and their text form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sample.h"
#include "audio/sample_file.h"
#include "audio/sha256.h"
#include "support/unique_folder.h"

namespace kelvo::sample {
namespace sha256_test {

using test::TempFolder;

// Feeds the message to one Sha256 in pieces of at most chunk bytes, the last one shorter when the
// size doesn't divide evenly. chunk must be above zero or the loop never advances. For an empty
// message update is never called, so finish must work on a fresh object.
std::string digestOf(const std::string& message, std::size_t chunk) {
    Sha256 sha;
    for (std::size_t at = 0; at < message.size(); at += chunk) {
        const std::size_t take = std::min(chunk, message.size() - at);
        sha.update(reinterpret_cast<const std::uint8_t*>(message.data() + at), take);
    }
    return hex(sha.finish());
}

TEST(Sha256, KnownAnswersWhateverTheChunking) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'x'), nullptr},  // padding edge: fits one block
        {std::string(56, 'x'), nullptr},  // padding edge: needs a second block
        {std::string(64, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        // A chunk one longer than the message gives a single update call. That digest is the
        // reference for the chunked runs below, so rows with a null digest still check that
        // chunking changes nothing.
        const std::string whole = digestOf(c.message, c.message.size() + 1);
        if (c.digest != nullptr) {
            EXPECT_EQ(whole, c.digest) << c.message.size();
        }
        for (std::size_t chunk : {1, 3, 63, 64, 65, 4096}) EXPECT_EQ(digestOf(c.message, chunk), whole) << chunk;
    }
}

TEST(Sha256, PaddingEdgesMatchSha256sum) {
    TempFolder folder;
    // The lengths sit around block ends: padding takes at least 9 bytes, so 55 + 9 = 64 fills one
    // block while 56 spills into a second, and 119 and 120 repeat this one block later.
    for (std::size_t length : {55, 56, 63, 64, 119, 120, 1000}) {
        const std::string message(length, 'q');
        const std::string file = folder / "m.bin";
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(message.data(), 1, message.size(), f);
        std::fclose(f);
        FILE* pipe = ::popen(("sha256sum '" + file + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        // sha256sum prints 64 hex digits and then the file name. Only the digits are read, and the
        // zeroed 65th byte ends the string.
        char out[65] = {};
        ASSERT_EQ(std::fread(out, 1, 64, pipe), 64u);
        ::pclose(pipe);
        EXPECT_EQ(digestOf(message, 7), std::string(out)) << length;
    }
}

TEST(SampleIdentity, HashesTheLittleEndianFloatBytesOnly) {
    const float samples[] = {0.0f, 1.0f};
    // 1.0f is 0x3F800000, stored lowest byte first as 00 00 80 3F after the four zero bytes of
    // 0.0f.
    const std::uint8_t bytes[] = {0, 0, 0, 0, 0, 0, 0x80, 0x3F};
    Sha256 sha;
    sha.update(bytes, sizeof bytes);
    EXPECT_EQ(hashPcm(samples, 2), sha.finish());
    EXPECT_EQ(hex(hashPcm(nullptr, 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SampleIdentity, MatchesSha256sumOfTheSampleFilesPcm) {
    // More than one 1,024-sample chunk, with an odd tail.
    std::vector<float> samples(5000);
    // Values run from -0.5 to just under 0.5. The 5000 samples make four full chunks of 1,024 and
    // a tail of 904.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 97) / 97.0f - 0.5f;
    TempFolder folder;
    const std::string wav = folder / "s.wav";
    std::string message;
    ASSERT_TRUE(writeWav(wav, samples.data(), samples.size(), message)) << message;
    // The data chunk begins at byte 58: hash what follows it with the system's tool.
    FILE* pipe = ::popen(("tail -c +59 '" + wav + "' | sha256sum").c_str(), "r");
    // tail counts from one, so +59 skips exactly the 58 bytes before the samples.
    ASSERT_NE(pipe, nullptr);
    char out[65] = {};
    ASSERT_EQ(std::fread(out, 1, 64, pipe), 64u);
    ::pclose(pipe);
    EXPECT_EQ(hex(hashPcm(samples.data(), samples.size())), std::string(out));
}

TEST(SampleIdentity, TextFormRoundTripsAndRefusesBadText) {
    Hash zero{};
    EXPECT_EQ(hex(zero), std::string(64, '0'));
    const float s[] = {0.25f};
    const Hash h = hashPcm(s, 1);
    std::string lower = hex(h);
    std::string upper = lower;
    for (char& c : upper) c = char(std::toupper(c));
    Hash a{}, b{};
    EXPECT_TRUE(parseHex(lower, a));
    EXPECT_TRUE(parseHex(upper, b));
    EXPECT_EQ(a, h);
    EXPECT_EQ(b, h);
    std::string withG = lower;
    // 'g' is the first letter past the hex digits, so the length stays right and only the
    // character check can refuse it.
    withG[17] = 'g';
    for (const std::string& bad : {lower.substr(0, 63), lower + "0", withG}) {
        // Starts from a known hash so that the check below can tell that a refused text leaves the
        // output as it was.
        Hash out = h;
        EXPECT_FALSE(parseHex(bad, out)) << bad;
        EXPECT_EQ(out, h);
    }
}

}  // namespace sha256_test
}  // namespace kelvo::sample
