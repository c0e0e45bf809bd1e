// The window's menu bar, built once from the controller's table of menus.
#pragma once

#include <QPointer>

#include <functional>

class QAction;
class QMenuBar;

namespace kelvo {
class KelvoController;
}

namespace kelvo::ui {

struct MenuBarItems {
    QPointer<QAction> colour;  // View ▸ Screen colour ▸ Colour
    QPointer<QAction> mono;
    QPointer<QAction> pasteLinked;
};

// Items with a tag go through the controller's dispatcher, as their controls do; the edit
// commands go to the focused field.
MenuBarItems buildMenuBar(QMenuBar& bar, KelvoController& controller, std::function<void()> showSettings);

}  // namespace kelvo::ui
