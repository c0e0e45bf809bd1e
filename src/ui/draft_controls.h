// The Draft panel's small views: the Idea and Voice tabs, the panel's tab-and-body surface, the
// value cells dragged sideways (a data source of their owner, keyed by tag) and the Voice panel's
// press-and-hold sing button. Main thread only.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

#include "ui/controls.h"
#include "ui/draft_controls_model.h"
#include "ui/record_buttons.h"
#include "ui/widget_owner.h"

namespace kelvo::ui {

class DraftButton : public InstrumentButton {
public:
    DraftButton(const std::string& iconKey, const std::string& title, int tag, KelvoController* owner, QWidget* parent);
    void setIconKey(const std::string& key);
    const std::string& iconKey() const { return iconKey_; }
    // "open" while lit, else "closed".
    QString accessibilityValue() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string iconKey_;
};

// The panel's background: a tab joined to a body, one filled outline.
class DraftSurface : public QWidget {
public:
    explicit DraftSurface(QWidget* parent = nullptr);
    void setName(const QString& name);
    const QString& name() const { return name_; }
    // Of the tab only x, y and width count.
    void setTab(const QRectF& tab);
    void setBody(const QRectF& body);
    const QRectF& tab() const { return tab_; }
    const QRectF& body() const { return body_; }
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent*) override;
    // A press on the surface is swallowed.
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString name_;
    QRectF tab_, body_;
};

// A value cell with a caption, a value and a bar; it keeps no value of its own.
class DraftScrub : public QWidget {
public:
    DraftScrub(std::int64_t tag, ScrubOwner* owner, QWidget* parent = nullptr);
    void setOwner(ScrubOwner* owner) { owner_ = owner; }
    std::int64_t tag() const { return tag_; }
    // The texts and rectangles the cell draws with now.
    ScrubLayout layout() const;
    ScrubBar bar() const;
    // Redraws only when what the cell shows changed since the last call; answers whether it did.
    bool refreshShown();
    // The typing field's frame in the superview.
    QRectF typingFrame() const;
    // Puts the field just above the cell when both share the superview and it lies below.
    void liftField(QWidget* field);
    QString accessibilityLabel() const;
    QString accessibilityValue() const;
    bool accessibilityIncrement();
    bool accessibilityDecrement();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool enabled() const;
    void press(QMouseEvent* event, int clicks);
    void send(const std::vector<ScrubEvent>& events, bool shift);

    QPointer<ScrubOwner> owner_;
    std::int64_t tag_;
    ScrubGesture gesture_;
    std::string shown_;
    bool pressed_ = false;
};

// The Voice panel's record button: held, it records; its look is the record control's.
class SingButton : public RecordButton {
public:
    SingButton(const QString& title, WidgetOwner* owner, QWidget* parent = nullptr);
    void setOwner(WidgetOwner* owner) { owner_ = owner; }
    // Down and up in turn.
    bool accessibilityPress() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<WidgetOwner> owner_;
    bool holding_ = false;
};

}  // namespace kelvo::ui
