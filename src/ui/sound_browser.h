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

// The sound controller's side of the browser.
class BrowserOwner : public QObject {
public:
    virtual int browserKind() = 0;
    virtual int browserRole() = 0;
    virtual int browserRow() = 0;
    virtual bool browserFocusGroups() = 0;
    virtual const std::vector<BrowserItem>& browserItems() = 0;
    virtual const std::vector<app::BrowserHead>& browserHeads() = 0;
    virtual bool browserClosest() = 0;
    virtual int browserRoleCount() = 0;
    virtual int browserGroupAt(int position) = 0;
    virtual std::string browserRoleTitle(int role) = 0;
    virtual std::string browserQuery() = 0;
    virtual int browserLineOfRow(int item) { return browserClosest() ? item + 1 : item; }
    virtual int browserRowAtLine(int) = 0;
    virtual int browserTrackRow() = 0;

    virtual void browserSave() = 0;
    virtual void browserFocus(bool) = 0;
    virtual void browserChooseRole(int) = 0;
    virtual void browserHighlight(int, bool) = 0;
    virtual void closeBrowser(bool) = 0;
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
