// The controller's link to the Draft session: the session answered from the controller's state,
// the Draft panel's views (the Idea and Voice tabs, the surface, the knob cells and their typed
// fields, the Roll and Voice buttons), its layout in the mode and panel rows, its actions and keys.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/event_route.h"
#include "app/kelvo_controller.h"
#include "drafts/draft_session.h"

namespace kelvo {

// What a knob cell's bar shows: a span from..to of 0..1.
struct DraftBar {
    bool shown = false, point = false;
    double from = 0, to = 0;
};

class KelvoController::DraftsLink : public drafts::DraftHost {
public:
    explicit DraftsLink(KelvoController& c);
    ~DraftsLink() override;
    DraftsLink(const DraftsLink&) = delete;
    DraftsLink& operator=(const DraftsLink&) = delete;

    drafts::DraftSession& session() { return *session_; }
    // The session's flags into the controller state, which the rest of the app reads.
    void sync();
    // A new or opened song: the session closes and every parked Draft is forgotten.
    void songReplaced();

    // Views, once with the instrument face; the mode and panel rows on every layout.
    void create();
    std::vector<std::pair<QWidget*, app::layout::Rect>> layout(const app::layout::InstrumentFrames& frames);
    void refreshViews();
    bool ownsView(const QWidget* view) const;

    // Fields, actions and keys.
    std::string fieldRange(int index) const;
    bool commitField(int tag, const std::string& text);
    bool ownsTag(int tag) const;
    bool action(const app::ActionSender& sender);
    bool modeKey(const app::RoutedEvent& event);
    bool draftKey(const app::RoutedEvent& event);
    bool escapeCloses() const;
    // The Idea panel's Key menu: its closed title's width with room for the arrow, within minimum..150.
    double keyMenuWidth(double minimum) const;
    // A Draft field's editing command (Return, Escape, the arrows); true when handled.
    bool fieldCommand(int tag, int command);
    void typingEnded();
    // A knob back to its default: the neutral value, CHANGE the amount the Scope suggests.
    void resetKnob(int index);
    bool scrubKey(const app::RoutedEvent& event);
    void startTyping(int index);

    // The knob cells, by tag 3300..3303.
    bool scrubEnabled(std::int64_t tag);
    std::string scrubCaption(std::int64_t tag);
    std::string scrubValue(std::int64_t tag);
    DraftBar scrubBar(std::int64_t tag);
    bool scrubTyping(std::int64_t tag) const { return draftTyping_ >= 0 && tag == 3300 + draftTyping_; }
    void scrubBegin(std::int64_t tag);
    void scrubDrag(std::int64_t tag, double offset, bool shift);
    void scrubReset(std::int64_t tag);
    void scrubStep(std::int64_t tag, int direction, bool large);
    int draftTyping() const { return draftTyping_; }

    // DraftHost
    Project& project() override;
    int track() const override;
    int bus() const override;
    std::string busTitle() const override;
    workspace::ClipKey openClip() const override;
    int openClipIndex() override;
    int openPattern() override;
    int openOrigin() override;
    edit::State editorState() const override;
    bool liveInput() const override;
    void setLiveInput(bool on) override;
    bool recordNotes() const override;
    drafts::OpenKey openKey() override;
    void projectShown() override;
    void projectChanged() override;
    std::uint64_t undoTop() const override;
    void pushUndo(const Project& before, const edit::State& editor) override;
    bool takeUndo(std::uint64_t serial, edit::State* editor) override;
    void restoreUnsavedMark() override;
    void projectUndo(bool redo) override;
    bool hasEngine() const override;
    Telemetry telemetry() override;
    void setEngineRecording(bool on) override;
    bool backgroundQA() const override;
    void after(std::uint64_t nanoseconds, std::function<void()> job) override;
    std::function<void(std::function<void()>)> mainQueue() override;
    double now() const override;
    void hint(const std::string& text, int tag, int kind) override;
    void beep() override;
    void refresh() override;
    void layoutInstrument() override;
    void endGesturesForOpening() override;
    void abortDraftFields() override;
    void selectTrack(int track) override;
    void showField(int index, const std::string& text) override;
    std::optional<std::string> fieldText(int index) override;
    // The engine, the device, the note editor and the browser's trial (controller_draft_host.cpp).
    bool hasOutputUnit() const override;
    void quiesceAudio() override;
    void markTransportStopped() override;
    void drainRecordedNotes() override;
    void clearNoteSelection() override;
    void setEditorPattern(int track, int pattern) override;
    void fitInsertedNotes(int step) override;
    void revealStep(int step) override;
    Project* browserBefore() override;
    void panelModeSwitched() override;
    bool panelHasKeys() override;
    void focusRoll() override;
    // The keyboard focus lies in the open panel: on one of its views or its buttons' controls.
    bool draftPanelHasKeys() const;

    // The Voice take's side (controller_voice.cpp): its controls, the PHRASE tab's source, the
    // take's transport and microphone, and its look every tick.
    void createVoice();
    void refreshVoice();
    void tickPhrase();
    void playTake(int from, int stopAt, bool click) override;
    void setTakeClick(bool on) override;
    void stopTake() override;
    double outputLatency() const override;
    bool samplerRecording() const override;
    void chooseAudioFile(std::function<void(const std::string&)> chosen) override;
    void storePhraseClick(bool on) override;
    int addMelodicTrackAfter(int track) override;
    void closeBrowserKeepingSound() override;
    void browserModeEnded() override;

private:
    app::TaggedControl* control(int tag) const;
    void markOwnedViews();
    void setKnob(int index, double raw);

    KelvoController& c_;
    std::unique_ptr<drafts::DraftSession> session_;
    QPointer<QWidget> surface_;
    std::array<QPointer<QWidget>, 4> scrubs_{};
    std::array<QPointer<QWidget>, 4> fields_{};
    int draftTyping_ = -1;
    double scrubOrigin_ = 0;
    bool ignoreFieldCommit_ = false;
    std::array<std::string, 2> tips_{};
    bool inRefresh_ = false;
    std::array<bool, 3> synced_{};
};

}  // namespace kelvo
