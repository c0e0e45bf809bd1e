// How commands read what they are given: the project argument (file, spec or @app), text files,
// number options, the track argument, and two small conversions.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "cli/core/command.h"
#include "files/json.h"
#include "model/project.h"

namespace kelvo::cli {

// A new Project from "@app", a JSON spec (built and validated) or a project file. Throws a Failure:
// "not_found" (4), "read_failed" (4: not a regular file), "invalid_project" (3), the spec's own codes (3) or the app link's errors.
std::unique_ptr<Project> loadInput(const std::string& input);

// True when the input is read as a JSON spec: a ".json" name, or a readable file of at least 8
// bytes that does not begin with the project signature. "@app" is not a spec.
bool isSpecSource(const std::string& input);

// The project open in the running application; records its revision for a later write.
std::unique_ptr<Project> loadFromApp();

// The `revision` of the application's reply to `method`: a number with its fraction dropped, or a
// boolean as 0 or 1. A missing one, another kind, NaN, an infinity or a number outside 0..2^63 is
// "bad_reply" (exit 1, as an unreadable project): a later write must not be guarded by a guess.
std::uint64_t replyRevision(const json::Json& reply, const std::string& method);

// Reads one JSON value (only white space and comments after it) and builds it, not validated.
std::unique_ptr<Project> buildSpecText(const std::string& text);

// Every byte of the file; "not_found" "Cannot read " + path (4) when it cannot be opened,
// "read_failed" (4) when it is not a regular file or reading fails.
std::string readTextFile(const std::string& path);

// True for a regular file (after symlinks). A FIFO or device could block a read forever or never
// end, and a directory has no bytes to read: commands peek only into regular files.
bool isRegularFile(const std::string& path);

// The option as a base-10 integer within lo..hi, or `fallback` (unchecked) when it is absent.
// strtod in the C locale, whatever locale the process runs in.
double readDouble(const char* text, char** end);
// The whole text as a number in the C locale; false when it is empty or anything is left over.
bool readWholeNumber(const std::string& text, double& value);

long intOption(const Args& args, const std::string& name, long fallback, int lo, int hi);
// The option as a decimal number within lo..hi (NaN refused), or `fallback` when it is absent.
double numberOption(const Args& args, const std::string& name, double fallback, double lo, double hi);

// A track slot 0..15 from a number (any slot, active or not) or a name compared without spaces,
// "-" and "_" and without regard to case. Usage errors otherwise.
int trackArgument(const Project& project, const std::string& text);

// The file name without its folder and last extension: song for mixes/song.tarvel.
std::string stemOf(const std::string& path);

// One JSON string per text, in order.
json::Json stringArray(std::span<const std::string> texts);

}  // namespace kelvo::cli
