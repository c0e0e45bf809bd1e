// The piano roll's view: draws the open Pattern over pitch rows with the ruler, the clip edges,
// the chord lane and the velocity band, hands the pointer and the keys to the roll's Qt-free
// gestures and menu, reads to assistive technology and answers the inspection probes.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/band_menu.h"
#include "app/roll_access.h"
#include "app/roll_menu.h"
#include "ui/theme.h"

class QMenu;

namespace kelvo::ui {

class RollOverlay;

class PianoRoll : public QWidget {
public:
    explicit PianoRoll(app::RollOwner& owner, QWidget* parent = nullptr);

    app::RollGestures& roll() { return roll_; }
    // The band strip under the notes and its editing.
    app::BandEditing& band() { return band_; }
    app::BandStrip& strip() { return roll_.strip(); }
    // The band menu a right press at the point opens, as a platform menu; none when the point
    // has none (the caller owns it).
    QMenu* bandMenuForPoint(QPointF at, std::optional<app::BandMenu>* model = nullptr);
    // Strip probes: the visible bands, their names, chip texts and rectangles, a Lane point's place.
    int qaBandCount();
    int qaListCount();
    QString qaBandName(int band);
    QString qaChipValue(int band);
    QRectF qaBandRect(int band);
    QPointF qaBandPoint(int band, double step, double value);
    QPointF qaLanePointAt(int band, int index);
    QString qaLabelShown() const;
    QString qaValueShown() const;
    // The opacity of the floating label's and the read-out's layers (0 when hidden).
    double qaLabelOpacity() const;
    double qaValueOpacity() const;
    // Walks the visible bands by a count; true when the first shown band moved.
    bool qaWalkBands(int count);
    // The chosen band's index among the visible ones, -1 when it is not shown.
    int qaChosenBand();
    // A chip's Lock line ("◆ 2"; empty without Locks) and its rectangle (empty out of range).
    QString qaChipLocks(int band);
    QRectF qaChipRect(int band);
    // How many of a band's Lane points show handles.
    int qaHandles(int band);
    // Hovers the point as the pointer would; true when something drawn changed.
    bool qaHoverAt(QPointF at);
    // The band menu a right press at the point would open, none when it opens none.
    std::optional<app::BandMenu> qaStackMenuAt(QPointF at);
    // The pick after it is made valid against the song: its Lane point indices.
    std::vector<int> qaPicked();
    app::RollOwner& owner() { return roll_.owner(); }
    app::RollMotion& motion() { return motion_; }
    // Stops scrolling and any glide where they are (the owner set the viewport itself).
    void resetScroll() { motion_.resetScroll(); }
    // A scroll input as a wheel over the notes gives, the bands' wheel aside.
    void scrollInput(const app::ScrollInput& input);
    // Any scroll or glide brought to rest where it settles.
    void settleMotion();
    bool motionTimerActive() const { return motionTimer_.isActive(); }

    // Asks for a redraw only when the picture may have changed (or the roll is busy).
    void refreshContent();
    // Moves the playhead line, repainting only its old and new strips.
    void updatePlayhead();
    double qaPlayheadX();
    bool qaPlayheadDim();
    QRectF qaPlayheadLine();
    // Renderings of region tiles (each full, partial or strip-only pass counts once); sliding
    // the tiles or moving the playhead counts nothing.
    int qaRenders() const { return renders_; }
    // The rendered window: first Step and Steps, lowest pitch and rows.
    QRectF qaWindow() const { return {windowStart_, windowLow_, windowSteps_, windowCount_}; }

    // The context menu a right press at the point builds, as a platform menu (the caller owns it).
    QMenu* menuForPoint(QPointF at, app::RollMenu* model = nullptr);
    std::vector<app::GridElement> accessibilityChildren();

    // Inspection probes: points in view coordinates, from a fresh layout (and, for drawn
    // rectangles, a fresh drawing).
    QPointF qaNoteCenter(int step, int slot);
    QPointF qaNoteEnd(int step, int slot);
    QPointF qaVelocity(int step, int slot);
    QPointF qaGridPoint(int step, int pitch);
    QPointF qaRuler(int step);
    double qaStepX(double step);
    double qaCellWidth();
    double qaNotesTop();
    double qaStripTop();
    double qaChordLaneTop();
    QPointF qaLanePoint(double step, double value);
    int qaEchoCount();
    QPointF qaEchoCenter(int step, int slot, int pass);
    QPointF qaLoopHandle();
    QPointF qaClipEdge(int part);
    int qaClipPartAt(QPointF at);
    int qaHoverPart() const { return roll_.hoverPart; }
    int qaHitNote(QPointF at);
    int qaChordCount();
    QPointF qaChordAt(int chord, int pass);
    bool qaHiddenMark();
    std::pair<double, double> qaTakeMarkers();
    int qaDraftNotes();
    bool qaDraftNote(int step, int slot);
    int qaReplacedNotes();
    QPointF qaRulerSelection();
    // startF and viewF; through the pointers the vertical span's size and offset.
    std::pair<double, double> qaFrame(double* size = nullptr, double* offset = nullptr);
    app::RollMenu qaMenuAt(QPointF at);
    app::Rect qaLive();
    int qaFresh();
    QImage qaDrawnImage();
    int qaDraws() const { return draws_; }

    // Where the controller's roll hints point.
    app::Rect hintArea();
    app::Rect hintRect();
    app::Rect caretHintRect();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool busy();
    void layoutNow();
    // Region tiles: 0 corner, 1 strip header, 2 ruler, 3 strip, 4 row labels, 5 note grid. Each
    // covers a window of Steps and rows somewhat larger than the view, so scrolling inside the
    // window only slides them.
    QRectF regionRect(int region, bool virtualWidth) const;
    double tileScale() const;
    double motionOffsetY() const;
    double motionSizeY() const;
    std::uint64_t laneKey();
    void useWindow(bool steps, bool rows);
    void renderRegions(bool margin, int mask, std::uint64_t renderKey);
    void renderRegion(int region, double scale);
    void renderLane();
    // While a tile renders: the width drawn, the view's right edge and its left grid edge, all in
    // the window's coordinates; the view's own otherwise.
    double drawnWidth() const { return drawWidth_ >= 0 ? drawWidth_ : width(); }
    double drawnRight() const { return drawRight_ >= 0 ? drawRight_ : width(); }
    double viewLeft() const { return drawnRight() - width() + roll_.left; }
    bool passes(int bits) const { return (passMask_ & bits) != 0; }
    void drawPass(class QPainter& p);
    void drawRuler(QPainter& p);
    void drawHandleLines(QPainter& p, double y, double height);
    void drawNotes(QPainter& p);
    void drawNote(QPainter& p, const Note& note, int step, int slot, bool ghost);
    void drawEchoes(QPainter& p);
    void drawChordLane(QPainter& p);
    void drawVelocity(QPainter& p);
    // The band strip (band_drawing.cpp).
    ThemeColour plateShade(const app::StripBand& band) const;
    void drawBands(QPainter& p);
    void drawBandVelocity(QPainter& p, const app::StripBand& band);
    void drawBandLane(QPainter& p, const app::StripBand& band);
    void drawEmptyBand(QPainter& p, const app::StripBand& band);
    void drawBandRange(QPainter& p, const app::StripBand& band);
    void drawBandHeader(QPainter& p, const app::StripBand& band);
    void drawBandColumn(QPainter& p);
    void drawBandOverlays(QPainter& p);
    void drawLabelAt(QPainter& p, const QRectF& r);
    void drawValueAt(QPainter& p, const QRectF& r);
    bool labelShowing() const;
    // The floating label and the read-out on layers of their own over the tiles, made on first
    // use; shown at once, faded out in 0.15 and 0.2 s.
    void syncOverlays();
    void drawFresh(QPainter& p);
    void drawReplaced(QPainter& p);
    void drawTake(QPainter& p);
    void drawTakeMarkers(QPainter& p);
    void drawPhraseDots(QPainter& p);
    void drawLive(QPainter& p);
    void dimOutsideClip(QPainter& p, double top, double bottom);
    std::pair<double, double> rulerSelection();
    bool notesBeyond();
    app::RollPointer pointer(QMouseEvent* event, int clicks) const;

    app::RollGestures roll_;
    app::BandEditing band_{roll_};
    app::RollMotion motion_;
    QTimer motionTimer_;
    QElapsedTimer motionClock_;
    bool wheelMomentum_ = false;  // the last precise event was in its momentum phase
    // The tiles at the device pixel ratio, re-rendered only when the render key changes, the view
    // leaves the window, a resting slide is not pixel-aligned, or (the strip) the lane key changes.
    std::array<QImage, 6> tiles_;
    double windowStart_ = 0, windowSteps_ = 0, windowLow_ = 0, windowCount_ = 0;
    bool windowRows_ = false;
    double shiftX_ = 0, shiftY_ = 0;
    double drawWidth_ = -1, drawRight_ = -1;
    bool windowed_ = false;  // a tile is rendering: the layout holds the window, not the view
    int passMask_ = 63;
    std::uint64_t renderedKey_ = 0, renderedLane_ = 0, drawnKey_ = 0;
    bool rendered_ = false, drawnKeyValid_ = false;
    int renders_ = 0;
    RollOverlay* labelLayer_ = nullptr;
    RollOverlay* valueLayer_ = nullptr;
    std::string labelDrawn_, valueDrawn_;
    QRectF playheadRect_;
    bool playheadDim_ = false;
    int draws_ = 0;
    app::Rect liveRect_;
    int freshDrawn_ = 0;
};

}  // namespace kelvo::ui
