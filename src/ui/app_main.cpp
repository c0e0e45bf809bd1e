#include "ui/app_main.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/kelvo_controller.h"
#include "ui/accessible_widgets.h"
#include "ui/settings_window.h"
#include "ui/widget_kit.h"

namespace kelvo::ui {

int appMain(int argc, char** argv, app::AgentServerPort agentServer) {
    bool background = false;
    for (int i = 1; i < argc; ++i) background = background || std::strcmp(argv[i], "--background-qa") == 0;
    // A background QA run never shows a window, so it needs no display.
    if (background && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication application(argc, argv);
    // Qt has taken its own options out of argv by now.
    std::vector<std::string> args(argv, argv + argc);
    QApplication::setApplicationName("Tarvel");
    QApplication::setQuitOnLastWindowClosed(false);
    installAccessibleWidgets();
    // The stored settings are read before the launch: speaker cancelling before audio starts, the
    // appearance before the window shows.
    Appearance appearance(background);
    Preferences preferences(background, appearance);
    appearance.apply(appearance.choice());
    WidgetKit kit(&preferences);
    auto controller = std::make_unique<KelvoController>(kit, std::move(agentServer));
    if (!controller->launch(args)) return controller->exitCode();
    return QApplication::exec();
}

}  // namespace kelvo::ui
