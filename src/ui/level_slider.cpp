/*
 * Implements horizontal faders whose shared base class handles drawing, mouse and keys, while
 * subclasses decide where a new level goes. User input passes through apply, which clamps it and
 * calls the virtual applyLevel; that reports to the owner and stores the level with setLevel.
 * Calling setLevel directly changes only the display, which suits updates coming from outside. A
 * drag lives between beginEdit in press and endEdit on release, and each move first checks that
 * the owner's gesture is still open.
 */
#include "ui/level_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/controller_state.h"
#include "model/registry.h"
#include "sound/new_song.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"
#include "ui/tip.h"

namespace kelvo::ui {

// The 44 points kept free hold the readout: a gap of 8 and a text box of 36. A width of 144 leaves
// a line of 100.
double faderLineWidth(double width) { return std::max(width - 44, 20.0); }

double faderHandleX(double width, double level) {
    const double line = faderLineWidth(width);
    return std::clamp(level * (line - 6) + 3, 3.0, line - 3);
}

// Null gives an empty string; one invalid sequence replaces the whole text, not just the bad
// bytes.
QString stringFromUtf8(const char* bytes) {
    if (!bytes) return {};
    const std::size_t size = std::strlen(bytes);
    return app::validUtf8(bytes, size) ? QString::fromUtf8(bytes, qsizetype(size)) : QStringLiteral("?");
}

LevelSlider::LevelSlider(LevelOwner* owner, QWidget* parent) : QWidget(parent), owner_(owner), level_(0.7f) {
    setFocusPolicy(Qt::ClickFocus);
}

void LevelSlider::setLevel(double level) {
    // A NaN would pass through the clamp and never equal the stored level. Infinities become 0 as
    // well, not the nearer end.
    if (!std::isfinite(level)) level = 0;
    level = std::clamp(level, 0.0, 1.0);
    if (level == level_) return;
    level_ = level;
    update();
}

void LevelSlider::setOnSelected(bool on) {
    if (on == onSelected_) return;
    onSelected_ = on;
    update();
}

void LevelSlider::setSilent(bool on) {
    if (on == silent_) return;
    silent_ = on;
    update();
}

void LevelSlider::apply(double level) {
    applyLevel(std::clamp(level, 0.0, 1.0));
    update();
}

// A new Track's level, as the song stores it.
double LevelSlider::defaultLevel() const { return double(0.7f); }

QString LevelSlider::readout() const { return QString::asprintf("%.0f %%", level_ * 100); }

void LevelSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(silent_ ? 0.4 : 1);
    // A whole number here keeps the 2 point line on pixel rows; smoothing is switched on only
    // afterwards, for the rounded handle.
    const double mid = std::round(height() / 2.0);
    const double line = lineWidth();
    const double handle = handleX();
    p.fillRect(QRectF(0, mid - 1, line, 2), themeGray(onSelected_ ? 0.44 : 0.22, 1).now());
    p.fillRect(QRectF(0, mid - 1, handle, 2), inkColour().now());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(inkColour().now());
    const QRectF knob(handle - 3, mid - 6, 6, 12);
    p.drawRoundedRect(knob, 1.5, 1.5);
    if (hasFocus()) strokeRoundedRect(p, inkColour().now(), knob.adjusted(-3.5, -3.5, 3.5, 3.5), 3.5);
    if (dragging_) drawTextInRect(p, readout(), &inkColour(), true, QRectF(line + 8, mid - 8, 36, 16), 10);
}

void LevelSlider::press(QMouseEvent* event, bool doubleClick) {
    const double x = event->position().x();
    // The readout's area belongs to the view below.
    if (event->button() != Qt::LeftButton || x > lineWidth() + 6) return event->ignore();
    if (owner_) owner_->latchStepForControl();
    setFocus(Qt::MouseFocusReason);
    // Opened before the level changes, so a jump to the pressed point and the drag after it form
    // one edit.
    if (owner_) owner_->beginEdit();
    if (doubleClick) apply(defaultLevel());
    else if (std::abs(x - handleX()) > 7) apply((x - 3) / std::max(lineWidth() - 6, 1.0));
    originX_ = x;
    // Read after any jump, so the drag continues from the new level.
    originLevel_ = level_;
    fine_ = event->modifiers() & Qt::ShiftModifier;
    dragging_ = true;
    update();
}

void LevelSlider::mousePressEvent(QMouseEvent* event) { press(event, false); }

void LevelSlider::mouseDoubleClickEvent(QMouseEvent* event) { press(event, true); }

void LevelSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const double x = event->position().x();
    // When the edit has ended while the button is still down, the drag stops and its readout
    // disappears.
    if (!owner_ || !owner_->gesture()) {
        dragging_ = false;
        update();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Switching between coarse and fine continues from where the handle is.
    if (shift != fine_) {
        // Without the new origin, pressing Shift after a coarse move of 0.5 would shrink that
        // whole move to 0.1.
        originX_ = x;
        originLevel_ = level_;
        fine_ = shift;
    }
    apply(originLevel_ + (x - originX_) / std::max(lineWidth() - 6, 1.0) * (fine_ ? 0.2 : 1));
}

void LevelSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (owner_ && owner_->gesture()) owner_->endEdit();
    dragging_ = false;
    update();
}

// Opens and closes its own edit, so each arrow key step, repeats included, is separate. Without an
// owner the fader still moves.
void LevelSlider::setAccessibleLevel(double level) {
    if (owner_) {
        owner_->latchStepForControl();
        owner_->beginEdit();
    }
    apply(level);
    if (owner_) owner_->endEdit();
}

bool LevelSlider::increment() {
    // May ask for more than 1; apply cuts it off.
    setAccessibleLevel(level_ + 0.025);
    return true;
}

bool LevelSlider::decrement() {
    setAccessibleLevel(level_ - 0.025);
    return true;
}

void LevelSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down: decrement(); return;
        case Qt::Key_Right:
        case Qt::Key_Up: increment(); return;
        default: QWidget::keyPressEvent(event);
    }
}

void LevelSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus outline is part of the painting and has to appear or go.
    update();
}

void LevelSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

TrackLevel::TrackLevel(int trackIndex, LevelOwner* owner, QWidget* parent)
    : LevelSlider(owner, parent), trackIndex_(trackIndex) {
    setAccessibleName(QString::asprintf("Track %d level", trackIndex + 1));
}

// The owner is told first; the display then takes the requested level even if the owner set
// another one during the call.
void TrackLevel::applyLevel(double level) {
    if (owner_) owner_->setTrackLevel(trackIndex_, level);
    setLevel(level);
}

namespace {

const char* const kBusNames[3] = {"Send effect I return", "Send effect II return", "Master level"};

// Built at the first request and kept, so reading a default does not create a project each time.
const Project& newProject() {
    static const std::unique_ptr<Project> project = makeProject();
    return *project;
}

}  // namespace

BusLevel::BusLevel(int busIndex, LevelOwner* owner, QWidget* parent)
    : LevelSlider(owner, parent), busIndex_(busIndex) {
    // Only the name lookup is clamped; busIndex_ keeps the number as given for the owner's calls.
    setAccessibleName(kBusNames[std::clamp(busIndex, 0, 2)]);
}

double BusLevel::defaultLevel() const {
    const param::Info* row = owner_ ? owner_->busLevelInfo(busIndex_) : nullptr;
    if (!row || !row->get) return 0;
    // The default is read from a new project through the parameter's own getter, then converted to
    // the fader's 0 to 1 scale, so no separate constant has to match it.
    return param::toNormalized(*row, row->get(newProject(), 0, 0));
}

QString BusLevel::readout() const {
    const param::Info* row = owner_ ? owner_->busLevelInfo(busIndex_) : nullptr;
    if (!row) return {};
    char text[32];
    // The fader position is converted back to the parameter's value before formatting, so the text
    // is the parameter's own instead of the base class's percentage.
    param::format(*row, param::fromNormalized(*row, float(level())), text, sizeof text, nullptr, 0);
    return stringFromUtf8(text);
}

// The text holds the readout of this moment; after a level change it must be called again.
void BusLevel::showTip() {
    setTipText(this, QStringLiteral("%1 %2\nDrag to set it; [⇧] drags finer.\nDouble-click returns it to the default.")
                         .arg(busIndex_ < 2 ? QStringLiteral("RETURN") : QStringLiteral("LEVEL"), readout()));
}

void BusLevel::applyLevel(double level) {
    if (owner_) owner_->setBusLevel(busIndex_, level);
    setLevel(level);
}

VolumeSlider::VolumeSlider(double value, int tag, LevelOwner* owner, QWidget* parent)
    : LevelSlider(owner, parent), tag_(tag) {
    setAccessibleName("Master volume");
    // Uses setLevel rather than apply, so creating the slider triggers no action.
    setLevel(value);
}

double VolumeSlider::defaultLevel() const {
    // A Project is over a megabyte: never on the stack.
    static const double master = std::make_unique<Project>()->master;
    return master;
}

// The level must be stored before the action: the call carries only the tag, so the new level has
// to be readable through value() by then.
void VolumeSlider::applyLevel(double level) {
    setLevel(level);
    if (owner_) owner_->action(tag_);
}

}  // namespace kelvo::ui
