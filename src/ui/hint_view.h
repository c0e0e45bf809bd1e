// The hint bubble: a one-line text with its kind's mark (a hatched strip for warnings, an Undo
// button for changes that can be undone). Clicks pass through it everywhere but on Undo.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace kelvo::ui {

class HintView;

// What the bubble reports.
class HintViewOwner {
public:
    virtual ~HintViewOwner() = default;
    virtual void hintHovered(HintView* hint, bool inside) = 0;
    virtual void hintUndo() = 0;
};

class HintView : public QWidget {
public:
    explicit HintView(QWidget* parent = nullptr);

    static const QFont& font();

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setKind(int kind);
    int kind() const { return kind_; }
    void setOwner(HintViewOwner* owner) { owner_ = owner; }
    void setAnchor(QWidget* anchor) { anchor_ = anchor; }
    QWidget* anchor() const { return anchor_; }
    void setAnchorRect(const QRectF& rect) { anchorRect_ = rect; }
    const QRectF& anchorRect() const { return anchorRect_; }
    // Set once the bubble starts going away; from then on it takes no clicks.
    void setLeaving();
    bool leaving() const { return leaving_; }

    ~HintView() override;

    QSizeF wantedSize() const;
    QRectF undoRect() const;

    // The pointer's place in the bubble's coordinates, from the hint layer's watch of pointer
    // movement (outside the bounds for "left").
    void pointerAt(const QPointF& point);
    bool hovered() const { return hovered_; }
    bool undoHovered() const { return undoHovered_; }
    bool undoPressed() const { return undoPressed_; }

    // The Undo button's press, drag and release.
    void undoPress();
    void undoDrag(const QPointF& point);
    void undoRelease();
    // What takes the Undo button's presses: a sibling standing over it, since the bubble itself
    // lets every click through to what lies below. Null for other kinds.
    QWidget* undoButton() const { return undoButton_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void placeUndo();

    QString text_;
    int kind_ = 0;
    HintViewOwner* owner_ = nullptr;
    QPointer<QWidget> anchor_;
    QRectF anchorRect_;
    bool leaving_ = false;
    bool hovered_ = false;
    bool undoHovered_ = false;
    bool undoPressed_ = false;
    QPointer<QWidget> undoButton_;
};

}  // namespace kelvo::ui
