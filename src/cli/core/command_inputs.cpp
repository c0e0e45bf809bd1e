// The project argument, text files and number options every command family reads.
#include "cli/core/command_inputs.h"

#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/agent/agent_client.h"
#include "cli/core/failure.h"
#include "cli/core/run_state.h"
#include "files/json.h"
#include "files/project_file.h"
#include "files/spec_build.h"
#include "files/spec_error.h"
#include "model/names.h"
#include "model/shown_input.h"
#include "model/validate.h"

namespace kelvo::cli {

namespace {

// Turns the strings a command is given into checked values: a project, the text of a file, a
// number or a track slot. loadInput picks one of three routes, the running app, a JSON spec or a
// project file, and isSpecSource tells the last two apart by extension and then by the first eight
// bytes. Input that cannot be used leaves as a thrown failure, while isRegularFile, isSpecSource
// and readWholeNumber answer with a bool. The app route has a side effect besides its result: it
// sets ifRevision and ifRevisionGiven, which are state shared with other code. Decimal numbers go
// through readDouble, so the process locale does not change how they are read.
constexpr char kSignature[8] = {'K', 'E', 'L', 'V', 'O', 'P', 'R', 'J'};

// Track names compare without spaces, "-" and "_", upper-cased.
std::string trackKey(const std::string& text) {
    std::string key;
    for (const char c : text) {
        // "SYNTH-A", "synth a" and "Synth_A" all end up as SYNTHA and therefore name the same
        // track.
        if (c == ' ' || c == '-' || c == '_') continue;
        // Only the ASCII letters a..z change. Other bytes, including those of multi-byte
        // characters, pass through as they are, so an accented letter still has to be typed in the
        // same case.
        key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return key;
}

}  // namespace

bool isRegularFile(const std::string& path) {
    struct stat status;
    // A missing path and any other failure of stat give the same false as a directory does. Where
    // the two need different messages, loadInput and readTextFile call stat themselves.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::unique_ptr<Project> loadInput(const std::string& input) {
    // Compared before the file system is asked, so "@app" means the application even when a file
    // of that name exists; "./@app" reaches the file.
    if (input == "@app") return loadFromApp();
    struct stat status;
    if (::stat(input.c_str(), &status) != 0) throw fileError("not_found", "No such file: " + input, "");
    // Has to come before isSpecSource and loadProject, which look into the file: for a directory
    // or a FIFO the user gets this message instead of a failed or blocked read.
    if (!S_ISREG(status.st_mode)) throw fileError("read_failed", "Cannot read " + input + ": not a regular file", "");
    if (isSpecSource(input)) {
        // readTextFile checks the path again, because it also serves callers that have not been
        // through the checks above.
        std::unique_ptr<Project> project = buildSpecText(readTextFile(input));
        std::string message;
        // buildSpecText only builds. The rules for a valid project are applied here, so a spec
        // that parses and builds can still be refused, with the validator's message in the error.
        if (!validateProject(*project, message))
            throw Failure("invalid_project", "The spec builds an invalid project: " + message, "", kExitInvalid);
        return project;
    }
    std::string error;
    std::unique_ptr<Project> project = loadProject(input, error);
    // loadProject reports failure through a null pointer and the error text, not as a Failure, so
    // it is translated here. The hint names the format version because a file of another version
    // is one thing the user can check.
    if (!project)
        throw Failure("invalid_project", "Cannot load " + input + ": " + error,
                      "Projects must be format version " + std::to_string(projectFormatVersion()), kExitInvalid);
    return project;
}

bool isSpecSource(const std::string& input) {
    if (input == "@app") return false;
    // Decided by the name alone, so a ".json" path is a spec even if it does not exist or begins
    // with the project signature. The comparison is exact: "song.JSON" is not caught here and goes
    // on to the byte check.
    if (std::filesystem::path(input).extension() == ".json") return true;
    // Must precede the open below, since opening a FIFO for reading can wait for a writer without
    // end.
    if (!isRegularFile(input)) return false;
    std::ifstream in(input, std::ios::binary);
    char head[8];
    // A file that cannot be opened or has fewer than 8 bytes counts as no spec, so loadInput
    // passes it to loadProject and the user sees that loader's error. An empty file without the
    // .json extension takes this path.
    if (!in || !in.read(head, sizeof head)) return false;
    // Exactly 8 bytes are compared. kSignature is an array of characters without a closing zero,
    // so string functions must not be used on it.
    return !std::equal(head, head + 8, kSignature);
}

std::uint64_t replyRevision(const json::Json& reply, const std::string& method) {
    // A reply that is not an object is treated like one without the member, so both end in the
    // same error below.
    const json::Json* revision = reply.isObject() ? reply.find("revision") : nullptr;
    std::optional<std::int64_t> whole;
    // whole stays empty when the member is absent, is a string, list or other kind, or when
    // truncatedNumber finds no usable value. The one test below then covers all these cases.
    if (revision != nullptr && (revision->isNumber() || revision->isBool()))
        whole = json::truncatedNumber(revision->asNumber(), 0);
    if (!whole)
        throw Failure("bad_reply",
                      "Tarvel answered " + method + " without a revision this CLI can read (a whole number)",
                      "tarvel app status", kExitInternal);
    return std::uint64_t(*whole);
}

std::unique_ptr<Project> loadFromApp() {
    // Stands outside the try block, so a failure to reach the app keeps its own error instead of
    // being reworded as an unreadable project.
    const json::Json reply = callApp("project.get", json::Json::object());
    // Runs before the spec is touched. It throws for a reply that is not an object, which is why
    // find can be called on the reply below without another check. If it throws, neither
    // ifRevision nor ifRevisionGiven has been changed.
    ifRevision = replyRevision(reply, "project.get");
    // Set together with ifRevision, and before the spec is built: if the build fails, both already
    // hold the new values.
    ifRevisionGiven = true;
    const json::Json* spec = reply.find("spec");
    try {
        // Caught a few lines further down, so a reply without a spec gets the same "bad_reply"
        // code and hint as one whose spec does not build.
        if (spec == nullptr) throw std::runtime_error("the reply holds no spec");
        return spec::build(*spec);
    } catch (const std::exception& e) {
        // Uses kExitInternal where buildSpecText uses kExitInvalid: the spec came from the
        // application, not from input the user could correct.
        throw Failure("bad_reply", std::string("The app sent a project this CLI cannot read: ") + e.what(),
                      "Update the CLI to the app's version (tarvel agents install)", kExitInternal);
    }
}

std::unique_ptr<Project> buildSpecText(const std::string& text) {
    try {
        // Parsing and building share one try block, so malformed JSON and a well-formed but wrong
        // spec both come out as a Failure with kExitInvalid.
        return spec::build(json::parse(text, spec::kTextLimits));
    } catch (const spec::Error& e) {
        // This handler stands first because a spec::Error carries its own code and hint. The
        // general handler after it would replace them with "invalid_spec" and a fixed hint.
        throw Failure(e.code, e.what(), e.hint, kExitInvalid);
    } catch (const std::exception& e) {
        throw Failure("invalid_spec", e.what(), "`tarvel schema` prints the spec format", kExitInvalid);
    }
}

std::string readTextFile(const std::string& path) {
    const char* hint = "Check the path; projects are .tarvel files, specs .json";
    struct stat status;
    // Only an existing path of the wrong kind is refused here. If stat fails, control goes on to
    // the open below, which reports "not_found". The check comes before the open because opening a
    // FIFO can block.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw fileError("read_failed", "Cannot read " + path + ": not a regular file", hint);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw fileError("not_found", "Cannot read " + path, hint);
    // In blocks: a spec of many megabytes read a character at a time takes seconds.
    std::string text;
    // A block is 65536 bytes. The last read usually comes up short and fails, yet gcount still
    // tells how many bytes arrived, so the loop tests both. A file of 100000 bytes gives 65536,
    // then 34464, then 0, which ends it. Testing the read alone would lose the last 34464 bytes.
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, std::size_t(in.gcount()));
    // Reaching the end of the file also sets the fail bit, so a plain test of the stream would
    // refuse every file. bad() is set for a real read error alone.
    if (in.bad()) throw fileError("read_failed", "Cannot read " + path, hint);
    return text;
}

long intOption(const Args& args, const std::string& name, long fallback, int lo, int hi) {
    const auto it = args.options.find(name);
    // The fallback skips the range check, so a caller can pass a value outside lo..hi to tell an
    // absent option from a given one.
    if (it == args.options.end()) return fallback;
    const std::string& text = it->second;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success. A leftover ERANGE from an
    // earlier call would make a good number look too large.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The end test refuses leftovers: "12x" stops at the x and "abc" stops at its start. Empty
    // text needs its own test, because there end already equals the end of the text. strtol skips
    // leading white space and takes a sign, so " 12" and "+12" are accepted.
    if (text.empty() || errno == ERANGE || end != text.c_str() + text.size() || value < lo || value > hi)
        throw usageError("--" + name + " must be an integer " + std::to_string(lo) + ".." + std::to_string(hi) +
                             ", got " + shownInput(text),
                         "");
    return value;
}

double numberOption(const Args& args, const std::string& name, double fallback, double lo, double hi) {
    const auto it = args.options.find(name);
    if (it == args.options.end()) return fallback;
    const std::string& text = it->second;
    char* end = nullptr;
    // Takes exponents as well as plain decimals, so "1e3" is read as 1000 and then checked against
    // lo..hi like any other value.
    const double value = readDouble(text.c_str(), &end);
    // NaN needs its own test because both comparisons with lo and hi are false for it, so it would
    // pass as in range. Too large a number comes back as infinity and fails against a finite hi,
    // so errno is not consulted here.
    if (text.empty() || end != text.c_str() + text.size() || std::isnan(value) || value < lo || value > hi)
        throw usageError("--" + name + " must be a number " + json::numberText(false, lo) + ".." +
                             json::numberText(false, hi) + ", got " + shownInput(text),
                         "");
    return value;
}

int trackArgument(const Project& project, const std::string& text) {
    char* end = nullptr;
    // Cleared for the same reason as in intOption, since the ERANGE test below relies on it.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Text that is an integer from start to end is a slot number and is not tried as a name: with
    // a track called "808", the argument 808 is an out-of-range slot. "2nd" leaves text over and
    // is looked up as a name.
    if (!text.empty() && end == text.c_str() + text.size()) {
        // Checked while the value is still a long. Narrowed to int first, a number such as
        // 4294967297 could turn into slot 1 and pass.
        if (errno == ERANGE || value < 0 || value > kMaxTracks - 1)
            throw usageError("Track " + shownInput(text) + " is out of range 0.." + std::to_string(kMaxTracks - 1), "");
        return int(value);
    }
    const std::string wanted = trackKey(text);
    // Collects the names as they are tried. When no slot matches, it holds the names of all slots,
    // which is what didYouMean needs for its suggestion.
    std::vector<std::string> names;
    // Slots are tried in ascending order, whether or not a track is active, so when two names have
    // the same key the lower slot is returned.
    for (int slot = 0; slot < kMaxTracks; ++slot) {
        names.push_back(nameText(project.tracks[std::size_t(slot)].name));
        if (trackKey(names.back()) == wanted) return slot;
    }
    // Gets the text as typed, not its key, along with the names in their shown form.
    std::string hint = didYouMean(text, names);
    if (hint.empty()) hint = "tarvel project inspect FILE lists the tracks";
    throw usageError("No track named " + shownInput(text), hint);
}

// Only the last extension goes: "song.v2.tarvel" gives "song.v2". A name that merely starts with a
// dot, such as ".tarvel", has no extension for std::filesystem and comes back whole.
std::string stemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

json::Json stringArray(std::span<const std::string> texts) {
    json::Json array = json::Json::array();
    for (const std::string& text : texts) array.append(json::Json(text));
    return array;
}

double readDouble(const char* text, char** end) {
    // Made once, on the first call, and kept for the life of the process. With the process locale
    // instead, one that writes a decimal comma would stop "12.5" at the dot, and callers would
    // refuse the leftover ".5".
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, end, c);
}

// "Whole" refers to the text, not to the number: "2.5" is accepted, and so are "nan" and "inf", as
// strtod knows them. A caller that needs an integer, a finite value or a range has to check that
// itself.
bool readWholeNumber(const std::string& text, double& value) {
    // Leaves value untouched, unlike the failure at the end: there "12x" returns false with value
    // already set to 12. Callers should use value only after true.
    if (text.empty()) return false;
    char* end = nullptr;
    value = readDouble(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

}  // namespace kelvo::cli
