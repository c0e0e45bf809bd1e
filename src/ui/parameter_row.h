// One parameter line of the parameter list: a knob laid out as a strip of parts (caption, change
// dot, chain mark, padlock, value line, value box, pin), each with its own place, tip and gesture,
// reported to the owner. The row keeps no parameter state of its own.
#pragma once

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/control_owner.h"
#include "ui/knob.h"
#include "ui/parameter_list_rows.h"
#include "ui/tip_window.h"

class QScrollArea;

namespace kelvo::ui {

class ParamRow;

// The sound controller's side of the parameter list: its fields and the messages of the rows and
// the list document.
class ParamListOwner : public QObject, public KnobOwner {
public:
    // Rows.
    virtual void listShowMacro(std::uint32_t) = 0;
    virtual void listShowBlocker(const QString&) = 0;
    virtual void listEditValue(int, QMouseEvent*) = 0;
    virtual void listTogglePin(int) = 0;
    virtual void listStep(int) = 0;
    virtual void adjustKnob(std::int64_t, int, bool) = 0;
    virtual QString listChainText(std::uint32_t) = 0;
    virtual void listExplainChain(ParamRow*) = 0;
    virtual void listExplainBlocker(const QString&, ParamRow*) = 0;
    virtual bool hintNear(const QString&, const QWidget*) = 0;
    virtual void hideHint() = 0;
    // The field editor of the list's search field has the keys.
    virtual bool searchFieldFocused() = 0;

    // The list document's reads.
    virtual const std::vector<ListRow>& listRows() = 0;
    virtual int listCursor() = 0;
    virtual int listDragFrom() = 0;
    virtual int listDragTo() = 0;
    virtual double listPinX() = 0;
    virtual double listSliderX() = 0;
    virtual int macroLit() = 0;
    virtual bool macroOpen(int track, const std::string& macro) = 0;
    virtual int track() = 0;
    virtual int bus() = 0;
    virtual double listTop(int) = 0;
    virtual double listRowHeight(int) = 0;
    virtual int listRowAt(double) = 0;
    virtual int listGroupState(int) = 0;
    // The list knob n (2200 + n), or none.
    virtual ParamRow* listKnob(int) = 0;

    // The list document's messages.
    virtual void listToggleGroup(int) = 0;
    virtual void listHandleBegin(int) = 0;
    virtual void listHandleMove(double) = 0;
    virtual void listHandleEnd(bool) = 0;
    virtual void addMacro() = 0;
    virtual void toggleMacroTable(int) = 0;
    virtual void listHighlight(int) = 0;
    virtual void listChoose(int) = 0;
    // Scrolls the list toward the pointer during a handle drag.
    virtual void autoscroll(QMouseEvent*) = 0;
};

class ParamRow : public Knob, public TipParts {
public:
    enum Part { None = 0, Caption = 1, Chain = 2, Blocker = 3, Line = 4, ValueBox = 5, Pin = 6 };

    explicit ParamRow(QWidget* parent = nullptr);

    void setListOwner(ParamListOwner* owner);
    ParamListOwner* listOwner() const { return listOwner_; }
    // The list knob number n of index 2200 + n.
    int row() const { return int(index() - 2200); }
    std::int64_t fieldCode() const { return index() + 800; }

    void setSteps(std::int32_t steps);
    void setCaptionInk(std::optional<QColor> ink);
    void setCaptionWidth(double width);
    void setChanged(bool on);
    void setMacros(std::uint32_t mask);
    void setChainLit(bool on);
    void setBlockText(std::optional<QString> text);
    void setBecause(const QString& because) { because_ = because; }
    void setWhy(const QString& why) { why_ = why; }
    void setPinned(bool on);
    void setValueText(std::optional<QString> text);
    void setValueInk(std::optional<QColor> ink);
    void setEditing(bool on);
    void setCaptionTip(const QString& tip) { captionTip_ = tip; }
    void setBlockTip(const QString& tip) { blockTip_ = tip; }
    void setValueTip(const QString& tip) { valueTip_ = tip; }
    void setPinTip(const QString& tip) { pinTip_ = tip; }
    // The line's tip; an empty text is none.
    void setLineTip(const QString& tip) { lineTip_ = tip; }
    void setRowEnabled(bool on);
    void cancelCaptionScrub();

    std::int32_t steps() const { return steps_; }
    double captionWidth() const { return captionWidth_; }
    bool changed() const { return changed_; }
    std::uint32_t macros() const { return macros_; }
    const std::optional<QString>& blockText() const { return blockText_; }
    bool pinned() const { return pinned_; }
    bool editing() const { return editing_; }
    int hoverPart() const { return hoverPart_; }
    bool captionScrubbing() const { return captionScrubbing_; }
    const QString& because() const { return because_; }
    const std::optional<QString>& valueText() const { return valueText_; }
    const QString& valueTip() const { return valueTip_; }
    const std::optional<QColor>& captionInk() const { return captionInk_; }
    bool chainLit() const { return chainLit_; }
    // How many times the parts were laid out again.
    int relays() const { return relays_; }
    // Advances when the chain mark or the padlock comes or goes: the accessibility children are
    // built again then.
    int partsGeneration() const { return partsGeneration_; }

    // The x of each step tick in a value line W wide; none when they would stand closer than 4.
    static std::vector<double> tickPositions(double lineWidth, int steps);

    QRectF partRect(int part) const;
    int partAt(const QPointF& point) const;
    QString tipOf(int part) const;
    double lineWidth() const;

    // From the list document: the pointer in the row's coordinates, or outside to clear.
    void hoverAt(const QPointF& point);

    // TipParts
    void pointTip(const QPointF& point) override;
    QString partTipText() const override { return tipOf(tipPart_ ? tipPart_ : int(Line)); }
    QRectF tipRect() const override { return tipPart_ ? partRect(tipPart_) : QRectF(rect()); }

    double dragDistance(const QPointF& windowPoint) override;
    QColor currentInk() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double centreY() const;
    double markX() const;
    void relay();
    void press(QMouseEvent* event, bool doubleClick);
    void drawLine(QPainter& p, const QRectF& line);
    void takeBackExplanation();

    QPointer<ParamListOwner> listOwner_;
    std::int32_t steps_ = 0;
    std::optional<QColor> captionInk_;
    double captionWidth_ = 90;
    bool changed_ = false;
    std::uint32_t macros_ = 0;
    bool chainLit_ = false;
    std::optional<QString> blockText_;
    QString because_, why_;
    bool pinned_ = false;
    std::optional<QString> valueText_;
    std::optional<QColor> valueInk_;
    bool editing_ = false;
    QString captionTip_, blockTip_, valueTip_, pinTip_, lineTip_;

    QPointF origin_;
    int pressPart_ = 0;
    int hoverPart_ = 0;
    int tipPart_ = 0;
    bool captionScrubbing_ = false;
    bool captionCancelled_ = false;
    bool captionPressed_ = false;
    bool captionDouble_ = false;
    double captionStart_ = 0;
    QString explained_;
    int relays_ = 0;
    int partsGeneration_ = 0;
};

}  // namespace kelvo::ui
