/*
 * Builds the names and texts of an audio export and runs the render on a pthread. start fills a
 * Job with a copy of the project and hands its ownership to entry, which renders, clears the
 * running flag and posts the result to the main queue. Two flags describe the thread: running_
 * says a render is in progress, joinable_ that a thread still has to be joined, and the second
 * stays set after the first is cleared.
 */
#include "app/audio_export.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "audio/library.h"
#include "platform/dispatch.h"

namespace kelvo::app {

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::vector<std::string> exportFormatTitles() {
    std::vector<std::string> titles;
    for (const AudioFormatInfo& row : audioFormats()) titles.push_back(std::string(row.name) + " · " + row.detail);
    return titles;
}

std::string exportFileName(const std::string& typed, AudioFormat format) {
    std::string name = typed;
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // A dot counts only after the last slash: in "a.wav/take" it belongs to the folder, so the
    // name just gains the extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string ext = lower(name.substr(dot + 1));
        bool known = ext == "aif";
        for (const AudioFormatInfo& row : audioFormats()) known = known || ext == row.extension;
        if (known) name.erase(dot);
    }
    return name + "." + audioFormatInfo(format).extension;
}

AudioFormat formatOfExtension(const std::string& extension) {
    // The comparison is case-sensitive, unlike exportFileName: "flac" finds its row, "FLAC" falls
    // back to WAV.
    for (const AudioFormatInfo& row : audioFormats())
        if (extension == row.extension) return row.format;
    return AudioFormat::WAV;
}

std::string exportFilter(AudioFormat format) {
    const AudioFormatInfo& row = audioFormatInfo(format);
    return std::string(row.name) + " (*." + row.extension + ")";
}

std::string exportDoneText(AudioFormat format) {
    const AudioFormatInfo& row = audioFormatInfo(format);
    return std::string(row.name) + " exported · 48 kHz, stereo, " + row.detail + ", four loops + tail";
}

std::string exportFailedText(const std::string& error) { return "Export failed · " + error; }

// Holds what the worker needs, so entry never touches the AudioExport itself. `alive` is weak so
// that a pending job cannot keep the token of a destroyed object valid.
struct AudioExport::Job {
    std::shared_ptr<const Project> project;
    std::string path, libraryFolder;
    AudioFormat format;
    Done done;
    std::weak_ptr<bool> alive;
    std::shared_ptr<std::atomic<bool>> running;
};

AudioExport::AudioExport()
    : alive_(std::make_shared<bool>(true)), running_(std::make_shared<std::atomic<bool>>(false)) {}

AudioExport::~AudioExport() {
    join();
    alive_.reset();
}

bool AudioExport::running() const { return running_->load(); }

void* AudioExport::entry(void* raw) {
    // Takes back the ownership that start released, so the job is freed however entry ends.
    std::unique_ptr<Job> job(static_cast<Job*>(raw));
    Library library(job->libraryFolder);
    std::string ignored;
    // The outcome of the reload is not examined; the export goes ahead with the library as it then
    // is.
    library.reload(ignored);
    std::string message;
    bool ok = false;
    // An exception leaving a thread's entry function would end the process, so it becomes the
    // message of a failed export.
    try {
        ok = exportAudio(*job->project, job->path, job->format, 4, message, 12.0, &library);
    } catch (const std::exception& e) {
        message = e.what();
    }
    job->project.reset();
    // Cleared before the result is posted, so `done` may start the next export.
    job->running->store(false);
    dispatch::mainAsync([alive = job->alive, done = std::move(job->done), ok, message] {
        if (alive.lock() && done) done(ok, message);
    });
    return nullptr;
}

bool AudioExport::start(const Project& project, const std::string& path, AudioFormat format,
                        const std::string& libraryFolder, Done done, std::string& error) {
    if (running()) {
        error = "An export is running";
        return false;
    }
    // The last thread may be finished yet unjoined; overwriting thread_ without the join would
    // leak it.
    join();
    auto job = std::make_unique<Job>();
    job->project = std::make_shared<const Project>(project);
    job->path = path;
    job->libraryFolder = libraryFolder;
    job->format = format;
    job->done = std::move(done);
    job->alive = alive_;
    job->running = running_;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kExportStackBytes);
    // Set before the thread exists: a quick worker could store false before pthread_create
    // returns, and a later store of true would then stick.
    running_->store(true);
    Job* handed = job.release();
    // On success the worker owns `handed` and may already have freed it, so it is not touched
    // again. On failure entry never ran, and the job is deleted here. The error is the return
    // value, not errno.
    const int result = pthread_create(&thread_, &attributes, &AudioExport::entry, handed);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete handed;
        running_->store(false);
        error = std::strerror(result);
        return false;
    }
    joinable_ = true;
    return true;
}

void AudioExport::join() {
    if (!joinable_) return;
    pthread_join(thread_, nullptr);
    joinable_ = false;
}

}  // namespace kelvo::app
