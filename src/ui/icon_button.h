// The square flat button that shows an icon instead of a title: the transport, track, sound and
// Draft buttons. A click sends the controller's action of its tag. Main thread only.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "ui/controls.h"
#include "ui/icon_button_model.h"
#include "ui/theme.h"

namespace kelvo::ui {

class IconButton : public InstrumentButton {
public:
    // The title is the tip's label (empty when it has none).
    IconButton(const std::string& iconKey, int tag, const QString& tip, KelvoController* owner, QWidget* parent);

    void setIconKey(const std::string& key);
    const std::string& iconKey() const { return iconKey_; }
    void setIconName(const std::string& key) override { setIconKey(key); }
    std::string iconName() const override { return iconKey_; }
    // Room between the shorter side and the icon; 0 means 5 points.
    void setIconInset(double inset);
    double iconInset() const { return iconInset_; }
    void setOnSelected(bool on);
    bool onSelected() const { return onSelected_; }
    void setActiveInk(const std::optional<ThemeColour>& ink);
    const std::optional<ThemeColour>& activeInk() const { return activeInk_; }
    void setStrong(bool on);
    bool strong() const { return strong_; }
    void setFailed(bool on) override;
    bool failed() const { return failed_; }
    int cue() const { return shownCue_.cue; }
    const RecordCue& shownCue() const { return shownCue_; }
    // The controller sets the cue on every tick of a count-in: a new number pops in over
    // 0.15 s of redraws, then the button rests.
    void setCue(int cue);

    // Where the icon goes and the colour it is drawn in now.
    QRectF iconRect() const;
    QColor iconColour() const;
    QString accessibilityLabel() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    IconButtonState state() const;

    RecordCue shownCue_;
    bool onSelected_ = false, strong_ = false, failed_ = false;
    std::string iconKey_;
    double iconInset_ = 0;
    std::optional<ThemeColour> activeInk_;
};

}  // namespace kelvo::ui
