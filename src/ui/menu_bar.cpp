/*
 * Builds the menus from the table in app::menuBar() and connects each action by its command.
 * Handlers hold the controller weakly and use the bar as their context, so they do nothing once
 * the controller is gone and are disconnected with the bar. Edit commands are offered to the board
 * first and then to the focused widget. The returned pointers let the caller reach the items whose
 * state changes later.
 */
#include "ui/menu_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>

#include "app/board_menus.h"
#include "app/kelvo_controller.h"
#include "app/menu_model.h"

namespace kelvo::ui {

namespace {

// The focused field's own edit command (cut, copy, paste, selectAll).
void editCommand(const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    // Looks the slot up by its signature, such as "cut()", so a focused widget without that
    // command is passed over quietly.
    if (focus && focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

// While the board holds the keys its own edit command runs, else the focused field's.
void connectEdit(QAction* action, QMenuBar& bar, QPointer<KelvoController> c, app::BoardEditAction board,
                 const char* slot) {
    // A true result from the board ends the command there. A null slot means there is no fallback,
    // as for Paste Linked.
    QObject::connect(action, &QAction::triggered, &bar, [c, board, slot] {
        if (c && c->boardEditAction(int(board))) return;
        if (slot) editCommand(slot);
    });
}

// Alt alone does not walk into the menu bar: Alt is a modifier of the instrument's own keys.
class NoAltMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // Just this one hint is overridden; the rest goes to the base style.
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

MenuBarItems buildMenuBar(QMenuBar& bar, KelvoController& controller, std::function<void()> showSettings) {
    MenuBarItems made;
    QPointer<KelvoController> c(&controller);
    auto* style = new NoAltMenuStyle;
    // setStyle does not take ownership, so the bar is made the parent and the style is deleted
    // with it.
    style->setParent(&bar);
    bar.setStyle(style);
    for (const app::Menu& menu : app::menuBar()) {
        QMenu* top = bar.addMenu(QString::fromStdString(menu.title));
        // New items go into `into`, which is either the top menu or the submenu opened last.
        // Submenus always hang from `top`, so the table can nest one level deep, and SubmenuEnd
        // returns to the top menu.
        QMenu* into = top;
        QActionGroup* inks = nullptr;
        for (const app::MenuItem& item : menu.items) {
            using C = app::MenuCommand;
            if (item.command == C::Separator) {
                into->addSeparator();
                continue;
            }
            if (item.command == C::Submenu) {
                into = top->addMenu(QString::fromStdString(item.title));
                continue;
            }
            if (item.command == C::SubmenuEnd) {
                into = top;
                continue;
            }
            QAction* action = into->addAction(QString::fromStdString(item.title));
            if (!item.key.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.key)));
            // Menu items are reached by their chords only; the chain sees a key before them.
            action->setShortcutContext(Qt::WindowShortcut);
            // Copied so the handlers hold a plain number and no reference to the loop's item.
            const int tag = item.tag;
            switch (item.command) {
                case C::Action:
                    QObject::connect(action, &QAction::triggered, &bar, [c, tag] {
                        if (c) c->action(tag);
                    });
                    break;
                case C::About:
                    QObject::connect(action, &QAction::triggered, &bar, [&bar] {
                        auto* box = new QMessageBox(QMessageBox::Information, "About Tarvel",
                                                    "Tarvel " + QApplication::applicationVersion(), QMessageBox::Ok,
                                                    bar.window());
                        box->setAttribute(Qt::WA_DeleteOnClose);
                        box->setWindowModality(Qt::WindowModal);
                        // open() returns at once, so the box must live on the heap and delete
                        // itself when closed.
                        box->open();
                    });
                    break;
                case C::Settings:
                    QObject::connect(action, &QAction::triggered, &bar, [showSettings] {
                        if (showSettings) showSettings();
                    });
                    break;
                case C::Quit:
                    // Ctrl+Q is the window's own shortcut; the item asks the same quit path.
                    action->setShortcut({});
                    QObject::connect(action, &QAction::triggered, &bar, [c] {
                        if (c) c->requestQuit();
                    });
                    break;
                case C::Cut: connectEdit(action, bar, c, app::BoardEditAction::Cut, "cut"); break;
                case C::Copy: connectEdit(action, bar, c, app::BoardEditAction::Copy, "copy"); break;
                case C::Paste: connectEdit(action, bar, c, app::BoardEditAction::Paste, "paste"); break;
                case C::SelectAll: connectEdit(action, bar, c, app::BoardEditAction::SelectAll, "selectAll"); break;
                case C::PasteLinked:
                    made.pasteLinked = action;
                    // Sets the state for the start; the aboutToShow handlers below refresh it.
                    action->setEnabled(controller.pasteLinkedEnabled());
                    connectEdit(action, bar, c, app::BoardEditAction::PasteLinked, nullptr);
                    break;
                case C::Inspector:
                    QObject::connect(action, &QAction::triggered, &bar, [c] {
                        if (c) c->toggleInspector();
                    });
                    break;
                case C::ScreenInk:
                    // The group is made at a menu's first ink item and shared by those after it.
                    // Action groups are exclusive by default, so checking one ink unchecks the
                    // other. Tag 1 is kept as mono and other tags as colour; neither is checked
                    // here.
                    if (!inks) inks = new QActionGroup(into);
                    action->setCheckable(true);
                    inks->addAction(action);
                    (tag == 1 ? made.mono : made.colour) = action;
                    QObject::connect(action, &QAction::triggered, &bar, [c, tag] {
                        if (c) c->setScreenInk(tag);
                    });
                    break;
                // A command without a case still shows its title and shortcut, but nothing is
                // connected to it.
                default: break;
            }
        }
    }
    // Ctrl+Shift+V belongs to the board's shortcut unless the board holds the keys: the item
    // follows the focus each time its menu opens.
    if (made.pasteLinked) {
        QPointer<QAction> item = made.pasteLinked;
        // findChildren searches the whole tree, so submenus are covered too and the item is
        // refreshed whichever menu holds it. This must come after the loop, when all the menus
        // exist.
        for (QMenu* menu : bar.findChildren<QMenu*>())
            QObject::connect(menu, &QMenu::aboutToShow, &bar, [c, item] {
                if (c && item) item->setEnabled(c->pasteLinkedEnabled());
            });
    }
    return made;
}

}  // namespace kelvo::ui
