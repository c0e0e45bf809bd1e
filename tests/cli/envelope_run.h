// The real tarvel run as a child process with --compact, its envelope read back.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "files/json.h"
#include "support/run_process.h"

namespace kelvo::test {

struct EnvelopeRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    json::Json envelope;

    const json::Json& data() const {
        static const json::Json none;
        const json::Json* found = envelope.find("data");
        return found ? *found : none;
    }
    // A member of the error object ("code", "message", "hint"), empty when there is none.
    std::string field(const char* key) const {
        const json::Json* error = envelope.find("error");
        const json::Json* value = error ? error->find(key) : nullptr;
        return value ? value->text : "";
    }
};

inline EnvelopeRun runCompact(std::vector<std::string> args) {
    args.push_back("--compact");
    const ProcessResult r = runTarvel(args);
    EnvelopeRun run;
    run.exitCode = r.exitCode;
    run.out = r.out;
    run.err = r.err;
    try {
        run.envelope = json::parse(r.out);
    } catch (const std::exception&) {
        ADD_FAILURE() << "not an envelope: " << r.out << r.err;
    }
    EXPECT_TRUE(run.envelope.find("command")) << r.out << r.err;
    return run;
}

}  // namespace kelvo::test
