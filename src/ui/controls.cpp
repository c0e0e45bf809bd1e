/*
 * Paints the flat themed controls and turns mouse and key input into calls on their owners. A
 * button or popup reports a click or a choice through the controller's action with its tag;
 * setters that change only the look or selection just repaint, so the controller can refresh
 * controls without hearing back. The value field offers its editing keys to a delegate before the
 * line edit handles them, and its caption turns a sideways drag into a begin, preview, then end or
 * cancel sequence. Owner pointers are tested before use, and theme colours are looked up at each
 * paint rather than kept.
 */
#include "ui/controls.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/tip.h"

namespace kelvo::ui {

// Lit wins over pressed, and the idle shade counts only when neither holds. A lit, pressed button
// in an overlay gets 0.35 + 0.07 = 0.42; an unlit, pressed one outside an overlay gets 0.19.
double buttonFillLevel(bool lit, bool pressed, bool overlay, double idleShade) {
    if (lit) return (pressed ? 0.35 : 0.28) + (overlay ? 0.07 : 0);
    if (pressed) return overlay ? 0.26 : 0.19;
    return idleShade;
}

InstrumentButton::InstrumentButton(const std::string& title, int tag, KelvoController* owner, QWidget* parent)
    : QAbstractButton(parent), owner_(owner), tag_(tag) {
    // The base call is spelled out because this class's own setText takes a std::string and does
    // nothing.
    QAbstractButton::setText(QString::fromStdString(title));
    setFont(monoFont(11));
    // Tab focus only: a click leaves the keyboard focus where it was, so pressing a button does
    // not by itself end the editing of a field.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (owner_) owner_->action(tag_);
    });
}

void InstrumentButton::setLit(bool on) {
    if (lit_ == on) return;
    lit_ = on;
    update();
}

void InstrumentButton::setTitle(const std::string& title) {
    const QString text = QString::fromStdString(title);
    if (text != QAbstractButton::text()) QAbstractButton::setText(text);
}

void InstrumentButton::setInk(const std::optional<ThemeColour>& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    update();
}

double InstrumentButton::idleShade() const { return insideOverlaySurface(this) ? 0.19 : 0.12; }

double InstrumentButton::fillLevel() const {
    return buttonFillLevel(lit_, isDown(), insideOverlaySurface(this), idleShade());
}

// The disabled grey comes first. A custom ink shows only while the button is neither lit nor down;
// those states use the normal ink.
QColor InstrumentButton::titleColour() const {
    if (!isEnabled()) return themeGray(0.32, 1).now();
    if (lit_ || isDown() || !ink_) return inkColour().now();
    return ink_->now();
}

void InstrumentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGrayIn(this, fillLevel()).now());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setFont(font());
    p.setPen(titleColour());
    const QFontMetricsF metrics(font());
    const QString title = QAbstractButton::text();
    const double w = metrics.horizontalAdvance(title), h = metrics.height();
    p.drawText(QRectF((width() - w) / 2, (height() - h) / 2, w, h), Qt::AlignLeft | Qt::AlignTop, title);
    if (hasFocus()) strokeRoundedRect(p, inkColour().now(), rect(), 6);
}

// Alignment is 0 for left, 2 for right and any other value for centred.
InstrumentField::InstrumentField(int tag, double size, int alignment, bool sendsAction, KelvoController* owner)
    : owner_(owner), tag_(tag) {
    setFont(monoFont(size));
    setFrame(false);
    setAlignment(alignment == 0 ? Qt::AlignLeft : alignment == 2 ? Qt::AlignRight : Qt::AlignHCenter);
    QPalette palette = this->palette();
    // The line edit's own base must be transparent, or it would cover the rounded background that
    // paintEvent draws before the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    placeText();
    if (sendsAction)
        connect(this, &QLineEdit::editingFinished, this, [this] {
            // The tag is read when editing finishes, not when the signal is connected, so a field
            // moved by setTag reports its current row and one with tag 0 reports nothing.
            if (owner_ && tag_ != 0) owner_->action(tag_);
        });
}

void InstrumentField::setTag(int tag) {
    tag_ = tag;
    setProperty("tag", tag);
}

// Centred text gets an inset of 3 and other text 6, plus 12 on the right for the mark's ring. A
// marked left-aligned field thus keeps 18 pixels free on the right. Call it after any change to
// the alignment or the mark.
void InstrumentField::placeText() {
    const int inset = (alignment() & Qt::AlignHCenter) ? 3 : 6;
    setTextMargins(inset, 0, inset + (marked_ ? 12 : 0), 0);
}

void InstrumentField::setEnabled(bool on) {
    if (on == isEnabled()) return;
    QWidget::setEnabled(on);
    update();
}

void InstrumentField::setMarked(bool on) {
    if (marked_ == on) return;
    marked_ = on;
    placeText();
    update();
}

void InstrumentField::setTip(const std::string& tip) { setTipText(this, QString::fromStdString(tip)); }

// Switches the field to the small right-aligned look and back. The early return matters: a second
// "on" would otherwise save the temporary alignment and font over the original ones, and "off"
// could not restore them.
void InstrumentField::setOverScrub(bool on) {
    if (on == overScrub_) return;
    overScrub_ = on;
    if (on) {
        aside_ = alignment();
        asideFont_ = font();
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setFont(monoFont(11));
    } else {
        setAlignment(aside_);
        if (asideFont_) setFont(*asideFont_);
        asideFont_.reset();
    }
    // The inset depends on the alignment just set: a centred field goes from 3 to 6 here and back
    // to 3 afterwards.
    placeText();
    update();
}

bool InstrumentField::usesSeparator() const { return delegate_ && delegate_->fieldUsesSeparator(tag_); }

QString InstrumentField::withSeparator(const QString& typed) {
    // Only commas: letters are unit words and note names ("250 ms", "2 kHz", "C4").
    QString text = typed;
    for (QChar& c : text)
        if (c == ',') c = '.';
    return text;
}

// The delegate gets the editing keys first, as numbers: 0 Return or Enter, 1 Escape, 2 Tab, 3 back
// tab, 4 up, 5 down, and 6 and 7 for up and down with Shift. When it returns false, the key goes
// on to the line edit as usual.
void InstrumentField::keyPressEvent(QKeyEvent* event) {
    if (delegate_) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const bool shift = mods & Qt::ShiftModifier;
        int command = -1;
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: command = 0; break;
            case Qt::Key_Escape: command = 1; break;
            case Qt::Key_Tab: command = shift ? 3 : 2; break;
            case Qt::Key_Backtab: command = 3; break;
            case Qt::Key_Up: command = shift ? 6 : 4; break;
            case Qt::Key_Down: command = shift ? 7 : 5; break;
            default: break;
        }
        // With Control, Alt or Meta held the key is no field command, so shortcuts built on these
        // keys still reach the line edit.
        if (command >= 0 && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            delegate_->fieldCommand(tag_, command)) {
            event->accept();
            return;
        }
    }
    QString typed;
    // A paste shortcut's own event text is not the pasted text, so that is read from the clipboard
    // to apply the same comma rule.
    if (event->matches(QKeySequence::Paste)) {
        if (const QClipboard* clipboard = QApplication::clipboard()) typed = clipboard->text();
    } else {
        typed = event->text();
    }
    // Backspace and other control keys can carry text too; the printable test on the first
    // character leaves them to the line edit.
    const bool printable = !typed.isEmpty() && (event->matches(QKeySequence::Paste) || typed.at(0).isPrint());
    if (printable && usesSeparator()) {
        const QString changed = withSeparator(typed);
        // Only changed text is inserted here, replacing any selection as typing would: "1,5" goes
        // in as "1.5". Unchanged text takes the normal path below.
        if (changed != typed) {
            insert(changed);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void InstrumentField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (delegate_) delegate_->fieldFocused(this);
    update();
}

void InstrumentField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    update();
}

void InstrumentField::mousePressEvent(QMouseEvent* event) {
    // Focus already gained was reported by focusInEvent, so a press reports the field only while
    // it still lacks focus.
    if (isEnabled() && delegate_ && !hasFocus()) delegate_->fieldFocused(this);
    QLineEdit::mousePressEvent(event);
}

void InstrumentField::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QLineEdit::enterEvent(event);
}

void InstrumentField::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QLineEdit::leaveEvent(event);
}

void InstrumentField::paintEvent(QPaintEvent* event) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, inkColour().now());
    palette.setColor(QPalette::Disabled, QPalette::Text, dimInkColour().now());
    palette.setColor(QPalette::PlaceholderText, faintInkColour().now());
    // Setting a palette schedules another repaint, so doing it unconditionally would keep the
    // field painting without end.
    if (palette != this->palette()) setPalette(palette);
    // Over a scrub cell the field draws only its text: no background, focus outline or mark.
    if (overScrub_) return QLineEdit::paintEvent(event);
    const bool focused = hasFocus();
    {
        // This painter lives in its own block because it must end before the base class opens one
        // on the same widget. The background goes under the text; the second painter below draws
        // the outline and mark over it.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inside a panel document an unfocused field has no background of its own.
        if (focused || !inPanelDocument(this)) {
            p.setPen(Qt::NoPen);
            p.setBrush(surfaceGrayIn(this, insideOverlaySurface(this) ? 0.19 : 0.12).now());
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
    }
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (focused) strokeRoundedRect(p, inkColour().now(), rect(), 6);
    if (marked_) {
        p.setPen(QPen(dimInkColour().now(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(width() - 12.5, std::round(height() / 2.0 - 2.5) + 0.5, 4, 4));
    }
}

ScrubLabel::ScrubLabel(const QString& text, std::int64_t fieldTag, CaptionOwner* owner, QWidget* parent)
    : QWidget(parent), text_(text), fieldTag_(fieldTag), owner_(owner) {
    setFont(monoFont(11));
}

QSize ScrubLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_) + 2, metrics.height()};
}

bool ScrubLabel::targetEnabled() const { return owner_ && owner_->fieldEnabled(fieldTag_); }

// The ranges include both ends and leave a gap: 3255 and 3272 are knob fields, 3256 to 3271 are
// not. Only these tags answer a double-click on the caption.
bool ScrubLabel::knobFieldTag(std::int64_t tag) {
    return (tag >= 800 && tag <= 803) || (tag >= 3000 && tag <= 3255) || (tag >= 3272 && tag <= 3303);
}

// Only the label's state changes; the owner is not called. The cancelled flag makes the remaining
// moves and the release do nothing until the next press on an enabled caption clears it.
void ScrubLabel::cancelScrub() {
    scrubbing_ = false;
    cancelled_ = true;
}

void ScrubLabel::enterEvent(QEnterEvent* event) {
    if (targetEnabled()) setCursor(Qt::SizeHorCursor);
    else unsetCursor();
    QWidget::enterEvent(event);
}

void ScrubLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void ScrubLabel::setInk(int ink) {
    if (ink == ink_) return;
    ink_ = ink;
    update();
}

void ScrubLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    // Greyed with its field; a knob's caption is centred over the knob.
    const ThemeColour& enabledInk = ink_ == 2 ? warmInkColour() : ink_ == 1 ? inkColour() : dimInkColour();
    p.setPen((targetEnabled() ? enabledInk : themeGray(0.3, 1)).now());
    // This test is wider than knobFieldTag: every tag from 800 up is centred, including those in
    // the gap between the knob ranges.
    const Qt::Alignment align = fieldTag_ > 799 ? Qt::AlignHCenter : Qt::AlignLeft;
    p.drawText(rect(), align | Qt::AlignVCenter, QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width()));
}

void ScrubLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    clicks_ = 1;
    if (!targetEnabled()) return;
    // The start is kept in scene coordinates, so the offset stays right even if the label itself
    // moves during the drag.
    dragStart_ = event->scenePosition().x();
    scrubbing_ = false;
    cancelled_ = false;
}

void ScrubLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
    // Must follow the press handling, which sets the count to 1. Qt delivers the first click's
    // press and release before this, so the single-click path has already run once.
    clicks_ = 2;
}

void ScrubLabel::mouseMoveEvent(QMouseEvent* event) {
    if (cancelled_ || !(event->buttons() & Qt::LeftButton) || !owner_) return;
    // The offset is the whole distance from the press, not the step since the last move. Pressed
    // at 100, a move to 102 does nothing, 103 begins the scrub and previews 3, and going back to
    // 101 previews 1.
    const double dx = event->scenePosition().x() - dragStart_;
    if (targetEnabled()) {
        if (!scrubbing_ && std::abs(dx) >= 3) {
            scrubbing_ = true;
            owner_->beginFieldScrub(fieldTag_);
        }
        if (scrubbing_) owner_->previewFieldScrub(fieldTag_, dx, event->modifiers() & Qt::ShiftModifier);
    } else {
        // A field that becomes disabled during the drag has its scrub cancelled, not committed.
        // The label's cancelled flag stays clear, so a later move can begin a new scrub if the
        // field is enabled again.
        if (scrubbing_) owner_->cancelFieldScrub();
        scrubbing_ = false;
    }
}

void ScrubLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) release(event, clicks_);
}

// A finished scrub ends here and never counts as a click. Otherwise a double-click on a knob's
// caption goes to the owner's own handler, and any other click tries the knob first and focuses
// the field only if no knob took it and the field is enabled.
void ScrubLabel::release(QMouseEvent*, int clicks) {
    if (cancelled_ || !owner_) return;
    if (scrubbing_) {
        scrubbing_ = false;
        owner_->endFieldScrub();
        return;
    }
    if (clicks == 2 && knobFieldTag(fieldTag_)) return owner_->labelDoubleClicked(fieldTag_);
    if (!owner_->focusKnobForField(fieldTag_) && targetEnabled()) owner_->focusField(fieldTag_);
}

InstrumentPopup::InstrumentPopup(const std::vector<std::string>& items, int tag, KelvoController* owner,
                                 QWidget* parent)
    : QAbstractButton(parent), owner_(owner), tag_(tag), items_(items) {
    setFont(monoFont(11));
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!pullDown_) return choose();
        if (owner_) owner_->action(tag_);
    });
}

void InstrumentPopup::setItems(const std::vector<std::string>& items) {
    items_ = items;
    // Keeps the selection in range: item 4 of five becomes 2 when three items replace them. An
    // empty list gives 0, which shownTitle checks again before indexing.
    selected_ = std::clamp(selected_, 0, std::max(0, int(items_.size()) - 1));
    update();
}

// Selects without reporting; pick is the way that tells the owner. An index out of range leaves
// the selection as it is.
void InstrumentPopup::select(int index) {
    if (index < 0 || index >= int(items_.size()) || index == selected_) return;
    selected_ = index;
    update();
}

void InstrumentPopup::setAutomatic(bool on) {
    if (on == automatic_) return;
    automatic_ = on;
    update();
}

void InstrumentPopup::setClosedTitle(const QString& title) {
    if (title == closedTitle_) return;
    closedTitle_ = title;
    update();
}

// The 32 pixels are the text's left inset of 8 and 24 for the chevron's side. At width 100 a title
// wider than 68 gives way to its short form, if it has one; otherwise it stays and is elided when
// painted.
QString InstrumentPopup::title(const QString& title, const QMap<QString, QString>& shortTitles, const QFont& font,
                               double width) {
    const auto found = shortTitles.find(title);
    if (found != shortTitles.end() && QFontMetricsF(font).horizontalAdvance(title) > width - 32) return *found;
    return title;
}

QString InstrumentPopup::shownTitle() const {
    QString base = closedTitle_;
    if (base.isEmpty() && selected_ >= 0 && selected_ < int(items_.size()))
        base = QString::fromStdString(items_[selected_]);
    return title(base, shortTitles_, font(), width());
}

// The selection changes before the callbacks, so both can read the new item; the chosen callback
// runs before the controller's action. Picking the current item again still reports.
void InstrumentPopup::pick(int index) {
    if (index < 0 || index >= int(items_.size())) return;
    selected_ = index;
    update();
    if (chosen_) chosen_(index);
    if (owner_) owner_->action(tag_);
}

void InstrumentPopup::choose() {
    auto* menu = new QMenu(this);
    // A new menu is built for each opening and deletes itself on closing, so its items and check
    // mark match the current state.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(font());
    for (int i = 0; i < int(items_.size()); ++i) {
        QAction* item = menu->addAction(QString::fromStdString(items_[i]));
        item->setCheckable(true);
        item->setChecked(i == selected_);
        // The index is captured, not the text; pick checks it against the list again, in case the
        // items changed while the menu was open.
        connect(item, &QAction::triggered, this, [this, i] { pick(i); });
    }
    menu->popup(mapToGlobal(QPoint(0, height())));
}

void InstrumentPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    const bool overlay = insideOverlaySurface(this);
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGrayIn(this, buttonFillLevel(lit_, pressed, overlay, overlay ? 0.19 : 0.12)).now());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const QColor c = isEnabled() ? inkColour().now() : dimInkColour().now();
    // An automatic value dims only the title, and only while the popup is enabled, unpressed and
    // unlit; the chevron keeps its full colour.
    const bool dim = automatic_ && isEnabled() && !pressed && !lit_;
    const QFontMetricsF metrics(font());
    const double h = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    const QRectF box(8, std::floor((height() - h) / 2), std::max(width() - 32.0, 0.0), h);
    p.setFont(font());
    p.setPen(dim ? dimInkColour().now() : c);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(shownTitle(), Qt::ElideRight, box.width()));
    // The chevron spans 16 to 10 pixels from the right edge while the text box ends at 24, leaving
    // a gap of 8 between them.
    const double cx = width() - 13, cy = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(cx - 3, cy - 1);
    chevron.lineTo(cx, cy + 2);
    chevron.lineTo(cx + 3, cy - 1);
    p.strokePath(chevron, QPen(c, 1.25));
    if (hasFocus()) strokeRoundedRect(p, inkColour().now(), rect(), 6);
}

}  // namespace kelvo::ui
