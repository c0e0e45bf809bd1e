// Reading audio files into the 48 kHz buffer, resampling, shifting, mixing and the wet share.
#include "analysis/audio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "platform/audio_codec.h"

namespace kelvo::analysis {

std::vector<float> monoMix(const Audio& audio) {
  std::vector<float> mono(audio.left.size());
  const bool stereo = audio.right.size() == audio.left.size();
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = stereo ? (audio.left[i] + audio.right[i]) * 0.5f : audio.left[i];
  return mono;
}
namespace {

[[noreturn]] void fail(const std::string& path, const char* what) {
  throw std::runtime_error(path + what);
}

// Reads a whole RIFF/WAVE file, or only its first 12 bytes when it is something else (the
// platform decoder reads those from the path). Anything that is not a regular file is refused:
// a FIFO or device could block forever or never end.
std::vector<unsigned char> readRegularFile(const std::string& path, bool& isWav) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw std::runtime_error("Cannot read " + path);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
    throw std::runtime_error("Cannot read " + path);

  std::vector<unsigned char> bytes;
  auto readUpTo = [&](std::size_t size) {
    std::size_t got = bytes.size();
    bytes.resize(size);
    while (got < size) {
      const ssize_t n = ::read(fd, bytes.data() + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("Cannot read " + path);
      if (n == 0) break;  // the file shrank while we read it
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  };
  const auto size = static_cast<std::uint64_t>(st.st_size);
  readUpTo(static_cast<std::size_t>(std::min<std::uint64_t>(size, 12)));
  isWav = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
          std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
  if (!isWav) return bytes;
  if (size > kMaxAudioFileBytes) throw std::runtime_error(path + ": WAV file larger than 2 GiB");
  readUpTo(static_cast<std::size_t>(size));
  return bytes;
}

std::uint16_t u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Frames the resampled result will hold, so the bound is checked before anything is allocated.
std::size_t framesAt48k(std::size_t frames, int rate) {
  if (rate == kAnalysisRate) return frames;
  return static_cast<std::size_t>(
      std::round(static_cast<double>(kAnalysisRate) / rate * static_cast<double>(frames)));
}

Audio decodeWav(const std::string& path, const std::vector<unsigned char>& file) {
  const std::size_t size = file.size();
  if (size < 20) fail(path, ": WAV without fmt or data");

  unsigned formatTag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  bool haveData = false;
  std::size_t dataStart = 0, dataLength = 0;

  std::size_t offset = 12;
  while (size - offset >= 8) {
    const unsigned char* header = file.data() + offset;
    const std::uint64_t declared = u32(header + 4);
    const std::size_t body = offset + 8;
    const std::size_t usable =
        static_cast<std::size_t>(std::min<std::uint64_t>(declared, size - body));
    if (std::memcmp(header, "fmt ", 4) == 0 && usable >= 16) {
      const unsigned char* fmt = file.data() + body;
      formatTag = u16(fmt);
      channels = u16(fmt + 2);
      rate = u32(fmt + 4);
      bits = u16(fmt + 14);
      if (formatTag == 0xFFFE && usable >= 26) formatTag = u16(fmt + 24);
    } else if (std::memcmp(header, "data", 4) == 0) {
      haveData = true;
      dataStart = body;
      dataLength = usable;
    }
    // 64-bit arithmetic: a size near 4 GiB must end the walk, not wrap around.
    const std::uint64_t next = static_cast<std::uint64_t>(body) + declared + (declared & 1);
    if (next >= size) break;
    offset = static_cast<std::size_t>(next);
  }

  if (!haveData || channels == 0 || rate < 1000 ||
      rate > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    fail(path, ": WAV without fmt or data");
  if (bits < 8) fail(path, ": bad WAV sample size");

  const std::size_t stride = bits / 8;
  const std::size_t count = dataLength / stride;
  if (count == 0) return {};

  enum class Kind { f32, f64, s16, s24, s32, u8 } kind;
  if (formatTag == 3 && bits == 32) kind = Kind::f32;
  else if (formatTag == 3 && bits == 64) kind = Kind::f64;
  else if (formatTag == 1 && bits == 16) kind = Kind::s16;
  else if (formatTag == 1 && bits == 24) kind = Kind::s24;
  else if (formatTag == 1 && bits == 32) kind = Kind::s32;
  else if (formatTag == 1 && bits == 8) kind = Kind::u8;
  else
    throw std::runtime_error(path + ": unsupported WAV encoding (format " + std::to_string(formatTag) +
                             ", " + std::to_string(bits) + " bit)");

  const std::size_t frames = count / channels;
  if (framesAt48k(frames, static_cast<int>(rate)) > kMaxAudioFrames)
    fail(path, ": audio longer than 60 minutes");

  // Only channels 0 and 1 are ever used, so only they are converted: a header naming thousands
  // of channels cannot make the sample buffer larger than two channels' worth.
  const unsigned kept = std::min(channels, 2u);
  std::vector<float> samples(frames * kept);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    for (unsigned c = 0; c < kept; ++c) {
      const unsigned char* p = file.data() + dataStart + (frame * channels + c) * stride;
      float& sample = samples[frame * kept + c];
      switch (kind) {
        case Kind::f32: {
          float v;
          std::memcpy(&v, p, 4);  // little-endian host
          sample = v;
          break;
        }
        case Kind::f64: {
          double v;
          std::memcpy(&v, p, 8);
          sample = static_cast<float>(v);
          break;
        }
        case Kind::s16:
          sample = static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
          break;
        case Kind::s24: {
          std::int32_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
          if (v & 0x800000) v -= 0x1000000;
          sample = static_cast<float>(v) / 8388608.0f;
          break;
        }
        case Kind::s32:
          sample = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32(p))) / 2147483648.0);
          break;
        case Kind::u8:
          sample = static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
          break;
      }
    }
  }
  return interleavedToAudio(samples, kept, static_cast<int>(rate));
}

}  // namespace

Audio readAudio(const std::string& path) {
  bool isWav = false;
  const std::vector<unsigned char> file = readRegularFile(path, isWav);
  if (isWav) return decodeWav(path, file);

  platform::DecodedAudio decoded;
  const double maxSeconds = static_cast<double>(kMaxAudioFrames) / kAnalysisRate;
  switch (platform::decodeAudioFile(path, maxSeconds, decoded)) {
    case platform::DecodeStatus::ok:
      break;
    case platform::DecodeStatus::cannotDecode:
      fail(path, ": not an audio file this system can decode");
    case platform::DecodeStatus::readFailed:
      fail(path, ": decoding failed");
    case platform::DecodeStatus::tooLong:
      fail(path, ": audio longer than 60 minutes");
  }
  return interleavedToAudio(decoded.interleaved, 2, decoded.rate);
}

Audio interleavedToAudio(const std::vector<float>& samples, unsigned channels, int rate) {
  Audio audio;
  if (channels == 0) return audio;
  const std::size_t frames = samples.size() / channels;
  audio.left.resize(frames);
  audio.right.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const float* frame = samples.data() + i * channels;
    audio.left[i] = frame[0];
    audio.right[i] = channels == 1 ? frame[0] : frame[1];
  }
  if (rate != kAnalysisRate) {
    audio.left = resample(audio.left, rate, kAnalysisRate);
    audio.right = resample(audio.right, rate, kAnalysisRate);
  }
  return audio;
}

std::vector<float> resample(const std::vector<float>& samples, int fromRate, int toRate) {
  if (samples.empty()) return {};
  if (fromRate == toRate) return samples;
  if (fromRate <= 0 || toRate <= 0) return {};  // no meaningful ratio

  const std::size_t n = samples.size();
  const double r = static_cast<double>(toRate) / fromRate;
  const auto m = static_cast<std::size_t>(std::round(r * static_cast<double>(n)));
  if (m == 0) return {};

  const double c = std::min(r, 1.0);
  const double h = 24.0 / c;
  const double k = 0.94 * c;
  const double pi = std::numbers::pi;
  const double last = static_cast<double>(n - 1);

  std::vector<float> out(m);
  for (std::size_t i = 0; i < m; ++i) {
    const double p = static_cast<double>(i) / r;
    const double lo = std::max(0.0, std::ceil(p - h));
    const double hi = std::min(last, std::floor(p + h));
    double sum = 0.0, weights = 0.0;
    for (double jd = lo; jd <= hi; jd += 1.0) {
      const double d = jd - p;
      const double x = pi * k * d;
      const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
      const double window = 0.42 + 0.5 * std::cos(pi * d / h) + 0.08 * std::cos(2.0 * pi * d / h);
      const double w = window * sinc;
      sum += w * samples[static_cast<std::size_t>(jd)];
      weights += w;
    }
    out[i] = weights > 0.0 ? static_cast<float>(sum / weights) : 0.0f;
  }
  return out;
}

Audio shifted(const Audio& audio, double offsetSeconds, std::size_t frames) {
  Audio out;
  out.left.assign(frames, 0.0f);
  out.right.assign(frames, 0.0f);
  const double s = std::round(offsetSeconds * kAnalysisRate);
  const auto length = static_cast<double>(audio.left.size());
  // Beyond the whole length either way nothing overlaps; also keeps a non-finite offset out of
  // the integer conversion.
  if (!(std::fabs(s) < length + static_cast<double>(frames))) return out;
  const auto shift = static_cast<std::ptrdiff_t>(s);
  for (std::size_t k = 0; k < frames; ++k) {
    const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(k) - shift;
    if (from < 0 || from >= static_cast<std::ptrdiff_t>(audio.left.size())) continue;
    const auto j = static_cast<std::size_t>(from);
    out.left[k] = audio.left[j];
    if (j < audio.right.size()) out.right[k] = audio.right[j];
  }
  return out;
}

Audio mixed(const std::vector<Audio>& audios) {
  std::size_t longest = 0;
  for (const Audio& a : audios) longest = std::max(longest, a.left.size());
  Audio out;
  out.left.assign(longest, 0.0f);
  out.right.assign(longest, 0.0f);
  for (const Audio& a : audios) {
    for (std::size_t i = 0; i < a.left.size(); ++i) out.left[i] += a.left[i];
    const std::size_t right = std::min(a.right.size(), longest);
    for (std::size_t i = 0; i < right; ++i) out.right[i] += a.right[i];
  }
  return out;
}

double wetShareDb(const Audio& full, const Audio& dry) {
  // The right channels bound the count too, so a malformed buffer cannot be over-read.
  const std::size_t n = std::min({full.left.size(), dry.left.size(), full.right.size(), dry.right.size()});
  double eFull = 0.0, eDiff = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double l = full.left[i], r = full.right[i];
    const double dl = l - dry.left[i], dr = r - dry.right[i];
    eFull += l * l + r * r;
    eDiff += dl * dl + dr * dr;
  }
  if (eFull > 0.0 && eDiff > 0.0) return std::max(10.0 * std::log10(eDiff / eFull), -120.0);
  return -120.0;
}

}  // namespace kelvo::analysis
