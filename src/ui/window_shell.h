// The main window's floating layers wired to the controller: the one hint layer, the tips and the
// overlays, each asking the controller for what it needs. Main thread only.
#pragma once

#include <QPointer>

#include <string>

#include "app/hint_geometry.h"
#include "app/kelvo_controller.h"
#include "app/shell_port.h"
#include "app/stored_settings.h"
#include "ui/hint_layer.h"
#include "ui/overlay.h"
#include "ui/tip_window.h"

namespace kelvo::ui {

class WindowShell : public app::ShellPort, private HintHost, private TipHost, private OverlayHost {
public:
    // The overlays float over `root`, the window's root view. The controller reaches the layers
    // through this shell until it is destroyed.
    WindowShell(KelvoController& controller, QWidget* root, app::shell::Clock& clock);
    ~WindowShell() override;
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;

    HintLayer& hints() { return hints_; }
    TipLayer& tips() { return tips_; }
    OverlayLayer& overlays() { return overlays_; }

    // ShellPort
    void hint(const std::string& text, int kind) override { hints_.hint(text, {}, nullptr, kind, false); }
    void controlHint(const std::string& text, int tag, int kind) override { hints_.controlHint(text, tag, kind); }
    void rollHint(const std::string& text, int kind) override { hints_.rollHint(text, kind); }
    void boardHint(const std::string& text, int kind) override { hints_.boardHint(text, kind); }
    void trackHint(const std::string& text, int track, int kind) override { hints_.trackHint(text, track, kind); }
    void hideHint() override { hints_.hideHint(); }
    std::string shownHint() const override;
    void pollTip() override { tips_.pollTip(); }
    void placeOverlays() override { overlays_.placeOverlays(); }

private:
    // Shared by the three hosts.
    bool backgroundQA() override;
    bool reducedMotion() override { return app::reducedMotion(); }
    // HintHost
    QWidget* roll() override;
    // Hints may cover all of the roll.
    QRectF rollHintArea() override { return {}; }
    QRectF rollHintRect() override;
    QRectF rollBeforeRect() override;
    QWidget* board() override;
    QRectF boardHintRect() override;
    QRectF rollHintRoom() override;
    QWidget* trackRow(int track) override;
    QWidget* fieldControl(int tag) override;
    bool draftModeActive() override;
    void modeUndo() override;
    void projectUndo() override;
    // TipHost
    bool applicationActive() override;
    bool mouseHeld() override;
    bool gestureRunning() override;
    // OverlayHost
    bool gesture() override { return gestureRunning(); }
    int browserKind() override;
    bool browserForm() override;
    void closeBrowser(bool keep) override;
    void endBrowserForm() override;
    bool searchSpace(QKeyEvent* event, OverlayPanel* panel) override;
    OverlayPanel* browserOverlay() override;
    QWidget* soundButton() override;
    QWidget* sampleButton() override;
    QWidget* piano() override;

    QPointer<KelvoController> controller_;
    QPointer<QWidget> root_;
    HintLayer hints_;
    TipLayer tips_;
    OverlayLayer overlays_;
};

// The rectangle of the controller's y-down terms as the views hold it.
QRectF viewRect(const app::shell::Rect& rect);

}  // namespace kelvo::ui
