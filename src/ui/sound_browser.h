// The sound browser's three views: the overlay surface (Ctrl+S saves the sound), the column of
// role groups and the list of results with their section heads. They read the browser's state
// from the owner and send it the browser commands.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "app/browser_items.h"
#include "ui/overlay.h"

namespace kelvo::ui {

using BrowserItem = app::BrowserItem;

// The sound controller's side of the browser; every answer defaults to a closed browser.
class BrowserOwner : public QObject {
public:
    virtual int browserKind() { return 0; }
    virtual int browserRole() { return 0; }
    virtual int browserRow() { return -1; }
    virtual bool browserFocusGroups() { return false; }
    virtual const std::vector<BrowserItem>& browserItems() {
        static const std::vector<BrowserItem> none;
        return none;
    }
    virtual const std::vector<app::BrowserHead>& browserHeads() {
        static const std::vector<app::BrowserHead> none;
        return none;
    }
    virtual bool browserClosest() { return false; }
    virtual int browserRoleCount() { return 10; }
    virtual int browserGroupAt(int position) { return position; }
    virtual std::string browserRoleTitle(int) { return {}; }
    virtual std::string browserQuery() { return {}; }
    virtual int browserLineOfRow(int item) { return browserClosest() ? item + 1 : item; }
    virtual int browserRowAtLine(int) { return -1; }
    virtual int browserTrackRow() { return -1; }

    virtual void browserSave() {}
    virtual void browserFocus(bool) {}
    virtual void browserChooseRole(int) {}
    virtual void browserHighlight(int, bool) {}
    virtual void closeBrowser(bool) {}
};

class BrowserView : public OverlaySurface {
public:
    explicit BrowserView(QWidget* parent = nullptr);
    void setOwner(BrowserOwner* owner) { owner_ = owner; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool saveKey(QKeyEvent* event);

    QPointer<BrowserOwner> owner_;
};

class BrowserGroups : public QWidget {
public:
    explicit BrowserGroups(QWidget* parent = nullptr);
    void setOwner(BrowserOwner* owner) { owner_ = owner; }
    BrowserOwner* owner() const { return owner_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<BrowserOwner> owner_;
};

class BrowserList : public QWidget {
public:
    explicit BrowserList(QWidget* parent = nullptr);
    void setOwner(BrowserOwner* owner) { owner_ = owner; }
    // Line 0 starts 8 points below the top edge.
    static constexpr double kTopInset = 8;
    static constexpr double kLine = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void press(QMouseEvent* event, bool doubleClick);

    QPointer<BrowserOwner> owner_;
};

// The rounded pill behind a line's selection.
void drawSelectionPill(QPainter& p, const QWidget* view, const QRectF& line);

}  // namespace kelvo::ui
