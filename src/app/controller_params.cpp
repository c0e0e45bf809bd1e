/*
 * Ties the parameter list and its Macro table to the controller: create() makes the views, Map
 * mode and Macro editing once, and until then, or with a kit that makes no list views, the list
 * counts as closed. Text or focus in the search field opens it, and refreshList() then rebuilds
 * the rows, sizes the overlay and places or updates the table's controls. Those controls stand in
 * the controller's registry under tags that encode row and part, which action() and fieldCommand()
 * decode again. Moving the keys can commit a field, so several paths raise ignoreFieldCommit
 * around the move.
 */
#include "app/controller_params.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/browser_items.h"
#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/perf_probe.h"
#include "sound/knobs.h"
#include "sound/macros.h"

namespace kelvo {

namespace {

using app::layout::Rect;

constexpr int kSearchField = 2742;
// Eight tags belong to each row, so row 3's button 2 is 12000 + 3 * 8 + 2 = 12026, and 26 / 8 and
// 26 % 8 give back 3 and 2. Placing, refreshing and action() all rely on this same arithmetic.
constexpr int kTableButtonFirst = 12000, kTableButtonLast = kTableButtonFirst + app::kListSlots * 8 * 4 - 1;
// Four tags belong to each row, so the range covers 256 rows. It must end below kTableButtonFirst,
// because refreshMacroTable() tells a button from a field by that limit alone.
constexpr int kTableFieldLast = app::kMacroFieldFirst + 1023;
// Head rows use buttons 0 to 4 and target rows only this one, so the button number alone tells
// action() to unmap rather than call tableButton().
constexpr int kUnmapButton = 5;
constexpr std::uint16_t kSlashKey = 44, kFKey = 3, kCKey = 8, kEscapeKey = 53, kReturnKey = 36, kEnterKey = 76;
constexpr std::uint16_t kLeftKey = 123, kRightKey = 124, kDownKey = 125, kUpKey = 126;

// Walks up the parents from w and counts w itself as inside. A null on either side gives false.
bool inside(const QWidget* w, const QWidget* in) {
    for (; w && in; w = w->parentWidget())
        if (w == in) return true;
    return false;
}

}  // namespace

KelvoController::ParamsLink::ParamsLink(KelvoController& c) : c_(c) {}
KelvoController::ParamsLink::~ParamsLink() {
    // The inline value field goes with the views; the registry forgets it first.
    if (views_ && views_->editorTag() != 0) c_.controls_.erase(views_->editorTag());
}

// The order matters: Map mode needs the views' model, and Macro editing needs both the model and
// Map mode. The members are declared in the same order, so they are destroyed in reverse, with the
// views last.
void KelvoController::ParamsLink::create() {
    if (views_) return;
    views_ = c_.kit_.listViews(*c_.state_, *c_.panelLink_, &c_.macroValues_, *this);
    if (!views_) return;
    app::ParameterList& model = views_->model();
    map_ = std::make_unique<app::MapMode>(*c_.state_, *this, c_.macroValues_, model.macroOpen);
    macros_ = std::make_unique<app::MacroEditing>(*c_.state_, *this, model, *map_, c_.macroValues_);
    if (auto* field = qobject_cast<QLineEdit*>(searchField())) {
        field->setProperty("searchField", true);
        // Typing searches; the first key opens the list when the field took the keys without it.
        QObject::connect(field, &QLineEdit::textChanged, field, [this](const QString& text) {
            // searchCleared() empties the field with this flag up; without the test, its
            // textChanged signal would run a search and open the list that is just closing.
            if (ignoreEdits_ || !views_) return;
            views_->model().setSearch(text.toStdString());
            if (!open()) openList();
            else c_.refresh();
        });
    }
    // The overlay is the context object, so the connection ends with it and no focus change
    // reaches this object through a destroyed list.
    QObject::connect(qApp, &QApplication::focusChanged, views_->overlay(),
                     [this](QWidget*, QWidget* now) { listFocusMoved(now); });
    // The first 32 rows are made half a second after launch, unless the list opened by then.
    QTimer::singleShot(500, views_->overlay(), [this] {
        if (views_ && !open()) views_->model().prewarm(32);
    });
}

QWidget* KelvoController::ParamsLink::searchField() const { return c_.controlWidget(kSearchField); }

// Safe to call on an open list: it takes the keys if needed, searches for the text the field holds
// and lays out again.
void KelvoController::ParamsLink::openList() {
    if (!views_) return;
    // refreshList() closes an open list under this same condition, so the two tests must stay in
    // step, or a list opened here would close at the next refresh.
    if (c_.state_->move >= 0) return;
    // A Draft session still waiting for the engine is closed first.
    if (c_.state_->modeOpening) {
        c_.draftsLink_->session().closeSession();
        c_.draftsLink_->sync();
    }
    QWidget* field = searchField();
    // Taking the keys can fire focusChanged at once, and listFocusMoved() then calls openList()
    // while the list is still closed. That inner call finds the field focused and goes no deeper;
    // the lines below then run again for the outer call, so they must bear repeating.
    if (field && !field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
    // The model gets the field's present text before it opens, so text already standing in the
    // field filters the first build.
    if (auto* line = qobject_cast<QLineEdit*>(field)) views_->model().setSearch(line->text().toStdString());
    views_->model().openList();
    // The overlay's frame follows the rows it holds.
    c_.layout();
}

void KelvoController::ParamsLink::closeList(bool rollTakesKeys) {
    if (open()) views_->model().closeList(rollTakesKeys);
}

// Returns the overlay with its frame for the caller to place, or nothing while the list is closed.
// The rows are arranged here for that same size, so the frame must be used as returned.
std::vector<std::pair<QWidget*, Rect>> KelvoController::ParamsLink::layout(
    const app::layout::InstrumentFrames& frames) {
    std::vector<std::pair<QWidget*, Rect>> out;
    column_ = frames.soundPanel;
    if (!open() || !views_->overlay()) return out;
    const perf::Scope timed(perf::Section::ListLayout);
    // From 6 above the search field upward, never over the screen.
    const Rect& col = column_;
    const double fieldTop = col.y + col.height - 26;
    const Rect screen = app::layout::screenInPanel(col);
    const double screenBottom = screen.y + screen.height;
    const double rows = views_->model().height();
    // The list wants its rows plus 10, with at least 48 for the rows, but gets no more than the
    // room between screen and search field. With fieldTop 674 and screenBottom 200 the room is
    // 468: rows of 300 give 310, rows of 20 give 58, and rows of 900 give 468. The outer max keeps
    // a column too short for any list from giving a negative height.
    const double h = std::max(std::min(std::max(rows, 48.0) + 10, fieldTop - 6 - screenBottom), 0.0);
    // The bottom edge stays 6 above the field and the top moves with the height: with fieldTop 674
    // and h 310 the frame starts at 358.
    const Rect frame{col.x, fieldTop - 6 - h, col.width, h};
    out.push_back({views_->overlay(), frame});
    views_->arrange(frame.width, frame.height);
    views_->overlay()->raise();
    return out;
}

void KelvoController::ParamsLink::refreshList() {
    // The steps below can ask the controller for a refresh, which leads back here; the flag turns
    // such an inner call away, so the model is not rebuilt halfway through.
    if (!views_ || refreshing_) return;
    const perf::Scope timed(perf::Section::ListRefresh);
    refreshing_ = true;
    if (map_) map_->check();
    app::ParameterList& model = views_->model();
    if (model.open && c_.state_->move >= 0) model.closeList(false);
    // What the list was built for and its height are kept from before the model's refresh, since
    // comparing them afterwards is how a new build is noticed.
    const std::string before = model.builtFor;
    const double height = model.height();
    model.refreshList();
    QWidget* overlay = views_->overlay();
    // The model is asked again here because the lines above may have closed it.
    if (model.open) {
        // A build changes the list's height, and so the overlay's frame.
        if (model.builtFor != before || model.height() != height || overlay->isHidden()) c_.layout();
        overlay->show();
        overlay->raise();
        // The table is made anew only when the build or the document's width differs from what
        // tableFor_ recorded; otherwise its controls stay, and with them a field being edited. The
        // test comes after c_.layout(), so it sees the width as laid out. With a bus chosen
        // tableFor_ stays empty, and placeMacroTable() is called each time but returns early.
        if (views_->document() && tableFor_ != model.builtFor + "|" + std::to_string(views_->document()->width()))
            placeMacroTable();
        else refreshMacroTable();
    } else {
        if (overlay && !overlay->isHidden()) overlay->hide();
        if (!table_.empty()) clearMacroTable();
    }
    refreshing_ = false;
}

// Returns true when the key is taken. The search field is handled first, because it is itself a
// text editor and the general test for text editors below would pass its arrows and Escape by.
bool KelvoController::ParamsLink::key(const app::RoutedEvent& event) {
    if (!views_) return false;
    const app::KeyEvent& k = event.keys;
    const bool plain = !k.shift && !k.control && !k.option && !k.command;
    app::ParameterList& model = views_->model();
    QWidget* focus = QApplication::focusWidget();
    if (model.open && focus && focus == searchField()) {
        // Shift is let through, as it selects the larger or alternate arrow commands; with Return
        // and Escape it makes no difference.
        if (k.control || k.option || k.command) return false;
        using app::ListCommand;
        ListCommand command = ListCommand::Other;
        switch (k.code) {
            case kUpKey: command = k.shift ? ListCommand::ShiftUp : ListCommand::Up; break;
            case kDownKey: command = k.shift ? ListCommand::ShiftDown : ListCommand::Down; break;
            case kLeftKey: command = k.shift ? ListCommand::ShiftLeft : ListCommand::Left; break;
            case kRightKey: command = k.shift ? ListCommand::ShiftRight : ListCommand::Right; break;
            case kReturnKey:
            case kEnterKey: command = ListCommand::Return; break;
            case kEscapeKey: command = ListCommand::Escape; break;
            default: return false;
        }
        // A command the model declines is not taken, so the key remains available to whatever
        // handles it next.
        if (!model.command(command)) return false;
        c_.refresh();
        return true;
    }
    if (event.responder == app::Responder::TextEditor) return false;
    if (k.code == kEscapeKey && plain) {
        // A drag under way is asked before the open list, and the return keeps the same press from
        // also closing the list.
        if (model.dragFrom >= 0) {
            model.handleEnd(false);
            return true;
        }
        if (model.open) {
            closeList(true);
            return true;
        }
        return false;
    }
    if ((k.code == kSlashKey && plain) || (k.code == kFKey && k.command && !k.shift && !k.option && !k.control)) {
        // A held key repeats; the repeats are still taken, so they reach nothing else, but they do
        // not open the list again.
        if (!k.repeat) openList();
        return true;
    }
    return false;
}

// Translates C and Escape for Map mode and leaves other keys alone. Presses and releases both have
// to arrive here, since a mapping held with C ends when the key is let go.
bool KelvoController::ParamsLink::macroKey(const app::RoutedEvent& event) {
    if (!map_) return false;
    const app::KeyEvent& k = event.keys;
    app::MapKey key;
    key.key = k.code == kCKey ? app::MapKey::C : k.code == kEscapeKey ? app::MapKey::Escape : app::MapKey::Other;
    if (key.key == app::MapKey::Other) return false;
    key.down = event.kind == app::EventKind::KeyDown;
    key.repeat = k.repeat;
    key.modifiers = k.shift || k.control || k.option || k.command;
    // Map mode is told when a text field has the keys, so that it can tell a typed letter c from
    // the held key.
    key.typing = event.responder == app::Responder::TextEditor;
    return map_->macroKey(key);
}

void KelvoController::ParamsLink::endMap() {
    if (map_) map_->endMap();
}

// A knob's tag gives its slot, knobRows gives the slot's row, and the row gives the code. If slot
// 3 maps to row 7, tag kListKnobFirst + 3 yields rows[7].code. A tag outside the present slots, or
// a missing list, gives -1.
int KelvoController::ParamsLink::panelCode(int tag) const {
    const app::ParameterList* m = list();
    if (!m || tag < app::kListKnobFirst || tag - app::kListKnobFirst >= int(m->knobRows.size())) return -1;
    return m->rows[std::size_t(m->knobRows[std::size_t(tag - app::kListKnobFirst)])].code;
}

// The same lookup as panelCode(), giving the row's title, or an empty string for a tag outside the
// slots.
std::string KelvoController::ParamsLink::panelCaption(int tag) const {
    const app::ParameterList* m = list();
    if (!m || tag < app::kListKnobFirst || tag - app::kListKnobFirst >= int(m->knobRows.size())) return {};
    return m->rows[std::size_t(m->knobRows[std::size_t(tag - app::kListKnobFirst)])].title;
}

void KelvoController::ParamsLink::listFocusMoved(QWidget* now) {
    // The search field taking the keys opens the list.
    if (now && now == searchField() && !open()) {
        openList();
        return;
    }
    if (!open() || focusPending_) return;
    // No focus at all is the window losing the keys; they come back to the same view.
    if (!now) return;
    // Several focus moves within one turn of the event loop share a single check. The check waits
    // for the turn to end and then reads the focus afresh, so a control that hands the keys
    // straight back does not close the list.
    focusPending_ = true;
    QTimer::singleShot(0, views_->overlay(), [this] {
        focusPending_ = false;
        listFocusCheck();
    });
}

void KelvoController::ParamsLink::listFocusCheck() {
    if (!open()) return;
    QWidget* now = QApplication::focusWidget();
    // The list stays open while the keys are in the search field, anywhere in the overlay, the
    // table's fields included, or nowhere at all.
    if (!now || now == searchField() || inside(now, views_->overlay())) return;
    // False, because another view has taken the keys and should keep them.
    closeList(false);
}

// The Macro table

void KelvoController::ParamsLink::clearMacroTable() {
    for (auto& [tag, view] : table_) {
        // The registry entry goes even when the view is already destroyed, so no tag is left
        // leading to a dead control.
        c_.controls_.erase(tag);
        if (!view) continue;
        view->hide();
        // This can run from a click or a commit in one of these same views, by way of the refresh
        // that follows it; deleting at once would destroy the sender while its own handler is
        // still on the stack.
        view->deleteLater();
    }
    table_.clear();
    tableFor_.clear();
}

// Null both for a tag that is not in the table and for a view destroyed since, as the table holds
// guarded pointers.
QWidget* KelvoController::ParamsLink::tableView(int tag) const {
    for (const auto& [t, view] : table_)
        if (t == tag) return view;
    return nullptr;
}

void KelvoController::ParamsLink::placeMacroTable() {
    clearMacroTable();
    // Clearing comes before this test, so a change to a bus or a closed list also removes the old
    // controls.
    if (!open() || c_.state_->bus >= 0 || !views_->document()) return;
    QWidget* doc = views_->document();
    const app::ParameterList& m = views_->model();
    const Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, kMaxTracks - 1))];
    // The remove button keeps 10 free at the right and is 18 wide: a document 400 wide puts it at
    // 372. The fields share the space from 126 up to 4 before it.
    const double pinX = doc->width() - 10 - 18, sliderX = 126;
    tableFor_ = m.builtFor + "|" + std::to_string(doc->width());
    // Parents, places and shows one control, then enters it in the registry and the table. A kit
    // that makes no widget leaves no trace; a widget without a control is still tabled, so it is
    // cleared with the rest.
    auto put = [&](const MadeControl& made, int tag, const Rect& frame, const std::string& tip) {
        if (!made.widget) return;
        made.widget->setParent(doc);
        made.widget->setProperty("tag", tag);
        made.widget->setGeometry(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
        made.widget->show();
        if (made.control) {
            c_.controls_[tag] = made.control;
            if (!tip.empty()) made.control->setTip(tip);
        }
        table_.push_back({tag, made.widget});
    };
    for (int i = 0; i < int(m.rows.size()); ++i) {
        const app::ListRow& r = m.rows[std::size_t(i)];
        // Rows without a Macro, or naming one the Track no longer has, get no controls; this also
        // guards the index into t.macros.
        if (r.macro < 0 || r.macro >= t.macroCount) continue;
        const Macro& macro = t.macros[std::size_t(r.macro)];
        const double y = m.top(i) + 3;
        const std::string name = macros::name(t, r.macro);
        if (r.kind == app::kMacroHeadRow) {
            struct Button {
                const char* title;
                double x, width;
                const char* tip;
            };
            // The position in this array is the button number in the tag, and refreshMacroTable()
            // lights 0, 1 and 2 by it, so the order cannot change alone. Remove reaches to the
            // right edge of the × column between 50 and 64 wide: a document 290 wide gives 262 +
            // 18 - 220 = 60.
            const Button buttons[] = {
                {"Uni", 22, 36, "Uni\nUnipolar: the Macro runs from 0 to 100 %."},
                {"Bi", 58, 30,
                 "Bi\nBipolar: the Macro runs from \u2212100 to +100 %.\nEach target has its own amount at \u2212100 "
                 "%."},
                {"\u26d3 Map", 96, 58,
                 "\u26d3 Map\nTurn knobs to make them targets; the Macro plays at +100 %.\nOr hold [C] instead.\nClick "
                 "again or [Esc] finishes."},
                {"Rename", 158, 58, ""},
                {"Remove", 220, std::clamp(pinX + 18 - 220, 50.0, 64.0),
                 "Remove\nRemoves this Macro with its Lanes and Locks.\n[Ctrl+Z] brings it back."},
            };
            for (int b = 0; b < 5; ++b) {
                const int tag = kTableButtonFirst + i * 8 + b;
                put(c_.kit_.button(buttons[b].title, tag), tag, {buttons[b].x, y, buttons[b].width, 18},
                    buttons[b].tip);
            }
        } else if (r.kind == app::kMacroTargetRow && r.target >= 0 && r.target < macro.targetCount) {
            const int n = macro.bipolar ? 3 : 2;
            // The width left after the 4 wide gaps is shared equally and rounded down. With pinX
            // 372 there are 242: two fields get (242 - 4) / 2 = 119 each, three get (242 - 8) / 3
            // = 78. The floor of 60 keeps the widths positive in a narrow document.
            const double w = std::floor((std::max(pinX - 4 - sliderX, 60.0) - 4 * (n - 1)) / n);
            const std::string target = r.title;
            int k = 0;
            for (int field : {0, 1, 2}) {
                // The amount at -100 % exists only for a bipolar Macro. The field number in the
                // tag stays fixed while k counts places, so on a unipolar row 5 the Window field
                // has tag 9022 but stands second, with no gap.
                if (field == 1 && !macro.bipolar) continue;
                const int tag = app::kMacroFieldFirst + i * 4 + field;
                const std::string tip =
                    field == 2 ? "Window\nThe part of " + name + "'s travel that moves " + target + ".\nBelow it " +
                                     target + " stays; above it, the whole amount.\nType it as FROM\u2013TO in %."
                               : std::string("Amount at ") + (field == 0 ? "+" : "\u2212") + "100 %\nHow far " + name +
                                     " moves " + target +
                                     ".\n[\u2191] [\u2193] adjust it, with [Shift] by more.\nType an amount; [Return] "
                                     "applies, [Esc] leaves.";
                put(c_.kit_.field(tag, 10, 1, true), tag, {sliderX + k * (w + 4), y, w, 18}, tip);
                ++k;
            }
            const int tag = kTableButtonFirst + i * 8 + kUnmapButton;
            const std::string label = name + " no longer moves " + target;
            put(c_.kit_.button("\u00d7", tag), tag, {pinX, y, 18, 18}, "Remove the target\n" + label + ".");
            // The button shows only a × sign, so assistive tools are given the sentence instead.
            if (QWidget* glyph = tableView(tag)) glyph->setAccessibleName(QString::fromStdString(label));
        }
    }
    // New controls get their texts and lit states from the same code that updates standing ones.
    refreshMacroTable();
}

// Brings standing controls up to date without remaking them, skipping a view that is gone or a tag
// no longer registered.
void KelvoController::ParamsLink::refreshMacroTable() {
    if (!open() || c_.state_->bus >= 0 || !macros_) return;
    const app::ParameterList& m = views_->model();
    const Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, kMaxTracks - 1))];
    for (const auto& [tag, view] : table_) {
        const auto it = c_.controls_.find(tag);
        if (!view || it == c_.controls_.end() || !it->second) continue;
        app::TaggedControl& control = *it->second;
        if (tag >= kTableButtonFirst) {
            const int row = (tag - kTableButtonFirst) / 8, button = (tag - kTableButtonFirst) % 8;
            if (row >= int(m.rows.size())) continue;
            const int macro = m.rows[std::size_t(row)].macro;
            if (macro < 0 || macro >= t.macroCount) continue;
            // Button 0 is lit when bipolar is false and button 1 when it is true, so exactly one
            // of the pair is lit.
            if (button <= 1) control.setLit(t.macros[std::size_t(macro)].bipolar == (button == 1));
            if (button == 2) {
                const bool maps = c_.state_->mapMacro == macro;
                control.setLit(maps);
                const std::string title = maps ? "\u26d3 Done" : "\u26d3 Map";
                if (control.title() != title) control.setTitle(title);
            }
        } else if (!control.editing()) {
            const int row = (tag - app::kMacroFieldFirst) / 4, field = (tag - app::kMacroFieldFirst) % 4;
            const std::string text = macros_->fieldText(row, field);
            if (control.text() != text) control.setText(text);
        }
    }
}

// Moving the focus can make the field that loses it commit. Callers that have already committed,
// or are cancelling, therefore raise ignoreFieldCommit first.
void KelvoController::ParamsLink::takeKeys() {
    if (!open()) return;
    QWidget* field = searchField();
    if (field && !field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
    // The cursor goes to the end with nothing selected, so further typing adds to the search text
    // instead of replacing it.
    if (auto* line = qobject_cast<QLineEdit*>(field)) line->end(false);
}

bool KelvoController::ParamsLink::action(const app::ActionSender& sender) {
    const int tag = sender.tag;
    if (!macros_ || !open()) return false;
    if (tag >= kTableButtonFirst && tag <= kTableButtonLast) {
        // A tag within the range but without a view in the present table is not taken.
        if (!tableView(tag)) return false;
        const int row = (tag - kTableButtonFirst) / 8, button = (tag - kTableButtonFirst) % 8;
        const app::ParameterList& m = views_->model();
        // The dispatcher gave the keys to the roll; the list takes them back before its focus check.
        takeKeys();
        if (button == kUnmapButton) {
            if (row < int(m.rows.size())) {
                // A copy, so its Macro and target hold whatever the unmapping does to the model's
                // rows.
                const app::ListRow r = m.rows[std::size_t(row)];
                macros_->unmapTarget(r.macro, r.target);
            }
        } else {
            macros_->tableButton(row, button);
        }
        c_.refresh();
        return true;
    }
    // The tag range alone is not enough: only a sender that is a text field carries text to
    // commit.
    if (tag >= app::kMacroFieldFirst && tag <= kTableFieldLast && sender.textField) {
        if (!tableView(tag)) return false;
        macros_->commitField((tag - app::kMacroFieldFirst) / 4, (tag - app::kMacroFieldFirst) % 4, sender.text);
        c_.refresh();
        return true;
    }
    return false;
}

// The inline value field over a row is asked first, then the table's fields. False leaves the key
// to the field itself.
bool KelvoController::ParamsLink::fieldCommand(int tag, FieldCommand command) {
    if (listEditorCommand(tag, command)) return true;
    if (tag < app::kMacroFieldFirst || tag > kTableFieldLast || !tableView(tag) || !macros_) return false;
    const int row = (tag - app::kMacroFieldFirst) / 4, field = (tag - app::kMacroFieldFirst) % 4;
    auto* line = qobject_cast<QLineEdit*>(tableView(tag));
    app::DispatchState& d = c_.dispatcher_.fields();
    switch (command) {
        case FieldCommand::Escape:
            // Leaving the field would commit its text, so the flag covers the move of the keys;
            // the refresh afterwards writes the stored value back over what was typed.
            d.ignoreFieldCommit = true;
            takeKeys();
            d.ignoreFieldCommit = false;
            c_.refresh();
            return true;
        case FieldCommand::Return:
            // The commit comes first and by hand; the flag then keeps the loss of focus from
            // committing the same text a second time.
            if (line) macros_->commitField(row, field, line->text().toStdString());
            d.ignoreFieldCommit = true;
            takeKeys();
            d.ignoreFieldCommit = false;
            c_.refresh();
            return true;
        case FieldCommand::Up:
        case FieldCommand::Down:
        case FieldCommand::UpLarge:
        case FieldCommand::DownLarge: {
            // The Window field holds a FROM–TO pair rather than one amount, so the arrows do not
            // step it.
            if (field == 2) return false;
            const bool up = command == FieldCommand::Up || command == FieldCommand::UpLarge;
            const bool shift = command == FieldCommand::UpLarge || command == FieldCommand::DownLarge;
            if (!macros_->stepField(row, field, up, shift)) return false;
            if (line) {
                // The field is still being edited, so refreshMacroTable() would pass it over; the
                // new amount is written here and selected, so typing replaces it.
                line->setText(QString::fromStdString(macros_->fieldText(row, field)));
                line->selectAll();
            }
            c_.refresh();
            return true;
        }
        default: return false;
    }
}

// ListHost

const preset::Preset* KelvoController::ParamsLink::trackPreset(const Track&) { return c_.panelLink_->trackPreset(); }

// Without a preset library the list simply has no presets to offer.
std::vector<preset::Entry> KelvoController::ParamsLink::presets() {
    return c_.presetLibrary_ ? c_.presetLibrary_->listing() : std::vector<preset::Entry>();
}

void KelvoController::ParamsLink::highlighted(int code) {
    // The screen, the current knob and the roll's strip follow the highlighted parameter.
    c_.touchScreen(code);
    c_.currentKnobCode_ = code;
    c_.markRollDirty();
}

// The row number is not used: row hints appear at the search field, as the search's own hints do.
void KelvoController::ParamsLink::rowHint(const std::string& text, int, int kind) {
    c_.controlHint(text, kSearchField, kind);
}

void KelvoController::ParamsLink::searchHint(const std::string& text, int kind) {
    c_.controlHint(text, kSearchField, kind);
}

void KelvoController::ParamsLink::searchCleared() {
    auto* field = qobject_cast<QLineEdit*>(searchField());
    if (!field || field->text().isEmpty()) return;
    // clear() sends textChanged before it returns, so the flag need only stand around this one
    // call.
    ignoreEdits_ = true;
    field->clear();
    ignoreEdits_ = false;
}

void KelvoController::ParamsLink::hideHint() { c_.hideHint(); }

void KelvoController::ParamsLink::listClosed(bool rollTakesKeys) {
    if (views_->overlay()) views_->overlay()->hide();
    // The field's text goes without committing anything.
    app::DispatchState& d = c_.dispatcher_.fields();
    // Held over both the clearing and the move of the keys below, since either could otherwise
    // commit a field.
    d.ignoreFieldCommit = true;
    searchCleared();
    QWidget* focus = QApplication::focusWidget();
    const bool inList = focus && views_->overlay() && inside(focus, views_->overlay());
    // The roll takes the keys when asked to, or when they would be left in the hidden overlay;
    // otherwise the view that has them keeps them.
    if ((rollTakesKeys || inList) && c_.rollLink_ && c_.rollLink_->rollView())
        c_.rollLink_->rollView()->setFocus(Qt::OtherFocusReason);
    d.ignoreFieldCommit = false;
}

void KelvoController::ParamsLink::applyPreset(const preset::Preset& sound) { c_.panelLink_->applyPreset(sound); }

void KelvoController::ParamsLink::addMacro() {
    if (macros_) macros_->addMacro();
}

// Reads the row's knob afresh through the bridge and hands the whole look to the kit at once. A
// slot without a view is passed over.
void KelvoController::ParamsLink::refreshRow(int slot) {
    QWidget* view = views_ ? views_->rowView(slot) : nullptr;
    if (!view) return;
    const int tag = app::kListKnobFirst + slot;
    KnobLook look;
    look.value = c_.bridge_.parameter(tag);
    look.caption = c_.bridge_.parameterName(tag);
    look.reading = c_.bridge_.parameterReading(tag);
    look.enabled = c_.bridge_.parameterEnabled(tag);
    const int code = c_.bridge_.parameterCode(tag);
    // -1 stands for no current knob and is tested for itself, so a row whose code is also -1 is
    // not marked by mistake.
    look.current = !c_.state_->modeOpening && c_.currentKnobCode_ != -1 && code == c_.currentKnobCode_;
    look.ink = c_.knobInk(tag);
    c_.kit_.setKnobLook(view, look);
}

// Updates the row views and schedules a repaint of the document beneath them; the model is not
// rebuilt.
void KelvoController::ParamsLink::redrawRows() {
    if (!open() || !views_) return;
    views_->refreshRows();
    if (QWidget* document = views_->document()) document->update();
}

bool KelvoController::ParamsLink::parameterEnabled(int tag) { return c_.bridge_.parameterEnabled(tag); }

double KelvoController::ParamsLink::parameter(int tag) { return c_.bridge_.parameter(tag); }

// The list opens the edit around it.
void KelvoController::ParamsLink::setParameter(int tag, double position) { c_.bridge_.setParameter(tag, position); }

void KelvoController::ParamsLink::knobTouched(int tag) { c_.knobTouched(tag); }

void KelvoController::ParamsLink::cancelRollGesture() { c_.panelLink_->cancelRollGesture(); }

void KelvoController::ParamsLink::refresh() { c_.refresh(); }

std::vector<app::ListSample> KelvoController::ParamsLink::samples() {
    std::vector<app::ListSample> out;
    for (const LibraryEntry& entry : c_.samples_.library().entries())
        out.push_back({entry.name, entry.hash, app::samplePitchText(entry)});
    return out;
}

void KelvoController::ParamsLink::putSample(const app::ListSample& sample) {
    // The hash is looked up again because the offered entry may have left the Library since the
    // list was built; then nothing happens.
    const LibraryEntry* found = c_.samples_.library().find(sample.hash);
    if (!found) return;
    // Copied, so that the entry does not depend on the Library's storage while it is put on the
    // Track.
    const LibraryEntry entry = *found;
    c_.panelLink_->putSample(entry, c_.state_->track, entry.name + " \u00b7 " + app::samplePitchText(entry));
}

// MapHost

void KelvoController::ParamsLink::mapHint(const std::string& text, int, int kind) { c_.hint(text, kind); }

void KelvoController::ParamsLink::panelHint(const std::string& text, int kind) {
    c_.controlHint(text, kSearchField, kind);
}

void KelvoController::ParamsLink::setTouch(int row, int target, float value) {
    c_.touches_.setTouch(row, target, value, false);
}

void KelvoController::ParamsLink::releaseTouch(int row, int target) { c_.touches_.releaseTouch(row, target); }

bool KelvoController::ParamsLink::knobsRecording() const { return c_.touches_.knobsRecording(); }

int KelvoController::ParamsLink::currentKnob() const { return c_.currentKnobCode_; }

void KelvoController::ParamsLink::setCurrentKnob(int code) { c_.currentKnobCode_ = code; }

// MacroEditHost

void KelvoController::ParamsLink::macroHint(const std::string& text, int macro, int kind) {
    c_.panelLink_->macroHint(text, macro, kind);
}

void KelvoController::ParamsLink::fieldHint(const std::string& text, int tag, int kind) {
    c_.controlHint(text, tag, kind);
}

void KelvoController::ParamsLink::beep() { c_.beep(); }

// A row within the list wins, and the pin cell is used only otherwise; with neither, nothing
// opens. The field's tag is kMacroRenameFirst + macro, which carries the Macro's number to whoever
// receives the name.
void KelvoController::ParamsLink::startRename(int macro, int row, int pin, const std::string& name) {
    QWidget* host = nullptr;
    app::shell::Rect frame;
    double points = 10, fill = 0.19;
    bool centred = false;
    if (row >= 0 && views_ && row < int(views_->model().rows.size())) {
        // Over the caption of the Macro's row view.
        const app::ParameterList& m = views_->model();
        // knobCode holds a list knob's tag here, so taking off kListKnobFirst leaves the slot. The
        // view may be null for a row that has none, and then there is nothing to rename over.
        QWidget* view = views_->rowView(m.rows[std::size_t(row)].knobCode - app::kListKnobFirst);
        if (!view) return;
        host = view->parentWidget();
        const app::shell::Rect caption = c_.kit_.listRowPart(view, 1);
        // The frame is in the coordinates of the row view's parent, so the caption's offset is
        // added to the view's own: a view at 10 with its caption at 20 puts the field at 26.
        frame = {view->x() + caption.x - 4, m.top(row) + 2, 106, 20};
    } else if (app::SoundViews* panel = c_.panelLink_->views(); panel && pin >= 0) {
        // Over the pin cell's label.
        QWidget* cell = panel->pinKnob(pin);
        if (!cell) return;
        host = cell->parentWidget();
        // 4 is left free on both sides but the field stays at least 20 wide: a cell of 70 gives
        // 62, one of 24 gives 20.
        frame = {cell->x() + 4.0, cell->y() + 2.0, std::max(cell->width() - 8.0, 20.0), 19};
        points = 9;
        fill = 0.08;
        centred = true;
    }
    if (!host) return;
    if (QWidget* field = c_.startRename(name, host, frame, fill, app::kMacroRenameFirst + macro))
        c_.kit_.setRenameFont(field, points, centred);
}

void KelvoController::ParamsLink::endRename() { c_.endRename(false); }

// Finds the first visible pin cell that shows the Macro, in the numbering startRename() takes. A
// matching cell that is hidden does not end the search; -1 means no such cell, or no sound panel.
int KelvoController::ParamsLink::pinShowing(int macro) const {
    app::SoundViews* panel = c_.panelLink_->views();
    if (!panel) return -1;
    const std::vector<app::PinSlot>& shown = c_.panelLink_->pinSlots();
    for (int pin = 0; pin < int(shown.size()); ++pin) {
        if (shown[std::size_t(pin)].code != knobs::kFirstMacroCode + macro) continue;
        QWidget* cell = panel->pinKnob(pin);
        if (cell && cell->isVisible()) return pin;
    }
    return -1;
}

// The controller's side.

bool KelvoController::macroKey(const app::RoutedEvent& event) { return paramsLink_ && paramsLink_->macroKey(event); }

}  // namespace kelvo
