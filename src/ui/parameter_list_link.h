// The parameter list's views over its model: the document and the row views read the model's
// rows through the list owner, and the model places, shows and refreshes the fixed pool of row
// views through its host. What is not the views' (the sound, the values, hints, choices) goes on
// to the controller's side of the host. One link per sound panel.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/hint_geometry.h"
#include "app/parameter_list_model.h"
#include "app/scroll_glide.h"
#include "ui/controls.h"
#include "ui/hint_layer.h"
#include "ui/parameter_list.h"
#include "ui/parameter_row.h"

namespace kelvo::ui {

class ParamListLink : public ParamListOwner, public app::ListHost {
public:
    ParamListLink(app::ControllerState& state, app::PinsHost& pins, const app::MacroValues* macros = nullptr,
                  app::ListOuter* outer = nullptr, app::shell::Clock& clock = app::shell::steadyClock());
    ~ParamListLink() override;

    // The rows' knob gestures (drags, caption scrubs, menus) go on to the controller's owner; the
    // marks explain themselves through the window's hints.
    void setControls(KnobOwner* controls) { controls_ = controls; }
    void setHints(HintLayer* hints) { hints_ = hints; }
    // Makes the inline value field on its first use; a plain field without it.
    std::function<InstrumentField*()> makeEditor;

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
    void listShowMacro(std::uint32_t mask) override;
    void listShowBlocker(const QString& key) override;
    QString listChainText(std::uint32_t mask) override;
    void listExplainChain(ParamRow* row) override;
    void listExplainBlocker(const QString& text, ParamRow* row) override;
    bool hintNear(const QString& text, const QWidget* view) override;
    bool searchFieldFocused() override;
    void listEditValue(int row, QMouseEvent* event) override;
    // A handle dragged past the visible rows scrolls the list toward the pointer.
    void autoscroll(QMouseEvent* event) override;

    // KnobOwner: on to the controller's owner; a row's caption is its knob's field.
    bool gesture() const override { return controls_ && controls_->gesture(); }
    bool knobTurn() const override { return false; }
    bool modeOpening() const override { return controls_ && controls_->modeOpening(); }
    bool fieldScrubbing() const override { return controls_ && controls_->fieldScrubbing(); }
    int pinDragFrom() const override { return controls_ ? controls_->pinDragFrom() : -1; }
    void setDeferRefresh(bool on) override;
    void beginEdit() override;
    void endEdit() override;
    void latchStepForControl() override;
    void cancelOperation() override;
    bool pinDragBegin(std::int64_t index) override { return controls_ && controls_->pinDragBegin(index); }
    void pinDragMove(QMouseEvent* event) override;
    void pinDragEnd(bool commit) override;
    void knobTouched(std::int64_t index) override;
    void knobDoubleClicked(std::int64_t index) override;
    void setParameter(std::int64_t index, double position) override;
    QMenu* knobMenu(std::int64_t index) override { return controls_ ? controls_->knobMenu(index) : nullptr; }
    void knobFocusChanged() override;
    void beginFieldScrub(std::int64_t tag) override;
    void previewFieldScrub(std::int64_t tag, double offset, bool shift) override;
    void endFieldScrub() override;
    void cancelFieldScrub() override;
    bool focusKnobForField(std::int64_t tag) override;
    // A row's value field takes the keys in the inline editor; any other field is the
    // controller's.
    void focusField(std::int64_t tag) override;
    void labelDoubleClicked(std::int64_t tag) override;

    // The inline value field over slot's value box, placed and filled; none for a tag that is not
    // a slot's (2200 + slot).
    InstrumentField* listEditor(int tag);
    // Ends the field; typing in progress is dropped and the row shows its value again.
    void listEditorDone();
    InstrumentField* editor() const { return editor_; }
    int editorTag() const;
    // One frame of a glide at the clock's time; false once it has come to rest.
    bool glideFrame();
    bool gliding() const { return glide_.running(); }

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
    std::string inactiveTip(int tag) override;
    std::string valueTip(int tag) override;
    int litMacro() override;
    void takeKeys() override;
    void editorTagged(int before, int after, app::TaggedControl* field) override;

private:
    void focusChanged(QWidget* now);
    ParamRow* rowOfField(std::int64_t tag) const;

    app::ControllerState& state_;
    app::ListOuter* outer_;
    const app::MacroValues* macros_;
    app::shell::Clock& clock_;
    OwnerRef<KnobOwner> controls_;
    QPointer<HintLayer> hints_;  // the window's; it may go first when the window closes
    QPointer<InstrumentField> editor_;
    bool ending_ = false;
    app::ScrollGlide glide_;
    QTimer glideTimer_;
    QMetaObject::Connection focusWatch_;
    app::ParameterList model_;
    QPointer<ListDocument> document_;
    QPointer<QScrollArea> scroll_;
    std::vector<QPointer<ParamRow>> pool_;
};

}  // namespace kelvo::ui
