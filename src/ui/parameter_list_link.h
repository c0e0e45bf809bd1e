// The parameter list's views over its model: the document and the row views read the model's
// rows through the list owner, and the model places, shows and refreshes the fixed pool of row
// views through its host. What is not the views' (the sound, the values, hints, choices) goes on
// to the controller's side of the host. One link per sound panel.
#pragma once

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <vector>

#include "app/parameter_list_model.h"
#include "ui/parameter_list.h"
#include "ui/parameter_row.h"

namespace kelvo::ui {

class ParamListLink : public ParamListOwner, public app::ListHost {
public:
    ParamListLink(app::ControllerState& state, app::PinsHost& pins, const app::MacroValues* macros = nullptr,
                  app::ListHost* outer = nullptr);

    app::ParameterList& model() { return model_; }
    // The document the row views live in; its width sets the row's parts.
    void attach(ListDocument* document);
    // The scroll view over the document: the model scrolls it and hears where it shows.
    void attachScroll(QScrollArea* scroll);
    // Row views made so far (the pool); never more than the slots ever in view.
    int poolSize() const { return int(pool_.size()); }
    ParamRow* rowView(int slot) const;
    // What the controller does with chosen rows and refreshes, when no outer host takes them.
    std::function<void()> onRefresh, onAddMacro;
    std::function<void(const preset::Preset&)> onApplyPreset;

    // ParamListOwner: the document's reads.
    const std::vector<ListRow>& listRows() override { return model_.rows; }
    int listCursor() override { return model_.cursor; }
    int listDragFrom() override { return model_.dragFrom; }
    int listDragTo() override { return model_.dragTo; }
    double listPinX() override;
    double listSliderX() override { return 126; }
    bool macroOpen(int track, const std::string& macro) override { return model_.macroOpen.count({track, macro}) != 0; }
    int macroLit() override { return state_.macroLit; }
    int track() override { return state_.track; }
    int bus() override { return state_.bus; }
    double listTop(int row) override { return model_.top(row); }
    double listRowHeight(int row) override { return model_.rowHeight(row); }
    int listRowAt(double y) override { return model_.rowAt(y); }
    int listGroupState(int row) override { return model_.groupState(row); }
    ParamRow* listKnob(int n) override { return rowView(n); }
    // The document's and rows' messages.
    void listToggleGroup(int row) override { model_.toggleGroup(row); }
    void listHandleBegin(int row) override { model_.handleBegin(row); }
    void listHandleMove(double y) override { model_.handleMove(y); }
    void listHandleEnd(bool commit) override { model_.handleEnd(commit); }
    void addMacro() override;
    void toggleMacroTable(int row) override { model_.toggleMacroTable(row); }
    void listHighlight(int row) override { model_.highlight(row); }
    void listChoose(int row) override { model_.choose(row); }
    void listTogglePin(int n) override { model_.togglePin(n); }
    void listStep(int direction) override;
    void adjustKnob(std::int64_t tag, int direction, bool fine) override;
    void hideHint() override;

    // app::ListHost: the pool of row views and the scroll view.
    void ensurePool(int size) override;
    void placeRow(int slot) override;
    void showRow(int slot, bool shown) override;
    void refreshRow(int slot) override;
    void scrolledTo(double y, bool glide) override;
    void redraw() override;
    void refresh() override;
    void applyPreset(const preset::Preset& sound) override;
    // app::ListHost: the rest goes on to the outer host.
    const preset::Preset* trackPreset(const Track& track) override;
    std::vector<preset::Entry> presets() override;
    std::vector<app::ListSample> samples() override;
    void highlighted(int code) override;
    void rowHint(const std::string& text, int row, int kind) override;
    void searchHint(const std::string& text, int kind) override;
    void searchCleared() override;
    void listClosed(bool rollTakesKeys) override;
    void putSample(const app::ListSample& sample) override;
    bool parameterEnabled(int tag) override;
    double parameter(int tag) override;
    void setParameter(int tag, double position) override;
    void knobTouched(int tag) override;
    void cancelRollGesture() override;

private:
    app::ControllerState& state_;
    app::ListHost* outer_;
    app::ParameterList model_;
    QPointer<ListDocument> document_;
    QPointer<QScrollArea> scroll_;
    std::vector<QPointer<ParamRow>> pool_;
};

}  // namespace kelvo::ui
