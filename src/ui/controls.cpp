#include "ui/controls.h"

#include <QFontDatabase>
#include <QMenu>
#include <QPainter>

#include <algorithm>

#include "ui/widget_kit.h"

namespace kelvo::ui {

namespace {

// Until the theme lands: one dark ink pair.
const QColor kInk(232, 232, 226);
const QColor kDimInk(150, 150, 144);
const QColor kLit(74, 120, 190);
const QColor kFace(44, 44, 46);

QFont monoFont(double size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(size);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

InstrumentButton::InstrumentButton(const std::string& title, int tag, KelvoController* owner, QWidget* parent)
    : QAbstractButton(parent), owner_(owner), tag_(tag) {
    QAbstractButton::setText(QString::fromStdString(title));
    setFont(monoFont(11));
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

void InstrumentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(lit_ ? kLit : kFace);
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 4, 4);
    p.setPen(isEnabled() ? kInk : kDimInk);
    p.drawText(rect(), Qt::AlignCenter, QAbstractButton::text());
}

InstrumentField::InstrumentField(int tag, double size, int alignment, bool sendsAction, KelvoController* owner)
    : owner_(owner) {
    setFont(monoFont(size));
    setFrame(false);
    setAlignment(alignment == 0 ? Qt::AlignLeft : alignment == 2 ? Qt::AlignRight : Qt::AlignHCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, kInk);
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    if (sendsAction)
        connect(this, &QLineEdit::editingFinished, this, [this, tag] {
            if (owner_) owner_->action(tag);
        });
}

void InstrumentField::setMarked(bool on) {
    if (marked_ == on) return;
    marked_ = on;
    update();
}

void InstrumentField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!marked_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kLit, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

InstrumentPopup::InstrumentPopup(const std::vector<std::string>& items, int tag, KelvoController* owner,
                                 QWidget* parent)
    : QAbstractButton(parent), owner_(owner), tag_(tag), items_(items) {
    setFont(systemMonoFont());
    connect(this, &QAbstractButton::clicked, this, [this] { choose(); });
}

void InstrumentPopup::setItems(const std::vector<std::string>& items) {
    items_ = items;
    selected_ = std::clamp(selected_, 0, std::max(0, int(items_.size()) - 1));
    update();
}

void InstrumentPopup::select(int index) {
    if (index < 0 || index >= int(items_.size()) || index == selected_) return;
    selected_ = index;
    update();
}

void InstrumentPopup::choose() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < int(items_.size()); ++i) {
        QAction* item = menu->addAction(QString::fromStdString(items_[i]));
        item->setCheckable(true);
        item->setChecked(i == selected_);
        connect(item, &QAction::triggered, this, [this, i] {
            selected_ = i;
            update();
            if (owner_) owner_->action(tag_);
        });
    }
    menu->popup(mapToGlobal(QPoint(0, height())));
}

void InstrumentPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(kFace);
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 4, 4);
    p.setPen(kInk);
    if (selected_ >= 0 && selected_ < int(items_.size()))
        p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(items_[selected_]));
}

VolumeSlider::VolumeSlider(double value, QWidget* parent) : QWidget(parent), value_(value) {}

void VolumeSlider::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    update();
}

void VolumeSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kFace);
    p.fillRect(QRectF(0, 0, width() * std::clamp(value_, 0.0, 1.0), height()), kLit);
}

}  // namespace kelvo::ui
