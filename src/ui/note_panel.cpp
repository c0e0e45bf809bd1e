/*
 * Connects the Note cells model to the widgets that show it. Gestures on the cells go through the
 * owner to the model, and the owner's change callback then brings a refresh. Key presses pass
 * through the panel's event filter, which moves the focus between cells and opens one shared
 * typing field over the cell whose tag the model holds in `noteTyping`. Starting and ending typing
 * both finish in `layoutIn`, which reads that tag to lift or hide the field, so the model's typing
 * state has to change before the layout runs.
 */
#include "ui/note_panel.h"

#include <QKeyEvent>

#include <cmath>

#include "ui/theme.h"
#include "ui/tip.h"

namespace kelvo::ui {

namespace {

QRect rectOf(const app::shell::Rect& r) {
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)), int(std::lround(r.height)));
}

constexpr const char* kSlideTip =
    "SLIDE\nThe selected Notes glide into the next Note.\nA click sets it on all of them; lit, a click takes it off.";
constexpr const char* kAccentTip =
    "ACC\nThe selected Notes hit harder.\nA click sets it on all of them; lit, a click takes it off.";

}  // namespace

// A span from 0.2 to 0.7 gives a = 0.2 and b = 0.7; a point at 0.7 gives 0.7 for both, and `from`
// is ignored.
ScrubBar NotePanelOwner::scrubBar(std::int64_t tag) {
    const app::CellBar bar = cells_.noteScrubBar(int(tag));
    // A point is a mark at `to` alone.
    return {.visible = bar.shown, .mark = bar.point, .a = bar.point ? bar.to : bar.from, .b = bar.to};
}

// The model moves first and the change is reported after, so the views that redraw read the new
// value.
void NotePanelOwner::scrubDrag(std::int64_t tag, double offset, bool shift) {
    cells_.noteScrubDrag(int(tag), offset, shift);
    changed();
}

// The tag is not needed: the model ends whichever scrub it has running.
void NotePanelOwner::scrubEnd(std::int64_t) {
    cells_.noteScrubEnd();
    changed();
}

void NotePanelOwner::scrubReset(std::int64_t tag) {
    cells_.noteScrubReset(int(tag));
    changed();
}

// A keyboard step goes straight to the fields, with no scrub begun or ended around it.
void NotePanelOwner::scrubStep(std::int64_t tag, int direction, bool large) {
    cells_.fields().stepField(int(tag), direction, large);
    changed();
}

// The model is held by reference here and in the owner, so it must outlive the panel. Cells and
// toggles start hidden; `layoutIn` shows those the model places.
NotePanel::NotePanel(app::NoteCells& cells, QWidget* parent) : QWidget(parent), cells_(cells), owner_(cells) {
    for (std::size_t i = 0; i < app::kNoteCells.size(); ++i) {
        auto* cell = new DraftScrub(app::kNoteCells[i], &owner_, this);
        cell->setFocusPolicy(Qt::StrongFocus);
        // The window's chain hands a focused cell's keys to the controller's cell keys.
        cell->setProperty("responderKind", "draftScrub");
        // Lets `cellKey` see a focused cell's key presses before the cell itself does.
        cell->installEventFilter(this);
        cell->hide();
        cellViews_[i] = cell;
    }
    // Paired by index with `kNoteToggles`, so the order here must match the order there.
    const std::pair<const char*, const char*> toggles[2] = {{"SLIDE", kSlideTip}, {"ACC", kAccentTip}};
    for (std::size_t i = 0; i < 2; ++i) {
        auto* toggle = new NoteToggle(toggles[i].first, app::kNoteToggles[i], nullptr, this);
        toggle->setFont(monoFont(11));
        toggle->setAccessibleName(i == 0 ? "Slide of the selected notes" : "Accent of the selected notes");
        setTipText(toggle, toggles[i].second);
        const int tag = app::kNoteToggles[i];
        // `setChanged` holds a single callback, so a caller that installs its own replaces the
        // refresh set below. The direct `refreshPanel` keeps the toggles right in that case too.
        connect(toggle, &QAbstractButton::clicked, this, [this, tag] {
            cells_.noteToggle(tag);
            owner_.changed();
            refreshPanel();
        });
        toggle->hide();
        toggles_[i] = toggle;
    }
    typing_ = new InstrumentField(0, 11, 2, false, nullptr);
    typing_->setParent(this);
    typing_->hide();
    typing_->installEventFilter(this);
    // Set last: `refreshPanel` walks the cell and toggle arrays without null checks, so they must
    // be filled before a change can be reported.
    owner_.setChanged([this] { refreshPanel(); });
}

// Null for a tag that is no cell. `layoutIn` relies on this to hide the typing field when nothing
// is being typed.
DraftScrub* NotePanel::cell(int tag) const {
    for (std::size_t i = 0; i < app::kNoteCells.size(); ++i)
        if (app::kNoteCells[i] == tag) return cellViews_[i];
    return nullptr;
}

NoteToggle* NotePanel::toggle(int tag) const {
    return tag == app::kNoteToggles[0] ? toggles_[0] : tag == app::kNoteToggles[1] ? toggles_[1] : nullptr;
}

// The row is kept so that typing can lay the panel out again without its parent. The model gets
// the same size at origin 0, 0, because the cells are placed in the panel's own coordinates.
void NotePanel::layoutIn(const QRect& row) {
    row_ = row;
    setGeometry(row);
    const app::NotePanelLayout l = cells_.layout({0, 0, double(row.width()), double(row.height())});
    for (std::size_t i = 0; i < cellViews_.size(); ++i) {
        cellViews_[i]->setVisible(l.placed[i]);
        if (l.placed[i]) cellViews_[i]->setGeometry(rectOf(l.cells[i]));
    }
    for (std::size_t i = 0; i < toggles_.size(); ++i) {
        toggles_[i]->setVisible(l.togglePlaced[i]);
        if (l.togglePlaced[i]) toggles_[i]->setGeometry(rectOf(l.toggles[i]));
    }
    // Runs after the cells have their geometry, so the field follows its cell when the row moves.
    // `toAlignedRect` rounds outwards: a frame from 10.3 to 20.6 becomes 10 to 21.
    if (DraftScrub* typed = cell(cells_.noteTyping)) {
        typing_->setOverScrub(true);
        typing_->setGeometry(typed->typingFrame().toAlignedRect());
        typed->liftField(typing_);
        typing_->show();
    } else {
        typing_->setOverScrub(false);
        typing_->hide();
    }
    refreshPanel();
}

void NotePanel::refreshPanel() {
    // `isHidden` asks about the cell's own flag, so placed cells are refreshed even while a parent
    // is not on screen.
    for (DraftScrub* c : cellViews_) {
        if (c->isHidden()) continue;
        c->refreshShown();
        setTipText(c, QString::fromStdString(cells_.noteScrubTip(int(c->tag()))));
    }
    for (std::size_t i = 0; i < toggles_.size(); ++i) {
        const app::ToggleLook look = cells_.toggleLook(app::kNoteToggles[i]);
        toggles_[i]->setLit(look.lit);
        toggles_[i]->setMixed(look.mixed);
    }
}

// False when the tag is no cell or the model refuses, and the field is then left untouched.
bool NotePanel::startTyping(int tag) {
    DraftScrub* c = cell(tag);
    if (!c || !cells_.noteScrubTyping(tag)) return false;
    // Mixed Feel values show as the placeholder: a typed value then sets them all alike.
    const std::string value = cells_.noteScrubValue(tag);
    // The feel tags follow each other from `kNudge`, so the difference is the index. Notes with a
    // low of 40 and a high of 80 are mixed; no notes, or all at 40, are not.
    const bool mixed = app::isFeelField(tag) && [&] {
        const edit::Editor::FeelRange r = cells_.fields().feelStats(tag - app::field::kNudge);
        return r.count > 0 && r.low != r.high;
    }();
    // `setText` also clears the modified flag, which is how the arrow keys later tell an untouched
    // field from a typed draft.
    typing_->QLineEdit::setText(mixed ? QString() : QString::fromStdString(value));
    typing_->setPlaceholderText(mixed ? QString::fromStdString(value) : QString());
    static const char* const kFeelNames[3] = {"Nudge of the selected notes", "Chance of the selected notes",
                                              "Ratchet of the selected notes"};
    typing_->setAccessibleName(app::isFeelField(tag) ? kFeelNames[tag - app::field::kNudge]
                                                     : QString::fromStdString(cells_.noteScrubCaption(tag)));
    // The field is placed and shown before it takes the focus. With its text selected, the first
    // character typed replaces the old value.
    layoutIn(row_);
    typing_->setFocus(Qt::OtherFocusReason);
    typing_->selectAll();
    return true;
}

void NotePanel::commitTyping() {
    // Copied now, because the tag is still needed for the focus after typing has ended. Zero means
    // nothing is being typed.
    const int tag = cells_.noteTyping;
    if (tag == 0) return;
    const std::string text = typing_->QLineEdit::text().toStdString();
    if (app::isFeelField(tag)) cells_.fields().commitFeelField(tag - app::field::kNudge, text);
    else cells_.fields().commitNoteField(tag, text);
    endTyping();
    if (DraftScrub* c = cell(tag)) c->setFocus(Qt::OtherFocusReason);
}

// Leaves typing without applying the text. The model is told first, since `layoutIn` keeps the
// field up while `noteTyping` names a cell.
void NotePanel::endTyping() {
    cells_.noteTypingEnded();
    layoutIn(row_);
    owner_.changed();
}

// True means the key was consumed. The keypad flag is masked out, or Enter on the keypad would
// fail the test for no modifiers below.
bool NotePanel::cellKey(DraftScrub* c, QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool shift = mods & Qt::ShiftModifier;
    const int tag = int(c->tag());
    switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
        case Qt::Key_Right:
        case Qt::Key_Up:
            if (!plain) return false;
            owner_.scrubStep(tag, key->key() == Qt::Key_Left || key->key() == Qt::Key_Down ? -1 : 1, shift);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods != Qt::NoModifier) return false;
            startTyping(tag);
            return true;
        case Qt::Key_Escape:
            cells_.fields().cancelFieldScrub();
            c->clearFocus();
            owner_.changed();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            if (mods & (Qt::ControlModifier | Qt::MetaModifier)) return false;
            // Shift+Tab may arrive as Backtab or as Tab with Shift, and both walk back. The key is
            // consumed even when there is no next cell, so Qt's own tab order does not take over.
            const bool back = key->key() == Qt::Key_Backtab || shift;
            const QRect local(0, 0, row_.width(), row_.height());
            if (DraftScrub* next =
                    cell(cells_.noteWalkFrom(tag, back, {0, 0, double(local.width()), double(local.height())})))
                next->setFocus(Qt::TabFocusReason);
            return true;
        }
        default: break;
    }
    const QString typed = key->text();
    // The size test matters: a key without text gives an empty string, which `contains` would
    // accept.
    if (plain && typed.size() == 1 && QString("0123456789-.,").contains(typed)) {
        // Typing starts with the old value selected, so the inserted character replaces it.
        if (startTyping(tag)) typing_->insert(typed);
        return true;
    }
    return false;
}

bool NotePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == typing_) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            commitTyping();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            const int tag = cells_.noteTyping;
            endTyping();
            if (DraftScrub* c = cell(tag)) c->setFocus(Qt::OtherFocusReason);
            return true;
        }
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            const int tag = cells_.noteTyping;
            // An unedited field sends an empty draft, so the value merely on display is not passed
            // off as typed text.
            const std::string draft = typing_->isModified() ? typing_->QLineEdit::text().toStdString() : std::string();
            // The field is rewritten only if the step succeeded and the same cell is still being
            // typed. Clearing the modified flag makes the next arrow press start from an unedited
            // field again.
            if (cells_.noteTypingStep(draft, key->key() == Qt::Key_Up ? 1 : -1, mods & Qt::ShiftModifier) &&
                cells_.noteTyping == tag) {
                typing_->QLineEdit::setText(QString::fromStdString(cells_.noteScrubValue(tag)));
                typing_->setPlaceholderText(QString());
                typing_->setModified(false);
                typing_->selectAll();
            }
            owner_.changed();
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const int tag = cells_.noteTyping;
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            // Committing comes before the walk, so the next cell is chosen with the value applied.
            // It also puts the focus back on the old cell, where it stays if the walk finds none.
            commitTyping();
            const int next = cells_.noteWalkFrom(tag, back, {0, 0, double(row_.width()), double(row_.height())});
            if (DraftScrub* c = cell(next)) c->setFocus(Qt::TabFocusReason);
            return true;
        }
        // Other keys, such as digits and Backspace, go on to the field itself.
        return false;
    }
    for (DraftScrub* c : cellViews_)
        if (watched == c) return cellKey(c, key);
    return QWidget::eventFilter(watched, event);
}

}  // namespace kelvo::ui
