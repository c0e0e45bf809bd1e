// The controller's sound panel: the Sound and Sample buttons, the Pins laid out from the shown
// sound's slots, the master EQ graph's gestures, and the sound browser with its trial, forms and
// Sample import. The views are the kit's; they read and report through this link.
#pragma once

#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_items.h"
#include "app/browser_trial.h"
#include "app/kelvo_controller.h"
#include "app/panel_pins.h"
#include "app/sound_modified.h"
#include "app/sound_views.h"
#include "audio/library.h"
#include "audio/microphone_recorder.h"
#include "display/pictures/sample_view.h"

namespace kelvo {

class KelvoController::PanelLink : public app::TrialHost, public app::PinsHost {
public:
    explicit PanelLink(KelvoController& c);
    ~PanelLink() override;

    // Makes the views through the kit; once, with the instrument face.
    void create();
    app::SoundViews* views() const { return views_.get(); }
    // Places the panel in its column; answers the registered controls to place in the face's pass.
    std::vector<std::pair<QWidget*, app::layout::Rect>> layout(const app::layout::Rect& column);
    void refresh();
    // The Sound and Sample buttons' tags; true when taken.
    bool action(const app::ActionSender& sender);

    // Pins: the slots are rebuilt only when the signature changes.
    std::string pinsSignature() const;
    const std::vector<app::PinSlot>& pinSlots();
    int pinCount() { return int(pinSlots().size()); }
    // The Pins the panel lays out: at least one while knob 1 is the recorder's THRESHOLD knob.
    int panelPinCount() { return thresholdKnob() ? std::max(pinCount(), 1) : pinCount(); }
    const app::PinsPlace& placed() const { return placed_; }
    bool setPinned(const std::string& key, bool on);
    // A Pin knob dragged to another place (a Ctrl-press on it): the drop line follows the pointer
    // (root coordinates), Esc cancels, the drop is one undo step.
    bool pinDragBegin(int knob);
    void pinDragMove(double x, double y);
    void pinDragEnd(bool commit);
    int pinDragFrom() const { return dragFrom_; }
    int pinDragTo() const { return dragTo_; }

    // The Macro cells: map glyphs on Macro pins, link marks, the "+ Macro" button under the Pins.
    void refreshMacroCells();
    void toggleMap(int macro);
    void addMacroPressed();
    // The first pin that shows Macro m, -1 for none; the view hints about it point at.
    int pinShowing(int macro);
    QWidget* macroAnchor(int macro);
    // A hint at the Macro's anchor.
    void macroHint(const std::string& text, int macro, int kind);
    // The lit Macro follows the code the screen shows; its highlight is the inks its picture gives
    // its targets.
    void followLitMacro(int screenCode);
    std::uint8_t litHighlight() const;

    // The master EQ graph.
    bool eqBegin(int band);
    void eqDrag(int band, float db);
    void eqEnd();
    void eqReset(int band);
    void eqTogglePin(int band);
    void eqFlat();

    // The browser.
    const app::BrowserState& browser() const { return browser_; }
    int form() const { return form_; }
    bool auditioned() const { return trial_.auditioned; }
    const preset::Preset* trackPreset() const;
    // Whether the Track's sound left trackPreset, compared again only after a change.
    const app::ModifiedCache& modifiedCache() const { return modified_; }
    const preset::Preset* ownTrackPreset() const;
    void openBrowser(int kind);
    void closeBrowser(bool keep);
    void chooseRole(int tab);
    void highlight(int row, bool audition);
    void focusGroups(bool tabs);
    void step(int direction);
    // The search text changed: the first result is highlighted, not tried.
    void searchChanged();
    enum class Command { Return, Escape, Up, Down, Left, Right };
    // The search or name field's keys: true when the browser took it.
    bool command(Command command);
    // The footer buttons 200..221.
    void footer(int tag);
    void save();
    void beginForm(int form);
    void endForm();
    void commitForm();
    void selectNamed(const std::string& name);
    void reloadItems();
    void importSampleFile(const std::string& path);
    void applyPreset(const preset::Preset& preset);
    // The Voice take's sound suggestions come from the Draft panel's session; without them there is
    // no PHRASE tab.
    using PhraseSource = std::function<const std::vector<phrase::Suggestion>*()>;
    void setPhraseSource(PhraseSource source) { phraseSource_ = std::move(source); }
    const std::vector<phrase::Suggestion>* phraseSuggestions() const;
    bool phraseSuggests() const;
    // The Draft panel parked its Draft: the browser leaves the PHRASE tab.
    void browserModeEnded();
    // The trial's snapshot of the Project from before its first try; null while nothing was tried.
    Project* trialSnapshot();

    // TrialHost
    bool submit(const Project& project) override;
    bool engineReady() override;
    bool audition(const EngineAudition& notes) override;
    void stopAudition() override;
    bool enginePlaying() override;
    int sampleStatus(int track) override;
    void previewLater(int attempt) override;
    void cancelPreviewRetry() override { ++previewGeneration_; }
    void cancelRollGesture() override;
    void clearNoteSelection() override;
    void showRegister(int centre) override;
    void browserHint(const std::string& text, int kind) override;
    void soundHint(const std::string& text, int kind) override;
    void formHint(const std::string& text, int kind) override;
    void beep() override;
    void draftOriginalInto(Project& project) override;
    // PinsHost
    void pinHint(const std::string& text, const std::string& key, int kind) override;
    void eqHint(const std::string& text, int kind) override;
    bool listOpen() override;

    // The SAMPLER's microphone recorder: V arms or stops, Esc cancels, the take becomes a Library
    // Sample put on its Track as one undo step.
    bool recording() const { return recordScreen_; }
    int recordTrack() const { return recordTrack_; }
    void toggleRecording();
    void cancelRecording();
    void finishRecording(bool now);
    void tickSampler();
    bool sampleKey(const app::RoutedEvent& event);
    // Alt+Q, W, E and R give the keys to Pin 1 to 4, or say why not.
    bool soundPanelKey(const app::RoutedEvent& event);
    void focusPin(int index);
    // Before quitting: a take is stored or dropped, waiting Samples are put on their Tracks.
    void settleForQuit();
    AudioInput& input() { return input_; }
    std::string recordTitle() const;
    // Knob 1 is the THRESHOLD knob while the recorder runs for the shown Track outside Draft modes.
    bool thresholdKnob() const;
    void setRecordThreshold(float dB);
    // Steps from the value a caption drag started at, else from the threshold now.
    void adjustThreshold(double steps, bool large);
    // The take the screen draws, only while the recorder runs for the shown Track.
    const display::RecordView* shownRecordView() const;
    const display::RecordView& recordView() const { return recordView_; }
    // The computer goes to sleep: a running take is finished.
    void willSleep();
    // A Library Sample on a SAMPLER Track as one undo step, `note` shown as its hint.
    void putSample(const LibraryEntry& entry, int track, const std::string& note);

    // What the preview handed to the engine last, for the telemetry of tests and QA.
    int auditionsStarted() const { return auditionsStarted_; }

private:
    bool samplerTrack() const;
    void fill();
    void tryItem(const app::BrowserItem& item);
    app::PanelButtonLook soundLook() const;
    app::PanelButtonLook sampleLook() const;
    void refreshPins();
    std::string shapeNow();
    // Moves a view into the Pins document.
    QWidget* inDocument(QWidget* view) const;
    // The caption of a Pin: the top knobs' drag labels, made for Pins 5 on.
    QWidget* pinCaption(int pin);
    std::vector<std::pair<QWidget*, app::layout::Rect>> captionPlaces(const app::MacroCellsLook& look);
    app::MacroCellsLook cellsLook();
    int glyphsMade() const;
    int renamingMacro() const;
    static int pinFieldTag(int pin);
    std::vector<std::string> pinTitles(int pin);
    // A hint at the browser's list (line ≥ 0 beside it), a footer button (tag ≥ 200) or the name field (tag 1).
    bool assignmentWaits() const;
    void assignRecording(const LibraryEntry& entry, int track);
    void applyPendingSamples();
    void refreshRecordButton();
    void viewHint(const std::string& text, int kind, int line, int tag);
    bool thresholdTyped(const app::ActionSender& sender);
    void endTake();

    KelvoController& c_;
    std::unique_ptr<app::SoundViews> views_;
    app::layout::Rect column_;
    std::string shape_;
    std::string builtFor_;
    std::vector<app::PinSlot> slots_;
    app::PinsPlace placed_;
    app::EqDrag eq_;
    app::BrowserState browser_;
    app::BrowserTrial trial_;
    int form_ = 0;
    int previewGeneration_ = 0;
    int auditionsStarted_ = 0;
    PhraseSource phraseSource_;
    int dragFrom_ = -1, dragTo_ = -1;
    AudioInput input_;
    bool recordScreen_ = false;
    int recordTrack_ = -1;
    display::RecordView recordView_;
    std::uint32_t recordOverviewFrames_ = 0;
    std::vector<std::pair<LibraryEntry, int>> pendingSamples_;
    mutable app::ModifiedCache modified_;
};

}  // namespace kelvo
