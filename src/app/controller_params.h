// The controller's parameter list: opened by "/", Ctrl+F or the sound panel's search field, its
// views placed over the sound column, refreshed with the rest, its keys, and the list's hosts
// answered from the controller's state; Map mode (hold C, turn knobs, let go) and the Macro edits
// the list starts. The views are the kit's; the model lives with them.
#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/instrument_layout.h"
#include "app/kelvo_controller.h"
#include "app/list_views.h"
#include "app/macro_editing.h"
#include "app/map_mode.h"

namespace kelvo {

class KelvoController::ParamsLink : public app::ListOuter, public app::MapHost, public app::MacroEditHost {
public:
    explicit ParamsLink(KelvoController& c);
    ~ParamsLink() override;

    // Makes the views through the kit; once, after the sound panel.
    void create();
    app::ListViews* views() const { return views_.get(); }
    // Null in a kit without the list's views.
    app::ParameterList* list() const { return views_ ? &views_->model() : nullptr; }
    app::MapMode* map() const { return map_.get(); }
    app::MacroEditing* macros() const { return macros_.get(); }
    bool open() const { return views_ && views_->model().open; }
    void openList();
    void closeList(bool rollTakesKeys);
    // The overlay's frame over the sound column, when open; the face places it.
    std::vector<std::pair<QWidget*, app::layout::Rect>> layout(const app::layout::InstrumentFrames& frames);
    // From the controller's refresh: the list rebuilt or refreshed, shown or hidden.
    void refreshList();
    // "/", Ctrl+F and Escape outside text fields, and the search field's keys while the list is open.
    bool key(const app::RoutedEvent& event);
    // Holding C maps; Escape ends a mapping.
    bool macroKey(const app::RoutedEvent& event);
    void endMap();
    // The Macro table's buttons (12000 + row × 8 + button) and fields (9000 + row × 4 + field); true
    // when taken.
    bool action(const app::ActionSender& sender);
    bool fieldCommand(int tag, FieldCommand command);
    // The table's views on the open list's Macro rows, made anew for each build or layout.
    void placeMacroTable();
    void refreshMacroTable();
    QWidget* tableView(int tag) const;
    // The open list's rows drawn again: values, marks and inks (a Macro lit, the screen's inks).
    void redrawRows();
    // The list knobs' parameter code and caption (tags 2200 + slot).
    int panelCode(int tag) const;
    std::string panelCaption(int tag) const;

    // ListHost
    const preset::Preset* trackPreset(const Track& track) override;
    std::vector<preset::Entry> presets() override;
    void highlighted(int code) override;
    void rowHint(const std::string& text, int row, int kind) override;
    void searchHint(const std::string& text, int kind) override;
    void searchCleared() override;
    void hideHint() override;
    // Every host's refresh is the controller's.
    void refresh() override;
    void listClosed(bool rollTakesKeys) override;
    void applyPreset(const preset::Preset& sound) override;
    void addMacro() override;
    void refreshRow(int slot) override;
    bool parameterEnabled(int tag) override;
    double parameter(int tag) override;
    void setParameter(int tag, double position) override;
    void knobTouched(int tag) override;
    void cancelRollGesture() override;
    // The row views' marks and tips, and their inline value field (controller_list_rows.cpp).
    std::string inactiveTip(int tag) override;
    std::string valueTip(int tag) override;
    void takeKeys() override;
    void editorTagged(int before, int after, app::TaggedControl* field) override;
    // A SAMPLER Track's search offers the Library's Samples; choosing one puts it on the Track.
    std::vector<app::ListSample> samples() override;
    void putSample(const app::ListSample& sample) override;
    // MapHost
    void mapHint(const std::string& text, int code, int kind) override;
    void panelHint(const std::string& text, int kind) override;
    void setTouch(int row, int target, float value) override;
    void releaseTouch(int row, int target) override;
    bool knobsRecording() const override;
    int currentKnob() const override;
    void setCurrentKnob(int code) override;
    // MacroEditHost
    void macroHint(const std::string& text, int macro, int kind) override;
    void fieldHint(const std::string& text, int tag, int kind) override;
    void beep() override;
    // The rename field over the Macro's list row (its caption) or its pin cell.
    void startRename(int macro, int row, int pin, const std::string& name) override;
    void endRename() override;
    int pinShowing(int macro) const override;
    // The window's keys moved while the list is open: one check, afterwards.
    void listFocusMoved(QWidget* now);

private:
    QWidget* searchField() const;
    void listFocusCheck();
    void clearMacroTable();
    // Return and Escape in the inline value field over a row; true when taken.
    bool listEditorCommand(int tag, FieldCommand command);

    KelvoController& c_;
    std::unique_ptr<app::ListViews> views_;
    std::unique_ptr<app::MapMode> map_;
    std::unique_ptr<app::MacroEditing> macros_;
    app::layout::Rect column_;
    bool focusPending_ = false;
    bool refreshing_ = false;
    bool ignoreEdits_ = false;
    std::vector<std::pair<int, QPointer<QWidget>>> table_;
    std::string tableFor_;
};

}  // namespace kelvo
