#include "ui/parameter_list_link.h"

#include <algorithm>
#include <cmath>

#include "sound/knobs.h"

namespace kelvo::ui {

ParamListLink::ParamListLink(app::ControllerState& state, app::PinsHost& pins, const app::MacroValues* macros)
    : state_(state), model_(state, *this, pins, macros) {}

void ParamListLink::attach(ListDocument* document) {
    document_ = document;
    if (document) document->setOwner(this);
}

ParamRow* ParamListLink::rowView(int slot) const {
    if (slot < 0 || slot >= int(pool_.size())) return nullptr;
    return pool_[std::size_t(slot)];
}

const std::vector<ListRow>& ParamListLink::listRows() {
    // The views' copy of the rows changes only with a build.
    if (shownBuild_ != model_.builds) {
        shownBuild_ = model_.builds;
        shown_.clear();
        for (const app::ListRow& r : model_.rows) {
            ListRow row;
            row.kind = r.kind;
            row.macro = r.macro;
            row.code = r.code;
            row.knob = r.knobCode;
            row.title = r.title;
            row.detail = r.detail;
            row.automated = r.automated;
            row.locked = r.locked;
            row.movable = r.pinnedRow;
            row.groupPin = r.groupPin;
            shown_.push_back(row);
        }
    }
    return shown_;
}

double ParamListLink::listPinX() { return document_ ? document_->width() - 10 - 18 : 0; }

void ParamListLink::addMacro() {
    if (onAddMacro) onAddMacro();
}

void ParamListLink::listStep(int direction) {
    model_.command(direction > 0 ? app::ListCommand::Down : app::ListCommand::Up);
}

void ParamListLink::adjustKnob(std::int64_t tag, int direction, bool fine) {
    model_.adjustKnob(int(tag), direction, fine);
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
}

void ParamListLink::redraw() {
    if (document_) document_->update();
}

void ParamListLink::refresh() {
    if (onRefresh) onRefresh();
    else model_.refreshList();
}

void ParamListLink::applyPreset(const preset::Preset& sound) {
    if (onApplyPreset) onApplyPreset(sound);
}

}  // namespace kelvo::ui
