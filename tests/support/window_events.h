// Input sent straight into the app's widgets, for the tests that drive the real window offscreen,
// and the folder their window grabs go to. One copy for every such test: the test files are
// compiled in batches, where two files' helpers of one name would collide.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <filesystem>

namespace kelvo::test {

// A left click at the widget's centre.
inline void click(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A key pressed and let go, with the text it types.
inline void typeKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// build/…/ui_grabs beside the programs' folder, where the window grabs are kept for a look.
inline std::filesystem::path grabFolder() {
    const std::filesystem::path folder = std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "ui_grabs";
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace kelvo::test
