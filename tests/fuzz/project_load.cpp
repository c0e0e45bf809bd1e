// Fuzzes the project loader: the input is a payload, framed with a correct header and checksum so
// that mutations reach the field reader. Whatever loads must save and load back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/crc32.h"
#include "files/project_file.h"
#include "platform/atomic_file.h"

namespace {

std::vector<std::uint8_t> framed(const std::uint8_t* payload, std::size_t size) {
    std::vector<std::uint8_t> file = {'K', 'E', 'L', 'V', 'O', 'P', 'R', 'J'};
    kelvo::appendU32(file, kelvo::projectFormatVersion());
    kelvo::appendU32(file, std::uint32_t(size));
    kelvo::appendU32(file, kelvo::crc32(payload, size));
    file.insert(file.end(), payload, payload + size);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A Project is over a megabyte: one per process, on the heap.
    static const auto project = std::make_unique<kelvo::Project>();
    static const auto again = std::make_unique<kelvo::Project>();
    std::string error;
    // The raw input as a whole file too, for the header checks.
    kelvo::loadProjectBytes(data, size, *project, error);
    const std::vector<std::uint8_t> file = framed(data, size);
    if (!kelvo::loadProjectBytes(file.data(), file.size(), *project, error)) return 0;
    const std::vector<std::uint8_t> once = kelvo::projectBytes(*project);
    const std::vector<std::uint8_t> refile = framed(once.data(), once.size());
    if (!kelvo::loadProjectBytes(refile.data(), refile.size(), *again, error)) __builtin_trap();  // saved, not loadable
    if (kelvo::projectBytes(*again) != once) __builtin_trap();  // the round trip changed the song
    return 0;
}
