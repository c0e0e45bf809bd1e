// The binary project file (.tarvel): a 20-byte header and the Project field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/project.h"

namespace kelvo {

// The loader refuses files above this size. It is far above the largest file saveProject can
// write (maxProjectFileSize()), so every saved song opens.
inline constexpr std::size_t kProjectSizeLimit = 16u << 20;

// Validates and writes the Project atomically; false with the error text on failure.
bool saveProject(const Project& project, const std::string& path, std::string& error);
// Reads, checks and validates a file; only on success is `out` overwritten.
bool loadProject(const std::string& path, Project& out, std::string& error);
// The same, into a new Project (null and the error text on failure): no second copy to fill.
std::unique_ptr<Project> loadProject(const std::string& path, std::string& error);
// The same checks on a whole file already in memory.
bool loadProjectBytes(const std::uint8_t* data, std::size_t size, Project& out, std::string& error);
// The payload saveProject would write, without the header: the canonical byte image of a song.
std::vector<std::uint8_t> projectBytes(const Project& project);
// 30, the only version written and read.
std::uint32_t projectFormatVersion();

// Size in bytes of the largest file saveProject can write: every arena full, every note with
// all its Locks, every name at its longest, every Macro with all its targets.
std::size_t maxProjectFileSize();

}  // namespace kelvo
