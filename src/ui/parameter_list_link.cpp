/*
 * Passes calls between the list model, a growing pool of row widgets, the scroll bar, an outer
 * host for sound data and an owner for knob gestures. The model reaches the widgets by slot, an
 * index into both the pool and its knobRows, so ensurePool has to make a slot's row before
 * placing, showing or refreshing it has an effect. One inline value field serves the rows in turn,
 * and its tag says which slot it edits. Scrolling runs both ways: scrolledTo and glideFrame move
 * the bar, and the bar's change signal reports back to the model. A call whose receiver is absent
 * is dropped or answered with a neutral or local value.
 */
#include "ui/parameter_list_link.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/row_marks.h"
#include "sound/knobs.h"
#include "ui/controls.h"
#include "ui/hint_layer.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"
#include "ui/tip.h"

namespace kelvo::ui {

namespace {

// Field tags sit 800 above knob tags: slot 3 has knob tag kListKnobFirst + 3 and field tag
// kListKnobFirst + 803. The literal 800 in refreshRow, focusField and listEditor is the same
// distance and has to change with it.
constexpr int kFieldFirst = app::kListKnobFirst + 800;

// Each caption is measured once for the life of the process.
double captionWidthOf(const QString& text) {
    // The text alone is the key, so the widths kept here must share one font and size; another
    // font needs its own map. The map has no lock, which suits calls from the GUI thread only.
    static std::map<QString, double> measured;
    const auto it = measured.find(text);
    if (it != measured.end()) return it->second;
    // Rounded up, so an advance of 41.2 is kept as 42 and the width is not less than the text
    // needs.
    const double width = std::ceil(QFontMetricsF(monoFont(10)).horizontalAdvance(text));
    measured.emplace(text, width);
    return width;
}

QColor disabledCaptionInk() { return themeGray(0.3, 1).now(); }

}  // namespace

// model_ is handed *this while document_, scroll_ and pool_, declared after it, are not yet
// constructed. Its constructor may keep the reference but must not call back through it.
ParamListLink::ParamListLink(app::ControllerState& state, app::PinsHost& pins, const app::MacroValues* macros,
                             app::ListOuter* outer, app::shell::Clock& clock)
    : state_(state), outer_(outer), macros_(macros), clock_(clock), model_(state, *this, pins, macros) {
    glideTimer_.setTimerType(Qt::PreciseTimer);
    // Integer division gives 16 ms. The position of a glide comes from the clock and not from
    // counted ticks, so a late tick costs smoothness but does not slow the glide.
    glideTimer_.setInterval(1000 / 60);
    QObject::connect(&glideTimer_, &QTimer::timeout, &glideTimer_, [this] { glideFrame(); });
    focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, &glideTimer_,
                                   [this](QWidget*, QWidget* now) { focusChanged(now); });
}

ParamListLink::~ParamListLink() {
    // Disconnected before the field is deleted, because deleting a focused field changes the
    // application's focus and would call focusChanged on a link that is being torn down.
    QObject::disconnect(focusWatch_);
    // The field is normally a child of the document. If the document went first it took the field
    // along and the QPointer reads null, so the field is not deleted twice.
    if (editor_) delete editor_.data();
}

// Call this before the pool grows: ensurePool gives each new row the document of that moment as
// parent, and rows already made are not moved to a later one.
void ParamListLink::attach(ListDocument* document) {
    document_ = document;
    if (document) document->setOwner(this);
}

void ParamListLink::attachScroll(QScrollArea* scroll) {
    scroll_ = scroll;
    if (!scroll) return;
    // A wheel turn, a drag of the bar and a setValue from this class all arrive here, but setting
    // the value the bar already has emits nothing. Each call of attachScroll adds a connection, so
    // attach a scroll view once.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, [this](int value) {
        if (scroll_) model_.listScrolled(value, scroll_->viewport()->height());
    });
}

// Null for a slot outside the pool and also for a row already deleted with its parent, so callers
// test the result even for a slot they know was made.
ParamRow* ParamListLink::rowView(int slot) const {
    if (slot < 0 || slot >= int(pool_.size())) return nullptr;
    return pool_[std::size_t(slot)];
}

double ParamListLink::listPinX() { return document_ ? document_->width() - 10 - 18 : 0; }

void ParamListLink::addMacro() {
    if (outer_) outer_->addMacro();
    else if (onAddMacro) onAddMacro();
}

// Any direction not above zero steps up, 0 included.
void ParamListLink::listStep(int direction) {
    model_.command(direction > 0 ? app::ListCommand::Down : app::ListCommand::Up);
}

void ParamListLink::adjustKnob(std::int64_t tag, int direction, bool fine) {
    model_.adjustKnob(int(tag), direction, fine);
}

void ParamListLink::hideHint() {
    if (outer_) outer_->hideHint();
}

// The pool only grows. A row's index is taken from the pool size before the row is added, so index
// minus kListKnobFirst equals its slot. Rows start hidden until showRow reveals them.
void ParamListLink::ensurePool(int size) {
    while (int(pool_.size()) < size) {
        auto* row = new ParamRow(document_);
        row->setIndex(app::kListKnobFirst + std::int64_t(pool_.size()));
        row->setListOwner(this);
        row->hide();
        pool_.emplace_back(row);
    }
}

void ParamListLink::placeRow(int slot) {
    ParamRow* view = rowView(slot);
    // The pool may hold more views than the model has knob rows; the spare ones keep their last
    // place.
    if (!view || slot >= int(model_.knobRows.size())) return;
    const int row = model_.knobRows[std::size_t(slot)];
    // The row runs from x 22 to the right edge of the pin. In a document 300 wide listPinX is 272,
    // so the width is 272 + 18 - 22 = 268. The lower bound of 0 covers a narrow or absent
    // document.
    const QRect frame(22, int(model_.top(row)), std::max(int(listPinX()) + 18 - 22, 0), 24);
    if (view->geometry() != frame) view->setGeometry(frame);
    // The inline field follows its row.
    if (editor_ && !editor_->isHidden() && editor_->tag() == kFieldFirst + slot && document_)
        editor_->setGeometry(view->partRect(ParamRow::ValueBox).translated(view->pos()).toRect());
}

void ParamListLink::showRow(int slot, bool shown) {
    ParamRow* view = rowView(slot);
    if (!view) return;
    view->setVisible(shown);
    // A field not being typed into goes with its row; a typing stays until it ends.
    if (!shown && editor_ && editor_->tag() == kFieldFirst + slot && !editor_->hasFocus()) listEditorDone();
}

void ParamListLink::refreshRow(int slot) {
    ParamRow* view = rowView(slot);
    if (!view || slot >= int(model_.knobRows.size())) return;
    const app::ListRow& row = model_.rows[std::size_t(model_.knobRows[std::size_t(slot)])];
    view->setCaption(QString::fromStdString(row.title));
    view->setChanged(row.changed);
    view->setPinned(model_.isPinned(row.key));
    const param::Info* info = knobs::infoOf(row.code);
    // Only whole-number and option curves get steps, counted as intervals: a range of 1 to 8 gives
    // 7. Other curves and a code without info give 0.
    view->setSteps(info && (info->curve == param::Curve::INTEGER || info->curve == param::Curve::OPTIONS)
                       ? std::int32_t(std::lround(info->max - info->min))
                       : 0);
    view->setPinTip(model_.isPinned(row.key) ? "Pin\nThis parameter is on the sound panel.\nClick unpins it."
                                             : "Pin\nClick shows this parameter on the sound panel.");
    // The value, reading and enabled and current marks are the controller's; the value box shows
    // the reading.
    if (!outer_) return;
    // This has to come before the rest: the reading, enabled and current state used below are read
    // back from the view after the outer host has set them.
    outer_->refreshRow(slot);
    const QString& reading = view->reading();
    view->setValueText(reading.isEmpty() ? std::nullopt : std::optional<QString>(reading));

    // Why the row moves or rests.
    const int tag = app::kListKnobFirst + slot;
    const std::string why = outer_->inactiveTip(tag);
    const int lit = litMacro();
    const std::string caption = view->caption().toStdString();
    const double measured = captionWidthOf(view->caption());
    app::RowMarks marks;
    if (macros_) {
        marks = app::rowMarks(state_, *macros_, row, caption, why, lit, measured);
    } else {
        // Without Macro values the caption gets its measured width plus 6, up to 100, or up to 94
        // when the row is changed. A measured 50 gives 56; a measured 110 on a changed row gives
        // 94.
        marks.changed = row.changed;
        marks.captionWidth = std::min(100 - (row.changed ? 6.0 : 0.0), measured + 6);
    }
    const auto text = [](const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); };
    view->setBlockText(marks.blockText.empty() ? std::nullopt : std::optional<QString>(text(marks.blockText)));
    view->setBecause(text(marks.because));
    view->setBlockTip(text(marks.blockTip));
    view->setWhy(text(marks.why));
    view->setMacros(marks.macros);
    view->setChainLit(marks.chainLit);
    // Replaces the mark set from row.changed at the top, which stands only when there is no outer
    // host.
    view->setChanged(marks.changed);
    view->setCaptionWidth(marks.captionWidth);

    // The caption's ink: greyed with its row, warm for a target of the lit Macro, full on the
    // current knob, dim otherwise.
    if (!view->enabled()) view->setCaptionInk(disabledCaptionInk());
    else if (marks.chainLit) view->setCaptionInk(warmInkColour().now());
    else if (view->current()) view->setCaptionInk(inkColour().now());
    else view->setCaptionInk(std::nullopt);

    // A reason for inactivity takes the whole tip. Otherwise a changed row with detail "Filter",
    // title "Cutoff" and key "cutoff" reads "Filter › Cutoff", then "ID: cutoff.", then "Changed
    // from the Preset."
    std::string captionTip = why;
    if (captionTip.empty())
        captionTip = row.detail + " \u203a " + caption + "\nID: " + row.key + "." +
                     (row.changed ? "\nChanged from the Preset." : "");
    view->setCaptionTip(text(captionTip));
    view->setValueTip(text(outer_->valueTip(tag)));
    if (editor_ && editor_->tag() == tag + 800) setTipText(editor_, view->valueTip());
}

void ParamListLink::scrolledTo(double y, bool glide) {
    if (!scroll_) return;
    // The model keeps the glide's target and aims the next step from it.
    QScrollBar* bar = scroll_->verticalScrollBar();
    // A new target during a glide starts again from where the bar stands now, and the running
    // timer is kept.
    if (glide) {
        glide_.start(bar->value(), y, clock_.now());
        if (!glideTimer_.isActive()) glideTimer_.start();
        return;
    }
    // An immediate move first ends any glide, or the next frame would pull the bar back onto the
    // old path.
    glide_.stop();
    glideTimer_.stop();
    const int value = int(std::lround(y));
    if (bar->value() != value) bar->setValue(value);
}

bool ParamListLink::glideFrame() {
    if (!glide_.running() || !scroll_) {
        glideTimer_.stop();
        return false;
    }
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int value = int(std::lround(glide_.at(clock_.now())));
    if (bar->value() != value) bar->setValue(value);
    // Asked again after the move, since the glide may have ended during this frame; only then is
    // the timer stopped and the resting place reported.
    if (glide_.running()) return true;
    glideTimer_.stop();
    // A target the bar could not reach (the document shrank meanwhile) is given up.
    model_.listScrolled(bar->value(), scroll_->viewport()->height());
    // The report above is made even if the bar did not move and so gave no signal. A glideTo still
    // set after it is cleared with -1, or the next step would be aimed from a place the list never
    // reached.
    if (model_.glideTo >= 0) model_.glideTo = -1;
    return false;
}

void ParamListLink::redraw() {
    if (document_) document_->update();
}

// Only the first receiver present is called. With an outer host or onRefresh set, the model's
// refreshList does not run from here, so that receiver has to see to it.
void ParamListLink::refresh() {
    if (outer_) outer_->refresh();
    else if (onRefresh) onRefresh();
    else model_.refreshList();
}

void ParamListLink::applyPreset(const preset::Preset& sound) {
    if (outer_) outer_->applyPreset(sound);
    else if (onApplyPreset) onApplyPreset(sound);
}

const preset::Preset* ParamListLink::trackPreset(const Track& track) {
    // The qualified name reaches ListOuter's own implementation; a plain trackPreset(track) would
    // call this method again without end.
    return outer_ ? outer_->trackPreset(track) : app::ListOuter::trackPreset(track);
}

std::vector<preset::Entry> ParamListLink::presets() { return outer_ ? outer_->presets() : std::vector<preset::Entry>{}; }

std::vector<app::ListSample> ParamListLink::samples() { return outer_ ? outer_->samples() : std::vector<app::ListSample>{}; }

void ParamListLink::highlighted(int code) {
    if (outer_) outer_->highlighted(code);
}

void ParamListLink::rowHint(const std::string& text, int row, int kind) {
    if (outer_) outer_->rowHint(text, row, kind);
}

void ParamListLink::searchHint(const std::string& text, int kind) {
    if (outer_) outer_->searchHint(text, kind);
}

void ParamListLink::searchCleared() {
    if (outer_) outer_->searchCleared();
}

void ParamListLink::listClosed(bool rollTakesKeys) {
    glide_.stop();
    glideTimer_.stop();
    // A field that has the keys is left open, so closing the list does not drop what is being
    // typed; it ends later through editingFinished.
    if (editor_ && !editor_->hasFocus()) listEditorDone();
    if (outer_) outer_->listClosed(rollTakesKeys);
}

void ParamListLink::putSample(const app::ListSample& sample) {
    if (outer_) outer_->putSample(sample);
}

bool ParamListLink::parameterEnabled(int tag) { return outer_ ? outer_->parameterEnabled(tag) : true; }

double ParamListLink::parameter(int tag) { return outer_ ? outer_->parameter(tag) : 0; }

void ParamListLink::setParameter(int tag, double position) {
    if (outer_) outer_->setParameter(tag, position);
}

void ParamListLink::knobTouched(int tag) {
    if (outer_) outer_->knobTouched(tag);
}

void ParamListLink::cancelRollGesture() {
    if (outer_) outer_->cancelRollGesture();
}

std::string ParamListLink::inactiveTip(int tag) { return outer_ ? outer_->inactiveTip(tag) : std::string(); }

std::string ParamListLink::valueTip(int tag) { return outer_ ? outer_->valueTip(tag) : std::string(); }

// The Macro the screen lights, kept in the controller state beside the Pins.
int ParamListLink::litMacro() { return state_.macroLit; }

void ParamListLink::takeKeys() {
    if (outer_) outer_->takeKeys();
}

void ParamListLink::editorTagged(int before, int after, app::TaggedControl* field) {
    if (outer_) outer_->editorTagged(before, after, field);
}

// The rows' marks.

void ParamListLink::listShowMacro(std::uint32_t mask) {
    if (mask) model_.showMacro(mask, litMacro());
}

void ParamListLink::listShowBlocker(const QString& key) {
    if (!key.isEmpty()) model_.showBlocker(key.toStdString());
}

QString ParamListLink::listChainText(std::uint32_t mask) {
    // The track is looked up before the bus test, so the clamp has to hold for any value: -1 reads
    // track 0. With a bus selected the text is empty.
    const Track& track = state_.project.tracks[std::size_t(std::clamp(state_.track, 0, kMaxTracks - 1))];
    if (state_.bus >= 0) return {};
    return QString::fromStdString(app::chainText(track, mask, litMacro()));
}

void ParamListLink::listExplainChain(ParamRow* row) {
    if (!row || !row->macros() || !hints_) return;
    hints_->hintBeside(listChainText(row->macros()).toStdString(), row->partRect(ParamRow::Chain), row, 0);
}

void ParamListLink::listExplainBlocker(const QString& text, ParamRow* row) {
    if (!row || !hints_) return;
    hints_->hintBeside(text.toStdString(), row->partRect(ParamRow::Blocker), row, 1);
}

bool ParamListLink::hintNear(const QString& text, const QWidget* view) {
    return hints_ && hints_->hintNear(text.toStdString(), view);
}

bool ParamListLink::searchFieldFocused() {
    const QWidget* focus = QApplication::focusWidget();
    // A widget without this property yields an invalid QVariant, which converts to false.
    return focus && focus->property("searchField").toBool();
}

void ParamListLink::autoscroll(QMouseEvent* event) {
    if (!scroll_ || !document_ || !event) return;
    const double y = document_->mapTo(scroll_->viewport(), event->position()).y();
    const double h = scroll_->viewport()->height();
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The list moves by the pointer's distance outside the viewport, rounded away from zero so
    // that a fraction still counts: in a viewport 400 high, y 412.3 gives 13 and y -5.2 gives -6.
    // Inside it gives 0. No timer repeats the move, so each step needs a new call.
    const double by = y < 0 ? std::floor(y) : y > h ? std::ceil(y - h) : 0;
    if (by == 0) return;
    scrolledTo(std::clamp(bar->value() + by, double(bar->minimum()), double(bar->maximum())), false);
}

// The knob gestures of the rows.

void ParamListLink::setDeferRefresh(bool on) {
    if (controls_) controls_->setDeferRefresh(on);
}

void ParamListLink::beginEdit() {
    if (controls_) controls_->beginEdit();
}

void ParamListLink::endEdit() {
    if (controls_) controls_->endEdit();
}

void ParamListLink::latchStepForControl() {
    if (controls_) controls_->latchStepForControl();
}

void ParamListLink::cancelOperation() {
    if (controls_) controls_->cancelOperation();
}

void ParamListLink::pinDragMove(QMouseEvent* event) {
    if (controls_) controls_->pinDragMove(event);
}

void ParamListLink::pinDragEnd(bool commit) {
    if (controls_) controls_->pinDragEnd(commit);
}

// The argument type picks the receiver: this std::int64_t overload goes to the knob owner, the int
// one to the outer host. setParameter is split the same way, so a cast at a call site changes who
// is told.
void ParamListLink::knobTouched(std::int64_t index) {
    if (controls_) controls_->knobTouched(index);
}

void ParamListLink::knobDoubleClicked(std::int64_t index) {
    if (controls_) controls_->knobDoubleClicked(index);
}

void ParamListLink::setParameter(std::int64_t index, double position) {
    if (controls_) controls_->setParameter(index, position);
}

void ParamListLink::knobFocusChanged() {
    if (controls_) controls_->knobFocusChanged();
}

void ParamListLink::beginFieldScrub(std::int64_t tag) {
    if (!controls_) return;
    controls_->beginFieldScrub(tag);
    // The scrub gave the keys to the roll; the list keeps them in its search field.
    takeKeys();
}

void ParamListLink::previewFieldScrub(std::int64_t tag, double offset, bool shift) {
    if (controls_) controls_->previewFieldScrub(tag, offset, shift);
}

void ParamListLink::endFieldScrub() {
    if (controls_) controls_->endFieldScrub();
}

void ParamListLink::cancelFieldScrub() {
    if (controls_) controls_->cancelFieldScrub();
}

// Null means the tag is not a field of a current knob row, and callers then hand the request to
// the knob owner.
ParamRow* ParamListLink::rowOfField(std::int64_t tag) const {
    const std::int64_t slot = tag - kFieldFirst;
    if (slot < 0 || slot >= std::int64_t(model_.knobRows.size())) return nullptr;
    return rowView(int(slot));
}

void ParamListLink::focusField(std::int64_t tag) {
    if (tag < app::kListKnobFirst + 800 || tag >= app::kListKnobFirst + 800 + app::kListSlots) {
        if (controls_) controls_->focusField(tag);
        return;
    }
    // Done before listEditor, which may end the field on another row and move the keys.
    latchStepForControl();
    InstrumentField* field = listEditor(int(tag) - 800);
    // A disabled row still shows its field, but the field does not take the keys.
    if (!field || !field->isEnabled()) return;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

bool ParamListLink::focusKnobForField(std::int64_t tag) {
    ParamRow* view = rowOfField(tag);
    // A hidden row counts as not found. False means that nobody took the focus.
    if (!view || !view->isVisible()) return controls_ && controls_->focusKnobForField(tag);
    knobTouched(view->index());
    view->setFocus(Qt::OtherFocusReason);
    refresh();
    return true;
}

void ParamListLink::labelDoubleClicked(std::int64_t tag) {
    ParamRow* view = rowOfField(tag);
    if (!view) {
        if (controls_) controls_->labelDoubleClicked(tag);
        return;
    }
    // The row's knob back to its default, as a double click on the knob: one undo step.
    beginEdit();
    knobDoubleClicked(view->index());
    endEdit();
    refresh();
}

// The inline value field.

int ParamListLink::editorTag() const { return editor_ ? editor_->tag() : 0; }

// Takes the knob tag, not the field tag, and moves the one shared field to that slot. Calling it
// again for the same slot only places and updates the field.
InstrumentField* ParamListLink::listEditor(int tag) {
    const int slot = tag - app::kListKnobFirst;
    if (slot < 0 || slot >= app::kListSlots || slot >= poolSize() || !document_) return nullptr;
    ParamRow* view = rowView(slot);
    if (!view) return nullptr;
    if (!editor_) {
        editor_ = makeEditor ? makeEditor() : new InstrumentField(0, 10, 1, false, nullptr);
        editor_->hide();
        // The end of editing ends the field, after the field's own commit.
        QObject::connect(editor_.data(), &QLineEdit::editingFinished, editor_.data(), [this] {
            if (!ending_) listEditorDone();
        });
    }
    if (editor_->tag() != tag + 800) {
        // The old row is closed while the field still has its old tag, because listEditorDone
        // finds that row by it. The outer host thus hears the old tag go to 0 before the new one
        // is set.
        listEditorDone();
        editor_->setTag(tag + 800);
        editorTagged(0, tag + 800, editor_);
    }
    // Setting a parent hides a widget in Qt, so show and raise have to follow.
    if (editor_->parentWidget() != document_) editor_->setParent(document_);
    editor_->setGeometry(view->partRect(ParamRow::ValueBox).translated(view->pos()).toRect());
    editor_->show();
    editor_->raise();
    view->setEditing(true);
    if (!editor_->hasFocus()) {
        editor_->setEnabled(view->enabled());
        // Only a field without the keys is refilled, so a repeated call during typing keeps the
        // typed text. The qualified call uses QLineEdit's own setText rather than one
        // InstrumentField may declare.
        editor_->QLineEdit::setText(view->valueText().value_or(QString()));
        editor_->setModified(false);
    }
    editor_->setAccessibleName(view->caption());
    setTipText(editor_, view->valueTip());
    return editor_;
}

void ParamListLink::listEditValue(int row, QMouseEvent* event) {
    // Here row counts pool slots, not rows of the model.
    InstrumentField* field = listEditor(app::kListKnobFirst + row);
    if (!field) return;
    field->setFocus(Qt::MouseFocusReason);
    if (!event) return;
    // The press places the caret where it fell.
    const QPointF at = field->mapFromGlobal(event->globalPosition());
    QMouseEvent press(QEvent::MouseButtonPress, at, event->scenePosition(), event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers());
    // sendEvent delivers before it returns, so the event can live on the stack; a posted one could
    // not.
    QApplication::sendEvent(field, &press);
}

void ParamListLink::listEditorDone() {
    if (!editor_ || editor_->isHidden() || ending_) return;
    // Taking the keys away makes the line edit emit editingFinished, whose handler would enter
    // this method again; the flag stops that.
    ending_ = true;
    const int before = editor_->tag();
    // Without a tag the field commits nothing as it loses the keys: a typing is dropped.
    editor_->setTag(0);
    // The keys move before the field is hidden, since Qt would otherwise pass the focus of a
    // hidden widget to another one of its own choice.
    if (editor_->hasFocus()) takeKeys();
    editor_->hide();
    editorTagged(before, 0, nullptr);
    // A field whose tag was already 0 gives a negative slot, and no row is touched.
    const int slot = before - kFieldFirst;
    if (ParamRow* view = slot >= 0 ? rowView(slot) : nullptr) {
        view->setEditing(false);
        refreshRow(slot);
    }
    ending_ = false;
}

void ParamListLink::focusChanged(QWidget* now) {
    // The slot whose row or field has the keys stays shown however far the list scrolls.
    int slot = -1;
    // A field being ended has tag 0 and fails the test, so it does not hold a slot.
    if (now && editor_ && now == editor_.data() && editor_->tag() >= kFieldFirst) slot = editor_->tag() - kFieldFirst;
    else if (auto* row = dynamic_cast<ParamRow*>(now); row && row->listOwner() == this) slot = row->row();
    // With no focused widget, or one that is neither this list's field nor one of its rows, the
    // slot is -1 and no row is held in view for the keys.
    model_.keyboardSlot = slot;
}

}  // namespace kelvo::ui
