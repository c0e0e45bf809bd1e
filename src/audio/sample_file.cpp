// WAV sample files.
#include "audio/sample_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/atomic_file.h"

namespace kelvo::sample {
namespace {

// Stores samples as WAV and loads them back, building or parsing the whole file in memory. The
// writer emits one fixed layout and passes the finished bytes to an atomic write in a single call.
// The reader first walks the chunks to note the format and the position of the data, then checks
// that the encoding is supported, and decodes last, averaging channels into mono. Mono float data
// passes through both directions bit for bit, which sample identities computed from the float bits
// rely on.
constexpr std::size_t kHeaderBytes = 58;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// WAV numbers are little-endian, so the low byte goes first whatever the machine's own order.
void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void appendTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
// The bytes are widened to unsigned before shifting; as plain int, a top byte of 128 or more would
// shift into the sign bit.
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

bool writeWav(const std::string& path, const float* samples, std::size_t frames, std::string& message) {
    message.clear();
    if (path.empty()) {
        message = "Empty WAV path";
        return false;
    }
    // The largest accepted count, 1073741807, gives a RIFF length of 4294967278, which still fits
    // 32 bits.
    if (frames >= kMaxWavFrames) {
        message = "Too many frames for a WAV file";
        return false;
    }
    const auto n = std::uint32_t(frames);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kHeaderBytes + 4 * frames);
    appendTag(bytes, "RIFF");
    // Counts what follows this field: 4 bytes for WAVE, 26 for the fmt chunk, 12 for fact and 8
    // for the data header, plus the samples. With the first 8 bytes that makes kHeaderBytes.
    appendU32(bytes, 50 + 4 * n);
    appendTag(bytes, "WAVE");
    appendTag(bytes, "fmt ");
    appendU32(bytes, 18);
    appendU16(bytes, kFormatFloat);
    appendU16(bytes, 1);
    // Rate, bytes per second, bytes per frame and bits have to agree: 48000 * 4 = 192000. The
    // closing 0 is the length of the format extension and completes the 18 bytes announced above.
    appendU32(bytes, 48000);
    appendU32(bytes, 192000);
    appendU16(bytes, 4);
    appendU16(bytes, 32);
    appendU16(bytes, 0);
    appendTag(bytes, "fact");
    appendU32(bytes, 4);
    appendU32(bytes, n);
    appendTag(bytes, "data");
    appendU32(bytes, 4 * n);
    for (std::size_t i = 0; i < frames; ++i) {
        // Copying the bits keeps -0.0 and NaN patterns as they are.
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, 4);
        appendU32(bytes, bits);
    }

    const AtomicWrite w = writeAtomically(path, bytes.data(), bytes.size());
    // The step that failed selects the message; a creation failure names the temporary file, as
    // the target has not been touched at that point.
    switch (w.failed) {
        case AtomicWrite::Step::Done: return true;
        case AtomicWrite::Step::Create:
            message = "Cannot create " + w.temporary + ": " + systemError(w.error);
            return false;
        case AtomicWrite::Step::Write: message = "Cannot write " + path + ": " + systemError(w.error); return false;
        case AtomicWrite::Step::Replace: message = "Cannot replace " + path + ": " + systemError(w.error); return false;
    }
    return false;
}

// Works on a copy of the file in memory and decodes into a local vector, so a failure at any check
// leaves the caller's values alone.
bool readWav(const std::string& path, std::vector<float>& samples, double& rate, std::string& message) {
    message.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "Cannot read " + path;
        return false;
    }
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        message = "Cannot read " + path;
        return false;
    }
    const std::size_t size = file.size();
    if (size < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        message = path + ": not a RIFF/WAVE file";
        return false;
    }
    // 12 bytes of RIFF header and 8 of chunk header are the least that can hold a chunk.
    if (size < 20) {
        message = path + ": WAV without fmt chunk";
        return false;
    }

    bool haveFormat = false, haveData = false;
    std::uint16_t format = 0, channels = 0, align = 0, bits = 0;
    std::uint32_t framesPerSecond = 0;
    std::size_t dataAt = 0, dataBytes = 0;
    std::size_t at = 12;
    // at stays within size, so this unsigned subtraction cannot wrap.
    while (size - at >= 8) {
        const std::uint8_t* header = file.data() + at;
        const std::size_t body = at + 8;
        // A length beyond the end of the file is cut to what is there: a data chunk that claims
        // 4000 bytes with 1000 left yields 1000. This also keeps the reads below inside the
        // buffer.
        const std::size_t length = std::min<std::size_t>(u32(header + 4), size - body);
        const std::uint8_t* chunk = file.data() + body;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (length < 16) {
                message = path + ": truncated fmt chunk";
                return false;
            }
            format = u16(chunk);
            channels = u16(chunk + 2);
            framesPerSecond = u32(chunk + 4);
            align = u16(chunk + 12);
            bits = u16(chunk + 14);
            if (format == kFormatExtensible) {
                if (length < 40) {
                    message = path + ": truncated WAVE_FORMAT_EXTENSIBLE fmt chunk";
                    return false;
                }
                // In the extensible form the real format code is the first two bytes of the
                // subformat; it counts only if the 14 bytes after it match. The code then replaces
                // the extensible marker, so the encoding check below sees PCM or float.
                if (std::memcmp(chunk + 26, kSubformatTail, sizeof kSubformatTail) != 0) {
                    message = path + ": unknown WAVE_FORMAT_EXTENSIBLE subformat";
                    return false;
                }
                format = u16(chunk + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !haveData) {
            // The first data chunk wins. Only its position is noted, since decoding waits until
            // the walk ends and fmt may therefore come later.
            haveData = true;
            dataAt = body;
            dataBytes = length;
        }
        // Chunks start at even offsets, so an odd length is followed by a pad byte. If the file
        // ends without that byte, next is one past size and the walk has to stop.
        const std::size_t next = body + length + (length & 1);
        if (next > size) break;
        at = next;
    }
    if (!haveFormat) {
        message = path + ": WAV without fmt chunk";
        return false;
    }
    if (!haveData) {
        message = path + ": WAV without data chunk";
        return false;
    }
    // Zero channels would make frameBytes zero and the division below invalid.
    if (channels == 0 || framesPerSecond == 0) {
        message =
            path + ": WAV with " + std::to_string(channels) + " channels at " + std::to_string(framesPerSecond) + " Hz";
        return false;
    }
    const bool pcm = format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == kFormatFloat && bits == 32;
    if (!pcm && !flt) {
        message = path + ": unsupported WAV encoding (format " + std::to_string(format) + ", " + std::to_string(bits) +
                  " bit); use PCM 16/24/32-bit or float32";
        return false;
    }
    const std::size_t bytesPerSample = bits / 8;
    const std::size_t frameBytes = bytesPerSample * channels;
    // An alignment of 0 is accepted as not stated.
    if (align != 0 && align != frameBytes) {
        message =
            path + ": WAV block alignment " + std::to_string(align) + " does not match " + std::to_string(frameBytes);
        return false;
    }

    // Rounds down, dropping an incomplete last frame: 1003 bytes of 16-bit stereo give 250 frames.
    const std::size_t frames = dataBytes / frameBytes;
    std::vector<float> out(frames);
    const std::uint8_t* data = file.data() + dataAt;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::uint8_t* p = data + f * frameBytes;
        if (flt && channels == 1) {
            // Taken as stored: a sum from +0 would turn -0.0 into +0.0 and change the identity.
            std::uint32_t word = u32(p);
            std::memcpy(&out[f], &word, 4);
            continue;
        }
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c, p += bytesPerSample) {
            if (flt) {
                std::uint32_t word = u32(p);
                float v;
                std::memcpy(&v, &word, 4);
                // Non-finite values are passed on here; the import chain replaces them with 0.
                sum += double(v);
            } else if (bits == 16) {
                // The divisor maps -32768 to exactly -1, while 32767 stays just below 1.
                sum += double(std::int16_t(u16(p))) / 32768.0;
            } else if (bits == 24) {
                std::int32_t v =
                    std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16);
                // Extends the sign of the 24-bit value: 0xFFFFFF is 16777215 and becomes -1.
                if (v & 0x800000) v -= 0x1000000;
                sum += double(v) / 8388608.0;
            } else {
                sum += double(std::int32_t(u32(p))) / 2147483648.0;
            }
        }
        // Channels are averaged, not added, so a mix cannot exceed its loudest channel: 0.5 and
        // -0.25 give 0.125.
        out[f] = float(channels > 1 ? sum / double(channels) : sum);
    }
    samples = std::move(out);
    rate = double(framesPerSecond);
    return true;
}

}  // namespace kelvo::sample
