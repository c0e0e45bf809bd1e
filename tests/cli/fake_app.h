// The running application as the command line sees it over the agent socket: project.get and
// project.apply on a spec it keeps, with a revision that counts the applies.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "cli/agent/agent_socket.h"
#include "files/json.h"
#include "files/spec_build.h"
#include "files/spec_error.h"
#include "files/spec_write.h"
#include "model/project.h"

namespace kelvo::test {

// Answers project.get and project.apply over a real agent socket in a temporary folder, so a test
// can point the command line at path() and afterwards ask what arrived. The server hands each
// request to serve(), and the test reads the same spec, revision and counters through the public
// methods, so both sides take one mutex. The destructor stops the server before it removes the
// folder that holds the socket.
class FakeApp {
public:
    // The handler captures this, so the spec and the revision are set before the server starts to
    // take calls.
    FakeApp(const Project& project, std::uint64_t revision) : spec_(spec::write(project, false)), revision_(revision) {
        char name[] = "/tmp/tarvel-app.XXXXXX";
        folder_ = ::mkdtemp(name);
        path_ = folder_ + "/agent.sock";
        std::string error;
        EXPECT_TRUE(server_.start(
            path_, [this](const std::string& m, const json::Json& p) { return serve(m, p); }, error))
            << error;
    }
    ~FakeApp() {
        server_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FakeApp(const FakeApp&) = delete;
    FakeApp& operator=(const FakeApp&) = delete;

    const std::string& path() const { return path_; }
    json::Json lastApply() {
        std::lock_guard lock(mutex_);
        return lastApply_;
    }
    int applies() {
        std::lock_guard lock(mutex_);
        return applies_;
    }
    std::unique_ptr<Project> project() {
        std::lock_guard lock(mutex_);
        return spec::build(spec_);
    }
    // Every read is followed by an edit in the app, so a write guarded by the read revision conflicts.
    void editAfterEachRead() {
        std::lock_guard lock(mutex_);
        editAfterRead_ = true;
    }

private:
    json::Json serve(const std::string& method, const json::Json& params) {
        std::lock_guard lock(mutex_);
        json::Json result = json::Json::object();
        if (method == "project.get") {
            result.set("revision", json::Json(revision_));
            result.set("spec", spec_);
            // The reply already holds the old revision: a read at 5 answers 5 and leaves 6, so an
            // apply with if_revision 5 conflicts.
            if (editAfterRead_) ++revision_;
            return result;
        }
        if (method != "project.apply") throw live::Error("unknown_method", "No method " + method, "");
        // Without if_revision an apply goes through at any revision. The guard stands before the
        // state changes, so a refused apply is neither counted nor kept.
        if (const json::Json* wanted = params.find("if_revision"); wanted && wanted->number != double(revision_))
            throw live::Error("conflict", "The project changed since revision " + json::write(*wanted),
                              "Read it again");
        lastApply_ = params;
        ++applies_;
        spec_ = *params.find("spec");
        // Answers the revision after the apply: at 5 the reply says 6.
        result.set("revision", json::Json(++revision_));
        return result;
    }

    std::string folder_;
    std::string path_;
    std::mutex mutex_;
    json::Json spec_;
    std::uint64_t revision_;
    bool editAfterRead_ = false;
    json::Json lastApply_;
    int applies_ = 0;
    live::AgentServer server_;
};

}  // namespace kelvo::test
