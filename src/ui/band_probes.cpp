// The band strip's platform menu and its inspection probes.
#include <QMenu>

#include <algorithm>

#include "ui/roll_view.h"

namespace kelvo::ui {

// Lays out first so the hit test runs on current geometry. *model is written on a miss too,
// becoming empty when the point has no menu, and the result is then null. The menu is made without
// a parent, so the caller owns it and must delete it.
QMenu* PianoRoll::bandMenuForPoint(QPointF at, std::optional<app::BandMenu>* model) {
    layoutNow();
    std::optional<app::BandMenu> menu = app::bandMenuAt(band_, {at.x(), at.y()});
    if (model) *model = menu;
    if (!menu) return nullptr;
    auto* made = new QMenu(QString::fromStdString(menu->title));
    for (const app::BandMenuItem& item : menu->items) {
        if (item.command == app::BandCommand::Separator) {
            made->addSeparator();
            continue;
        }
        QAction* action = made->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        // The command is copied out because item refers into menu, which is gone by the time an
        // action fires. The whole menu model is captured by value for the same reason. Passing
        // this as the context object drops the connection when the view is destroyed.
        const app::BandCommand command = item.command;
        QObject::connect(action, &QAction::triggered, this, [this, m = *menu, command] {
            app::chooseBandItem(band_, m, command);
            update();
        });
    }
    return made;
}

// Indices from 0 up to this count less one are the ones the band probes below accept.
int PianoRoll::qaBandCount() {
    layoutNow();
    return int(strip().bands.size());
}

int PianoRoll::qaListCount() {
    layoutNow();
    return int(strip().bandList().size());
}

QString PianoRoll::qaBandName(int band) {
    layoutNow();
    if (band < 0 || band >= int(strip().bands.size())) return {};
    return QString::fromStdString(strip().nameOf(strip().bands[band]));
}

QString PianoRoll::qaChipValue(int band) {
    layoutNow();
    if (band < 0 || band >= int(strip().bands.size())) return {};
    bool entry = false;
    return QString::fromStdString(strip().chipValue(strip().bands[band], entry));
}

// Spans the full widget width, whatever the band holds. A band with y0 40 and y1 70 in a view 600
// wide gives {0, 40, 600, 30}.
QRectF PianoRoll::qaBandRect(int band) {
    layoutNow();
    if (band < 0 || band >= int(strip().bands.size())) return {};
    const app::StripBand& b = strip().bands[band];
    return {0, b.y0, double(width()), b.y1 - b.y0};
}

// An index out of range gives (0, 0), which looks like a real position, so check the index against
// qaBandCount first.
QPointF PianoRoll::qaBandPoint(int band, double step, double value) {
    layoutNow();
    if (band < 0 || band >= int(strip().bands.size())) return {};
    return {roll_.stepX(step), strip().yIn(value, strip().bands[band])};
}

// index counts within pointsOf for this band, and it is checked separately from the band index.
QPointF PianoRoll::qaLanePointAt(int band, int index) {
    layoutNow();
    if (band < 0 || band >= int(strip().bands.size())) return {};
    const app::StripBand& b = strip().bands[band];
    const std::vector<LanePoint> points = strip().pointsOf(b);
    if (index < 0 || index >= int(points.size())) return {};
    const app::Point p = band_.pointXY(points[index], b, strip().ownValueOf(b));
    return {p.x, p.y};
}

// Reads the stored label without a layout, so asking does not disturb what is shown.
QString PianoRoll::qaLabelShown() const {
    return band_.labelShown ? QString::fromStdString(*band_.labelShown) : QString();
}

QString PianoRoll::qaValueShown() const {
    return band_.valueShown ? QString::fromStdString(*band_.valueShown) : QString();
}

bool PianoRoll::qaWalkBands(int count) {
    layoutNow();
    const bool walked = strip().walkBands(count);
    // A refused walk leaves the strip as it was, so repainting and placing the lane control again
    // are skipped.
    if (walked) {
        update();
        owner().placeLaneAdd();
    }
    return walked;
}

int PianoRoll::qaChosenBand() {
    layoutNow();
    return strip().chosenBand();
}

QString PianoRoll::qaChipLocks(int band) {
    layoutNow();
    if (band < 0 || band >= int(strip().bands.size())) return {};
    return QString::fromStdString(strip().chipLockLine(strip().bands[band]));
}

QRectF PianoRoll::qaChipRect(int band) {
    layoutNow();
    if (band < 0 || band >= int(strip().bands.size())) return {};
    const app::Rect r = strip().chipRect(strip().bands[band]);
    return {r.x, r.y, r.width, r.height};
}

// Counts the true flags, so {true, false, true} gives 2. A bad index gives 0, the same as a band
// with no handles shown.
int PianoRoll::qaHandles(int band) {
    layoutNow();
    if (band < 0 || band >= int(strip().bands.size())) return 0;
    const std::vector<bool> shown = band_.handlesOf(strip().bands[band]);
    return int(std::count(shown.begin(), shown.end(), true));
}

bool PianoRoll::qaHoverAt(QPointF at) {
    layoutNow();
    const bool changed = band_.hoverStackAt({at.x(), at.y()});
    if (changed) update();
    // Overlays are synced even when the hover did not change; only the repaint depends on that.
    syncOverlays();
    return changed;
}

std::optional<app::BandMenu> PianoRoll::qaStackMenuAt(QPointF at) {
    std::optional<app::BandMenu> model;
    // Building the real menu fills model through the same path the user gets. The widget is then
    // deleted at once, and deleting null on a miss does nothing.
    delete bandMenuForPoint(at, &model);
    return model;
}

std::vector<int> PianoRoll::qaPicked() {
    layoutNow();
    // The pick is sanitized after the layout and before the copy is returned, so both calls must
    // come ahead of the read.
    band_.sanitizePicked();
    return band_.pointPick;
}

}  // namespace kelvo::ui
