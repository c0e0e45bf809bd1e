/*
 * Runs the Idea and Voice panels and serves as the host of the Draft session they edit. Buttons,
 * keys, typed fields and knob cells are turned into session calls; the session in turn reads and
 * changes the Project, the undo stack and the engine through the host methods here. The session
 * keeps its own flags, so a call that may change them is followed by sync(), which copies them to
 * the controller's state. create() makes the views once, layout() hands out their frames and
 * refreshViews() brings their look up to date.
 */
#include "app/controller_drafts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/controller_board.h"
#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/key_menu.h"
#include "app/parameter_bridge.h"
#include "app/surface_refresh.h"
#include "drafts/compose_draft.h"
#include "drafts/mode_knobs.h"
#include "engine/engine.h"

namespace kelvo {

namespace {

constexpr int kIdea = 2008, kVoice = 2009, kRoll = 2002, kIntoKey = 2001, kKeyPopup = 2010;
constexpr int kSing = 2003, kImport = 2004, kClick = 2005, kGrid16 = 2006, kGrid8 = 2007;
// Each knob's cell and typed field share one tag. Tag less 3300 is the knob's index and tag less
// 800 is its parameter in the bridge, so 3302 is knob 2 and parameter 2502.
constexpr int kFirstField = 3300;
// These are compared with app::KeyEvent::code and must stay in its numbering, which is not that of
// Qt::Key.
constexpr std::uint16_t kBackquote = 50, kEscape = 53, kZ = 6, kB = 11, kN = 45, kR = 15, kReturn = 36, kEnter = 76;
constexpr std::uint16_t kLeft = 123, kRight = 124, kDown = 125, kUp = 126;

bool isDraftTag(std::int64_t tag) { return tag >= kFirstField && tag < kFirstField + 4; }

// The format must take exactly two doubles. Text beyond 95 characters is cut off, not overrun.
std::string printed(const char* format, double a, double b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

bool bare(const app::KeyEvent& k) { return !k.shift && !k.control && !k.option && !k.command; }

bool textFocused() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }

// Left edge and width rounded the way every control of the rows is placed.
app::layout::Rect placed(double left, double y, double width, double height) {
    // Both edges are rounded and the width is what lies between them, so cells that share an edge
    // stay joined. A left of 10.4 with a width of 72.3 gives x 10 and width 73.
    const double x = std::round(left);
    return {x, y, std::round(left + width) - x, height};
}

}  // namespace

// The session holds this link as its host and calls back into it, so the link has to outlive the
// session; owning it by unique_ptr keeps that order.
KelvoController::DraftsLink::DraftsLink(KelvoController& c)
    : c_(c), session_(std::make_unique<drafts::DraftSession>(*this)) {}

// Defined where DraftSession is a complete type, which unique_ptr needs in order to delete it.
KelvoController::DraftsLink::~DraftsLink() = default;

void KelvoController::DraftsLink::sync() {
    // Only a change of the session's own flags is written, so the state keeps what else set it.
    const std::array<bool, 3> now{session_->active(), session_->opening(), session_->suspended()};
    // Compares with what was last written here, not with the state itself, so a flag that other
    // code has set in the meantime stays until the session's own flags change.
    if (now == synced_) return;
    synced_ = now;
    app::ControllerState& s = *c_.state_;
    s.modeActive = now[0];
    s.modeOpening = now[1];
    s.modeSuspended = now[2];
}

// Null for a tag that is not registered, which is why each use below tests the result first.
app::TaggedControl* KelvoController::DraftsLink::control(int tag) const {
    const auto it = c_.controls_.find(tag);
    return it != c_.controls_.end() ? it->second : nullptr;
}

// ---- Views ----

void KelvoController::DraftsLink::create() {
    ControlKit& kit = c_.kit_;
    c_.registerControl(kIdea, kit.draftButton("sparkle", "Idea", kIdea));
    c_.registerControl(kVoice, kit.draftButton("microphone", "Voice", kVoice));
    if (app::TaggedControl* idea = control(kIdea)) idea->setAccessibleLabel("Idea: the Idea panel");
    if (app::TaggedControl* voice = control(kVoice)) voice->setAccessibleLabel("Voice: the Voice panel");
    c_.registerControl(kRoll, kit.draftButton("dice", "Roll", kRoll));
    if (app::TaggedControl* roll = control(kRoll)) {
        roll->setTip(
            "⚄ Roll [N]\nA new idea with CHANGE, DENSITY and FEEL as they are.\n[Ctrl+Z] goes back to the one before.");
        roll->setAccessibleLabel("Roll a new idea");
    }
    c_.button("Into key", kIntoKey);
    if (app::TaggedControl* into = control(kIntoKey))
        into->setTip(
            "Into key\nMoves the open Clip's Notes into the Key first, by scale degree.\nClick again to turn it off.\n"
            "Needs a Key with a root: choose one in the Key menu.");
    createVoice();
    surface_ = kit.draftSurface();
    // Lowered beneath its siblings, because it is drawn behind the tabs and the row's controls and
    // would otherwise cover them.
    if (surface_) {
        surface_->lower();
        c_.madeWidgets_.emplace_back(surface_);
    }
    // All four knobs are made at once although the Idea panel lays out three. Each gets a cell to
    // drag and a text field; the field is given a frame only while its knob is being typed into.
    for (int i = 0; i < 4; ++i) {
        scrubs_[std::size_t(i)] = kit.draftScrub(kFirstField + i);
        if (scrubs_[std::size_t(i)]) c_.madeWidgets_.emplace_back(scrubs_[std::size_t(i)]);
        const MadeControl field = c_.field("", kFirstField + i);
        fields_[std::size_t(i)] = field.widget;
        if (field.widget) field.widget->setProperty("draftOwned", true);
    }
    for (int tag : {kIdea, kVoice, kRoll, kIntoKey, kImport, kClick, kGrid16, kGrid8})
        if (QWidget* w = c_.controlWidget(tag)) w->setProperty("draftOwned", true);
    if (QWidget* sing = c_.controlWidget(kSing)) sing->setProperty("draftOwned", true);
}

// Runs at each layout, since rows, knobs and panel views can appear after create(). Marking a
// container is enough for what it holds, because ownsView() climbs through the parents.
void KelvoController::DraftsLink::markOwnedViews() {
    // The window asks a pressed view whether it is the session's; a press elsewhere puts the
    // session aside for the one control.
    auto mark = [](QWidget* w) {
        if (w && !w->property("draftOwned").toBool()) w->setProperty("draftOwned", true);
    };
    for (const QPointer<QWidget>& w : c_.madeWidgets_) {
        if (!w) continue;
        // A widget without a tag is skipped: an invalid property would read as 0 and be judged as
        // a real tag.
        const QVariant tag = w->property("tag");
        if (tag.isValid() && ownsTag(tag.toInt())) mark(w);
    }
    for (int row = 0; row < kMaxTracks; ++row) mark(c_.rowView(row));
    for (const QPointer<QWidget>& knob : c_.knobs_) mark(knob);
    mark(c_.screen_.widget);
    if (c_.rollLink_) {
        mark(c_.rollLink_->rollView());
        mark(c_.rollLink_->pianoView());
    }
    // The top bar, the Pins area (every Pin knob scrolls in it), the Sound and Sample buttons, the
    // search field, the parameter list and the panel's own views.
    mark(c_.kit_.topBar());
    if (app::SoundViews* views = c_.panelLink_ ? c_.panelLink_->views() : nullptr) mark(views->pinsScroll());
    if (app::ListViews* views = c_.paramsLink_ ? c_.paramsLink_->views() : nullptr) mark(views->overlay());
    for (int tag : {2740, 2741, 2742}) mark(c_.controlWidget(tag));
    mark(surface_);
    for (const QPointer<QWidget>& w : scrubs_) mark(w);
    for (const QPointer<QWidget>& w : fields_) mark(w);
}

// Only collects pairs of view and frame for the caller to apply. A view that is absent from the
// list has no place in the present layout, as with the other panel's controls.
std::vector<std::pair<QWidget*, app::layout::Rect>> KelvoController::DraftsLink::layout(
    const app::layout::InstrumentFrames& frames) {
    std::vector<std::pair<QWidget*, app::layout::Rect>> out;
    markOwnedViews();
    auto put = [&](int tag, const app::layout::Rect& r) {
        if (QWidget* w = c_.controlWidget(tag)) out.emplace_back(w, r);
    };
    const app::ControllerState& s = *c_.state_;
    // The mode row's tabs at its left (its end is the roll's: Fold, Fit and the loop field).
    const app::layout::Rect& row = frames.modeRow;
    app::layout::Rect ideaTab{}, voiceTab{};
    // The tabs belong to a Track's roll, so an open bus gets none. Each is 80 wide and the second
    // starts at 84, leaving a gap of 4.
    if (s.bus < 0 && row.width > 0) {
        ideaTab = {std::round(row.x), row.y, 80, 27};
        voiceTab = {std::round(row.x + 84), row.y, 80, 27};
        put(kIdea, ideaTab);
        put(kVoice, voiceTab);
    }

    const int panel = session_->draftPanel();
    const app::layout::Rect& body = frames.panelRow;
    // With no panel open, or no room for its row, only the tabs are handed out.
    if (panel == drafts::kModeNone || body.width <= 0 || body.height <= 0) return out;
    // The surface: the tab button stretched down to the row, joined to the row.
    const app::layout::Rect tab = panel == drafts::kModeIdea ? ideaTab : voiceTab;
    const app::layout::Rect stretched{tab.x, tab.y, tab.width, body.y - tab.y};
    // The surface has to cover both the stretched tab and the row, so its frame is the smallest
    // rectangle holding the two. Both shapes are then passed relative to that frame's corner,
    // because the surface draws in its own coordinates.
    const double ux = std::min(stretched.x, body.x), uy = std::min(stretched.y, body.y);
    const double ur = std::max(stretched.x + stretched.width, body.x + body.width);
    const double ub = std::max(stretched.y + stretched.height, body.y + body.height);
    const app::layout::Rect united{std::round(ux), std::round(uy), std::round(ur) - std::round(ux),
                                   std::round(ub - uy)};
    if (surface_) {
        out.emplace_back(surface_.data(), united);
        const std::string name = std::string(panel == drafts::kModeIdea ? "Idea" : "Voice") + " panel, Scope: " +
                                 (session_->active() ? drafts::DraftSession::modeScopeTitle() : "Pattern");
        c_.kit_.setDraftSurface(surface_,
                                {stretched.x - united.x, stretched.y - united.y, stretched.width, stretched.height},
                                {body.x - united.x, body.y - united.y, body.width, body.height}, name);
    }
    const double y = std::round(body.y + body.height / 2 - 13.5);
    const double x0 = body.x + 6;
    // What is left after the margins and 266 for the other controls is shared by four knobs. A row
    // 700 wide gives (700 - 12 - 266) / 4 = 105.5, so 105; the width stays between 56 and 120.
    const double fw = std::clamp(std::floor((body.width - 12 - 266) / 4), 56.0, 120.0);
    auto knob = [&](int index, double left) {
        const app::layout::Rect r = placed(left, y, fw, 27);
        if (QWidget* scrub = scrubs_[std::size_t(index)]) out.emplace_back(scrub, r);
        // Only the knob being typed into gets its field placed. The kit may name a smaller typing
        // area within the cell; if it gives none, the field takes the whole cell.
        if (index == draftTyping_ && fields_[std::size_t(index)]) {
            const app::layout::Rect typing = scrubs_[std::size_t(index)]
                                                 ? c_.kit_.scrubTypingFrame(scrubs_[std::size_t(index)])
                                                 : app::layout::Rect{};
            out.emplace_back(fields_[std::size_t(index)].data(), typing.width > 0 ? typing : r);
        }
    };
    if (panel == drafts::kModeIdea) {
        put(kRoll, placed(x0, y, 72, 27));
        double x = x0 + 78;
        for (int i = 0; i < 3; ++i, x += fw + 4) knob(i, x);
        const double keyWidth = keyMenuWidth(fw);
        put(kKeyPopup, placed(x, y, keyWidth, 27));
        x += keyWidth + 4;
        put(kIntoKey, placed(x, y, 72, 27));
    } else {
        // The offsets add up the widths and gaps: 72 + 6 = 78, then 60 + 4 = 142 and 30 + 4 = 176.
        // The two grid buttons touch at 212, and the first knob starts 6 after them at 254.
        // Changing one width means moving all that follow.
        put(kSing, placed(x0, y, 72, 27));
        put(kImport, placed(x0 + 78, y, 60, 27));
        put(kClick, placed(x0 + 142, y, 30, 27));
        put(kGrid16, placed(x0 + 176, y, 36, 27));
        put(kGrid8, placed(x0 + 212, y, 36, 27));
        double x = x0 + 254;
        for (int i = 0; i < 4; ++i, x += fw + 4) knob(i, x);
    }
    return out;
}

double KelvoController::DraftsLink::keyMenuWidth(double minimum) const {
    // The closed title as its popup draws it, with room for the margins and the arrow.
    std::string title;
    if (app::TaggedControl* menu = control(kKeyPopup)) title = menu->title();
    if (title.empty()) title = "Key C min";
    const QWidget* menu = c_.controlWidget(kKeyPopup);
    const double measured =
        QFontMetricsF(menu ? menu->font() : QFont()).horizontalAdvance(QString::fromStdString(title)) + 8 + 32;
    // At least as wide as a knob and at most 150. A title measuring 70.2 becomes 110.2 with the
    // margins and arrow and is rounded up to 111. A knob is never wider than 120, so the cap does
    // not cut below the minimum.
    return std::ceil(std::min(std::max(measured, minimum), 150.0));
}

void KelvoController::DraftsLink::refreshViews() {
    // Changing a control here can lead to another refresh; the flag lets that inner call return at
    // once instead of recursing.
    if (inRefresh_) return;
    inRefresh_ = true;
    sync();
    const app::ControllerState& s = *c_.state_;
    const int panel = session_->draftPanel();
    if (app::TaggedControl* idea = control(kIdea)) idea->setLit(panel == drafts::kModeIdea);
    if (app::TaggedControl* voice = control(kVoice)) voice->setLit(panel == drafts::kModeVoice);
    // Modes are numbered from 1 and the stored tips from 0. A tip is set again only when its text
    // has changed, so a tip on show is not disturbed by each refresh.
    for (int mode : {1, 2}) {
        const std::string tip = session_->draftTabTip(mode);
        if (tips_[std::size_t(mode - 1)] != tip)
            if (app::TaggedControl* tab = control(mode == 1 ? kIdea : kVoice)) tab->setTip(tip);
        tips_[std::size_t(mode - 1)] = tip;
    }
    // openClipIndex() is not const, so the read-only view of the state is cast back for this one
    // call.
    auto* self = const_cast<app::ControllerState*>(&s);
    const bool clip = s.bus < 0 && self->openClipIndex() >= 0;
    c_.setControlEnabled(kIdea, clip);
    bool drums = false;
    if (s.track >= 0 && s.track < kMaxTracks)
        drums = s.project.tracks[std::size_t(s.track)].kind == std::uint8_t(TrackKind::DRUMS);
    // Both tabs need an open Clip on a Track. Voice also needs a Track that is not drums, so it
    // can be off while Idea is on.
    c_.setControlEnabled(kVoice, clip && !drums);
    refreshVoice();
    if (app::TaggedControl* into = control(kIntoKey)) into->setLit(session_->composerOptions().transpose);
    // Hidden cells are left out; they belong to a closed panel or to a knob that the open panel
    // does not use.
    for (const QPointer<QWidget>& scrub : scrubs_)
        if (scrub && scrub->isVisible()) c_.kit_.refreshDraftScrub(scrub);
    inRefresh_ = false;
}

// The mark may sit on any ancestor, so a child inside an owned panel counts as the session's
// without a mark of its own. A null view answers false.
bool KelvoController::DraftsLink::ownsView(const QWidget* view) const {
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (w->property("draftOwned").toBool()) return true;
    return false;
}

// ---- Fields ----

std::string KelvoController::DraftsLink::fieldRange(int index) const {
    // Chosen by the running session's mode, not by the open panel, since the text explains why
    // that session refused a value. In Voice the first two knobs take their limits from the knob
    // itself; the other texts are fixed and must follow the knobs' ranges.
    if (session_->draftMode() == drafts::kModeVoice) {
        if (index <= 1) {
            const drafts::ModeKnob knob = session_->modeKnob(index);
            return printed("Enter Steps from %+.2f to %+.2f", knob.low, knob.high);
        }
        if (index == 2) return "Enter semitones from −24 to +24 (or 1 oct)";
        return "Enter a speed from 0.25× to 4×";
    }
    return index == 0 ? "Enter a value from 0 to 100" : "Enter a value from −100 to +100%";
}

// Takes the value in the knob's own units. It is held to the knob's limits first and turned into a
// position after that, so a typed or stepped value beyond the end lands on the end.
void KelvoController::DraftsLink::setKnob(int index, double raw) {
    const drafts::ModeKnob knob = session_->modeKnob(index);
    session_->setModeParameter(index, drafts::normalizeKnobValue(knob, std::clamp(raw, knob.low, knob.high)));
}

// True means that the value was set. A refused text changes no knob: the session is told, the
// allowed range is shown at the field, and the caller can leave the user typing.
bool KelvoController::DraftsLink::commitField(int tag, const std::string& text) {
    if (!session_->active() || session_->closing() || ignoreFieldCommit_) return false;
    const int index = tag - kFirstField;
    // The knob count depends on the mode, so a valid draft tag can still lie past the last knob.
    if (index < 0 || index >= session_->knobCount()) return false;
    double raw = 0;
    if (!session_->fieldValue(index, text, raw)) {
        session_->refuseField();
        c_.controlHint(fieldRange(index), tag, 1);
        c_.beep();
        c_.refresh();
        return false;
    }
    setKnob(index, raw);
    return true;
}

bool KelvoController::DraftsLink::fieldCommand(int tag, int command) {
    using Command = KelvoController::FieldCommand;
    if (!isDraftTag(tag)) return false;
    const int index = tag - kFirstField;
    auto* field = qobject_cast<QLineEdit*>(c_.controlWidget(tag));
    const std::string text = field ? field->text().toStdString() : std::string();
    // Leaving the field can make it report its text. Both flags are raised around the focus change
    // so that Escape does not commit what it just dropped and Return does not commit twice. They
    // are lowered again at once, so later edits count.
    auto toRoll = [&] {
        ignoreFieldCommit_ = true;
        c_.dispatcher_.fields().ignoreFieldCommit = true;
        if (c_.rollLink_ && c_.rollLink_->rollView()) c_.rollLink_->rollView()->setFocus(Qt::OtherFocusReason);
        c_.dispatcher_.fields().ignoreFieldCommit = false;
        ignoreFieldCommit_ = false;
    };
    switch (Command(command)) {
        // The knob's present reading replaces the typed text before the focus moves, so the field
        // holds nothing refused when the session checks the fields again.
        case Command::Escape:
            if (field)
                field->setText(QString::fromStdString(c_.bridge_.parameterReading(app::kDraftKnobFirst + index)));
            toRoll();
            session_->recheckFields(index);
            typingEnded();
            c_.refresh();
            return true;
        case Command::Return:
            // Only an accepted value ends the typing. A refused one keeps the focus in the field
            // so that it can be corrected.
            if (commitField(tag, text)) {
                toRoll();
                typingEnded();
            }
            c_.refresh();
            return true;
        case Command::Up:
        case Command::Down:
        case Command::UpLarge:
        case Command::DownLarge: {
            double raw = 0;
            // Text that does not read as a value still uses up the arrow key, so it does not act
            // elsewhere.
            if (!session_->active() || !session_->fieldValue(index, text, raw)) return true;
            const drafts::ModeKnob knob = session_->modeKnob(index);
            const bool large = Command(command) == Command::UpLarge || Command(command) == Command::DownLarge;
            const int direction = Command(command) == Command::Up || Command(command) == Command::UpLarge ? 1 : -1;
            // Steps from the typed text, not from the stored value, so an edit not yet committed
            // counts. With a step of 0.5 and a large factor of 4, typed 3 goes to 3.5 on Up and to
            // 5 on the large step.
            setKnob(index, raw + direction * knob.step * (large ? knob.large : 1));
            if (field) {
                field->setText(QString::fromStdString(c_.bridge_.parameterReading(app::kDraftKnobFirst + index)));
                field->selectAll();
            }
            c_.refresh();
            return true;
        }
        default: return false;
    }
}

void KelvoController::DraftsLink::startTyping(int index) {
    if (index < 0 || index > 3 || !session_->active() || !c_.bridge_.parameterEnabled(app::kDraftKnobFirst + index))
        return;
    // Set before the layout, because layout() gives a frame only to the field whose index stands
    // here. Showing the field first would put it at its old place.
    draftTyping_ = index;
    c_.layout();
    if (QWidget* w = fields_[std::size_t(index)]) {
        if (auto* field = qobject_cast<QLineEdit*>(w)) {
            field->setText(QString::fromStdString(c_.bridge_.parameterReading(app::kDraftKnobFirst + index)));
            field->selectAll();
        }
        // The field shares the cell's place, so it is lifted above the cell before it is shown.
        if (scrubs_[std::size_t(index)]) c_.kit_.liftDraftField(scrubs_[std::size_t(index)], w);
        w->show();
        w->setFocus(Qt::OtherFocusReason);
    }
}

// Does nothing when no field is open, so it can be called after any ending. The new layout then
// leaves the field out.
void KelvoController::DraftsLink::typingEnded() {
    if (draftTyping_ < 0) return;
    draftTyping_ = -1;
    c_.layout();
}

void KelvoController::DraftsLink::resetKnob(int index) {
    if (!session_->active() || index < 0 || index >= session_->knobCount()) return;
    // Voice knobs go back to no change: speed 1, the others 0, given in their own units through
    // setKnob().
    if (session_->draftMode() == drafts::kModeVoice) {
        setKnob(index, index == drafts::kKnobSpeed ? 1.0 : 0.0);
    } else if (index == drafts::kKnobChange) {
        // The starting amount depends on the music, so it is worked out from the session's
        // baseline and the scope being edited, not from the Draft as it now stands.
        setKnob(index, compose::niceAmount(session_->baseline(), session_->modeScope()));
    } else {
        // This is a position, not a value: 0.5 is halfway along the knob's travel.
        session_->setModeParameter(index, 0.5);
    }
}

bool KelvoController::DraftsLink::scrubKey(const app::RoutedEvent& event) {
    QWidget* focus = QApplication::focusWidget();
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (scrubs_[std::size_t(i)] && focus == scrubs_[std::size_t(i)]) index = i;
    // The keys are on no knob cell, so the event is left for the other handlers.
    if (index < 0) return false;
    const app::KeyEvent& k = event.keys;
    // Shift is allowed here because it chooses the large step. Return below needs no modifier at
    // all.
    const bool plain = !k.control && !k.option && !k.command;
    if (plain && (k.code == kLeft || k.code == kRight || k.code == kUp || k.code == kDown)) {
        scrubStep(kFirstField + index, k.code == kLeft || k.code == kDown ? -1 : 1, k.shift);
        return true;
    }
    if (bare(k) && (k.code == kReturn || k.code == kEnter)) {
        startTyping(index);
        return true;
    }
    return false;
}

// ---- Knob cells ----

bool KelvoController::DraftsLink::scrubEnabled(std::int64_t tag) {
    return isDraftTag(tag) && c_.bridge_.parameterEnabled(int(tag) - 800);
}

std::string KelvoController::DraftsLink::scrubCaption(std::int64_t tag) {
    if (!isDraftTag(tag)) return {};
    const int index = int(tag) - kFirstField;
    // With no panel open the Idea names are used. A cell past the mode's last knob gets an empty
    // caption.
    const int mode = session_->draftPanel() != drafts::kModeNone ? session_->draftPanel() : drafts::kModeIdea;
    if (index >= drafts::modeKnobCount(mode)) return {};
    return mode == drafts::kModeVoice ? drafts::voiceKnob(index).name : drafts::ideaKnob(index).name;
}

std::string KelvoController::DraftsLink::scrubValue(std::int64_t tag) {
    // Without a session there is no value to read, so the cell shows none.
    return isDraftTag(tag) && session_->active() ? c_.bridge_.parameterReading(int(tag) - 800) : std::string();
}

DraftBar KelvoController::DraftsLink::scrubBar(std::int64_t tag) {
    if (!isDraftTag(tag) || !session_->active()) return {};
    const int index = int(tag) - kFirstField;
    const drafts::ModeKnob knob = session_->modeKnob(index);
    DraftBar bar;
    bar.shown = true;
    bar.to = std::clamp(c_.bridge_.parameter(int(tag) - 800), 0.0, 1.0);
    // The bar runs from the neutral point to the value. On a log knob neutral is 1: from 0.25 to 4
    // that is (0 - -2) / (2 - -2) = 0.5, the middle. A knob reaching below zero starts at 0, so
    // -24 to +24 also starts at the middle; other knobs keep the bar's default start.
    if (knob.log) {
        const double n = std::clamp(1.0, knob.low, knob.high);
        bar.from = (std::log2(n) - std::log2(knob.low)) / (std::log2(knob.high) - std::log2(knob.low));
    } else if (knob.low < 0) {
        bar.from = (0 - knob.low) / (knob.high - knob.low);
    }
    return bar;
}

void KelvoController::DraftsLink::scrubBegin(std::int64_t tag) {
    // The drag is measured from this position, so scrubBegin() has to come before the first
    // scrubDrag().
    if (isDraftTag(tag)) scrubOrigin_ = c_.bridge_.parameter(int(tag) - 800);
}

void KelvoController::DraftsLink::scrubDrag(std::int64_t tag, double offset, bool shift) {
    if (!isDraftTag(tag)) return;
    // A full sweep takes 300 of offset, or 2000 with Shift for fine setting: 150 adds 0.5 plain
    // and 0.075 with Shift. The offset counts from the start of the drag, so after running past an
    // end the pointer must come back the same way before the value moves.
    const double position = std::clamp(scrubOrigin_ + offset / (shift ? 2000.0 : 300.0), 0.0, 1.0);
    c_.bridge_.setParameter(int(tag) - 800, position);
    c_.refresh();
}

void KelvoController::DraftsLink::scrubReset(std::int64_t tag) {
    if (!isDraftTag(tag)) return;
    c_.bridge_.resetParameter(int(tag) - 800);
    c_.refresh();
}

void KelvoController::DraftsLink::scrubStep(std::int64_t tag, int direction, bool large) {
    if (!isDraftTag(tag) || !session_->active()) return;
    // The step goes through the shared field stepping, not straight to the session. All the cells
    // are redrawn afterwards, not just the one stepped.
    c_.noteFields().stepField(int(tag), direction, large);
    for (const QPointer<QWidget>& scrub : scrubs_)
        if (scrub) c_.kit_.refreshDraftScrub(scrub);
}

// ---- Actions and keys ----

bool KelvoController::DraftsLink::ownsTag(int t) const {
    // Tags whose controls may be pressed without putting the session aside; markOwnedViews() turns
    // them into marks. A new control that should leave a Draft running must fall within these
    // ranges. The ranges include both ends and have gaps: 714 and 716 belong, 715 does not.
    auto in = [t](int a, int b) { return t >= a && t <= b; };
    return in(1, 5) || in(10, 17) || in(200, 215) || in(400, 415) || in(500, 515) || in(710, 714) || t == 716 ||
           in(800, 803) || in(901, 902) || in(906, 913) || in(915, 921) || t == 924 || in(2000, 2010) || t == 2140 ||
           t == 2160 || t == 2714 || in(2720, 2722) || in(2730, 2731) || in(2740, 2742) || in(3000, 3255) ||
           in(3272, 3303);
}

// Gets the first look at an action while a session runs. True means that it is dealt with and goes
// no further; false lets the controller handle it as usual.
bool KelvoController::DraftsLink::action(const app::ActionSender& sender) {
    if (!session_->active() || session_->closing()) return false;
    const int tag = sender.tag;
    if (tag == 10 || tag == 11) {
        // While a text field has the keys, undo belongs to the typing and not to the Draft.
        if (textFocused()) return false;
        session_->modeUndo(tag == 11);
        c_.refresh();
        return true;
    }
    // Used up even when the text is refused or commits are blocked, since nobody else has a use
    // for a draft field.
    if (isDraftTag(tag)) {
        if (!ignoreFieldCommit_) commitField(tag, sender.text);
        return true;
    }
    if (session_->phraseAction(tag) || session_->composerAction(tag)) {
        sync();
        return true;
    }
    if (tag >= 200 && tag <= 215) {
        const int row = tag - 200;
        const int tracks = std::max<int>(1, c_.state_->project.trackCount);
        // Another Track's row closes the panel first and is then sent on, so the Track changes
        // with no Draft panel open. The open Track's own row, or one past the last Track, does
        // nothing but still counts as handled.
        if (row != c_.state_->track && row < tracks) {
            session_->closeDraftPanel();
            sync();
            c_.action(sender);
        }
        return true;
    }
    return false;
}

bool KelvoController::DraftsLink::modeKey(const app::RoutedEvent& event) {
    const app::KeyEvent& k = event.keys;
    const bool down = event.kind == app::EventKind::KeyDown;
    if (k.code == kBackquote && bare(k) && !textFocused()) {
        // Repeats of a held key are used up without effect, so the original is switched in once on
        // the press and out once on the release.
        const bool hear = down && !k.repeat;
        if (hear && !session_->hearOriginal()) {
            session_->setHearOriginal(true);
            c_.rollHint("The original · release ` for the Draft", 0);
        } else if (!down && session_->hearOriginal()) {
            session_->setHearOriginal(false);
            c_.hideHint();
        }
        return true;
    }
    // Only the compare key needs its release; everything below acts on the press.
    if (!down) return false;
    if (k.code == kEscape && c_.noteFields().fieldScrubbing) {
        c_.noteFields().cancelFieldScrub();
        c_.refresh();
        return true;
    }
    // Escape works from the inside out: a knob drag is cancelled first, then a take in progress.
    // Closing the panel is left to draftKey().
    if (k.code == kEscape && !textFocused() && session_->phraseBusy()) {
        session_->cancelPhraseTake();
        sync();
        return true;
    }
    // Shift makes it a redo. A held key is used up but moves only one step, so the history does
    // not run away.
    if (k.code == kZ && k.command && !k.control && !k.option) {
        if (!k.repeat) {
            session_->modeUndo(k.shift);
            sync();
            c_.refresh();
        }
        return true;
    }
    return false;
}

// Says whether Escape is free to close the panel. Each test names something that Escape should end
// or clear first; a new kind of drag, selection or open list needs its own test here, or Escape
// would close the panel over it.
bool KelvoController::DraftsLink::escapeCloses() const {
    const app::ControllerState& s = *c_.state_;
    if (session_->draftPanel() == drafts::kModeNone) return false;
    // Esc belongs to whatever else is under way first.
    const BoardLink* board = c_.boardLink_.get();
    // The view can be dragging without a gesture object, so the state's flag and the board's
    // gestures are both asked.
    const bool boardDragging =
        s.viewDrag || (board && board->port && board->port->gestures() && board->port->gestures()->dragging());
    if (s.gesture || c_.noteFields().fieldScrubbing || s.mapMacro >= 0 || boardDragging) return false;
    if (c_.panelLink_ && (c_.panelLink_->recording() || c_.panelLink_->pinDragFrom() >= 0)) return false;
    if (c_.paramsLink_ && c_.paramsLink_->open()) return false;
    if (session_->active() && session_->draftMode() == drafts::kModeVoice && session_->phraseBusy()) return false;
    QWidget* focus = QApplication::focusWidget();
    for (const QPointer<QWidget>& scrub : scrubs_)
        if (scrub && focus == scrub) return false;
    const bool onRoll = c_.rollLink_ && focus && focus == c_.rollLink_->rollView();
    const bool onBoard = board && board->focused();
    // These count only while the roll has the keys. A selection left behind in a view without the
    // focus does not keep the panel open.
    if (onRoll && (s.editor.state.selected.any() || s.editor.state.range || c_.rollLink_->editing().cursorPlaced ||
                   s.heldStep >= 0))
        return false;
    if (onBoard && !s.boardSelection.clips.empty()) return false;
    // An empty time selection, with both ends equal, does not count. A picked Marker does, even
    // without a time range.
    if ((onRoll || onBoard) && board &&
        (board->fields.timeSelection.to > board->fields.timeSelection.from || board->fields.markerPick >= 0))
        return false;
    return true;
}

bool KelvoController::DraftsLink::draftKey(const app::RoutedEvent& event) {
    const app::KeyEvent& k = event.keys;
    const bool down = event.kind == app::EventKind::KeyDown;
    if (k.code == kB && bare(k)) {
        if (down) {
            // A held key repeats its press, and only the first one starts a take; the rest are
            // used up.
            if (!k.repeat) session_->singDown();
            sync();
            return true;
        }
        // The release ends a held take; a click's take runs on to the loop's end.
        if (!session_->singHeld()) return false;
        session_->singUp();
        sync();
        return true;
    }
    if (!down) return false;
    // Repeats are used up as well, so holding Escape does not go on to act on whatever lies behind
    // the panel.
    if (k.code == kEscape && bare(k) && escapeCloses()) {
        if (!k.repeat) {
            session_->closeDraftPanel();
            sync();
        }
        return true;
    }
    // Only with an Idea session running; otherwise the key passes on unused.
    if (k.code == kN && bare(k) && session_->active() && session_->draftMode() == drafts::kModeIdea) {
        if (!k.repeat) {
            session_->rollComposer();
            sync();
        }
        return true;
    }
    if (k.code == kR && k.shift && !k.control && !k.option && !k.command) {
        if (k.repeat) return true;
        // The write cursor goes, or comes with the keys to the roll at the editor's cursor Step.
        if (c_.state_->bus < 0) {
            RollLink& roll = *c_.rollLink_;
            if (roll.editing().cursorPlaced) {
                roll.entry().removeCursor();
            } else {
                // The roll takes the keys before the cursor is placed, so the next Notes typed go
                // where the cursor shows.
                if (QWidget* view = roll.rollView()) view->setFocus(Qt::ShortcutFocusReason);
                roll.entry().placeCursor(c_.state_->editor.state.cursor);
            }
        } else {
            c_.rollHint(app::busTitle(c_.state_->project, c_.state_->bus) + " has no Notes · open a Track (1–8)", 1);
        }
        c_.refresh();
        return true;
    }
    return false;
}

// ---- The session's host ----

Project& KelvoController::DraftsLink::project() { return c_.state_->project; }
int KelvoController::DraftsLink::track() const { return c_.state_->track; }
int KelvoController::DraftsLink::bus() const { return c_.state_->bus; }
std::string KelvoController::DraftsLink::busTitle() const { return app::busTitle(c_.state_->project, c_.state_->bus); }
workspace::ClipKey KelvoController::DraftsLink::openClip() const { return c_.state_->openClip; }
int KelvoController::DraftsLink::openClipIndex() { return c_.state_->openClipIndex(); }
int KelvoController::DraftsLink::openPattern() { return c_.state_->openPattern(); }
int KelvoController::DraftsLink::openOrigin() { return c_.state_->openOrigin(); }
edit::State KelvoController::DraftsLink::editorState() const { return c_.state_->editor.state; }
bool KelvoController::DraftsLink::liveInput() const { return c_.state_->liveInput; }
void KelvoController::DraftsLink::setLiveInput(bool on) { c_.state_->liveInput = on; }
bool KelvoController::DraftsLink::recordNotes() const { return c_.state_->recordNotes; }

drafts::OpenKey KelvoController::DraftsLink::openKey() {
    // The Key menu's answer for the open Pattern, as Into key needs it.
    const compose::ProjectKey key = c_.keyMenu().openKey();
    return {key.off, key.guessed, key.root, key.scale};
}

// For a change that is only shown: the engine must get it and the views must redraw, but the
// document is not marked as unsaved. projectChanged() is the one that marks it.
void KelvoController::DraftsLink::projectShown() {
    c_.state_->pendingSubmit = true;
    ++c_.state_->editRevision;
    c_.refreshViewportSoon();
}

void KelvoController::DraftsLink::projectChanged() {
    ++c_.state_->editRevision;
    c_.state_->dirty = true;
    c_.state_->pendingSubmit = true;
}

// 0 stands for an empty stack. The session compares this number later to tell whether its own
// entry is still on top.
std::uint64_t KelvoController::DraftsLink::undoTop() const {
    return c_.state_->undoStack.empty() ? 0 : c_.state_->undoStack.back().serial;
}

// A new step makes the undone ones unreachable, so redo is emptied. Beyond the limit the oldest
// entries are dropped from the front.
void KelvoController::DraftsLink::pushUndo(const Project& before, const edit::State& editor) {
    app::ControllerState& s = *c_.state_;
    app::HistoryEntry& entry = s.undoStack.emplace_back();
    entry.project = before;
    entry.editor = editor;
    s.redoStack.clear();
    while (s.undoStack.size() > app::kUndoLimit) s.undoStack.pop_front();
}

bool KelvoController::DraftsLink::takeUndo(std::uint64_t serial, edit::State* editor) {
    app::ControllerState& s = *c_.state_;
    // Takes the entry only if it is still the top one. When something else was pushed since, the
    // serials differ, the stack is left as it is and the caller gets false. The editor is copied
    // out before the entry goes.
    if (s.undoStack.empty() || s.undoStack.back().serial != serial) return false;
    if (editor) *editor = s.undoStack.back().editor;
    s.undoStack.pop_back();
    return true;
}

// Puts back the unsaved mark as it stood when the gesture began, so a gesture taken back leaves no
// trace of a change.
void KelvoController::DraftsLink::restoreUnsavedMark() { c_.state_->dirty = c_.state_->gestureWasDirty; }
void KelvoController::DraftsLink::projectUndo(bool redo) { c_.state_->projectUndo(redo); }
bool KelvoController::DraftsLink::hasEngine() const { return dynamic_cast<Engine*>(c_.audio_.engine()) != nullptr; }
Telemetry KelvoController::DraftsLink::telemetry() { return c_.state_->telemetry; }

void KelvoController::DraftsLink::setEngineRecording(bool on) {
    if (auto* e = dynamic_cast<Engine*>(c_.audio_.engine())) e->setRecording(on);
}

bool KelvoController::DraftsLink::backgroundQA() const { return c_.options_.backgroundQA; }

void KelvoController::DraftsLink::after(std::uint64_t nanoseconds, std::function<void()> job) {
    // Whole milliseconds only: 1,500,000 ns waits 1 ms, and anything under 1,000,000 waits 0 and
    // runs when the event loop is next free. The controller is the timer's context, so the job is
    // dropped if the controller goes first.
    QTimer::singleShot(int(nanoseconds / 1'000'000), &c_, std::move(job));
}

// The returned function hands a job to the application's thread from whichever thread calls it.
// Whether the controller still lives is tested there, when the job is about to run, because it may
// go while the job is queued. With no application left the job is dropped.
std::function<void(std::function<void()>)> KelvoController::DraftsLink::mainQueue() {
    QPointer<KelvoController> alive(&c_);
    return [alive](std::function<void()> job) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [alive, job = std::move(job)] {
                    if (alive) job();
                },
                Qt::QueuedConnection);
    };
}

double KelvoController::DraftsLink::now() const { return KelvoController::uptime(); }

void KelvoController::DraftsLink::hint(const std::string& text, int tag, int kind) {
    // One special tag sends the text to the roll's hint line; any other tag places it at that
    // control.
    if (tag == drafts::kTagRollHint) c_.rollHint(text, kind);
    else c_.controlHint(text, tag, kind);
}

void KelvoController::DraftsLink::beep() { c_.beep(); }

// The flags go to the state first, since the refresh reads them from there.
void KelvoController::DraftsLink::refresh() {
    sync();
    c_.refresh();
}

void KelvoController::DraftsLink::layoutInstrument() {
    sync();
    c_.layout();
}

// Closes the typing without taking its text: the flag stops a commit while the focus moves. Unlike
// typingEnded() it asks for no layout, so the frames change at the next one.
void KelvoController::DraftsLink::abortDraftFields() {
    ignoreFieldCommit_ = true;
    if (draftTyping_ >= 0) {
        draftTyping_ = -1;
        if (c_.rollLink_ && c_.rollLink_->rollView()) c_.rollLink_->rollView()->setFocus(Qt::OtherFocusReason);
    }
    ignoreFieldCommit_ = false;
}

void KelvoController::DraftsLink::selectTrack(int track) { c_.boardLink_->tracks.selectTrack(track); }

void KelvoController::DraftsLink::showField(int index, const std::string& text) {
    if (index < 0 || index > 3) return;
    // A field in the middle of an edit keeps what the user has typed; only an idle one takes the
    // new text.
    if (app::TaggedControl* field = control(kFirstField + index); field && !field->editing()) field->setText(text);
}

std::optional<std::string> KelvoController::DraftsLink::fieldText(int index) {
    // Only the field being typed into has a text worth reading. For the others the caller gets
    // nothing and not an empty string, which would look like a cleared field.
    if (index != draftTyping_ || index < 0) return std::nullopt;
    if (app::TaggedControl* field = control(kFirstField + index)) return field->text();
    return std::nullopt;
}

// ---- The controller's hooks ----

void KelvoController::beginModeEdit() {
    drafts::DraftSession& session = draftsLink_->session();
    // The serial on top of the stack, or 0 for an empty one, lets the session recognise the
    // gesture's snapshot when the edit ends.
    session.beginModeEdit(state_->undoStack.empty() ? 0 : state_->undoStack.back().serial);
}

void KelvoController::endModeEdit() {
    // The session takes the gesture's snapshot back off the stack and keeps its own step instead.
    draftsLink_->session().endModeEdit();
    // Cleared after the session has finished the edit, so the state still shows a gesture while
    // that goes on.
    state_->gesture = false;
    draftsLink_->sync();
}

void KelvoController::closeDraftPanel() {
    draftsLink_->session().closeDraftPanel();
    draftsLink_->sync();
}

void KelvoController::suspendSession() {
    draftsLink_->session().suspendSession();
    draftsLink_->sync();
}

// True while the user types in a field that is not the session's, such as one outside the panels.
// With the focus on no text field, or on nothing, it is false.
bool KelvoController::typingAside() const {
    QWidget* focus = QApplication::focusWidget();
    if (!qobject_cast<QLineEdit*>(focus) || draftsLink_->ownsView(focus)) return false;
    // The Draft knobs' typed fields are the session's own.
    return !isDraftTag(focus->property("tag").toInt());
}

void KelvoController::resumeSession() {
    // The session is told whether a gesture or a held Step is still going on, so that it can take
    // that into account before coming back.
    draftsLink_->session().resumeSession(state_->gesture || state_->heldStep >= 0);
    draftsLink_->sync();
}

void KelvoController::finishModeOpening(int tries) {
    draftsLink_->session().finishModeOpening(tries);
    draftsLink_->sync();
}

bool KelvoController::draftKey(const app::RoutedEvent& event) { return draftsLink_->draftKey(event); }

bool KelvoController::modeKey(const app::RoutedEvent& event) { return draftsLink_->modeKey(event); }

void KelvoController::RollLink::closeSession() {
    c_.draftsLink_->session().closeSession();
    c_.draftsLink_->sync();
}

// The roll compares against the session's baseline, while the controller's method of the same name
// below gives modeDocument(). The two are not interchangeable. Both point into the session, so the
// result should not be kept.
const Project* KelvoController::RollLink::draftBaseline() {
    drafts::DraftSession& session = c_.draftsLink_->session();
    return session.active() ? &session.baseline() : nullptr;
}

// Only a Voice session has a wave to draw; in any other case the roll gets null.
const drafts::PhraseWave* KelvoController::RollLink::phraseWave() {
    drafts::DraftSession& session = c_.draftsLink_->session();
    return session.active() && session.draftMode() == drafts::kModeVoice ? &session.phraseWave() : nullptr;
}

void KelvoController::BoardLink::leaveMode() { c_.suspendSession(); }

void KelvoController::BoardLink::commitDraft() {
    c_.draftsLink_->session().commitDraft();
    c_.draftsLink_->sync();
}

void KelvoController::BoardLink::applyParkedDrafts() {
    c_.draftsLink_->session().applyParkedDrafts();
    c_.draftsLink_->sync();
}

void KelvoController::BoardLink::suspendSession() { c_.suspendSession(); }

void KelvoController::BoardLink::forgetAllDrafts() { c_.draftsLink_->session().forgetAllDrafts(); }

// Called when another song takes the place of this one. The session closes before the Drafts are
// forgotten, so whatever closing leaves behind is forgotten too and cannot be applied to the new
// song. The sync comes last, once all three calls are done.
void KelvoController::DraftsLink::songReplaced() {
    session_->closeSession();
    session_->forgetAllDrafts();
    session_->closeDraftPanel();
    draftTyping_ = -1;
    sync();
}

const Project* KelvoController::draftBaseline() const {
    drafts::DraftSession& session = draftsLink_->session();
    return session.active() ? &session.modeDocument() : nullptr;
}

// The argument is ignored: the session compares its own documents.
bool KelvoController::draftDiffers(const Project&) const { return draftsLink_->session().draftDiffers(); }

bool KelvoController::phraseBusy() const { return draftsLink_->session().phraseBusy(); }

// What the engine should play: the session's choice while the original is being heard, otherwise
// the Project passed in. A reference is returned and nothing is copied here, so it is good only as
// long as its source.
const Project& KelvoController::heardProject(const Project& live) {
    drafts::DraftSession& session = draftsLink_->session();
    return session.active() && session.hearOriginal() ? session.heardProject() : live;
}

}  // namespace kelvo
