// Exporting the Song as audio from the app: the format picker's file names and texts, and the
// export on a thread of its own that a quit waits for.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "files/export.h"
#include "model/project.h"

namespace kelvo::app {

// The picker's item titles in table order ("WAV · 24-bit", …).
std::vector<std::string> exportFormatTitles();
// The typed name with the format's extension: a known one (any format's, or "aif", in any case)
// is replaced, any other stays part of the name ("Take.2" → "Take.2.mp3").
std::string exportFileName(const std::string& typed, AudioFormat format);
// The format whose extension the stored default names; WAV for anything else.
AudioFormat formatOfExtension(const std::string& extension);
// The save dialog's filter for the format ("FLAC (*.flac)").
std::string exportFilter(AudioFormat format);

inline constexpr const char* kExportStarted = "Rendering four loops + the effect tail…";
std::string exportDoneText(AudioFormat format);
std::string exportFailedText(const std::string& error);

inline constexpr std::size_t kExportStackBytes = 64u << 20;  // a Project is over a megabyte

// One export at a time, rendered from its own copy of the song on a thread with a 64 MiB stack.
// The result comes back on the main queue; a quit joins the thread first (the file goes through a
// temporary beside it and a rename, so a half-written export never takes the name).
class AudioExport {
public:
    using Done = std::function<void(bool ok, const std::string& error)>;
    AudioExport();
    ~AudioExport();
    AudioExport(const AudioExport&) = delete;
    AudioExport& operator=(const AudioExport&) = delete;

    // False when one runs already or the thread cannot start (`error` says why).
    bool start(const Project& project, const std::string& path, AudioFormat format, const std::string& libraryFolder,
               Done done, std::string& error);
    bool running() const;
    // Waits for a running export; its result still arrives on the main queue (or never, when the
    // object is gone by then).
    void join();

private:
    struct Job;
    static void* entry(void* job);
    std::shared_ptr<bool> alive_;
    pthread_t thread_{};
    bool joinable_ = false;
    std::shared_ptr<std::atomic<bool>> running_;
};

}  // namespace kelvo::app
