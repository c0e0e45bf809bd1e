// The controller's kit of views: the window and the themed controls of this folder.
#pragma once

#include <QFont>
#include <QPointer>

#include <memory>

#include "app/control_kit.h"
#include "ui/controller_owner.h"
#include "ui/instrument_window.h"
#include "ui/menu_bar.h"

namespace kelvo::ui {

// Gives the controller its Qt views through the ControlKit interface: creation calls return widget
// pointers or small Made structs, and the set, refresh, scroll and place calls take such a pointer
// back to change the view behind it. That way the calling side can work with QWidget alone,
// without the concrete view classes. Between calls the kit holds the window, its controller and
// owner, the menu items, the settings window and the two services passed to its constructor.
// Preferences and SettingsWindow are only declared here, which is enough for the pointers kept
// below.
class Preferences;
class SettingsWindow;

// Captions and popups: the system's monospaced font, 11 points, regular.
QFont systemMonoFont();

class WidgetKit : public ControlKit {
public:
    // Without preferences knobs drag straight and there is no settings window.
    // The window's hints and tips take their times from `clock`.
    explicit WidgetKit(Preferences* preferences = nullptr, app::shell::Clock& clock = app::shell::steadyClock());
    // Has to be defined where SettingsWindow is a complete type, because destroying settings_
    // deletes one. Defaulting it here would break every includer that sees only the forward
    // declaration.
    ~WidgetKit() override;
    QWidget* makeWindow(KelvoController& controller) override;
    QWidget* root() override;
    MadeControl button(const std::string& title, int tag) override;
    MadeControl segmentButton(const std::string& title, int tag, bool first, bool last) override;
    MadeControl pullDown(const std::string& title, int tag) override;
    MadeControl field(int tag, double size, int alignment, bool sendsAction) override;
    QWidget* label(const std::string& text) override;
    MadeControl popup(const std::vector<std::string>& items, int tag) override;
    MadeControl volumeSlider(double value, int tag) override;
    MadeScreen screen() override;
    QWidget* topKnob(int index) override;
    void setKnobLook(QWidget* knob, const KnobLook& look) override;
    void setRecordLook(QWidget* button, bool inked, double alpha, int cue) override;
    void buildMenus() override;
    void setScreenInkChecks(bool mono) override;
    void showSettingsWindow() override { showSettings(); }
    QWidget* topBar() override;
    MadeControl iconButton(const std::string& key, int tag, const std::string& tip) override;
    MadeControl stepButton(int tag) override;
    MadeList trackList() override;
    QWidget* rowFade() override;
    QWidget* trackRow(int row, QWidget* content) override;
    MadeControl trackChoice(const std::string& title, int tag, int row, QWidget* parent) override;
    QWidget* trackLevel(int track, QWidget* row) override;
    QWidget* busLevel(int bus, QWidget* row) override;
    void setRowLook(QWidget* row, bool selected, bool marked) override;
    void setListOrigin(const MadeList& list, double x, double y) override;
    void setFade(QWidget* fade, double before, double after) override;
    void setFader(QWidget* fader, double level, bool selected, bool silent) override;
    void setIconButtonLook(const MadeControl& button, double inset, bool strong, bool selected) override;
    QWidget* renameField(const std::string& text, QWidget* host, const app::shell::Rect& frame, double baseline,
                         double fill) override;
    std::string renameText(QWidget* field) override;
    void setRenameFont(QWidget* field, double points, bool centred) override;
    // WindowShell::roll looks under the window's root for a view whose responderKind property is
    // "pianoRoll" and otherwise falls back to the controller's screen, so roll hints depend on
    // that property value.
    QWidget* pianoRoll(app::RollOwner& owner) override;
    QWidget* pianoKeys(app::ControllerState& state, app::KeyboardHost& host) override;
    void refreshRoll(QWidget* roll) override;
    void moveRollPlayhead(QWidget* roll) override;
    void resetRollScroll(QWidget* roll) override;
    void scrollRoll(QWidget* roll, const app::ScrollInput& input) override;
    QImage rollDrawnImage(QWidget* roll) override;
    app::RollGestures* rollGestures(QWidget* roll) override;
    app::shell::Rect rollHintRect(QWidget* roll) override;
    void refreshPianoKeys(QWidget* keys) override;
    void releasePianoNote(QWidget* keys) override;
    bool pianoNoteHeld(QWidget* keys) override;
    // The caller owns the returned views. WindowShell::browserOverlay casts the sound panel's
    // views to SoundPanelViews and reports no overlay when they are of another type.
    std::unique_ptr<app::SoundViews> soundViews(KelvoController& controller) override;
    std::unique_ptr<app::ListViews> listViews(app::ControllerState& state, app::PinsHost& pins,
                                              const app::MacroValues* macros, app::ListOuter& host) override;
    app::shell::Rect listRowPart(QWidget* row, int part) override;
    // `follow` is a mutable reference, so the caller's own flag can be changed from here.
    MadeBoard board(app::ControllerState& state, app::ArrangeFields& fields, bool& follow) override;
    QWidget* trackDropMarker() override;
    QWidget* scrubLabel(const std::string& text, int tag) override;
    void setScrubLabelText(QWidget* label, const std::string& text) override;
    void setScrubLabelInk(QWidget* label, int ink) override;
    // WindowShell::rollHintRoom searches only the root's direct children for a NotePanel. Nested
    // deeper, the panel would no longer lend its free space to hints.
    QWidget* notePanel(app::NoteCells& cells) override;
    void placeNotePanel(QWidget* panel, const app::shell::Rect& row) override;
    void refreshNotePanel(QWidget* panel) override;
    bool typeNoteCell(QWidget* panel, int tag, const std::string& inserted) override;
    void focusNoteCell(QWidget* panel, int tag) override;
    int focusedNoteCell(QWidget* panel) override;
    QWidget* inspectorWindow(app::Inspector& inspector) override;
    void refreshInspector(QWidget* window) override;
    // The Draft panel's views (draft_kit.cpp).
    MadeControl draftButton(const std::string& icon, const std::string& title, int tag) override;
    QWidget* draftSurface() override;
    void setDraftSurface(QWidget* surface, const app::shell::Rect& tab, const app::shell::Rect& body,
                         const std::string& name) override;
    QWidget* draftScrub(int tag) override;
    bool refreshDraftScrub(QWidget* scrub) override;
    app::shell::Rect scrubTypingFrame(QWidget* scrub) override;
    void liftDraftField(QWidget* scrub, QWidget* field) override;
    QWidget* singButton(const std::string& title, const std::string& tip) override;
    void setSingLook(QWidget* sing, bool recording, bool armed, double pulse, int cue) override;
    // Refers to the kit's own member, so the reference must not outlive the kit.
    const MenuBarItems& menus() const { return menus_; }
    // The kit keeps ownership; the result is null as long as owner_ is empty.
    ControllerOwner* owner() const { return owner_.get(); }
    // Null before a window is set and again once Qt has destroyed it, so test it on each use
    // instead of storing it.
    InstrumentWindow* window() const { return window_; }
    // The settings window, made on first use and kept.
    SettingsWindow* showSettings();

private:
    // Not owned and may be null; it must outlive the kit when given.
    Preferences* preferences_;
    // Held by reference, so a clock passed to the constructor must outlive the kit.
    app::shell::Clock& clock_;
    // A QPointer turns null by itself when its object is destroyed, so neither this nor window_
    // can dangle. Neither one owns its object.
    QPointer<KelvoController> controller_;
    QPointer<InstrumentWindow> window_;
    // Members are destroyed in reverse order: settings_ goes before owner_, and both go before
    // preferences_ and clock_ end. Keep that in mind when reordering.
    std::unique_ptr<ControllerOwner> owner_;
    std::unique_ptr<SettingsWindow> settings_;
    MenuBarItems menus_;
};

}  // namespace kelvo::ui
