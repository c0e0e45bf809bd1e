/*
 * Lays out a column of controls by hand from the rows that inspector_.build() returns, and keeps
 * them in step with the model by tag. A user's change goes out through inspector_.change or typed,
 * then refreshInspector reads the state back, so the widgets show what the model settled on rather
 * than what was clicked. That refresh may rebuild the whole column first, even while the changed
 * control is still emitting its signal. controls_ links the two passes: buildInspector fills it
 * and refreshInspector walks it, with refreshing_ muting handlers while values are written.
 */
#include "ui/inspector_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include <cmath>

#include "ui/theme.h"

namespace kelvo::ui {

namespace {

using Kind = app::InspectorRow::Kind;
// QSlider holds only integers, so a registry row's 0–1 position is scaled: 0.25 is shown as step
// 250 and sent back as 250 / 1000.
constexpr int kSliderSteps = 1000;
// The index is both the button's id and the value sent with kScope, so the order matters; the
// loops over the buttons count to a literal 5.
constexpr const char* kScopeTitles[] = {"TRACK", "PAD", "PROJECT", "NOTE", "PATTERN"};

QLabel* label(QWidget* parent, const QString& text, double size, bool bold) {
    auto* l = new QLabel(text, parent);
    l->setFont(monoFont(size, bold ? QFont::DemiBold : QFont::Normal));
    return l;
}

}  // namespace

InspectorWindow::InspectorWindow(app::Inspector& inspector, QWidget* parent)
    : QWidget(parent, Qt::Tool), inspector_(inspector) {
    setWindowTitle("Inspector");
    resize(430, 760);
    setMinimumSize(380, 400);
    scopes_ = new QButtonGroup(this);
    scopes_->setExclusive(true);
    for (int s = 0; s < 5; ++s) {
        auto* b = new QPushButton(kScopeTitles[s], this);
        b->setCheckable(true);
        b->setChecked(s == 0);
        scopes_->addButton(b, s);
    }
    connect(scopes_, &QButtonGroup::idClicked, this, [this](int s) {
        inspector_.change(app::inspector_tag::kScope, s);
        refreshInspector();
    });
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document_ = new QWidget;
    document_->resize(410, 100);
    scroll_->setWidget(document_);
    inspector_.builtFor = -1;
}

QAbstractButton* InspectorWindow::scopeButton(int scope) const { return scopes_->button(scope); }

QWidget* InspectorWindow::control(int tag) const {
    const auto it = controls_.find(tag);
    return it == controls_.end() ? nullptr : it->second;
}

// Only the selector and the scroll area follow the window; rows keep their width until the next
// build. At width 430 a segment is 410 / 5 = 82, so the buttons start at 10, 92, 174, 256 and 338.
void InspectorWindow::resizeEvent(QResizeEvent*) {
    const int segment = (width() - 20) / 5;
    for (int s = 0; s < 5; ++s) scopes_->button(s)->setGeometry(10 + s * segment, 10, segment, 28);
    scroll_->setGeometry(0, 46, width(), height() - 46);
}

// The explicit show is needed because a child added to an already visible parent stays hidden
// until shown.
void InspectorWindow::place(QWidget* widget, double x, double y, double w, double h) {
    widget->setGeometry(int(std::round(x)), int(std::round(y)), int(std::round(w)), int(std::round(h)));
    widget->show();
}

void InspectorWindow::buildInspector() {
    // Deletion is deferred because a build can run inside a signal from one of these very
    // controls; deleting the sender at once would leave its handler on a dead object.
    for (QWidget* child : document_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->deleteLater();
    controls_.clear();
    const double w = scroll_->viewport()->width() > 0 ? scroll_->viewport()->width() : 410;
    double y = 8;
    for (const app::InspectorRow& row : inspector_.build()) {
        const int tag = row.tag;
        if (row.kind == Kind::HEADER) {
            place(label(document_, QString::fromStdString(row.name), 10, true), 10, y + 6, w - 20, 16);
            y += 26;
            continue;
        }
        if (row.kind == Kind::NOTE) {
            place(label(document_, QString::fromStdString(row.name), 9, false), 10, y + 4, w - 20, 16);
            y += 24;
            continue;
        }
        // A lane spreads over three controls with separate tags on one line: with w = 410 they
        // span 10–90, 94–334 and 338–400. Only the last one, from kFirstClear on, advances y, so
        // the three must arrive in that order.
        const bool lane = tag >= app::inspector_tag::kFirstLane && tag < app::inspector_tag::kFirstClear + 8;
        if (!lane) {
            const std::string name = tag == app::inspector_tag::kSlide    ? "SLIDE"
                                     : tag == app::inspector_tag::kAccent ? "ACCENT"
                                                                          : row.name;
            place(label(document_, QString::fromStdString(name), 10, false), 10, y + 3, 128, 16);
        }
        QWidget* control = nullptr;
        switch (row.kind) {
            case Kind::SLIDER: {
                auto* s = new QSlider(Qt::Horizontal, document_);
                const bool registry = row.registryIndex >= 0;
                s->setRange(registry ? 0 : int(row.low), registry ? kSliderSteps : int(row.high));
                // held is true while the thumb is down. Releasing it sends the value once more
                // with held false, which marks the end of the drag even if the value did not move
                // again.
                const auto send = [this, s, tag, registry](bool held) {
                    if (refreshing_) return;
                    const double v = registry ? double(s->value()) / kSliderSteps : s->value();
                    inspector_.change(tag, v, held);
                    refreshInspector();
                };
                // Connected after setRange, so a value clamped into the new range is not sent as a
                // change.
                connect(s, &QSlider::valueChanged, this, [s, send](int) { send(s->isSliderDown()); });
                connect(s, &QSlider::sliderReleased, this, [send] { send(false); });
                control = s;
                break;
            }
            case Kind::POPUP:
            case Kind::PULL_DOWN: {
                auto* c = new QComboBox(document_);
                c->setFont(monoFont(10));
                for (std::size_t i = 0; i < row.items.size(); ++i)
                    c->addItem(QString::fromStdString(row.items[i]), int(i));
                const bool pullDown = row.kind == Kind::PULL_DOWN;
                // activated fires for user choices only. A pull-down sends the entry's position
                // and returns to entry 0; a popup sends the item's data, which can differ from its
                // position once a refresh has replaced the items.
                connect(c, &QComboBox::activated, this, [this, c, tag, pullDown](int index) {
                    if (refreshing_) return;
                    inspector_.change(tag, pullDown ? index : c->itemData(index).toInt());
                    if (pullDown) c->setCurrentIndex(0);
                    refreshInspector();
                });
                control = c;
                break;
            }
            case Kind::CHECK: {
                auto* c = new QCheckBox(QString::fromStdString(row.name), document_);
                connect(c, &QCheckBox::clicked, this, [this, tag](bool on) {
                    if (refreshing_) return;
                    inspector_.change(tag, on ? 1 : 0);
                    refreshInspector();
                });
                control = c;
                break;
            }
            case Kind::TEXT: {
                auto* e = new QLineEdit(document_);
                e->setPlaceholderText("1–1024");
                connect(e, &QLineEdit::editingFinished, this, [this, e, tag] {
                    if (refreshing_) return;
                    inspector_.typed(tag, e->text().trimmed().toStdString());
                    refreshInspector();
                });
                control = e;
                break;
            }
            default: {
                auto* b = new QPushButton(QString::fromStdString(row.name), document_);
                connect(b, &QPushButton::clicked, this, [this, tag] {
                    inspector_.change(tag, 0);
                    refreshInspector();
                });
                control = b;
                break;
            }
        }
        controls_[tag] = control;
        if (lane) {
            if (tag < app::inspector_tag::kFirstTarget) {
                place(control, 10, y, 80, 22);
            } else if (tag < app::inspector_tag::kFirstClear) {
                place(control, 94, y, w - 170, 22);
            } else {
                place(control, w - 72, y - 2, 62, 26);
                y += 28;
            }
            continue;
        }
        // With w = 410 the control ends at 310 when a value label follows at 314–400, and
        // otherwise reaches 400 itself.
        place(control, 140, y, row.valueLabel ? w - 240 : w - 150, 22);
        if (row.valueLabel) {
            QLabel* value = label(document_, {}, 10, false);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            place(value, w - 96, y + 3, 86, 16);
            controls_[tag + kInspectorValueLabel] = value;
        }
        y += 26;
    }
    // No layout manages the document, so its height must be set here for the scroll area to know
    // how far to scroll.
    document_->resize(int(w), int(y + 10));
}

void InspectorWindow::refreshInspector() {
    // Must come before the loop, since a build clears and refills the map being walked.
    if (inspector_.needsBuild()) buildInspector();
    refreshing_ = true;
    for (const auto& [tag, widget] : controls_) {
        if (tag >= kInspectorValueLabel) continue;
        const app::InspectorShown shown = inspector_.shown(tag);
        widget->setEnabled(shown.enabled);
        if (auto* s = qobject_cast<QSlider*>(widget)) {
            // Has to agree with the registryIndex test in buildInspector; otherwise the position
            // would be written on a different scale from the slider's range.
            const bool registry = tag < app::inspector_tag::kNudge;
            // A thumb being dragged is left under the pointer, while its value label still follows
            // the model.
            if (!s->isSliderDown())
                s->setValue(int(std::lround(registry ? shown.position * kSliderSteps : shown.position)));
            if (QWidget* value = control(tag + kInspectorValueLabel))
                static_cast<QLabel*>(value)->setText(QString::fromStdString(shown.text));
        } else if (auto* c = qobject_cast<QComboBox*>(widget)) {
            if (tag == app::inspector_tag::kQuickLfo1 || tag == app::inspector_tag::kQuickLfo2) continue;
            // An empty list keeps the items made by the build.
            if (!shown.items.empty()) {
                c->clear();
                for (const auto& [item, title] : shown.items) c->addItem(QString::fromStdString(title), item);
            }
            // findData gives -1 for an item not in the list, which leaves the box with no
            // selection.
            c->setCurrentIndex(c->findData(shown.item));
        } else if (auto* b = qobject_cast<QCheckBox*>(widget)) {
            b->setChecked(shown.checked);
        } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
            // Text being edited is not overwritten; the model's text appears on a refresh after
            // focus has left.
            if (!e->hasFocus()) e->setText(QString::fromStdString(shown.text));
        }
    }
    refreshing_ = false;
}

}  // namespace kelvo::ui
