// The Inspector's window: the scope selector over a scrolled column of rows built from the
// Qt-free Inspector, refreshed by tag, every control sending its change back to it.
#pragma once

#include <QWidget>

#include <map>

#include "app/inspector.h"

class QAbstractButton;
class QButtonGroup;
class QScrollArea;

namespace kelvo::ui {

class InspectorWindow : public QWidget {
public:
    explicit InspectorWindow(app::Inspector& inspector, QWidget* parent = nullptr);

    // Rebuilds when what the rows were made for changed, then shows every value.
    void refreshInspector();
    void buildInspector();
    // The control of a tag (the value label of a slider row under tag + 1'000'000), or null.
    QWidget* control(int tag) const;
    QAbstractButton* scopeButton(int scope) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(QWidget* widget, double x, double y, double w, double h);

    app::Inspector& inspector_;
    QButtonGroup* scopes_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* document_ = nullptr;
    std::map<int, QWidget*> controls_;
    bool refreshing_ = false;
};

inline constexpr int kInspectorValueLabel = 1'000'000;

}  // namespace kelvo::ui
