// A small square button of the Macros: a chain link (the Map button of a Macro's pin cell) or a
// cross (removing one target of a Macro's table). It runs the controller's block after the press.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace kelvo::ui {

class MacroGlyph : public QWidget {
public:
    explicit MacroGlyph(QWidget* parent = nullptr);

    // 0 the chain link, anything else the cross.
    void setGlyph(int glyph);
    int glyph() const { return glyph_; }
    void setLit(bool on);
    bool lit() const { return lit_; }
    void setPress(std::function<void()> press) { press_ = std::move(press); }
    void setLabel(const QString& label);
    bool over() const { return over_; }
    // The accessibility press: runs the block at once.
    bool accessibilityPress();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int glyph_ = 0;
    bool lit_ = false;
    bool over_ = false;
    std::function<void()> press_;
};

}  // namespace kelvo::ui
