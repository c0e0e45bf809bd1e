// How the controller makes its window and controls without knowing the view classes: the views'
// folder lies above this one and hands the controller a kit.
#pragma once

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "app/hint_geometry.h"
#include "app/list_views.h"
#include "app/refresh.h"
#include "app/screen_presenter.h"
#include "app/sound_views.h"

class QWidget;

namespace kelvo {

namespace app {
class KeyboardHost;
class RollGestures;
class RollOwner;
struct ScrollInput;
struct ControllerState;
}  // namespace app

class KelvoController;

namespace app {
class BoardPort;
struct ArrangeFields;
struct ControllerState;
class NoteCells;
class Inspector;
}  // namespace app

struct MadeScreen {
    QWidget* widget = nullptr;
    app::ScreenSurface* surface = nullptr;
};

struct MadeControl {
    QWidget* widget = nullptr;
    app::TaggedControl* control = nullptr;
};

struct MadeBoard {
    QWidget* widget = nullptr;
    app::BoardPort* port = nullptr;
};

// What a knob shows, from the model.
struct KnobLook {
    double value = 0;  // 0..1
    std::string caption, reading;
    bool enabled = true;
    int ring = 0;  // 0 none, 1 lock mode, 2 locked, 3 automated, 4 being recorded
    double ringLevel = 1;
    bool inactive = false;
    bool current = false;
    int ink = -1;  // -1 leaves the knob's ink as it is
    bool showRange = false;
    double low = 0, high = 0;
    // A Macro's link: the own and the playing value as positions; -1 for none.
    double linkFrom = -1, linkTo = -1;
};

struct MadeList {
    QWidget* widget = nullptr;
    QWidget* content = nullptr;
};

class ControlKit {
public:
    virtual ~ControlKit() = default;
    // The main window; it sends close requests and Ctrl+Q to the controller's quit path.
    virtual QWidget* makeWindow(KelvoController& controller) = 0;
    // The window's root view, where every control is added.
    virtual QWidget* root() = 0;
    virtual MadeControl button(const std::string& title, int tag) = 0;
    // A button joined to its neighbours in a row of segments (first and last mark the row's ends).
    virtual MadeControl segmentButton(const std::string& title, int tag, bool /*first*/, bool /*last*/) {
        return button(title, tag);
    }
    // Neither added to a view nor registered; with `sendsAction` it reports through `action`
    // when editing ends. Alignment 0 left, 1 centred, 2 right.
    virtual MadeControl field(int tag, double size, int alignment, bool sendsAction) = 0;
    virtual QWidget* label(const std::string& text) = 0;
    virtual MadeControl popup(const std::vector<std::string>& items, int tag) = 0;
    // A pull-down popup whose closed title is the title; a click reports the tag's action, whose
    // handler pops up the menu.
    virtual MadeControl pullDown(const std::string& title, int tag) { return button(title, tag); }
    virtual MadeControl volumeSlider(double value, int tag) = 0;
    // The instrument screen on the root view.
    virtual MadeScreen screen() = 0;
    // One of the four top knobs beside the screen, on the root view, turned for the controller.
    virtual QWidget* topKnob(int) = 0;
    virtual void setKnobLook(QWidget* /*knob*/, const KnobLook& /*look*/) = 0;
    // The record button: its red ink (none when not armed) at an alpha, and the count-in cue.
    virtual void setRecordLook(QWidget* /*button*/, bool /*inked*/, double /*alpha*/, int /*cue*/) = 0;
    // The window's menu bar, built once.
    virtual void buildMenus() = 0;
    // Keeps the screen-colour check marks in step with the ink.
    virtual void setScreenInkChecks(bool) = 0;
    // The settings window.
    virtual void showSettingsWindow() = 0;

    // The instrument face. Each made view has an empty frame; the layout gives it one.
    virtual QWidget* topBar() = 0;
    // On the root view, registered by the caller.
    // A kit without icon buttons makes plain ones, so the tags still reach the dispatcher.
    virtual MadeControl iconButton(const std::string& key, int tag, const std::string& /*tip*/) {
        return button(key, tag);
    }
    virtual MadeControl stepButton(int /*tag*/) = 0;
    // The track list on the root view; its rows go into `content`, laid out in root coordinates.
    virtual MadeList trackList() = 0;
    // The fade over the list, on the root view above it.
    virtual QWidget* rowFade() = 0;
    // Row numbers: 0..15 Tracks, 16..18 the buses, 19..30 the Moves.
    virtual QWidget* trackRow(int /*row*/, QWidget* /*content*/) = 0;
    virtual MadeControl trackChoice(const std::string& title, int tag, int /*row*/, QWidget* /*parent*/) {
        return button(title, tag);
    }
    virtual QWidget* trackLevel(int /*track*/, QWidget* /*row*/) = 0;
    virtual QWidget* busLevel(int /*bus*/, QWidget* /*row*/) = 0;
    // What the views show, set without knowing their classes.
    virtual void setRowLook(QWidget* /*row*/, bool /*selected*/, bool /*marked*/) = 0;
    virtual void setListOrigin(const MadeList& /*list*/, double /*x*/, double /*y*/) = 0;
    virtual void setFade(QWidget* /*fade*/, double /*before*/, double /*after*/) = 0;
    virtual void setFader(QWidget* /*fader*/, double /*level*/, bool /*selected*/, bool /*silent*/) = 0;
    virtual void setIconButtonLook(const MadeControl& /*button*/, double /*inset*/, bool /*strong*/,
                                   bool /*selected*/) = 0;
    // The one-line field that renames in place, on `host` at `frame` (in the host); it reports
    // Return, Escape and a lost focus through the controller's endRename.
    virtual QWidget* renameField(const std::string& /*text*/, QWidget* /*host*/, const app::shell::Rect& /*frame*/,
                                 double /*baseline*/, double /*fill*/) = 0;
    virtual std::string renameText(QWidget* /*field*/) = 0;
    // A rename field in the monospaced font of `points`, left aligned or centred.
    virtual void setRenameFont(QWidget* /*field*/, double /*points*/, bool /*centred*/) = 0;

    // The piano roll and the keyboard beside it, on the root view; the kit drives them for the
    // controller, which knows neither class.
    virtual QWidget* pianoRoll(app::RollOwner& /*owner*/) = 0;
    virtual QWidget* pianoKeys(app::ControllerState& /*state*/, app::KeyboardHost& /*host*/) = 0;
    // Redraws only when what the roll shows changed; the playhead repaints its strips alone.
    virtual void refreshRoll(QWidget* /*roll*/) = 0;
    virtual void moveRollPlayhead(QWidget* /*roll*/) = 0;
    virtual void resetRollScroll(QWidget* /*roll*/) = 0;
    virtual app::RollGestures* rollGestures(QWidget* /*roll*/) = 0;
    // A scroll input straight to the roll's motion, as a wheel over the notes gives (a perf run).
    virtual void scrollRoll(QWidget* /*roll*/, const app::ScrollInput& /*input*/) = 0;
    // The roll's own drawing of itself with its motion settled; null without a roll.
    virtual QImage rollDrawnImage(QWidget* /*roll*/) = 0;
    // Where the roll's hints about the targeted notes point, in the roll.
    virtual app::shell::Rect rollHintRect(QWidget* /*roll*/) = 0;
    virtual void refreshPianoKeys(QWidget* /*keys*/) = 0;
    virtual void releasePianoNote(QWidget* /*keys*/) = 0;
    virtual bool pianoNoteHeld(QWidget* /*keys*/) = 0;
    // The sound panel's and the sound browser's views.
    virtual std::unique_ptr<app::SoundViews> soundViews(KelvoController&) = 0;
    // The parameter list's overlay over its model on the root view, hidden.
    virtual std::unique_ptr<app::ListViews> listViews(app::ControllerState& /*state*/, app::PinsHost& /*pins*/,
                                                      const app::MacroValues* /*macros*/, app::ListOuter& /*host*/) = 0;
    // Where part `part` of a list row view lies in it (1 caption, 4 value line, 5 value box, 6 pin).
    virtual app::shell::Rect listRowPart(QWidget* /*row*/, int /*part*/) = 0;
    // The Song board on the root view, over the controller's state, its arranger fields and its
    // Follow flag (all outlive it).
    virtual MadeBoard board(app::ControllerState& /*state*/, app::ArrangeFields& /*fields*/, bool& /*follow*/) = 0;
    // The line that shows where dragged Tracks would land, on the root view above the rows.
    virtual QWidget* trackDropMarker() = 0;
    // The Note panel over the cells, on the root view; the controller places it in the panel row
    // (root coordinates) and refreshes it.
    virtual QWidget* notePanel(app::NoteCells& /*cells*/) = 0;
    virtual void placeNotePanel(QWidget* /*panel*/, const app::shell::Rect& /*row*/) = 0;
    virtual void refreshNotePanel(QWidget* /*panel*/) = 0;
    // Typing into a cell's field, the typed characters put in place of its selected text.
    virtual bool typeNoteCell(QWidget* /*panel*/, int /*tag*/, const std::string& /*inserted*/) = 0;
    virtual void focusNoteCell(QWidget* /*panel*/, int /*tag*/) = 0;
    // The tag of the panel's cell that has the keys, 0 for none.
    virtual int focusedNoteCell(QWidget* /*panel*/) = 0;
    // A caption whose sideways drag scrubs the field under the tag.
    virtual QWidget* scrubLabel(const std::string& text, int /*tag*/) = 0;
    virtual void setScrubLabelText(QWidget* /*label*/, const std::string& /*text*/) = 0;
    // A knob caption's ink while its field is enabled: 0 dim, 1 full (the current knob), 2 the warm
    // white of a parameter the lit Macro moves.
    virtual void setScrubLabelInk(QWidget* /*label*/, int /*ink*/) = 0;
    // The Inspector's tool window over the Inspector, hidden until shown.
    virtual QWidget* inspectorWindow(app::Inspector& /*inspector*/) = 0;
    virtual void refreshInspector(QWidget* /*window*/) = 0;
    // The Draft panel's views: the Idea and Voice tabs, the tab-and-body surface, the knob cells
    // (their owner answers them by tag) and the Voice panel's press-and-hold Sing button.
    virtual MadeControl draftButton(const std::string& /*icon*/, const std::string& title, int tag) {
        return button(title, tag);
    }
    virtual QWidget* draftSurface() = 0;
    virtual void setDraftSurface(QWidget* /*surface*/, const app::shell::Rect& /*tab*/,
                                 const app::shell::Rect& /*body*/, const std::string& /*name*/) = 0;
    virtual QWidget* draftScrub(int /*tag*/) = 0;
    virtual bool refreshDraftScrub(QWidget* /*scrub*/) = 0;
    // Where a typed field lies over the cell, and the field lifted just above it.
    virtual app::shell::Rect scrubTypingFrame(QWidget* /*scrub*/) = 0;
    virtual void liftDraftField(QWidget* /*scrub*/, QWidget* /*field*/) = 0;
    virtual QWidget* singButton(const std::string& /*title*/, const std::string& /*tip*/) = 0;
    // The Sing button's record look: recording or armed, the dot's pulse and the count-in cue
    // (0 none, -1 waiting, 1..4 beats left).
    virtual void setSingLook(QWidget* /*sing*/, bool /*recording*/, bool /*armed*/, double /*pulse*/, int /*cue*/) = 0;
};

}  // namespace kelvo
