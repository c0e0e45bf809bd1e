// The indented printer keeps short containers on one line so envelopes stay readable.
#include "cli/core/json_output.h"

#include <cstdio>

namespace kelvo::cli {

namespace {

// Objects that fit stay on one line up to this many bytes, indentation included.
constexpr std::size_t kLineWidth = 110;

bool isScalar(const json::Json& v) { return !v.isArray() && !v.isObject(); }

// These print as just `[]` or `{}`, so the layout test below lets them stand where a scalar may.
bool isEmptyContainer(const json::Json& v) {
    return (v.isArray() && v.items.empty()) || (v.isObject() && v.members.empty());
}

// Judges shape only, not length. `[[0, 1], [2, 3]]` passes; `[{"a": 1}]` and `[[[1]]]` do not. A
// scalar must not be passed in, since whatever is not an array is treated as an object.
bool fitsOnOneLine(const json::Json& v) {
    if (v.isArray()) {
        for (const json::Json& item : v.items) {
            if (isScalar(item) || isEmptyContainer(item)) continue;
            if (!item.isArray()) return false;
            for (const json::Json& inner : item.items)
                if (!isScalar(inner)) return false;
        }
        return true;
    }
    // An object may hold only scalars and empty containers: `{"a": []}` passes, `{"a": [1]}` does
    // not.
    for (const auto& [key, member] : v.members)
        if (!isScalar(member) && !isEmptyContainer(member)) return false;
    return true;
}

}  // namespace

std::string formatJson(const json::Json& value, bool pretty) {
    std::string out;
    if (pretty) writePrettyJson(out, value, 0);
    else json::write(out, value);
    return out;
}

void writeInlineJson(std::string& out, const json::Json& value) {
    if (value.isArray()) {
        out += '[';
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0) out += ", ";
            writeInlineJson(out, value.items[i]);
        }
        out += ']';
    } else if (value.isObject()) {
        out += '{';
        for (std::size_t i = 0; i < value.members.size(); ++i) {
            if (i > 0) out += ", ";
            json::writeString(out, value.members[i].first);
            out += ": ";
            writeInlineJson(out, value.members[i].second);
        }
        out += '}';
    } else {
        json::write(out, value);
    }
}

void writePrettyJson(std::string& out, const json::Json& value, int depth) {
    // Scalars leave here, so the code below has only arrays and objects to tell apart.
    if (isScalar(value)) {
        json::write(out, value);
        return;
    }
    if (fitsOnOneLine(value)) {
        // An array of the right shape stays on one line however long it is; the width limit is for
        // objects.
        if (value.isArray()) {
            writeInlineJson(out, value);
            return;
        }
        // Rendered apart from `out`, so a line that proves too long is dropped and the object is
        // laid out over several lines instead.
        std::string line;
        writeInlineJson(line, value);
        // At depth 3 the indentation counts 6 bytes, which leaves 104 for the object's text.
        if (line.size() + 2 * static_cast<std::size_t>(depth) <= kLineWidth) {
            out += line;
            return;
        }
    }
    const std::string inner(2 * static_cast<std::size_t>(depth + 1), ' ');
    const bool array = value.isArray();
    out += array ? "[\n" : "{\n";
    const std::size_t count = array ? value.items.size() : value.members.size();
    for (std::size_t i = 0; i < count; ++i) {
        out += inner;
        if (array) {
            writePrettyJson(out, value.items[i], depth + 1);
        } else {
            json::writeString(out, value.members[i].first);
            out += ": ";
            writePrettyJson(out, value.members[i].second, depth + 1);
        }
        if (i + 1 < count) out += ',';
        out += '\n';
    }
    // The closing bracket stands at this value's own depth, one step left of its entries. The
    // caller adds any comma and line feed.
    out.append(2 * static_cast<std::size_t>(depth), ' ');
    out += array ? ']' : '}';
}

void writeMessageLine(const json::Json& value) {
    std::string line = json::write(value);
    line += '\n';
    // The flush matters when standard output is a pipe: the line would otherwise wait in the
    // buffer while the reader waits for it.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace kelvo::cli
