/*
 * Holds the knob, speaker cancelling and appearance choices and offers them in a small fixed
 * window. Each control calls Preferences, which puts the choice into effect and stores it unless
 * this is a background QA run. Appearance turns a choice of 0 to 2 into light or dark, follows the
 * desktop for 2, and redraws the windows only when the result flips. The controls get their
 * current values in showSettings, not in the constructor.
 */
#include "ui/settings_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

#include "audio/microphone_recorder.h"
#include "ui/tip.h"

namespace kelvo::ui {

namespace {

constexpr int kRows = 3;

struct SettingsRow {
    const char* caption;
    const char* hint;
};

// The order is tied to the row numbers given to place() in SettingsWindow: paintEvent draws
// caption i beside the control placed at row i.
constexpr SettingsRow kSettingsRows[kRows] = {
    {"Knob control", "How a drag on a knob turns it"},
    {"Microphone", "Recording without headphones"},
    {"Appearance", "Dark, light or as the system"},
};

const char* appearanceOverride() { return std::getenv("KELVO_APPEARANCE"); }

}  // namespace

Appearance::Appearance(bool backgroundQA) : backgroundQA_(backgroundQA) {}

Appearance::~Appearance() = default;

int Appearance::choice() const {
    // Stays empty in a background QA run, so the user's stored appearance has no say there.
    std::optional<std::string> stored;
    if (!backgroundQA_) stored = app::loadStoredValues().appearance;
    return app::appearanceChoice(appearanceOverride(), stored, backgroundQA_);
}

void Appearance::apply(int choice) {
    applied_ = std::clamp(choice, 0, 2);
    // The watch is made the first time the system is followed and is kept after a later change to
    // dark or light. Its callback captures this, which holds because the watch is owned here.
    if (applied_ == 2 && !watch_)
        watch_ =
            std::make_unique<app::DesktopSchemeWatch>([this](app::DesktopScheme scheme) { desktopSwitched(scheme); });
    // Reads the scheme at once rather than waiting for the desktop to switch.
    if (watch_) desktop_ = watch_->scheme();
    const bool light = app::lightShown(applied_, desktop_);
    if (light == isLightAppearance()) return;
    // The flag is set before changed(), so the redraw and the callback already see the new
    // appearance.
    setLightAppearance(light);
    changed();
}

void Appearance::desktopSwitched(app::DesktopScheme scheme) {
    desktop_ = scheme;
    const bool light = app::lightShown(applied_, desktop_);
    // A desktop switch that leaves the outcome as it was costs no redraw and no callback.
    if (light == isLightAppearance()) return;
    setLightAppearance(light);
    changed();
}

void Appearance::changed() {
    redrawAllWindows();
    if (onChanged_) onChanged_();
}

Preferences::Preferences(bool backgroundQA, Appearance& appearance)
    : backgroundQA_(backgroundQA), appearance_(appearance) {
    knobTurn_ = app::loadSettings(backgroundQA).knobTurn;
}

void Preferences::setKnobControl(int item) {
    // Item 1 is turning and any other item is dragging. The setting is stored as a word, not as
    // the item's number.
    knobTurn_ = item == 1;
    if (!backgroundQA_) app::storeSetting(app::kKnobControlKey, std::string(knobTurn_ ? "turn" : "drag"));
}

void Preferences::setCancelSpeakers(bool on) {
    // Takes effect in a background QA run too; only the storing is left out.
    AudioInput::setCancelSpeakers(on);
    if (!backgroundQA_) app::storeSetting(app::kCancelSpeakersKey, on);
}

void Preferences::setAppearanceChoice(int item) {
    // Out of range items go to the nearest end: -1 becomes 0 and 5 becomes 2. The choice is stored
    // even while the environment variable decides what is shown.
    const int index = std::clamp(item, 0, 2);
    if (!backgroundQA_) app::storeSetting(app::kAppearanceKey, std::string(app::appearanceName(index)));
    // The environment's appearance holds until it is gone.
    if (!appearanceOverride()) appearance_.apply(index);
}

CheckBox::CheckBox(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    setFont(monoFont(11));
    // Only the Tab key brings focus, so a click does not leave the focus ring around the box.
    setFocusPolicy(Qt::TabFocus);
}

void CheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred in the height: a control 26 high leaves 6 above and below the 14 square.
    const QRectF box(1, (height() - 14) / 2.0, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush((isChecked() ? surfaceGray(0.28, 1) : surfaceGray(0.12, 1)).now());
    p.drawRoundedRect(box, 3, 3);
    strokeRoundedRect(p, themeGray(0.42, 1).now(), box, 3);
    // One ink serves the tick and the title, so both dim when the box is disabled.
    const QColor ink = isEnabled() ? inkColour().now() : themeGray(0.32, 1).now();
    if (isChecked()) {
        QPainterPath tick;
        tick.moveTo(box.left() + 3.5, box.center().y());
        tick.lineTo(box.left() + 6, box.bottom() - 3.5);
        tick.lineTo(box.right() - 3, box.top() + 3.5);
        QPen pen(ink, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(tick, pen);
    }
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QRectF(box.right() + 8, 0, width() - box.right() - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
    if (hasFocus()) strokeRoundedRect(p, inkColour().now(), box.adjusted(-2, -2, 2, 2), 4);
}

SettingsWindow::SettingsWindow(Preferences& preferences) : QWidget(nullptr, Qt::Window), preferences_(preferences) {
    setWindowTitle("Settings");
    // Three rows of 40 plus 58 make 178. The rows start at 20, 60 and 100, and paintEvent repeats
    // this spacing, so the two must change together.
    setFixedSize(460, kRows * 40 + 58);
    const auto place = [](QWidget* control, int row) { control->setGeometry(204, 20 + 40 * row, 236, 26); };
    // The position in the list is the item handed on: 0 drags and 1 turns, as setKnobControl and
    // showSettings expect.
    knobPopup_ = new InstrumentPopup({"Drag (up/down, left/right)", "Turn (drag around the edge)"}, 0, nullptr, this);
    knobPopup_->setAccessibleName("Knob control");
    knobPopup_->setOnChosen([this](int item) { preferences_.setKnobControl(item); });
    place(knobPopup_, 0);
    cancelBox_ = new CheckBox("Cancel the speakers in the mic", this);
    setTipText(cancelBox_,
               "Cancel the speakers in the mic\nTakes what Tarvel plays out of the microphone.\nA take "
               "without headphones then keeps only you.\nOther apps' sound stays in.");
    // toggled also fires when code changes the box, which is why showSettings blocks its signals.
    connect(cancelBox_, &QAbstractButton::toggled, this, [this](bool on) { preferences_.setCancelSpeakers(on); });
    place(cancelBox_, 1);
    // These positions are the choices Appearance::apply takes, where 2 follows the desktop.
    appearancePopup_ = new InstrumentPopup({"Dark", "Light", "Match the system"}, 0, nullptr, this);
    appearancePopup_->setAccessibleName("Appearance");
    appearancePopup_->setOnChosen([this](int item) { preferences_.setAppearanceChoice(item); });
    place(appearancePopup_, 2);
}

void SettingsWindow::showSettings() {
    appearancePopup_->select(preferences_.appearance().choice());
    knobPopup_->select(preferences_.knobTurn() ? 1 : 0);
    {
        // Setting the box from the flag is no choice of the user's: nothing is stored.
        const QSignalBlocker quiet(cancelBox_);
        cancelBox_->setChecked(AudioInput::cancelSpeakers());
    }
    // A background QA run gets the controls filled in but no window on the screen.
    if (preferences_.backgroundQA()) return;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // show() alone does not bring forward a window that is already open behind others.
    raise();
    activateWindow();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out because the modifiers are compared exactly: Control with W
    // closes, Control and Shift with W does not.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Escape && held == Qt::NoModifier) ||
        (event->key() == Qt::Key_W && held == Qt::ControlModifier)) {
        // Closing only hides the window, as delete on close is not set here, so showSettings can
        // bring it back.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), panelColour().now());
    for (int i = 0; i < kRows; ++i) {
        const int top = 20 + 40 * i;
        p.setFont(monoFont(11));
        p.setPen(inkColour().now());
        p.drawText(QRectF(20, top + 2, 170, 16), Qt::AlignLeft | Qt::AlignVCenter, kSettingsRows[i].caption);
        p.setFont(monoFont(9));
        p.setPen(dimInkColour().now());
        p.drawText(QRectF(20, top + 19, 190, 14), Qt::AlignLeft | Qt::AlignVCenter, kSettingsRows[i].hint);
    }
}

}  // namespace kelvo::ui
