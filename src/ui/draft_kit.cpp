// The kit's Draft panel views: made on the root view, owned by the controller's owner.
#include "ui/controller_owner.h"
#include "ui/draft_controls.h"
#include "ui/tip.h"
#include "ui/widget_kit.h"

namespace kelvo::ui {

MadeControl WidgetKit::draftButton(const std::string& icon, const std::string& title, int tag) {
    auto* made = new DraftButton(icon, title, tag, controller_, root());
    // Takes up no area until it is given a frame.
    made->resize(0, 0);
    return {made, made};
}

// Answers null while there is no root view. The surface starts hidden, so the caller must show it;
// as a child of the root it is deleted along with it.
QWidget* WidgetKit::draftSurface() {
    if (!root()) return nullptr;
    auto* made = new DraftSurface(root());
    made->setProperty("draftOwned", true);
    made->hide();
    return made;
}

void WidgetKit::setDraftSurface(QWidget* surface, const app::shell::Rect& tab, const app::shell::Rect& body,
                                const std::string& name) {
    auto* view = dynamic_cast<DraftSurface*>(surface);
    // Null and widgets of another type both fail the cast and are ignored.
    if (!view) return;
    view->setTab(QRectF(tab.x, tab.y, tab.width, tab.height));
    view->setBody(QRectF(body.x, body.y, body.width, body.height));
    const QString named = QString::fromStdString(name);
    // Setting the name also sets the accessible name, so an unchanged one is left alone.
    if (view->name() != named) view->setName(named);
    // Repaints even when neither rectangle changed; the fill colour is looked up while painting,
    // so this picks up a new one.
    view->update();
}

QWidget* WidgetKit::draftScrub(int tag) {
    if (!root()) return nullptr;
    auto* made = new DraftScrub(tag, owner_.get(), root());
    made->setProperty("draftOwned", true);
    made->setProperty("responderKind", QByteArray("draftScrub"));
    made->hide();
    return made;
}

// False means either that nothing changed or that the widget isn't a scrub cell.
bool WidgetKit::refreshDraftScrub(QWidget* scrub) {
    auto* view = dynamic_cast<DraftScrub*>(scrub);
    return view && view->refreshShown();
}

// The frame is in the coordinates of the cell's parent; another kind of widget gives a default
// rectangle.
app::shell::Rect WidgetKit::scrubTypingFrame(QWidget* scrub) {
    auto* view = dynamic_cast<DraftScrub*>(scrub);
    if (!view) return {};
    const QRectF r = view->typingFrame();
    return {r.x(), r.y(), r.width(), r.height()};
}

void WidgetKit::liftDraftField(QWidget* scrub, QWidget* field) {
    if (auto* view = dynamic_cast<DraftScrub*>(scrub)) view->liftField(field);
}

QWidget* WidgetKit::singButton(const std::string& title, const std::string& tip) {
    if (!root()) return nullptr;
    auto* made = new SingButton(QString::fromStdString(title), owner_.get(), root());
    setTipText(made, QString::fromStdString(tip));
    made->setProperty("draftOwned", true);
    made->hide();
    return made;
}

// Changes appearance only: the button's held state and its owner aren't touched.
void WidgetKit::setSingLook(QWidget* sing, bool recording, bool armed, double pulse, int cue) {
    auto* button = dynamic_cast<SingButton*>(sing);
    if (!button) return;
    button->setRecording(recording);
    button->setArmed(armed);
    button->setPulse(pulse);
    button->setCue(cue);
}

}  // namespace kelvo::ui
