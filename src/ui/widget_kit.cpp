/*
 * Builds the instrument's widgets and later changes them for callers that hold them only as
 * QWidget pointers or small Made structs. makeWindow comes first: it sets the controller, the
 * ControllerOwner and the window that the builders pass on, and root(), the usual parent, is null
 * until then. Many widgets start at zero size and wait for a layout to place them. The setters and
 * queries cast the widget back to its real type; on null or another type they change nothing and
 * answer with an empty or zero value.
 */
#include "ui/widget_kit.h"

#include "ui/sound_panel_views.h"
#include "ui/window_shell.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

#include <cmath>

#include "app/roll_motion.h"
#include "ui/board_view.h"
#include "ui/controls.h"
#include "ui/icon_button.h"
#include "ui/inspector_window.h"
#include "ui/note_panel.h"
#include "ui/parameter_list_views.h"
#include "ui/piano_view.h"
#include "ui/pin_control.h"
#include "ui/record_buttons.h"
#include "ui/roll_view.h"
#include "ui/screen_view.h"
#include "ui/settings_window.h"
#include "ui/step_keys.h"
#include "ui/theme.h"
#include "ui/track_column.h"

namespace kelvo::ui {

QFont systemMonoFont() { return monoFont(11); }

WidgetKit::WidgetKit(Preferences* preferences, app::shell::Clock& clock) : preferences_(preferences), clock_(clock) {}

// Defined here, where the types the kit owns through smart pointers are complete, as deleting them
// requires.
WidgetKit::~WidgetKit() = default;

// Call it once, before any builder. Another call would replace owner_ and destroy the
// ControllerOwner whose pointer earlier widgets were given.
QWidget* WidgetKit::makeWindow(KelvoController& controller) {
    controller_ = &controller;
    owner_ = std::make_unique<ControllerOwner>(controller, preferences_);
    window_ = new InstrumentWindow(controller, clock_);
    return window_;
}

QWidget* WidgetKit::root() { return window_ ? window_->root() : nullptr; }

// The pair returned holds one object twice, as a widget and as a control, so both halves live and
// die together.
MadeControl WidgetKit::button(const std::string& title, int tag) {
    auto* made = new InstrumentButton(title, tag, controller_, root());
    made->resize(0, 0);
    return {made, made};
}

MadeControl WidgetKit::segmentButton(const std::string& title, int tag, bool first, bool last) {
    auto* made = new SegmentButton(title, tag, controller_, root());
    made->setFirst(first);
    made->setLast(last);
    made->resize(0, 0);
    return {made, made};
}

MadeControl WidgetKit::field(int tag, double size, int alignment, bool sendsAction) {
    auto* made = new InstrumentField(tag, size, alignment, sendsAction, controller_);
    // The field reports to the ControllerOwner rather than straight to the controller, so
    // makeWindow must already have created it.
    made->setDelegate(owner_.get());
    made->resize(0, 0);
    return {made, made};
}

namespace {

// A caption that takes its colour from the theme each time it paints.
class ThemedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, dimInkColour().now());
        // setPalette schedules another paint, so an unconditional call here would keep the label
        // repainting for ever.
        if (palette != this->palette()) setPalette(palette);
        QLabel::paintEvent(event);
    }
};

}  // namespace

QWidget* WidgetKit::label(const std::string& text) {
    auto* made = new ThemedLabel(QString::fromStdString(text), root());
    made->setFont(systemMonoFont());
    made->resize(0, 0);
    return made;
}

MadeControl WidgetKit::popup(const std::vector<std::string>& items, int tag) {
    auto* made = new InstrumentPopup(items, tag, controller_, root());
    made->resize(0, 0);
    return {made, made};
}

// Shares InstrumentPopup with popup(): the title goes in as the only item and is also set as the
// text shown while the menu is closed.
MadeControl WidgetKit::pullDown(const std::string& title, int tag) {
    auto* made = new InstrumentPopup({title}, tag, controller_, root());
    made->setPullDown(true);
    made->setClosedTitle(QString::fromStdString(title));
    made->resize(0, 0);
    return {made, made};
}

MadeControl WidgetKit::volumeSlider(double value, int tag) {
    auto* made = new VolumeSlider(value, tag, owner_.get(), root());
    made->resize(0, 0);
    return {made, made};
}

MadeScreen WidgetKit::screen() {
    auto* made = new InstrumentScreen(owner_.get(), root());
    made->resize(0, 0);
    return {made, made};
}

QWidget* WidgetKit::topKnob(int index) {
    auto* made = new PinControl(root());
    made->setIndex(index);
    made->setOwner(owner_.get());
    made->resize(0, 0);
    return made;
}

// Copies a whole look onto the knob at each call. A disabled knob loses its reading, while a
// hidden range keeps its last low and high and a negative ink keeps the present ink.
void WidgetKit::setKnobLook(QWidget* widget, const KnobLook& look) {
    auto* knob = dynamic_cast<Knob*>(widget);
    if (!knob) return;
    knob->setNormalized(look.value);
    knob->setCaption(QString::fromStdString(look.caption));
    knob->setReading(QString::fromStdString(look.enabled ? look.reading : std::string()));
    knob->setKnobEnabled(look.enabled);
    knob->setShowRange(look.showRange);
    if (look.showRange) knob->setRange(look.low, look.high);
    knob->setRing(look.ring);
    // Redrawn only for a visible change of the level.
    const double was = knob->ringLevel();
    // Compared with the level the knob holds, not the last one asked for, so slow drift still
    // arrives: from 0.500, requests for 0.504 and 0.508 are skipped and 0.512 is set. Reaching or
    // leaving exactly 0 always counts, so 0.005 to 0 goes through.
    if (std::abs(was - look.ringLevel) > 0.01 || ((was == 0) != (look.ringLevel == 0)))
        knob->setRingLevel(look.ringLevel);
    knob->setInactive(look.inactive);
    knob->setCurrent(look.current);
    if (look.ink >= 0) knob->setInk(look.ink);
    knob->setLink(look.linkFrom, look.linkTo);
}

void WidgetKit::setRecordLook(QWidget* widget, bool inked, double alpha, int cue) {
    auto* button = dynamic_cast<IconButton*>(widget);
    if (!button) return;
    // An empty optional takes away the button's special ink; an inked button gets the record red
    // at the given alpha in both halves of the ThemeColour.
    std::optional<ThemeColour> ink;
    if (inked) {
        const ThemeColour& red = recordRed();
        ink = ThemeColour{red.withAlpha(alpha), red.withAlpha(alpha)};
    }
    button->setInk(ink);
    if (button->cue() != cue) button->setCue(cue);
}

QWidget* WidgetKit::topBar() { return window_ ? window_->topBar() : nullptr; }

MadeControl WidgetKit::iconButton(const std::string& key, int tag, const std::string& tip) {
    auto* made = new IconButton(key, tag, QString::fromStdString(tip), controller_, root());
    made->resize(0, 0);
    return {made, made};
}

MadeControl WidgetKit::stepButton(int tag) {
    auto* made = new StepButton(tag, owner_.get(), root());
    made->setFont(monoFont(12));
    made->resize(0, 0);
    return {made, made};
}

MadeBoard WidgetKit::board(app::ControllerState& state, app::ArrangeFields& fields, bool& follow) {
    auto* made = new ArrangeBoard(state, fields, follow, root());
    made->setProperty("responderKind", "board");
    made->resize(0, 0);
    // The callbacks hold a QPointer instead of the kit, so a board that outlives the controller
    // does nothing, and gapAt answers 0.
    QPointer<KelvoController> c = controller_;
    made->refreshController = [c] {
        if (c) c->refresh();
    };
    made->scrollTopArea = [c](const app::ScrollInput& in) {
        // true marks the scroll as coming from the board; TrackListView passes false for the same
        // call.
        if (c) c->scrollTopArea(in, true);
    };
    made->gapAt = [c](QPointF p) { return c ? c->gapAt(p.x(), p.y()) : 0; };
    made->gapHover = [c](QPointF p) {
        if (c) c->gapHoverAt(p.x(), p.y());
    };
    return {made, made};
}

QWidget* WidgetKit::trackDropMarker() {
    auto* made = new TrackDropMarker(root());
    // Hidden until a drag has a gap to show.
    made->hide();
    return made;
}

// Returns the clipping list and the content inside it. Rows must be made with that content as
// parent, while setListOrigin takes the list.
MadeList WidgetKit::trackList() {
    auto* made = new TrackListView(controller_, root());
    made->resize(0, 0);
    return {made, made->content()};
}

QWidget* WidgetKit::rowFade() {
    auto* made = new RowFade(root());
    made->resize(0, 0);
    return made;
}

// content must be the one from trackList(): TrackRow::dragTo reads the scroll offset from its
// parent and the visible height from its grandparent.
QWidget* WidgetKit::trackRow(int row, QWidget* content) {
    auto* made = new TrackRow(row, controller_, content);
    made->resize(0, 0);
    return made;
}

MadeControl WidgetKit::trackChoice(const std::string& title, int tag, int row, QWidget* parent) {
    // Without a parent the button goes on the root, where it finds no TrackRow and behaves as an
    // ordinary InstrumentButton.
    auto* made = new TrackChoice(title, tag, row, controller_, parent ? parent : root());
    made->resize(0, 0);
    return {made, made};
}

QWidget* WidgetKit::trackLevel(int track, QWidget* row) {
    auto* made = new TrackLevel(track, owner_.get(), row);
    made->resize(0, 0);
    return made;
}

QWidget* WidgetKit::busLevel(int bus, QWidget* row) {
    auto* made = new BusLevel(bus, owner_.get(), row);
    made->resize(0, 0);
    return made;
}

void WidgetKit::setRowLook(QWidget* row, bool selected, bool marked) {
    if (auto* r = dynamic_cast<TrackRow*>(row)) {
        r->setSelected(selected);
        r->setMarked(marked);
    }
}

void WidgetKit::setListOrigin(const MadeList& list, double x, double y) {
    if (auto* view = dynamic_cast<TrackListView*>(list.widget)) view->setBoundsOrigin(x, y);
}

void WidgetKit::setFade(QWidget* fade, double before, double after) {
    if (auto* f = dynamic_cast<RowFade*>(fade)) {
        f->setBefore(before);
        f->setAfter(after);
    }
}

// Takes any LevelSlider, a BusLevel among them, which also gets its tip shown.
void WidgetKit::setFader(QWidget* fader, double level, bool selected, bool silent) {
    auto* f = dynamic_cast<LevelSlider*>(fader);
    // While the user drags, the fader's own value stands; a refresh must not pull it from under
    // the pointer. The selected and silent looks wait for the next call too.
    if (!f || f->dragging()) return;
    f->setLevel(level);
    f->setOnSelected(selected);
    f->setSilent(silent);
    if (auto* bus = dynamic_cast<BusLevel*>(f)) bus->showTip();
}

void WidgetKit::setIconButtonLook(const MadeControl& button, double inset, bool strong, bool selected) {
    if (auto* b = dynamic_cast<IconButton*>(button.widget)) {
        b->setIconInset(inset);
        b->setStrong(strong);
        b->setOnSelected(selected);
    }
}

// Opens the editor over a name, with frame in the host's coordinates, and returns null without a
// host. The field reports its end through the controller's endRename.
QWidget* WidgetKit::renameField(const std::string& text, QWidget* host, const app::shell::Rect& frame, double baseline,
                                double fill) {
    if (!host) return nullptr;
    auto* made = new RenameField(controller_, host);
    made->setText(QString::fromStdString(text));
    made->setBaseline(baseline);
    made->setFill(fill);
    made->setGeometry(QRectF(frame.x, frame.y, frame.width, frame.height).toRect());
    // Shown before it asks for focus, since a hidden widget cannot take it. If another rename
    // field had the focus, losing it applies that field's text. Selecting everything lets the
    // first key replace the old name.
    made->show();
    made->setFocus();
    made->selectAll();
    host->update();
    return made;
}

// An empty string can mean an empty field or no field at all, so callers that care must check the
// pointer themselves.
std::string WidgetKit::renameText(QWidget* field) {
    auto* f = dynamic_cast<QLineEdit*>(field);
    return f ? f->text().toStdString() : std::string();
}

void WidgetKit::setRenameFont(QWidget* field, double points, bool centred) {
    auto* f = dynamic_cast<RenameField*>(field);
    if (!f) return;
    // The font goes in before setBaseline, which measures it to find the margin.
    f->setFont(monoFont(points));
    f->setAlignment(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    // The text sits on the field's middle in its new font.
    f->setBaseline(0);
}

// Needs makeWindow first and does nothing without it. The settings entry calls back into the kit,
// so the kit must live as long as that menu can be used.
void WidgetKit::buildMenus() {
    if (!window_ || !controller_) return;
    menus_ = buildMenuBar(*window_->menuBar(), *controller_, [this] { showSettings(); });
}

// Sets both marks, so one is on and the other off. An action that buildMenus has not supplied is
// passed over.
void WidgetKit::setScreenInkChecks(bool mono) {
    if (menus_.colour) menus_.colour->setChecked(!mono);
    if (menus_.mono) menus_.mono->setChecked(mono);
}

// The window is made at the first request and kept, so later calls show the same one. The kit owns
// it; callers must not delete the pointer, which is null when there are no preferences.
SettingsWindow* WidgetKit::showSettings() {
    if (!preferences_) return nullptr;
    if (!settings_) settings_ = std::make_unique<SettingsWindow>(*preferences_);
    settings_->showSettings();
    return settings_.get();
}

QWidget* WidgetKit::pianoRoll(app::RollOwner& owner) {
    auto* made = new PianoRoll(owner, root());
    // The window's chain and its hints know the roll by this mark.
    made->setProperty("responderKind", "pianoRoll");
    made->resize(0, 0);
    return made;
}

QWidget* WidgetKit::scrubLabel(const std::string& text, int tag) {
    auto* made = new ScrubLabel(QString::fromStdString(text), tag, owner_.get(), root());
    made->resize(0, 0);
    return made;
}

void WidgetKit::setScrubLabelText(QWidget* label, const std::string& text) {
    if (auto* l = dynamic_cast<ScrubLabel*>(label)) l->setText(QString::fromStdString(text));
}

void WidgetKit::setScrubLabelInk(QWidget* label, int ink) {
    if (auto* l = dynamic_cast<ScrubLabel*>(label)) l->setInk(ink);
}

QWidget* WidgetKit::pianoKeys(app::ControllerState& state, app::KeyboardHost& host) {
    auto* made = new PianoView(state, host, root());
    made->resize(0, 0);
    return made;
}

void WidgetKit::refreshRoll(QWidget* roll) {
    if (auto* view = dynamic_cast<PianoRoll*>(roll)) view->refreshContent();
}

void WidgetKit::moveRollPlayhead(QWidget* roll) {
    if (auto* view = dynamic_cast<PianoRoll*>(roll)) view->updatePlayhead();
}

void WidgetKit::resetRollScroll(QWidget* roll) {
    if (auto* view = dynamic_cast<PianoRoll*>(roll)) view->resetScroll();
}

// The pointer leads to an object reached through the view, so do not keep it longer than the roll.
app::RollGestures* WidgetKit::rollGestures(QWidget* roll) {
    auto* view = dynamic_cast<PianoRoll*>(roll);
    return view ? &view->roll() : nullptr;
}

void WidgetKit::scrollRoll(QWidget* roll, const app::ScrollInput& input) {
    if (auto* view = dynamic_cast<PianoRoll*>(roll)) view->scrollInput(input);
}

// Motion is settled before the picture is taken, so the order of these calls matters. A widget
// that is no PianoRoll gives a null image.
QImage WidgetKit::rollDrawnImage(QWidget* roll) {
    auto* view = dynamic_cast<PianoRoll*>(roll);
    if (!view) return {};
    view->settleMotion();
    view->update();
    QImage drawn = view->qaDrawnImage();
    view->update();
    return drawn;
}

app::shell::Rect WidgetKit::rollHintRect(QWidget* roll) {
    auto* view = dynamic_cast<PianoRoll*>(roll);
    return view ? view->hintRect() : app::shell::Rect{};
}

void WidgetKit::refreshPianoKeys(QWidget* keys) {
    if (auto* view = dynamic_cast<PianoView*>(keys)) view->refreshKeys();
}

void WidgetKit::releasePianoNote(QWidget* keys) {
    if (auto* view = dynamic_cast<PianoView*>(keys)) view->releaseNote();
}

bool WidgetKit::pianoNoteHeld(QWidget* keys) {
    auto* view = dynamic_cast<PianoView*>(keys);
    return view && view->noteHeld();
}

// The caller owns the result. It is built on the root and handed the ControllerOwner, so a null
// return means the window is not there yet.
std::unique_ptr<app::SoundViews> WidgetKit::soundViews(KelvoController& controller) {
    if (!root()) return nullptr;
    return std::make_unique<SoundPanelViews>(controller, root(), owner_.get(), window_ ? &window_->shell() : nullptr);
}

// Like soundViews, gives null until there is a root to build on; otherwise the caller owns the
// views and must keep state, pins and host alive while using them.
std::unique_ptr<app::ListViews> WidgetKit::listViews(app::ControllerState& state, app::PinsHost& pins,
                                                     const app::MacroValues* macros, app::ListOuter& host) {
    if (!root()) return nullptr;
    return std::make_unique<ParamListViews>(root(), state, pins, macros, host, owner_.get(),
                                            window_ ? &window_->shell().hints() : nullptr, controller_, clock_);
}

app::shell::Rect WidgetKit::listRowPart(QWidget* row, int part) {
    auto* view = dynamic_cast<ParamRow*>(row);
    if (!view) return {};
    const QRectF r = view->partRect(part);
    return {r.x(), r.y(), r.width(), r.height()};
}

QWidget* WidgetKit::notePanel(app::NoteCells& cells) {
    auto* panel = new NotePanel(cells, root());
    panel->resize(0, 0);
    // A change in the panel reaches the rest of the window through the controller's refresh.
    panel->owner().setChanged([panel, controller = controller_] {
        if (controller) controller->refresh();
        else panel->refreshPanel();
    });
    return panel;
}

// Position and size are rounded one by one, halves away from zero: x 10.5 with width 20.5 becomes
// 11 and 21.
void WidgetKit::placeNotePanel(QWidget* panel, const app::shell::Rect& row) {
    if (auto* p = dynamic_cast<NotePanel*>(panel))
        p->layoutIn(QRect(int(std::lround(row.x)), int(std::lround(row.y)), int(std::lround(row.width)),
                          int(std::lround(row.height))));
}

void WidgetKit::refreshNotePanel(QWidget* panel) {
    if (auto* p = dynamic_cast<NotePanel*>(panel)) p->refreshPanel();
}

// Opens the cell for typing and then puts in the first characters, if there are some. False means
// that nothing was typed, because the panel was not a NotePanel or the cell did not open; an empty
// string still counts as success.
bool WidgetKit::typeNoteCell(QWidget* panel, int tag, const std::string& inserted) {
    auto* p = dynamic_cast<NotePanel*>(panel);
    if (!p || !p->startTyping(tag)) return false;
    if (!inserted.empty()) p->typingField()->insert(QString::fromStdString(inserted));
    return true;
}

void WidgetKit::focusNoteCell(QWidget* panel, int tag) {
    // Focus is given with the Tab reason, as if the keyboard had moved there. A tag without a cell
    // is ignored.
    if (auto* p = dynamic_cast<NotePanel*>(panel))
        if (DraftScrub* cell = p->cell(tag)) cell->setFocus(Qt::TabFocusReason);
}

// Gives the focused cell's tag, or 0 for none. The parent check keeps a focused cell of another
// panel from being reported as one of this panel's.
int WidgetKit::focusedNoteCell(QWidget* panel) {
    auto* p = dynamic_cast<NotePanel*>(panel);
    auto* focus = dynamic_cast<DraftScrub*>(QApplication::focusWidget());
    if (!p || !focus || focus->parentWidget() != p) return 0;
    return int(focus->tag());
}

QWidget* WidgetKit::inspectorWindow(app::Inspector& inspector) {
    auto* made = new InspectorWindow(inspector, window_);
    // Kept hidden until someone shows it; refreshInspector only updates its contents.
    made->hide();
    return made;
}

void WidgetKit::refreshInspector(QWidget* window) {
    if (auto* w = dynamic_cast<InspectorWindow*>(window)) w->refreshInspector();
}

}  // namespace kelvo::ui
