// The sound panel's and the browser's views, made for the controller's sound panel.
#include "ui/sound_panel_views.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/parameter_list_model.h"
#include "app/pixel_rect.h"
#include "app/sample_import.h"
#include "ui/controller_owner.h"
#include "ui/controls.h"
#include "ui/edge_fade.h"
#include "ui/master_eq_graph.h"
#include "ui/overlay.h"
#include "ui/pin_control.h"
#include "ui/record_buttons.h"
#include "ui/sound_browser.h"
#include "ui/sound_panel.h"
#include "ui/theme.h"
#include "ui/tip.h"
#include "ui/window_shell.h"

namespace kelvo::ui {

namespace {

using Command = KelvoController::PanelLink::Command;

// The Pins' scroll view scrolls by the wheel alone: keys its knobs leave go on to the window.
class PinsScroll : public QScrollArea {
public:
    explicit PinsScroll(QWidget* parent) : QScrollArea(parent) { setFocusPolicy(Qt::NoFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// The browser views' questions answered from the controller's sound panel.
class PanelBrowserOwner : public BrowserOwner {
public:
    explicit PanelBrowserOwner(KelvoController& c) : c_(&c) {}
    int browserKind() override { return ok() ? link().browser().kind : 0; }
    int browserRole() override { return ok() ? link().browser().role : 0; }
    int browserRow() override { return ok() ? link().browser().row : -1; }
    bool browserFocusGroups() override { return ok() && link().browser().focusGroups; }
    const std::vector<BrowserItem>& browserItems() override {
        // The caller gets a reference, so the empty list has to outlive the call.
        static const std::vector<BrowserItem> none;
        return ok() ? link().browser().items : none;
    }
    const std::vector<app::BrowserHead>& browserHeads() override {
        static const std::vector<app::BrowserHead> none;
        return ok() ? link().browser().heads : none;
    }
    bool browserClosest() override { return ok() && link().browser().closest; }
    int browserRoleCount() override { return app::browserRoleCount(ok() && link().phraseSuggests()); }
    // The same phraseSuggests answer goes into the count and the lookup, so a position below the
    // count means the same group in both.
    int browserGroupAt(int position) override { return app::browserGroupAt(position, ok() && link().phraseSuggests()); }
    std::string browserRoleTitle(int tab) override { return app::browserRoleTitle(tab); }
    std::string browserQuery() override {
        // The query's text lives in the search field, so it is fetched through the panel's views,
        // which may be null.
        return ok() && link().views() ? app::browserQuery(link().views()->searchText()) : std::string();
    }
    int browserLineOfRow(int item) override { return ok() ? app::browserLineOfRow(link().browser(), item) : item; }
    int browserRowAtLine(int line) override { return ok() ? app::browserRowAtLine(link().browser(), line) : -1; }
    int browserTrackRow() override {
        if (!ok()) return -1;
        const app::ControllerState& s = c_->state();
        // The track number is held to 0..15 before it indexes the project's tracks: 16 would read
        // track 15, and -1 track 0.
        return app::browserTrackRow(link().browser(), s.project.tracks[std::size_t(std::clamp(s.track, 0, 15))]);
    }
    void browserSave() override {
        if (ok()) link().save();
    }
    void browserFocus(bool tabs) override {
        if (ok()) link().focusGroups(tabs);
    }
    void browserChooseRole(int tab) override {
        if (ok()) link().chooseRole(tab);
    }
    void browserHighlight(int row, bool audition) override {
        if (ok()) link().highlight(row, audition);
    }
    void closeBrowser(bool keep) override {
        if (ok()) link().closeBrowser(keep);
    }

private:
    // Once the controller is gone the questions get neutral answers (kind 0, row -1, empty lists)
    // and the commands do nothing. link() dereferences the pointer, so ok() has to be tested
    // before it.
    bool ok() const { return !c_.isNull(); }
    KelvoController::PanelLink& link() { return c_->soundPanel(); }
    QPointer<KelvoController> c_;
};

}  // namespace

BrowserField::BrowserField(Keys keys, QWidget* parent) : QLineEdit(parent), keys_(std::move(keys)) {
    setFont(monoFont(11));
    setFrame(false);
}

void BrowserField::keyPressEvent(QKeyEvent* event) {
    // Keys with Shift, Ctrl or Alt stay with the line edit, so Shift+Left still selects text. The
    // keypad flag does not count as a modifier, which lets the keypad's Enter through.
    const bool plain = (event->modifiers() & ~(Qt::KeypadModifier)) == Qt::NoModifier;
    std::optional<Command> command;
    if (plain) switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: command = Command::Return; break;
            case Qt::Key_Escape: command = Command::Escape; break;
            case Qt::Key_Up: command = Command::Up; break;
            case Qt::Key_Down: command = Command::Down; break;
            case Qt::Key_Left: command = Command::Left; break;
            case Qt::Key_Right: command = Command::Right; break;
            default: break;
        }
    // The handler answers whether it used the command. On false the key goes on to the line edit,
    // where Left, for example, moves the cursor.
    if (command && keys_ && keys_(*command)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

SoundPanelViews::SoundPanelViews(KelvoController& controller, QWidget* root, ControllerOwner* owner, WindowShell* shell)
    : controller_(&controller), root_(root), owner_(owner), shell_(shell) {
    sound_ = new SoundButton("", 2740, &controller, root);
    sound_->setFont(monoFont(11, QFont::Medium));
    sound_->setNameSize(11);
    sound_->resize(0, 0);
    sample_ = new SoundButton("", 2741, &controller, root);
    sample_->setNameSize(11);
    sample_->resize(0, 0);
    // The Pins scroll under the screen when they are taller than the panel; the wheel scrolls
    // them, no scroller shows, and a fade marks the side where more lies.
    pinsScroll_ = new PinsScroll(root);
    pinsScroll_->setFrameShape(QFrame::NoFrame);
    pinsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pinsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pinsScroll_->setWidgetResizable(false);
    pinsScroll_->setAutoFillBackground(false);
    pinsScroll_->viewport()->setAutoFillBackground(false);
    pinsScroll_->setAccessibleName("Pins");
    pinsScroll_->resize(0, 0);
    // Being lowest among the root's children is what lets the Pins pass beneath the screen.
    pinsScroll_->lower();
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    document_ = new PanelDocument();
    document_->resize(0, 0);
    pinsScroll_->setWidget(document_);
    // The scroll view turns on the document's fill; it draws only its cards, so Qt would count it
    // opaque and paint nothing under it, and old knobs would stay on screen between the cards.
    document_->setAutoFillBackground(false);
    // attachTo can return null. The pad of 8 equals the spare height that placePins adds under the
    // content.
    if (EdgeFade* fade = EdgeFade::attachTo(pinsScroll_, panelColour())) fade->setPadAfter(8);
    pinsHint_ = new QLabel(document_);
    pinsHint_->setFont(monoFont(10));
    pinsHint_->setAlignment(Qt::AlignCenter);
    pinsHint_->hide();
    addMacro_ = new InstrumentButton("+ Macro", 0, nullptr, document_);
    addMacro_->setFont(monoFont(10));
    addMacro_->setInk(dimInkColour());
    addMacro_->setAccessibleName("Add a Macro");
    addMacro_->hide();
    // The button is also the connection's context, so the connection ends with it.
    QObject::connect(addMacro_, &QAbstractButton::clicked, addMacro_, [this] {
        if (controller_) link().addMacroPressed();
    });
    makeBrowser();
}

SoundPanelViews::~SoundPanelViews() {
    // This runs before the members are destroyed, so browserOwner_ still exists while the overlay
    // goes.
    if (overlay_) delete overlay_.data();
}

// The controller is dereferenced untested, so a caller has to know that it is alive.
KelvoController::PanelLink& SoundPanelViews::link() { return controller_->soundPanel(); }

QWidget* SoundPanelViews::soundButton() { return sound_; }
QWidget* SoundPanelViews::sampleButton() { return sample_; }

void SoundPanelViews::setButtonLook(bool sample, const app::PanelButtonLook& look) {
    SoundButton* b = sample ? sample_.data() : sound_.data();
    if (!b) return;
    if (b->title() != look.title) b->setTitle(look.title);
    b->setDetail(QString::fromStdString(look.detail));
    // An empty optional takes back an ink set earlier; without it a button would stay orange after
    // its missing sound was found. The dim ink below works the same way.
    b->setDetailInk(look.missing ? std::optional<ThemeColour>(accentOrange()) : std::nullopt);
    b->setInk(look.dim ? std::optional<ThemeColour>(dimInkColour()) : std::nullopt);
    b->setModified(look.modified);
    b->setSuggests(look.suggests);
    b->setPlain(look.plain);
    b->setLit(look.lit);
    if (b->tip() != look.tip) b->setTip(look.tip);
    b->setAccessibleName(QString::fromStdString(look.accessible));
}

QWidget* SoundPanelViews::pinKnob(int pin) {
    if (pin < 0 || pin >= app::kMaxPins) return nullptr;
    // Pins 0 to 3 are the top knobs handed over by placePins and are null until it has run. Later
    // pins are controls made here.
    if (pin < 4) return pin < int(topKnobs_.size()) ? topKnobs_[std::size_t(pin)].data() : nullptr;
    // Controls are made in order up to the one asked for, so that a control's place in pinKnobs_
    // stays pin - 4. Asking for pin 6 first makes those for 4, 5 and 6, with indexes kPinKnobFirst
    // to kPinKnobFirst + 2, and returns the third.
    while (int(pinKnobs_.size()) < pin - 3) {
        auto* knob = new PinControl(document_);
        knob->setIndex(app::kPinKnobFirst + int(pinKnobs_.size()));
        knob->setOwner(owner_);
        knob->resize(0, 0);
        // A new control stays hidden until placePins finds a cell for it.
        knob->hide();
        pinKnobs_.emplace_back(knob);
    }
    return pinKnobs_[std::size_t(pin - 4)];
}

void SoundPanelViews::placePins(const app::PinsPlace& place, const std::vector<QWidget*>& topKnobs) {
    // The place is kept because revealPin and showEq read it later; both work from the most recent
    // layout.
    placed_ = place;
    // This comes before the loop below, since pinKnob looks up pins 0 to 3 in this list.
    topKnobs_.assign(topKnobs.begin(), topKnobs.end());
    // The top knobs scroll with the Pins.
    for (QWidget* knob : topKnobs)
        if (knob && knob->parentWidget() != document_) knob->setParent(document_);
    const app::layout::Rect& a = place.area;
    pinsScroll_->setGeometry(app::pixelRect(a.x, a.y, a.width, a.height));
    pinsScroll_->show();
    // Read after setGeometry, because the viewport's height follows the scroll area's.
    const int visible = pinsScroll_->viewport()->height();
    // The document fills at least the viewport. Content of 300.2 needs 309 with the spare 8
    // rounded up, but in a viewport 400 high the document is 400.
    document_->resize(int(std::lround(a.width)), std::max(visible, int(std::ceil(place.contentHeight + 8))));
    std::vector<QRectF> cells;
    // The loop goes past place.count to reach controls that are no longer in use and hide them.
    // With a count of 2 and three controls made, it runs to 7 and hides pins 2 to 6.
    const int knobs = std::max(place.count, int(pinKnobs_.size()) + 4);
    for (int j = 0; j < knobs && j < app::kMaxPins; ++j) {
        // Beyond the count the existing control is taken directly, so hiding never makes a new
        // one.
        QWidget* knob = j < place.count ? pinKnob(j) : (j < 4 ? pinKnob(j) : pinKnobs_[std::size_t(j - 4)].data());
        const bool cell =
            j < place.count && j < int(place.grid.cells.size()) && place.grid.cells[std::size_t(j)].width > 0;
        if (j < place.count) {
            const app::PinGrid::Cell& c =
                j < int(place.grid.cells.size()) ? place.grid.cells[std::size_t(j)] : app::PinGrid::Cell{};
            // A cell is added for each pin in the count, even one without width: the document's
            // card numbers have to stay equal to the pin numbers, or setLinks would mark the wrong
            // cards.
            cells.emplace_back(c.x, c.y, c.width, c.height);
            if (cell && knob) {
                // Segments take the cell's height, less the caption; a knob its own height.
                if (segmented_[std::size_t(j)])
                    knob->setGeometry(app::pixelRect(c.x + 4, c.y + 21, c.width - 8, c.height - 25));
                else knob->setGeometry(app::pixelRect(c.x, c.y + 21, c.width, place.grid.knobHeight));
                // Qt hides a widget when setParent moves it, so a top knob that has just joined
                // the document needs this show().
                knob->show();
                knob->raise();
                continue;
            }
        }
        if (knob) knob->hide();
    }
    document_->setCells(cells);
    if (place.hint.empty()) {
        pinsHint_->hide();
    } else {
        if (pinsHint_->text().toStdString() != place.hint) pinsHint_->setText(QString::fromStdString(place.hint));
        pinsHint_->setGeometry(0, 12, int(a.width), 16);
        pinsHint_->show();
    }
    // A negative addMacroY means that the button has no place in this layout.
    if (place.addMacroY >= 0) {
        addMacro_->setGeometry(app::pixelRect(0, place.addMacroY, 76, 20));
        addMacro_->show();
    } else {
        addMacro_->hide();
    }
    // The drop line was placed for the former layout, so it goes until showPinDrop sets it again.
    if (pinDrop_) pinDrop_->hide();
}

QWidget* SoundPanelViews::pinsDocument() { return document_; }
QWidget* SoundPanelViews::pinsScroll() { return pinsScroll_; }

void SoundPanelViews::revealPin(int pin) {
    if (pin < 0 || pin >= placed_.count || pin >= int(placed_.grid.cells.size())) return;
    const app::PinGrid::Cell& c = placed_.grid.cells[std::size_t(pin)];
    if (!(c.width > 0)) return;
    // ensureVisible takes a point and a margin, so the cell's middle with half its height as the
    // margin brings in the whole cell. For y = 120 and height 80 that is point 160 with margin 40,
    // hence 120 to 200.
    const int half = int(std::lround(c.height / 2));
    pinsScroll_->ensureVisible(int(std::lround(c.x + c.width / 2)), int(std::lround(c.y)) + half, 0, half);
}

// y is in the document's coordinates, like the bar's value. With the bar at 100 and a viewport 300
// high, y = 110 moves it to 88 and y = 390 to 112. One call makes one step, so a longer scroll
// takes repeated calls; the bar stops at its own ends.
void SoundPanelViews::autoscrollPins(double, double y) {
    QScrollBar* bar = pinsScroll_->verticalScrollBar();
    const double top = bar->value(), height = pinsScroll_->viewport()->height();
    constexpr double kEdge = 16, kStep = 12;
    if (y < top + kEdge) bar->setValue(bar->value() - int(kStep));
    else if (y > top + height - kEdge) bar->setValue(bar->value() + int(kStep));
}

QWidget* SoundPanelViews::mapGlyph(int pin) {
    return pin >= 0 && pin < int(glyphs_.size()) ? glyphs_[std::size_t(pin)].data() : nullptr;
}

QWidget* SoundPanelViews::addMacroButton() { return addMacro_; }

void SoundPanelViews::hintAt(QWidget* view, const std::string& text, int kind) {
    if (shell_ && view) shell_->hints().hintAt(text, view, kind);
}

void SoundPanelViews::showMacroCells(const app::MacroCellsLook& look) {
    QPointer<KelvoController> controller = controller_;
    for (int i = 0; i < int(look.glyphs.size()); ++i) {
        const app::MapGlyphLook& g = look.glyphs[std::size_t(i)];
        // A glyph that is not shown is hidden if it exists but is not made for that purpose.
        if (!g.shown) {
            if (i < int(glyphs_.size()) && glyphs_[std::size_t(i)]) glyphs_[std::size_t(i)]->hide();
            continue;
        }
        // Slots before i are filled as well, with hidden glyphs, so that a glyph's index stays
        // equal to its place in the look.
        while (int(glyphs_.size()) <= i) {
            auto* made = new MacroGlyph(document_);
            made->setGlyph(0);
            made->hide();
            glyphs_.emplace_back(made);
        }
        MacroGlyph* glyph = glyphs_[std::size_t(i)];
        const int macro = g.macro;
        // Set again on each call because the slot may now stand for another Macro. The number is
        // copied and the controller held weakly, so the handler does not depend on this object or
        // on the look.
        glyph->setPress([controller, macro] {
            if (controller) controller->soundPanel().toggleMap(macro);
        });
        const QRect frame = app::pixelRect(g.frame.x, g.frame.y, g.frame.width, g.frame.height);
        if (glyph->geometry() != frame) glyph->setGeometry(frame);
        glyph->setLit(g.lit);
        const QString tip = QString::fromStdString(g.tip);
        if (tipText(glyph) != tip) setTipText(glyph, tip);
        glyph->setLabel(QString::fromStdString(g.label));
        glyph->show();
        glyph->raise();
    }
    // Glyphs left from a longer look are hidden and kept for later use.
    for (int i = int(look.glyphs.size()); i < int(glyphs_.size()); ++i)
        if (glyphs_[std::size_t(i)]) glyphs_[std::size_t(i)]->hide();
    document_->setLinks(look.links);
    addMacro_->setEnabled(!look.addFull);
    if (addMacro_->tip() != look.addTip) addMacro_->setTip(look.addTip);
}

void SoundPanelViews::setPinOptions(int pin, const std::vector<std::string>& titles, const std::vector<int>& common) {
    if (pin < 0 || pin >= app::kMaxPins) return;
    // Recorded before the control is looked up, so it holds for a top knob too. placePins reads it
    // to choose the geometry, so a change shows in the layout at the next placement.
    segmented_[std::size_t(pin)] = !titles.empty();
    auto* control = dynamic_cast<PinControl*>(pinKnob(pin));
    if (!control) return;
    QStringList options;
    for (const std::string& t : titles) options << QString::fromStdString(t);
    // Options are compared first, so that a repeated call with the same titles does not reset the
    // control.
    if (control->options() != options) control->setOptions(options);
    if (control->layout().common != common) control->setCommon(common);
}

void SoundPanelViews::showPinDrop(bool shown, const app::layout::Rect& line) {
    if (!shown) {
        if (pinDrop_) pinDrop_->hide();
        return;
    }
    if (!pinDrop_) {
        pinDrop_ = new QWidget(document_);
        // The line lies above the knobs, so mouse events have to pass through it to what is
        // beneath.
        pinDrop_->setAttribute(Qt::WA_TransparentForMouseEvents);
        pinDrop_->setAutoFillBackground(true);
        QPalette palette = pinDrop_->palette();
        palette.setColor(QPalette::Window, inkColour().now());
        pinDrop_->setPalette(palette);
    }
    pinDrop_->setGeometry(app::pixelRect(line.x, line.y, line.width, line.height));
    pinDrop_->show();
    pinDrop_->raise();
}

void SoundPanelViews::pinHint(int pin, const std::string& text, int kind) {
    QWidget* knob = pinKnob(pin);
    if (shell_ && knob) shell_->hints().hintAt(text, knob, kind);
}

void SoundPanelViews::showEq(bool shown, const std::array<float, app::kEqBands>& db,
                             const std::array<bool, app::kEqBands>& pinned) {
    if (!shown) {
        if (eq_) eq_->hide();
        return;
    }
    if (!eq_) eq_ = new MasterEqCell(owner_, document_);
    // Position and width come from the last placePins, so that has to run first and the graph has
    // to be shown again after a new layout.
    eq_->setGeometry(app::pixelRect(0, placed_.eqY, placed_.area.width, 168));
    eq_->show();
    eq_->raise();
    eq_->showBands(db, pinned);
}

QWidget* SoundPanelViews::eqCell() { return eq_; }

// --- The browser ----------------------------------------------------------------------------------

void SoundPanelViews::makeBrowser() {
    // browserOwner_ holds the object; the views get the plain pointer and keep it weakly.
    auto* owner = new PanelBrowserOwner(*controller_);
    browserOwner_.reset(owner);
    view_ = new BrowserView();
    view_->setOwner(owner);
    view_->setAccessibleName("Sound browser");
    view_->resize(440, 420);
    // The search field and the name field share this handler, so the panel has to tell from its
    // own state which one a command concerns.
    const auto keys = [this](Command c) { return controller_ && link().command(c); };
    search_ = new BrowserField(keys, view_);
    search_->setPlaceholderText("Search");
    search_->setAccessibleName("Search the browser");
    search_->setProperty("searchField", true);
    search_->setGeometry(12, 12, 416, 26);
    // textEdited reports typing but not setText, so setSearchText does not come back as a
    // searchChanged.
    QObject::connect(search_, &QLineEdit::textEdited, search_, [this] {
        if (controller_) link().searchChanged();
    });
    groups_ = new BrowserGroups(view_);
    groups_->setOwner(owner);
    groups_->setGeometry(12, 48, 84, 324);
    scroll_ = new QScrollArea(view_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QString());
    scroll_->setGeometry(104, 40, 336, 340);
    list_ = new BrowserList();
    list_->setOwner(owner);
    // The height is a stand-by; refreshBrowser sets the real one from the number of lines.
    list_->resize(336 - 12, 10);
    scroll_->setWidget(list_);
    // The list draws on the overlay's surface: no fill of its own, or nothing paints under it.
    list_->setAutoFillBackground(false);
    // The pads of 8 match the list's top inset and the same space that refreshBrowser leaves below
    // the last line.
    if (EdgeFade* fade = EdgeFade::attachTo(scroll_, surfaceGray(0.1, 1.0))) {
        fade->setPadBefore(8);
        fade->setPadAfter(8);
    }
    const struct {
        int tag;
        const char* title;
        const char* tip;
    } footer[] = {
        {200, "Save",
         "Save [Ctrl+S]\nSaves the Track's sound over its own Preset.\nOnly your own Presets can be saved over."},
        {201, "Save As\u2026",
         "Save As\u2026\nSaves the Track's sound as a new Preset.\nYou give it a name and a group."},
        {202, "Edit\u2026", ""},
        {203, "Delete", "Delete\nDeletes the selected Preset.\nOnly your own Presets can be deleted."},
        {210, "No Sample", ""},
        {211, "Import File\u2026", ""},
        {220, "Save", ""},
        {221, "Cancel", ""},
    };
    for (const auto& f : footer) {
        auto* b = new InstrumentButton(f.title, f.tag, nullptr, view_);
        if (*f.tip) b->setTip(f.tip);
        // Copied because f refers to the local table, which is gone by the time the button is
        // clicked.
        const int tag = f.tag;
        QObject::connect(b, &QAbstractButton::clicked, b, [this, tag] {
            if (controller_) link().footer(tag);
        });
        // All start hidden; layoutFooter shows the set that fits the browser's kind and form.
        b->hide();
        buttons_[f.tag] = b;
    }
    formLabel_ = new QLabel(view_);
    formLabel_->setFont(monoFont(10));
    formLabel_->hide();
    formField_ = new BrowserField(keys, view_);
    formField_->setPlaceholderText("Name");
    formField_->hide();
    // The order gives the group's number in formRole and setFormRole, whose limit of 7 has to
    // follow the length of this list.
    formRole_ =
        new InstrumentPopup({"BASS", "LEAD", "PAD", "KEYS", "PLUCK", "TEXTURE", "FX", "PERC"}, 0, nullptr, view_);
    formRole_->setAccessibleName("Group");
    formRole_->hide();
    overlay_ = OverlayPanel::withContent(view_, shell_ ? &shell_->overlays() : nullptr, root_);
    overlay_->setAnchorAt(25);
}

InstrumentButton* SoundPanelViews::footerButton(int tag) const {
    // find leaves the map unchanged for an unknown tag, where the index operator would add an
    // empty entry.
    const auto it = buttons_.find(tag);
    return it == buttons_.end() ? nullptr : it->second.data();
}

void SoundPanelViews::showBrowser(int kind) {
    if (!shell_ || !overlay_) return;
    // Size, rows and footer are brought up to date first, so the overlay does not open on old
    // content. The kind argument picks just the button to open from; the content follows the
    // panel's own state.
    refreshBrowser();
    shell_->overlays().showOverlay(overlay_, kind == 2 ? sample_.data() : sound_.data(), false, search_);
}

void SoundPanelViews::hideBrowser() {
    if (shell_ && overlay_) shell_->overlays().hideOverlay(overlay_);
}

bool SoundPanelViews::browserShown() { return overlay_ && overlay_->isVisible(); }

void SoundPanelViews::layoutFooter() {
    // Everything is hidden first because the sets share places: buttons 200 and 210 and the name
    // field all start at x = 12.
    for (auto& [tag, b] : buttons_)
        if (b) b->hide();
    formField_->hide();
    formLabel_->hide();
    formRole_->hide();
    const int kind = link().browser().kind, form = link().form();
    const auto put = [this](int tag, int x, int w) {
        if (InstrumentButton* b = footerButton(tag)) {
            b->setGeometry(x, 382, w, 26);
            b->show();
        }
    };
    if (form == 0 && kind == 2) {
        put(210, 12, 96);
        put(211, 114, 112);
        put(202, 232, 84);
    } else if (form == 0) {
        // Neighbours stand 6 apart: 12 + 56 + 6 gives 74, and 74 + 84 + 6 gives 164. A changed
        // width moves the buttons to its right.
        put(200, 12, 56);
        put(201, 74, 84);
        put(202, 164, 64);
        put(203, 234, 66);
    } else {
        put(220, 294, 64);
        put(221, 364, 64);
        // Form 3 puts a line of text where the other forms have the name field. The group popup
        // joins the name for kind 1, and the field is then 178 wide instead of 270 to make room.
        if (form == 3) {
            formLabel_->setGeometry(12, 388, 276, 16);
            formLabel_->show();
        } else if (kind == 1) {
            formField_->setGeometry(12, 382, 178, 26);
            formField_->show();
            formRole_->setGeometry(196, 382, 92, 26);
            formRole_->show();
        } else {
            formField_->setGeometry(12, 382, 270, 26);
            formField_->show();
        }
    }
}

void SoundPanelViews::refreshBrowser() {
    if (!controller_ || !view_) return;
    KelvoController::PanelLink& l = link();
    const app::BrowserState& b = l.browser();
    // With kind 0 there is nothing to lay out, and the views keep their last state.
    if (b.kind == 0) return;
    groups_->setVisible(b.kind == 1);
    groups_->update();
    // QRect::right() is one less than the true edge, hence the + 1. The edge stays at 440
    // whichever kind is shown: the list is 336 wide from x = 104, or 428 from x = 12 when the
    // groups are hidden.
    const int right = scroll_->geometry().right() + 1;
    const int x = b.kind == 1 ? 104 : 12;
    scroll_->setGeometry(x, 40, right - x, 340);
    const int contentWidth = scroll_->viewport()->width();
    const int height = std::max(app::browserLineCount(b) * 24 + 16, scroll_->viewport()->height());
    list_->resize(std::max(contentWidth - 12, 10), height);
    list_->update();
    // Null when there is no current item, so each test below checks it before reading a field.
    const app::BrowserItem* item = app::browserCurrent(b);
    // Save depends on the track's sound, while Edit and Delete depend on the highlighted item, so
    // the buttons can differ.
    footerButton(200)->setEnabled(l.ownTrackPreset() != nullptr);
    const bool sampleItem = item && item->kind == 2 && item->detail != "MISSING";
    // One button serves both kinds: it edits an own Preset, or renames a Sample whose file is not
    // marked MISSING. Its title and tip change with it below.
    footerButton(202)->setEnabled(b.kind == 1 ? item && item->own : sampleItem);
    footerButton(203)->setEnabled(item && item->own);
    footerButton(201)->setEnabled(true);
    footerButton(202)->setTitle(b.kind == 1 ? "Edit\u2026" : "Rename\u2026");
    footerButton(202)->setTip(b.kind == 1 ? "Edit\u2026\nChanges the selected Preset's name and group.\nOnly your own "
                                            "Presets can be edited."
                                          : "Rename\u2026\nRenames the selected Sample in the Library.");
    layoutFooter();
    view_->update();
}

std::string SoundPanelViews::searchText() { return search_ ? search_->text().toStdString() : std::string(); }

void SoundPanelViews::setSearchText(const std::string& text) {
    if (search_) search_->setText(QString::fromStdString(text));
}

std::string SoundPanelViews::formName() { return formField_ ? formField_->text().toStdString() : std::string(); }

void SoundPanelViews::setFormName(const std::string& text, bool focus) {
    if (!formField_) return;
    formField_->setText(QString::fromStdString(text));
    if (focus) {
        // The panel's form has to be set before this call, because the footer is laid out from it.
        // The field must be visible before it can take the focus.
        layoutFooter();
        formField_->show();
        formField_->setFocus(Qt::OtherFocusReason);
        formField_->selectAll();
    }
}

// With no item selected the popup's negative number becomes 0, the first group.
int SoundPanelViews::formRole() { return formRole_ ? std::max(formRole_->selectedItem(), 0) : 0; }

void SoundPanelViews::setFormRole(int popup) {
    if (formRole_) formRole_->select(std::clamp(popup, 0, 7));
}

void SoundPanelViews::setFormLabel(const std::string& text) {
    if (formLabel_) formLabel_->setText(QString::fromStdString(text));
}

void SoundPanelViews::setFormAccept(const std::string& title) {
    if (InstrumentButton* b = footerButton(220)) b->setTitle(title);
}

void SoundPanelViews::focusSearch() {
    // While the browser is closed the focus stays where it is.
    if (search_ && browserShown()) search_->setFocus(Qt::OtherFocusReason);
}

QScrollArea* SoundPanelViews::browserScroll() const { return scroll_; }

void SoundPanelViews::scrollBrowserTo(int line, bool glide) {
    if (!scroll_ || !list_) return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (line < 0) {
        // A running glide would overwrite the value set below, so it is stopped first.
        if (glide_) glide_->stop();
        glideTarget_ = -1;
        bar->setValue(bar->minimum());
        return;
    }
    // Repeated steps during a glide aim from where the list is going, not from where it is.
    const double current = glideTarget_ >= 0 ? glideTarget_ : bar->value();
    const double top = BrowserList::kTopInset + line * BrowserList::kLine;
    const int target = int(std::lround(app::glideTarget(current, scroll_->viewport()->height(), top,
                                                        top + BrowserList::kLine, bar->minimum(), bar->maximum())));
    // No move is needed when the target is where the list is going, unless the bar is still on its
    // way. With a glide to 240 under way and the bar at 100, a call without glide passes this test
    // and jumps to 240 at once.
    if (std::abs(target - current) < 0.5 && !(glideTarget_ >= 0 && bar->value() != target)) return;
    if (glide_) glide_->stop();
    if (!glide) {
        glideTarget_ = -1;
        bar->setValue(target);
        return;
    }
    // Set before the ease starts, so that the next call aims from here even if the bar has not
    // moved yet.
    glideTarget_ = target;
    auto* ease = new QVariantAnimation(scroll_);
    ease->setDuration(160);
    ease->setEasingCurve(QEasingCurve::OutCubic);
    // Starting at the bar's present value lets a new glide take over from a stopped one without a
    // jump.
    ease->setStartValue(bar->value());
    ease->setEndValue(target);
    QPointer<QScrollBar> weak(bar);
    QObject::connect(ease, &QVariantAnimation::valueChanged, ease, [weak](const QVariant& v) {
        if (weak) weak->setValue(v.toInt());
    });
    QObject::connect(ease, &QVariantAnimation::finished, ease, [this, ease, target] {
        // The target is cleared by the ease that set it. If another has taken its place,
        // glideTarget_ belongs to that one and has to stay.
        if (glide_ == ease && glideTarget_ == target) glideTarget_ = -1;
    });
    glide_ = ease;
    // The animation deletes itself when it ends and also when a later call stops it, so nothing
    // here deletes it.
    ease->start(QAbstractAnimation::DeleteWhenStopped);
}

void SoundPanelViews::browserHint(const std::string& text, int kind, int line, int tag) {
    if (!shell_) return;
    HintLayer& hints = shell_->hints();
    // The most particular place wins: the name field for tag 1, then a footer button, then a line
    // of the list, and last the scroll area. A tag without its button falls through to the next
    // choice.
    if (tag == 1 && formField_) return hints.hintAt(text, formField_, kind);
    if (tag >= 200) {
        if (InstrumentButton* b = footerButton(tag)) return hints.hintAt(text, b, kind);
    }
    if (line >= 0 && list_) return hints.hintRect(text, QRectF(0, line * 24.0, list_->width(), 24), list_, kind);
    hints.hintAt(text, scroll_.data(), kind);
}

void SoundPanelViews::chooseImportFile() {
    if (!root_) return;
    auto* dialog = new QFileDialog(root_->window(), "Choose an audio file: it becomes a Sample in the Library");
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(app::kAudioFileFilter);
    // The dialog frees itself when closed, as no pointer to it is kept.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog can outlive this call by a long time, so the controller is held weakly and tested
    // when a file arrives.
    QPointer<KelvoController> controller = controller_;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [controller](const QString& path) {
        if (controller) controller->soundPanel().importSampleFile(path.toStdString());
    });
    // The browser's search takes the keys back when the dialog goes.
    QObject::connect(dialog, &QDialog::finished, dialog, [this, controller] {
        if (controller) focusSearch();
    });
    // open() returns at once, unlike exec(), so the choice comes back through the connections
    // above, which have to be made first.
    dialog->open();
}

}  // namespace kelvo::ui
