// The sound panel's views and the sound browser's overlay as the controller's sound panel asks
// for them: the Sound and Sample buttons, the Pin knobs with their cards and the master EQ graph,
// and the browser's search, tabs, list, footer and forms. They read and report through the
// controller's sound panel. Main thread only.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/controller_sound_panel.h"
#include "app/sound_views.h"
#include "ui/controls.h"
#include "ui/macro_glyph.h"
#include "ui/master_eq_graph.h"
#include "ui/overlay.h"
#include "ui/pin_control.h"
#include "ui/record_buttons.h"
#include "ui/sound_browser.h"
#include "ui/sound_panel.h"

class QLabel;

class QVariantAnimation;

namespace kelvo::ui {

class ControllerOwner;
class WindowShell;

// A browser field: Return, Esc and the arrows go to the browser first.
class BrowserField : public QLineEdit {
public:
    using Keys = std::function<bool(KelvoController::PanelLink::Command)>;
    // The callback is kept in the field, so whatever it captures by pointer or reference must stay
    // valid for as long as key presses can reach the field.
    BrowserField(Keys keys, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Keys keys_;
};

// The widgets are held through QPointer, which turns null when Qt deletes the widget. The inline
// accessors hand that pointer on as it is, so a caller must expect null before a widget exists and
// after it has gone.
class SoundPanelViews : public app::SoundViews {
public:
    SoundPanelViews(KelvoController& controller, QWidget* root, ControllerOwner* owner, WindowShell* shell);
    ~SoundPanelViews() override;

    QWidget* soundButton() override;
    QWidget* sampleButton() override;
    void setButtonLook(bool sample, const app::PanelButtonLook& look) override;
    void placePins(const app::PinsPlace& place, const std::vector<QWidget*>& topKnobs) override;
    QWidget* pinsDocument() override;
    QWidget* pinsScroll() override;
    void revealPin(int pin) override;
    void autoscrollPins(double x, double y) override;
    void showMacroCells(const app::MacroCellsLook& look) override;
    QWidget* mapGlyph(int pin) override;
    QWidget* addMacroButton() override;
    void hintAt(QWidget* view, const std::string& text, int kind) override;
    // Index i means the same band in both arrays: db[i] goes with pinned[i]. The array type fixes
    // kEqBands entries, so a caller with another count does not compile.
    void showEq(bool shown, const std::array<float, app::kEqBands>& db,
                const std::array<bool, app::kEqBands>& pinned) override;
    QWidget* pinKnob(int pin) override;
    void setPinOptions(int pin, const std::vector<std::string>& titles, const std::vector<int>& common) override;
    void showPinDrop(bool shown, const app::layout::Rect& line) override;
    void pinHint(int pin, const std::string& text, int kind) override;
    QWidget* pinDrop() const { return pinDrop_; }
    QWidget* eqCell() override;

    void showBrowser(int kind) override;
    void hideBrowser() override;
    bool browserShown() override;
    void refreshBrowser() override;
    std::string searchText() override;
    void setSearchText(const std::string& text) override;
    std::string formName() override;
    void setFormName(const std::string& text, bool focus) override;
    int formRole() override;
    void setFormRole(int popup) override;
    void setFormLabel(const std::string& text) override;
    void setFormAccept(const std::string& title) override;
    void focusSearch() override;
    void scrollBrowserTo(int line, bool glide) override;
    QScrollArea* browserScroll() const;
    // The origin a glide is heading for, -1 when none runs.
    int browserGlideTarget() const { return glideTarget_; }
    void browserHint(const std::string& text, int kind, int line, int tag) override;
    void chooseImportFile() override;

    OverlayPanel* overlay() const { return overlay_; }
    PanelDocument* document() const { return document_; }
    // The scroll area of the pins. The browser has one of its own in scroll_, so this accessor is
    // no way to reach the browser's list.
    QScrollArea* scroll() const { return pinsScroll_; }
    // Counts slots, not living widgets: a slot whose glyph Qt has deleted holds null but still
    // counts, so three slots with one glyph gone answer 3.
    int glyphCount() const { return int(glyphs_.size()); }
    BrowserList* list() const { return list_; }
    BrowserGroups* groups() const { return groups_; }
    QLineEdit* search() const { return search_; }
    QLineEdit* formField() const { return formField_; }
    InstrumentButton* footerButton(int tag) const;

private:
    KelvoController::PanelLink& link();
    void makeBrowser();
    void layoutFooter();

    QPointer<KelvoController> controller_;
    QPointer<QWidget> root_;
    // The plain pointers owner_ and shell_ do not clear themselves as the QPointers around them
    // do: both objects must outlive their use here.
    ControllerOwner* owner_;
    WindowShell* shell_;
    QPointer<SoundButton> sound_, sample_;
    QPointer<QScrollArea> pinsScroll_;
    QPointer<PanelDocument> document_;
    std::vector<QPointer<MacroGlyph>> glyphs_;  // the map glyph of pin cell i
    QPointer<InstrumentButton> addMacro_;
    QPointer<QLabel> pinsHint_;
    QPointer<MasterEqCell> eq_;
    std::vector<QPointer<QWidget>> topKnobs_;
    std::vector<QPointer<PinControl>> pinKnobs_;  // Pins 4 and on
    // The braces matter: they start every entry at false, where a plain std::array member would
    // start with indeterminate values.
    std::array<bool, app::kMaxPins> segmented_{};
    QPointer<QWidget> pinDrop_;
    app::PinsPlace placed_;

    // Deleting this object deletes its QObject children. As members are destroyed in reverse
    // order, the pointers declared below are gone before it is, so nothing that runs while the
    // children are torn down may read them, unless the browser was reset beforehand.
    std::unique_ptr<QObject> browserOwner_;
    QPointer<BrowserView> view_;
    QPointer<BrowserField> search_, formField_;
    QPointer<BrowserGroups> groups_;
    QPointer<QScrollArea> scroll_;
    QPointer<BrowserList> list_;
    QPointer<QLabel> formLabel_;
    QPointer<InstrumentPopup> formRole_;
    std::map<int, QPointer<InstrumentButton>> buttons_;
    QPointer<OverlayPanel> overlay_;
    QPointer<QVariantAnimation> glide_;
    // 0 is a real origin, the top of the list, so "no glide" needs a value outside the range.
    int glideTarget_ = -1;
};

}  // namespace kelvo::ui
