// The PNG writer: 8-bit RGB, one IDAT of stored (uncompressed) zlib blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::analysis {

// Rows top to bottom, three bytes (red, green, blue) per pixel; reads width x height x 3 bytes
// of `pixels`. A negative size counts as 0. Replaces the file atomically; throws a runtime error
// ("Cannot write " + path; "Image pixels are missing" when `pixels` is too short; "Image is too
// large" beyond 2 GB of image data).
void writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels);

// The whole file as bytes, as writePng writes it.
std::vector<std::uint8_t> pngBytes(int width, int height, const std::vector<std::uint8_t>& pixels);

}  // namespace kelvo::analysis
