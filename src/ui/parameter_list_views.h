// The parameter list's views as the controller asks for them: the overlay on the root view, its
// scroll view over the list document, an edge fade and the link that holds the list's model and
// its pool of row views. Main thread only.
#pragma once

#include <QPointer>
#include <QScrollArea>

#include <memory>

#include "app/list_views.h"
#include "ui/parameter_list.h"
#include "ui/parameter_list_link.h"

namespace kelvo {
class KelvoController;
}

namespace kelvo::ui {

class HintLayer;

class ParamListViews : public app::ListViews {
public:
    // `controls` hears the rows' knob gestures, `hints` shows what their marks explain; the glide
    // takes its time from `clock`.
    ParamListViews(QWidget* root, app::ControllerState& state, app::PinsHost& pins, const app::MacroValues* macros,
                   app::ListOuter& outer, ControlOwner* controls = nullptr, HintLayer* hints = nullptr,
                   KelvoController* controller = nullptr, app::shell::Clock& clock = app::shell::steadyClock());
    ~ParamListViews() override;

    app::ParameterList& model() override { return link_->model(); }
    QWidget* overlay() override { return view_; }
    void arrange(double width, double height) override;
    QWidget* rowView(int slot) override { return link_->rowView(slot); }
    int poolSize() override { return link_->poolSize(); }
    double scrollOffset() override;
    int editorTag() override { return link_->editorTag(); }
    void listEditorDone() override { link_->listEditorDone(); }
    void refreshRows() override {
        for (int slot = 0; slot < link_->poolSize(); ++slot) link_->refreshRow(slot);
    }

    ParamListLink& link() { return *link_; }
    QWidget* document() override { return document_; }
    QScrollArea* scroll() const { return scroll_; }

private:
    std::unique_ptr<ParamListLink> link_;
    QPointer<ParamListView> view_;
    QPointer<QScrollArea> scroll_;
    QPointer<ListDocument> document_;
};

}  // namespace kelvo::ui
