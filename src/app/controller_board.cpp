// The Song board in the window: made once, laid out beside the track column, refreshed by its
// content key, its playhead moved every tick; its keys, the Edit menu's items while it holds the
// keys, the wheel over the top area, and the track column's commands, menu and drop line.
#include "app/controller_board.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/board_menus.h"
#include "app/controller_roll.h"
#include "app/instrument_layout.h"
#include "app/move_slots.h"
#include "edit/board_time.h"
#include "engine/engine.h"

namespace kelvo {

// The commands keep working on fields, so fields has to stay declared before them in the class.
// The roll link must already exist when this runs, because its follow setting is read here without
// a null check.
KelvoController::BoardLink::BoardLink(KelvoController& c)
    : c_(c), commands(*c.state_, fields, c.rollLink_->editing().followPlayback, *this), tracks(*c.state_, *this) {}

KelvoController::BoardLink::~BoardLink() {
    // The board reads the fields and commands above; it never outlives them.
    if (widget) delete widget.data();
}

// A scroll reported before the board exists is not remembered: rowScroll changes only when there
// is a port to redraw. An unchanged value costs no redraw.
void KelvoController::BoardLink::rowsMoved(double rowScroll) {
    if (!port || fields.rowScroll == rowScroll) return;
    fields.rowScroll = rowScroll;
    port->redraw();
}

void KelvoController::BoardLink::beginRenameMarker(int marker) {
    if (!port || marker < 0 || marker >= std::min<int>(c_.state_->project.markerCount, kMaxMarkers)) return;
    // Any open rename ends applied; a Marker made a moment ago stays the one being named.
    const bool naming = commands.markerNaming;
    // Both endings come before the focus is read below. Closing an open Marker field may hand the
    // keys back to another widget, and that widget, not the dying field, is the one to return to
    // after this naming.
    endMarkerRename(true);
    c_.endRename(true);
    commands.markerNaming = naming;
    QWidget* focus = QApplication::focusWidget();
    const Project& p = c_.state_->project;
    const board::TimeRange section = board::sectionRange(p, p.markers[marker].at);
    const board::TimeRange& t = fields.timeSelection;
    // Selects the Marker only when neither the time selection already covers exactly its section
    // nor the Marker is already picked, so a rename started from a selected section leaves the
    // selection alone.
    if (!(t.from == section.from && t.to == section.to) && fields.markerPick != marker) commands.selectMarker(marker);
    const app::shell::Rect r = port->markerFieldRect(marker);
    // The field sits on the board, whose content starts 8 right and 4 down.
    QWidget* field =
        c_.kit_.renameField(app::markerName(p, marker), widget, {r.x + 8, r.y + 4, r.width, r.height}, 0, -1);
    if (!field) return;
    field->setProperty("tag", 1000 + marker);
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setPlaceholderText("Name");
        // The port is a raw pointer that is good only as long as the board's widget, so the slot
        // tests the guarded widget before touching it. The field itself is the connection's
        // context, so the slot ends with the field.
        QPointer<QWidget> board = widget;
        app::BoardPort* named = port;
        QObject::connect(line, &QLineEdit::textChanged, line, [board, named] {
            if (!board) return;
            named->placeMarkerField();
            named->redraw();
        });
    }
    markerField = field;
    markerNamed = marker;
    markerReturn = focus;
    port->setNamingField(field);
    port->settleMarkerField();
    port->redraw();
}

bool KelvoController::BoardLink::endMarkerRename(bool apply) {
    if (!markerField) return false;
    // Text and focus are read before the field is hidden, since hiding a focused widget takes the
    // focus from it and the test further down would then see it as lost.
    QWidget* field = markerField;
    const std::string text = c_.kit_.renameText(field);
    const bool lostFocus = !field->hasFocus();
    // Only Escape drops the typed name: a field ended by another rename keeps it.
    const bool keep = apply || !field->property("renameCancelled").toBool();
    const int marker = markerNamed;
    // Cleared before hide(): if the focus change there leads back into this method, the second
    // call finds no open field and returns false instead of applying the name twice.
    markerField = nullptr;
    markerNamed = -1;
    if (port) port->setNamingField(nullptr);
    field->hide();
    // Deleted later, not at once, because the field's own event may be what led here and is then
    // still running.
    field->deleteLater();
    commands.endRenameMarker(marker, text, keep);
    // The keys go back only if the field still had them. When the user has already moved to
    // another control, that control keeps the focus. If the remembered widget is gone, the board
    // takes the keys.
    if (!lostFocus) {
        QWidget* back = markerReturn && markerReturn != field ? markerReturn.data() : widget.data();
        if (back) back->setFocus(Qt::OtherFocusReason);
    }
    if (port) port->redraw();
    c_.refresh();
    return true;
}

void KelvoController::BoardLink::focusRoll() {
    QWidget* root = c_.kit_.root();
    if (!root) return;
    // The roll is found by its responderKind property, not through the roll link; the first match
    // in the tree under the root takes the focus.
    for (QWidget* view : root->findChildren<QWidget*>())
        if (view->property("responderKind").toByteArray() == "pianoRoll") return view->setFocus(Qt::OtherFocusReason);
}

void KelvoController::BoardLink::cancelRollGesture() {
    if (c_.rollLink_) c_.rollLink_->cancelRollGesture();
}

// The audio host may have no engine or one of another kind. The cast then gives null and the jump
// is dropped, as in the other engine calls here.
void KelvoController::BoardLink::jumpTo(int marker) {
    if (auto* e = dynamic_cast<Engine*>(c_.audio_.engine())) e->jumpTo(marker);
}

// The flag is cleared only when the engine accepts the Project, so a refused one stays waiting for
// the next call. What goes out is heardProject(), which is the original while the user holds the
// compare key during a Draft.
void KelvoController::BoardLink::submitWaitingProject() {
    app::ControllerState& s = *c_.state_;
    auto* e = dynamic_cast<Engine*>(c_.audio_.engine());
    if (e && s.pendingSubmit && e->submitProject(c_.heardProject(s.project))) s.pendingSubmit = false;
}

void KelvoController::BoardLink::holdMarker(int marker, bool held) {
    if (auto* e = dynamic_cast<Engine*>(c_.audio_.engine())) e->holdMarker(marker, held);
}

std::vector<int> KelvoController::BoardLink::effectOrder() {
    return app::layout::effectOrder(app::moveSlotsInUse(c_.state_->project));
}

// Blocks until the box closes. Only the first button answers true; Escape or closing the box
// counts as a refusal, while Return takes the first button because it is the default.
bool KelvoController::BoardLink::confirm(const std::string& message, const std::string& detail,
                                         const std::string& first, const std::string& second) {
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(message), QMessageBox::NoButton,
                    c_.window_);
    box.setInformativeText(QString::fromStdString(detail));
    QPushButton* yes = box.addButton(QString::fromStdString(first), QMessageBox::AcceptRole);
    box.addButton(QString::fromStdString(second), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

// Leaves the focus alone while a name is being typed, since taking the keys away would disturb
// that field.
void KelvoController::BoardLink::focusControl(int tag) {
    QWidget* w = c_.controlWidget(tag);
    if (!w || w->hasFocus() || c_.renameFieldView()) return;
    w->setFocus(Qt::OtherFocusReason);
}

app::BoardCommands& KelvoController::boardCommands() { return boardLink_->commands; }
app::TrackCommands& KelvoController::trackCommands() { return boardLink_->tracks; }
// The port pointer is not cleared when the widget is destroyed, so the guarded widget decides
// whether it may be used. Reach the port through here rather than through the link.
app::BoardPort* KelvoController::board() const { return boardLink_->widget ? boardLink_->port : nullptr; }
QWidget* KelvoController::boardView() const { return boardLink_->widget; }

// If the kit gives no widget or no port, nothing is stored and a later call tries again. The new
// board stays hidden until layoutBoard() gives it a frame that is not empty.
void KelvoController::createBoard() {
    BoardLink& b = *boardLink_;
    if (b.widget) return;
    const MadeBoard made = kit_.board(*state_, b.fields, rollLink_->editing().followPlayback);
    if (!made.widget || !made.port) return;
    b.widget = made.widget;
    b.port = made.port;
    b.port->setGestures(b.commands, b);
    made.widget->hide();
}

void KelvoController::layoutBoard(const app::layout::InstrumentFrames& frames) {
    app::BoardPort* port = board();
    if (!port) return;
    BoardLink& link = *boardLink_;
    app::BoardGeometry& g = port->model();
    // The rows line up with the track column's, at the same pitch.
    g.headerHeight = 43;
    g.rowTop = 43;
    g.rowHeight = app::layout::kRowHeight;
    g.rowGap = 4;
    g.busRows.assign(3, {});
    g.moveRows.assign(app::kMoveSlotCount, {});
    // Every row starts hidden and only those listed in the frames are shown again, so an effect
    // that has left the layout cannot keep an old frame.
    for (app::EffectRowView& v : g.busRows) v.hidden = true;
    for (app::EffectRowView& v : g.moveRows) v.hidden = true;
    // Entries 0 to 2 are the bus rows and the Move slots follow: entry 5 goes to moveRows[2].
    for (const app::layout::EffectRow& row : frames.effects.rows) {
        app::EffectRowView& v =
            row.entry >= 3 ? g.moveRows[std::size_t(row.entry - 3)] : g.busRows[std::size_t(row.entry)];
        v.frame = row.row;
        v.hidden = false;
    }
    link.fields.rowsViewport = frames.rowsViewport;
    link.fields.rowsContent = frames.content;
    const app::layout::Rect& r = frames.workspace.board;
    // The edges are rounded, not the width, so the board meets its neighbours without a gap. With
    // x 10.4 and right edge 30.7 it runs from 10 to 31, 21 wide; a width of 20.3 rounded by itself
    // would give 20.
    const long x = std::lround(r.x), y = std::lround(r.y);
    const QRect q(int(x), int(y), int(std::lround(r.right()) - x), int(std::lround(r.bottom()) - y));
    QWidget* w = link.widget;
    if (w->geometry() != q) w->setGeometry(q);
    w->setVisible(!q.isEmpty());
    port->redraw();
}

void KelvoController::refreshBoard() {
    app::BoardPort* port = board();
    if (!port) return;
    // The selection is put in order against the current Project before the board reads both, so
    // the content is not built from a stale selection.
    state_->boardSelection.sanitize(state_->project);
    state_->openClipIndex();
    port->refreshContent();
    port->updatePlayhead();
}

void KelvoController::updatePlayheads() {
    app::BoardPort* port = board();
    if (!port) return;
    // Following may shift the visible time, and only then is the whole board drawn again. The
    // playhead is placed after that, against the final view.
    if (rollLink_->editing().followPlayback && port->model().followPlayhead()) port->redraw();
    port->updatePlayhead();
}

bool KelvoController::boardKey(const app::RoutedEvent& event) {
    app::BoardPort* port = board();
    if (!port) return false;
    // The commands are told whether a drag is under way, so that they can treat keys differently
    // during one.
    const bool dragging = port->gestures() && port->gestures()->dragging();
    return boardLink_->commands.boardKey(event.keys, dragging);
}

bool KelvoController::trackListKey(const app::RoutedEvent& event) {
    return boardLink_->tracks.trackListKey(event.keys);
}

bool KelvoController::boardEditAction(int action) {
    // False tells the caller that the board does not hold the keys, so the menu item is free to
    // act elsewhere.
    if (!boardLink_->focused()) return false;
    app::boardEditAction(boardLink_->commands, app::BoardEditAction(action));
    return true;
}

void KelvoController::scrollTopArea(const app::ScrollInput& input, bool overBoard) {
    app::BoardPort* port = board();
    const app::ScrollStep step = boardLink_->topScroll.step(input, 32, 32);
    if (step.rows != 0) {
        // One wheel step moves one whole row with its gap, while other input moves 32 per step.
        // The fallback is the same pitch that layoutBoard() sets, so the rows scroll alike before
        // the board exists.
        const double pitch = port ? port->model().rowHeight + port->model().rowGap : app::layout::kRowHeight + 4;
        scrollRowsBy(-step.rows * (step.wheel ? pitch : 32));
    }
    if (overBoard && step.columns != 0 && port && port->gestures()) {
        // Scrolling sideways by hand ends following; otherwise the next tick could pull the view
        // back to the playhead.
        rollLink_->editing().followPlayback = false;
        port->gestures()->scrollSections(step.columns * (step.wheel ? 24 : 32));
    }
}

void KelvoController::showTrackDrop(int gap) {
    BoardLink& b = *boardLink_;
    if (!b.dropMarker) b.dropMarker = kit_.trackDropMarker();
    QWidget* marker = b.dropMarker;
    QWidget* first = rowView(0);
    QWidget* root = kit_.root();
    if (!marker || !first || !root || !first->parentWidget() || !first->parentWidget()->parentWidget()) return;
    const int n = activeTrackCount(state_->project);
    // Gaps run from 0, above the first row, to n, below the last. A number outside that range,
    // such as -1, hides the line.
    if (gap < 0 || gap > n) return marker->hide();
    QWidget* content = first->parentWidget();
    QWidget* list = content->parentWidget();
    const QRect row0 = first->geometry();
    const QWidget* second = rowView(1);
    const double h = row0.height();
    // The pitch is measured from the first two rows. With rows 40 high at a pitch of 44, gap 1
    // lies at the second row's top less (44 - 40) * 0.5, the middle of the space between them.
    const double pitch = n >= 2 && second ? second->y() - row0.y() : h + 4;
    double y = 0;
    if (gap == 0) {
        y = row0.y() - 2;
    } else if (gap == n) {
        const QWidget* last = rowView(n - 1);
        // QRect::bottom() is the last row of pixels inside the rectangle, so 1 is added for the
        // true edge and 2 for half the usual gap of 4.
        y = (last ? last->geometry().bottom() + 1 : row0.bottom() + 1) + 2;
    } else {
        const QWidget* at = rowView(gap);
        y = (at ? at->y() : row0.y()) - (pitch - h) * 0.5;
    }
    const QPoint inRoot = content->mapTo(root, QPoint(0, int(std::lround(y))));
    const QRect frame = list->geometry();
    // A gap that is scrolled out of sight shows its line at the list's nearest edge. The marker is
    // 10 high, so 5 is taken off below to centre it on the line.
    const double clamped = std::clamp(double(inRoot.y()), double(frame.top() + 1), double(frame.bottom()));
    const QPoint left = content->mapTo(root, QPoint(row0.x(), 0));
    marker->setGeometry(left.x() - 2, int(std::lround(clamped - 5)), row0.width() + 4, 10);
    marker->show();
    marker->raise();
}

// Gives null when there is nothing to offer. Otherwise the menu deletes itself on closing, so the
// caller shows it and must not keep or delete it.
QMenu* KelvoController::trackMenu(int track) {
    const std::vector<app::TrackMenuItem> items = boardLink_->tracks.trackMenu(track);
    if (items.empty()) return nullptr;
    auto* menu = new QMenu("Track");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const app::TrackMenuItem& item : items) {
        if (item.title.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromStdString(item.title));
        a->setEnabled(item.enabled);
        if (item.tag == app::kTrackDrums || item.tag == app::kTrackMelodic) {
            a->setCheckable(true);
            a->setChecked(item.checked);
        }
        // Copied out because the item list is local and gone by the time an item is chosen.
        const int tag = item.tag;
        QPointer<KelvoController> self(this);
        connect(a, &QAction::triggered, this, [self, tag] {
            if (self) self->boardLink_->tracks.trackCommand(tag);
        });
    }
    return menu;
}

void KelvoController::openingClip(int track, bool otherClip) {
    // A chord gathered for one Clip must not carry over into the next, so it is dropped when a
    // different Clip opens.
    if (otherClip && rollLink_) rollLink_->editing().inputChord.reset();
    if (boardLink_) boardLink_->tracks.selectTrack(track);
}

void KelvoController::RollLink::boardFollow() {
    app::BoardPort* port = c_.board();
    if (port && port->model().followPlayhead()) port->redraw();
}

void KelvoController::RollLink::pasteAt(int songStep) {
    BoardLink& b = *c_.boardLink_;
    // Acts only while a paste has a track, and only when the Step has changed, so a pointer
    // resting on one Step does not rebuild the board's content again and again.
    if (b.fields.pasteTrack < 0 || b.fields.pasteAt == std::uint32_t(songStep)) return;
    b.fields.pasteAt = std::uint32_t(songStep);
    b.refreshBoardContent();
}

void KelvoController::placePlayheadAtSong(int step) {
    // Clamped before use, so both the playing and the stopped path get a Step in range.
    step = std::clamp(step, 0, 1048575);
    if (state_->telemetry.playing) {
        transport_.playFromStep(step);
        return;
    }
    // Stopped: the paused transport waits there, and the playhead shows there before the engine's
    // next report (and without an engine at all).
    rollLink_->entry().parkSong(step);
    rollLink_->entry().playheadParked();
    transport_.syncLoop(false);
    refresh();
}

}  // namespace kelvo
