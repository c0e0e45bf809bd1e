// Tip texts on any view and the bubble that shows them. Keys are marked "[Return]"; the bubble
// draws them as key caps, and keys ending the first line sit flush right as its shortcut.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <memory>

namespace kelvo::ui {

QString tipText(const QWidget* view);
// An empty text counts as none; an equal text changes nothing.
void setTipText(QWidget* view, const QString& text);
// The text without the brackets around its keys, for accessibility.
QString plainTipText(const QString& text);

struct TipHead {
    QString text;
    QString keys;  // the trailing keys, brackets kept; empty when none
};
TipHead splitTrailingKeys(const QString& head);

// A key cap of a name, 15 points high.
QImage keyCap(const QString& name, qreal scale = 1);

class TipView : public QWidget {
public:
    explicit TipView(QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The laid-out text, built on first request and kept until the text changes.
    QTextDocument* laidOut();
    double laidWidth() const { return laidWidth_; }
    QSizeF wantedSize();
    std::unique_ptr<QTextDocument> layoutFor(bool keysAtEdge, double tabLocation) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    std::unique_ptr<QTextDocument> laidOut_;
    double laidWidth_ = 0;
};

}  // namespace kelvo::ui
