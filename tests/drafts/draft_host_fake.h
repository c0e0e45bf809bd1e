// A DraftHost over plain values for the Draft session's tests: a live Project with one open Clip,
// a whole-Project undo stack with serials, a telemetry value the test moves, a main queue the test
// drains, and the hints shown.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drafts/draft_session.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::drafts::test {

struct ShownHint {
    std::string text;
    int tag = 0;
    int kind = 0;
};

// One reversible change. After projectUndo the entry sits on the opposite stack holding the song
// as it was just before that call, while its serial stays the same.
struct UndoEntry {
    std::unique_ptr<Project> project;
    edit::State editor;
    std::uint64_t serial = 0;
};

// Posted jobs, shared with worker threads; outlives the host.
struct FakeQueue {
    // Guards jobs, which worker threads append to while the test thread drains them.
    std::mutex lock;
    std::vector<std::function<void()>> jobs;
};

class FakeDraftHost : public DraftHost {
public:
    FakeDraftHost() : live(std::make_unique<Project>()), queue(std::make_shared<FakeQueue>()) {}

    Project& project() override { return *live; }
    int track() const override { return selectedTrack; }
    int bus() const override { return openBus; }
    workspace::ClipKey openClip() const override { return clip; }
    // A negative track means that no Clip is open and is answered without a lookup. Otherwise the
    // index is looked up afresh on each call, because edits can move Clips within the array.
    int openClipIndex() override { return clip.track < 0 ? -1 : workspace::clipIndex(*live, clip); }
    int openPattern() override {
        const int i = openClipIndex();
        return i < 0 ? -1 : live->clips[static_cast<std::size_t>(i)].pattern;
    }
    int openOrigin() override { return static_cast<int>(clip.start); }
    edit::State editorState() const override { return editor; }
    bool liveInput() const override { return live_input; }
    void setLiveInput(bool on) override { live_input = on; }
    OpenKey openKey() override { return key; }
    // Unlike projectChanged this leaves dirty alone, so a test can tell a Draft merely being shown
    // from a change to the song.
    void projectShown() override {
        pendingSubmit = true;
        ++editRevision;
    }
    void projectChanged() override {
        ++editRevision;
        dirty = true;
        pendingSubmit = true;
    }
    // 0 stands for an empty stack. It can't clash with a real entry, because pushUndo increments
    // before it assigns and the first serial is therefore 1.
    std::uint64_t undoTop() const override { return undo.empty() ? 0 : undo.back().serial; }
    // Copies the whole song as it was before the edit, so it must be called before live is
    // touched. A serial is not reused after its entry is taken or dropped. The 33rd entry pushes
    // out the oldest.
    void pushUndo(const Project& before, const edit::State& state) override {
        undo.push_back({std::make_unique<Project>(before), state, ++serial});
        redo.clear();
        while (undo.size() > 32) undo.pop_front();
    }
    // Removes the newest entry only when it carries the given serial; otherwise the stack and the
    // state argument stay untouched. The song itself is not rolled back, and the entry does not go
    // to redo.
    bool takeUndo(std::uint64_t s, edit::State* state) override {
        if (undo.empty() || undo.back().serial != s) return false;
        if (state) *state = undo.back().editor;
        undo.pop_back();
        return true;
    }
    // Undo and redo are the same move with the stacks exchanged. An empty source returns early and
    // is not counted in undoCalls. The editor state kept in the entry is not put back.
    void projectUndo(bool isRedo) override {
        auto& from = isRedo ? redo : undo;
        auto& to = isRedo ? undo : redo;
        if (from.empty()) return;
        UndoEntry entry = std::move(from.back());
        from.pop_back();
        // Swaps contents rather than pointers, so references to the live Project stay valid and
        // the entry now holds what the opposite direction needs.
        std::swap(*entry.project, *live);
        to.push_back(std::move(entry));
        ++undoCalls;
    }
    bool hasEngine() const override { return engine; }
    bool hasOutputUnit() const override { return outputUnit; }
    // The callback wins over the fixed value when one is set, so a test can let readings change
    // from call to call.
    Telemetry telemetry() override { return telemetryNow ? telemetryNow() : tel; }
    void setEngineRecording(bool on) override { engineRecording = on; }
    void quiesceAudio() override { ++quiesced; }
    void drainRecordedNotes() override { ++drained; }
    // Plays nothing. The range is stored before the callback runs, so onPlayTake can already read
    // playFrom and playStop.
    void playTake(int from, int stopAt, bool) override {
        playFrom = from;
        playStop = stopAt;
        if (onPlayTake) onPlayTake();
    }
    void stopTake() override { ++takeStops; }
    // No time passes here: the job waits for runScheduled. The delays are kept after their jobs
    // have run, so a test can check the whole series afterwards.
    void after(std::uint64_t nanoseconds, std::function<void()> job) override {
        delays.push_back(nanoseconds);
        scheduled.push_back(std::move(job));
    }
    std::function<void(std::function<void()>)> mainQueue() override {
        // Held weakly, so a worker that posts after the host is gone finds no queue and its job is
        // dropped. A post under way keeps the queue alive until it ends.
        std::weak_ptr<FakeQueue> q = queue;
        return [q](std::function<void()> job) {
            if (auto shared = q.lock()) {
                std::lock_guard<std::mutex> hold(shared->lock);
                shared->jobs.push_back(std::move(job));
            }
        };
    }
    double now() const override { return clock; }
    void hint(const std::string& text, int tag, int kind) override { hints.push_back({text, tag, kind}); }
    void beep() override { ++beeps; }
    std::optional<std::string> fieldText(int index) override {
        // An index out of range and an empty field give the same answer, no text.
        if (index >= 0 && index < static_cast<int>(fields.size()) && !fields[static_cast<std::size_t>(index)].empty())
            return fields[static_cast<std::size_t>(index)];
        return std::nullopt;
    }
    void showField(int index, const std::string& text) override {
        if (index >= 0 && index < 4) shown[static_cast<std::size_t>(index)] = text;
    }
    // The rest answers as a controller with no window, device, browser or recorder under way.
    void setTakeClick(bool) override {}
    double outputLatency() const override { return 0; }
    bool samplerRecording() const override { return false; }
    void chooseAudioFile(std::function<void(const std::string&)>) override {}
    void storePhraseClick(bool) override {}
    void refresh() override {}
    void layoutInstrument() override {}
    void fitInsertedNotes(int) override {}
    void endGesturesForOpening() override {}
    void abortDraftFields() override {}
    void browserModeEnded() override {}
    Project* browserBefore() override { return nullptr; }
    void closeBrowserKeepingSound() override {}
    void revealStep(int) override {}
    void clearNoteSelection() override {}
    void setEditorPattern(int track, int pattern) override {
        editor.track = track;
        editor.pattern = pattern;
    }
    bool recordNotes() const override { return false; }
    void restoreUnsavedMark() override {}
    void markTransportStopped() override {}
    bool backgroundQA() const override { return false; }
    void panelModeSwitched() override { ++modeSwitches; }
    bool panelHasKeys() override { return keysInPanel; }
    void focusRoll() override { ++rollFocused; }

    // Only answers with the next index and leaves live unchanged. Selection is cleared to -1, so a
    // selectTrack that follows shows up in selectedTrack. Without freeTrack it returns -1 and
    // changes nothing.
    int addMelodicTrackAfter(int after) override {
        if (!freeTrack) return -1;
        selectedTrack = -1;
        return after + 1;
    }
    // Opens the key at Step 0 as well, whether or not a Clip starts there.
    void selectTrack(int t) override {
        selectedTrack = t;
        clip = {t, 0};
    }

    // Runs one scheduled retry; false when none waits.
    bool runScheduled() {
        if (scheduled.empty()) return false;
        // The job is moved out and its slot erased before the call, because a retry may call
        // after() and grow this same vector while it runs.
        auto job = std::move(scheduled.front());
        scheduled.erase(scheduled.begin());
        job();
        return true;
    }
    // Runs what was posted to the main queue so far.
    int runPosted() {
        // Jobs are swapped out under the lock and run without it. A job can therefore post again
        // without deadlock, and what it posts waits for the next call.
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            jobs.swap(queue->jobs);
        }
        for (auto& job : jobs) job();
        return static_cast<int>(jobs.size());
    }
    // Drains the main queue until `done`, for at most `seconds`.
    bool runPostedUntil(const std::function<bool()>& done, double seconds = 30) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with zero seconds. A long job can overrun the limit, as time is checked only between
        // rounds.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (runPosted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Matches the exact text against the hints gathered since the list was last cleared, whatever
    // their tag or kind.
    bool hinted(const std::string& text) const {
        for (const ShownHint& h : hints)
            if (h.text == text) return true;
        return false;
    }

    std::unique_ptr<Project> live;
    int selectedTrack = 0;
    int openBus = -1;
    workspace::ClipKey clip{0, 0};
    edit::State editor{};
    bool live_input = false;
    OpenKey key;
    bool pendingSubmit = false, dirty = false;
    std::uint64_t editRevision = 0;
    std::deque<UndoEntry> undo, redo;
    // The last serial handed out; it grows with each push and never goes back.
    std::uint64_t serial = 0;
    int undoCalls = 0;
    // All off by default, so live input alone does not make an opening wait; a test that wants the
    // wait switches on both engine and outputUnit.
    bool engine = false, outputUnit = false, engineRecording = false;
    Telemetry tel;
    std::function<Telemetry()> telemetryNow;
    int quiesced = 0, drained = 0, takeStops = 0;
    // -1 until playTake is called.
    int playFrom = -1, playStop = -1;
    std::function<void()> onPlayTake;
    std::vector<std::uint64_t> delays;
    std::vector<std::function<void()>> scheduled;
    std::shared_ptr<FakeQueue> queue;
    double clock = 0;
    std::vector<ShownHint> hints;
    int beeps = 0;
    int modeSwitches = 0;  // the panel switched its mode
    bool keysInPanel = false;  // what panelHasKeys answers
    int rollFocused = 0;
    std::vector<std::string> fields;
    std::array<std::string, 4> shown{};
    bool freeTrack = false;
};

}  // namespace kelvo::drafts::test
