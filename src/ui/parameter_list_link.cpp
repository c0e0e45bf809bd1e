#include "ui/parameter_list_link.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "sound/knobs.h"

namespace kelvo::ui {

ParamListLink::ParamListLink(app::ControllerState& state, app::PinsHost& pins, const app::MacroValues* macros,
                             app::ListHost* outer)
    : state_(state), outer_(outer), model_(state, *this, pins, macros) {}

void ParamListLink::attach(ListDocument* document) {
    document_ = document;
    if (document) document->setOwner(this);
}

void ParamListLink::attachScroll(QScrollArea* scroll) {
    scroll_ = scroll;
    if (!scroll) return;
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, [this](int value) {
        if (scroll_) model_.listScrolled(value, scroll_->viewport()->height());
    });
}

ParamRow* ParamListLink::rowView(int slot) const {
    if (slot < 0 || slot >= int(pool_.size())) return nullptr;
    return pool_[std::size_t(slot)];
}

double ParamListLink::listPinX() { return document_ ? document_->width() - 10 - 18 : 0; }

void ParamListLink::addMacro() {
    if (outer_) outer_->addMacro();
    else if (onAddMacro) onAddMacro();
}

void ParamListLink::listStep(int direction) {
    model_.command(direction > 0 ? app::ListCommand::Down : app::ListCommand::Up);
}

void ParamListLink::adjustKnob(std::int64_t tag, int direction, bool fine) {
    model_.adjustKnob(int(tag), direction, fine);
}

void ParamListLink::hideHint() {
    if (outer_) outer_->hideHint();
}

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
    if (!view || slot >= int(model_.knobRows.size())) return;
    const int row = model_.knobRows[std::size_t(slot)];
    const QRect frame(22, int(model_.top(row)), std::max(int(listPinX()) + 18 - 22, 0), 24);
    if (view->geometry() != frame) view->setGeometry(frame);
}

void ParamListLink::showRow(int slot, bool shown) {
    if (ParamRow* view = rowView(slot)) view->setVisible(shown);
}

void ParamListLink::refreshRow(int slot) {
    ParamRow* view = rowView(slot);
    if (!view || slot >= int(model_.knobRows.size())) return;
    const app::ListRow& row = model_.rows[std::size_t(model_.knobRows[std::size_t(slot)])];
    view->setCaption(QString::fromStdString(row.title));
    view->setChanged(row.changed);
    view->setPinned(model_.isPinned(row.key));
    const param::Info* info = knobs::infoOf(row.code);
    view->setSteps(info && (info->curve == param::Curve::INTEGER || info->curve == param::Curve::OPTIONS)
                       ? std::int32_t(std::lround(info->max - info->min))
                       : 0);
    view->setPinTip(model_.isPinned(row.key) ? "Pin\nThis parameter is on the sound panel.\nClick unpins it."
                                             : "Pin\nClick shows this parameter on the sound panel.");
    // The value, reading and marks are the controller's; the value box shows the reading.
    if (!outer_) return;
    outer_->refreshRow(slot);
    const QString& reading = view->reading();
    view->setValueText(reading.isEmpty() ? std::nullopt : std::optional<QString>(reading));
}

void ParamListLink::scrolledTo(double y, bool /*glide*/) {
    if (!scroll_) return;
    // The model keeps the glide's target; the view goes there at once.
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int value = int(std::lround(y));
    if (bar->value() != value) bar->setValue(value);
}

void ParamListLink::redraw() {
    if (document_) document_->update();
}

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
    return outer_ ? outer_->trackPreset(track) : app::ListHost::trackPreset(track);
}

std::vector<preset::Entry> ParamListLink::presets() { return outer_ ? outer_->presets() : app::ListHost::presets(); }

std::vector<app::ListSample> ParamListLink::samples() { return outer_ ? outer_->samples() : app::ListHost::samples(); }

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

}  // namespace kelvo::ui
