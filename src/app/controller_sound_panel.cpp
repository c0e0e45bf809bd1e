// The sound panel and the sound browser wired to the controller's state, the engine's audition
// slot, the sample host and the views the kit makes.
#include "app/controller_sound_panel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/controller_drafts.h"
#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/key_positions.h"
#include "app/macro_editing.h"
#include "app/pixel_rect.h"
#include "app/sample_import.h"
#include "app/surface_refresh.h"
#include "app/type_size.h"
#include "drafts/preset_demo.h"
#include "engine/engine.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/factory_presets.h"
#include "sound/preset_apply.h"
#include "sound/search.h"
#include "sound/sendfx.h"

namespace kelvo {

using app::layout::Rect;

namespace {

// Lays out the sound panel, keeps its Pins current and runs the browser that tries Presets and
// Samples on a Track. layout() turns the column into placed_, which captions, drags and Macro
// cells read later, and records shape_; refresh() compares that shape with the present one and
// either lays out again or just updates the Pins. In the browser, fill() builds the rows,
// highlight() marks one and may audition it, and trial_ carries what was tried until
// closeBrowser() keeps it or gives it up. create() has to come first, since the views it makes are
// what the rest draws on. Engine calls, hints and later callbacks pass through the host methods
// near the end.
constexpr int kSoundButton = 2740, kSampleButton = 2741, kSearchField = 2742, kSampleRecord = 2610;

std::string presetNameOf(const Track& t) { return app::utf8OrQuestion(t.presetName.data(), t.presetName.size()); }

// Cuts blanks from both ends and raises the letters, so " warm pad " becomes "WARM PAD". Text of
// blanks alone comes back empty, which commitForm() answers with a beep. The cast to unsigned char
// is needed because toupper() is undefined for negative values, which bytes past ASCII can be.
std::string trimmedUpper(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    std::string out = text.substr(first, last - first + 1);
    for (char& ch : out) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

}  // namespace

KelvoController::PanelLink::PanelLink(KelvoController& c) : c_(c) {}
KelvoController::PanelLink::~PanelLink() = default;

// A second call does nothing once the views exist. If the kit gives none, views_ stays null and
// the next call tries again.
void KelvoController::PanelLink::create() {
    if (views_) return;
    // The threshold starts where resetting the THRESHOLD knob puts it.
    c_.bridge_.recordThreshold = app::kThresholdReset;
    views_ = c_.kit_.soundViews(c_);
    if (!views_) return;
    // The same button is registered twice over, as a widget to place and as a TaggedControl to
    // read and set; the second is null if the kit's button is not one.
    c_.registerControl(kSoundButton, {views_->soundButton(), dynamic_cast<app::TaggedControl*>(views_->soundButton())});
    c_.registerControl(kSampleButton,
                       {views_->sampleButton(), dynamic_cast<app::TaggedControl*>(views_->sampleButton())});
    // Controls already registered under this tag are kept, so the button is not made twice.
    if (!c_.controls_.count(kSampleRecord)) {
        const MadeControl record = c_.button("\u25cf REC", kSampleRecord);
        if (record.control) {
            record.control->setTip("\u25cf REC [V]\nRecords a Sample from the microphone.\nClick again or [V] stops; "
                                   "[Esc] cancels.\nThe first Knob sets the THRESHOLD.");
            record.control->setAccessibleLabel("Record a Sample");
        }
    }
    if (!c_.controls_.count(kSearchField)) {
        const MadeControl search = c_.makeField(kSearchField, 11, 0, false);
        if (search.widget) {
            search.widget->setParent(c_.kit_.root());
            search.widget->setAccessibleName("Find a parameter, Preset or Sample");
            // Empty, the field says what it finds: the way to every parameter and Pin of the sound.
            if (auto* line = qobject_cast<QLineEdit*>(search.widget)) line->setPlaceholderText("Find a parameter…");
        }
        if (search.control)
            search.control->setTip(
                "Find a parameter [/] [Ctrl+F]\nFinds parameters, Presets, Samples and INIT Engines.\n[↑] [↓] choose; "
                "[←] [→] adjust a parameter, [Shift] finer.\n[Return] puts on a Preset; [Esc] goes back to the notes.");
        c_.registerControl(kSearchField, search);
    }
}

// Returns the frames for the caller to apply and, on the way, rebuilds placed_ for the drag,
// caption and Macro cell code. Some frames are in the panel's coordinates, while value fields and
// captions are in those of the Pins document, their parent.
std::vector<std::pair<QWidget*, Rect>> KelvoController::PanelLink::layout(const Rect& column) {
    std::vector<std::pair<QWidget*, Rect>> out;
    // The column is kept even without views, because refresh() and shapeNow() read it.
    column_ = column;
    if (!views_) return out;
    const double x = column.x, y = column.y, w = column.width, h = column.height;
    out.push_back({c_.controlWidget(kSoundButton), {x, y, w, 26}});
    // The two controls share one row with a gap of 6. In a column 300 wide the Sample button takes
    // 208, and the record button starts at 214 and takes the last 86.
    if (samplerTrack() && c_.state_->bus < 0) {
        out.push_back({c_.controlWidget(kSampleButton), {x, y + 30, w - 92, 26}});
        out.push_back({c_.controlWidget(kSampleRecord), {x + w - 86, y + 30, 86, 26}});
    }
    // A Move has no search field, though the band below still ends where the field would begin.
    if (c_.state_->move < 0) out.push_back({c_.controlWidget(kSearchField), {x, y + h - 26, w, 26}});

    // The Pins band: the screen takes its top (the face places it), the Pins scroll in the rest.
    const Rect screen = app::layout::screenInPanel(column);
    const double top = std::round(screen.y + screen.height + 4);
    const double bottom = y + h - 34;
    const std::vector<app::PinSlot>& s = pinSlots();
    const int count = panelPinCount();
    const std::array<bool, app::kEqBands> pinned = app::eqPinned(*c_.state_);
    // The THRESHOLD knob takes the first cell of a sound without Pins.
    std::vector<bool> eqPins(std::size_t(count), false);
    bool eqShown = false;
    // A slot counts as an EQ band on bus 2 alone. The flags go to pinGrid(), so the grid can treat
    // such Pins apart from the knobs.
    for (std::size_t i = 0; i < s.size(); ++i) {
        eqPins[i] = c_.state_->bus == 2 && app::eqBandOfKey(s[i].key) >= 0;
        eqShown = eqShown || eqPins[i];
    }
    for (bool b : pinned) eqShown = eqShown || b;
    placed_ = {};
    // The 34 left out of bottom is the 26 of the search field and a gap of 8. Adding the 8 back
    // ends the area at y + h - 26, right where the field starts. The max() holds the height at
    // zero when the column is too short for the screen and the field.
    placed_.area = {x, top, w, std::max(bottom + 8 - top, 0.0)};
    placed_.grid = app::pinGrid(eqPins, w);
    placed_.count = count;
    const app::PinGrid& grid = placed_.grid;
    // Rows have a gap of 6 between them and none after the last: three rows of 70 make 222.
    // Without the test, no rows would come out as -6.
    const double gridHeight = grid.rows > 0 ? grid.rows * grid.rowHeight + 6.0 * (grid.rows - 1) : 0.0;
    // refreshPins() takes an eqY of 0 or more to mean that the EQ is shown, so it is set here just
    // in that case. With no knob rows the EQ starts at the top.
    if (eqShown) placed_.eqY = grid.rows > 0 ? gridHeight + 6 : 0;
    // The EQ is 168 high. Under a grid of 222 it starts at 228, and the content ends at 396.
    const double end = eqShown ? (grid.rows > 0 ? gridHeight + 6 : 0) + 168 : gridHeight;
    double hintHeight = 0;
    // The hint fills an otherwise empty band; a single knob row or the EQ takes its place.
    if (grid.rows == 0 && !eqShown) {
        hintHeight = 40;
        placed_.hint = c_.state_->move >= 0 ? "On the Master: acts on the whole mix"
                                            : "Pin parameters from Find a parameter\u2026 (/)";
    }
    if (app::showsAddMacro(*c_.state_)) {
        // With content above, the button sits 6 below it. With none it follows the hint directly:
        // end is 0, the hint 40, so the button is at 40 and the content is 60 high.
        placed_.addMacroY = grid.rows > 0 || eqShown ? end + 6 : end + hintHeight;
        placed_.contentHeight = placed_.addMacroY + 20;
    } else {
        placed_.contentHeight = end + hintHeight;
    }
    std::vector<QWidget*> top4;
    for (const QPointer<QWidget>& k : c_.knobs_) top4.push_back(k.data());
    // A Pin with named options shows segments and no value field.
    std::vector<bool> segmented(std::size_t(count), false);
    // The titles decide both what the kit draws in the cell and whether a value field is placed
    // further down, so the choice is remembered in segmented for the second loop.
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> titles = pinTitles(i);
        segmented[std::size_t(i)] = !titles.empty();
        // A cell without a slot, as the THRESHOLD knob's may be, has no common options to look up.
        const std::vector<int> common =
            i < int(s.size()) ? app::pinCommon(s[std::size_t(i)], titles) : std::vector<int>{};
        views_->setPinOptions(i, titles, common);
    }
    views_->placePins(placed_, top4);
    // Captions and value fields live in the Pins document, placed in its coordinates.
    for (int i = 0; i < count && i < int(grid.cells.size()); ++i) {
        const app::PinGrid::Cell& cell = grid.cells[std::size_t(i)];
        // Cells without width are left out. So is one of the first four Pins when the controller
        // has no top knob for it.
        if (!(cell.width > 0) || (i < 4 && i >= int(c_.knobs_.size()))) continue;
        if (segmented[std::size_t(i)]) continue;
        const int tag = pinFieldTag(i);
        // Value fields are made the first time a Pin needs one and found by tag at later layouts.
        if (!c_.controls_.count(tag)) c_.field("", tag);
        // The field sits under the 21 of the caption and the knob's own height, in the document's
        // coordinates.
        out.push_back({inDocument(c_.controlWidget(tag)), {cell.x, cell.y + 21 + grid.knobHeight, cell.width, 22}});
    }
    // refreshMacroCells() places the captions through the same function, so a later refresh agrees
    // with this layout.
    for (const auto& [caption, frame] : captionPlaces(cellsLook())) out.push_back({caption, frame});
    // The shape has to be recorded once the layout is done. Left as it was, refresh() would still
    // see a difference and ask for another layout.
    shape_ = shapeNow();
    refreshPins();
    return out;
}

// Puts into one string what the layout depends on, so that a plain comparison finds a change.
// After the Pins' signature, three cells with the Macro button, four segments on the second and a
// column of 300 by 640 read "|3+:0,4,0,300.000000,640.000000". The count of a Pin's titles goes
// in, not their text.
std::string KelvoController::PanelLink::shapeNow() {
    // Another sound's Pins, their segments, the "+ Macro" button or another column lay it out anew.
    // The recorder's THRESHOLD knob coming or going does too.
    std::string shape =
        pinsSignature() + "|" + std::to_string(panelPinCount()) + (app::showsAddMacro(*c_.state_) ? "+" : "") + ":";
    for (int i = 0; i < panelPinCount(); ++i) shape += std::to_string(pinTitles(i).size()) + ",";
    return shape + std::to_string(column_.width) + "," + std::to_string(column_.height);
}

// Moves a view into the Pins document on its first use. The parent is tested first because Qt
// hides a widget when it is given a new parent, so doing this at each layout would make the
// controls vanish. A null view, or one asked for before there is a document, comes back as it is.
QWidget* KelvoController::PanelLink::inDocument(QWidget* view) const {
    QWidget* document = views_ ? views_->pinsDocument() : nullptr;
    if (view && document && view->parentWidget() != document) view->setParent(document);
    return view;
}

// Finds the caption by its tag or makes it. The first four belong to the top knobs and are not
// made here, so a missing one gives null; a later Pin's is made once and kept in labels_, where
// the controller's knob refresh finds it too.
QWidget* KelvoController::PanelLink::pinCaption(int pin) {
    const int tag = pinFieldTag(pin);
    if (const auto it = c_.labels_.find(tag); it != c_.labels_.end()) return it->second;
    if (pin < 4) return nullptr;
    // Pins 5 on get drag labels as the top knobs' captions are.
    QWidget* caption = c_.kit_.scrubLabel("", tag);
    if (!caption) return nullptr;
    QFont font = caption->font();
    app::setTypeSize(font, 9);
    caption->setFont(font);
    c_.labels_[tag] = caption;
    return caption;
}

// Works out where the captions go without moving them: layout() hands the frames to its caller,
// refreshMacroCells() applies them itself. Cells without width and Pins without a caption are left
// out.
std::vector<std::pair<QWidget*, Rect>> KelvoController::PanelLink::captionPlaces(const app::MacroCellsLook& look) {
    std::vector<std::pair<QWidget*, Rect>> out;
    // Until the next layout the cells may be another sound's.
    const int count = std::min(placed_.count, panelPinCount());
    for (int i = 0; i < count && i < int(placed_.grid.cells.size()); ++i) {
        const app::PinGrid::Cell& cell = placed_.grid.cells[std::size_t(i)];
        if (!(cell.width > 0) || (i < 4 && i >= int(c_.knobs_.size()))) continue;
        QWidget* caption = inDocument(pinCaption(i));
        if (!caption) continue;
        const bool crowded = i < int(look.crowded.size()) && look.crowded[std::size_t(i)];
        // The width matters just where a glyph or link mark crowds the caption, so the text is
        // measured in that case alone. It is read from the captionText property, which
        // refreshPins() sets for Pins 5 on.
        const double width =
            crowded ? QFontMetricsF(caption->font()).horizontalAdvance(caption->property("captionText").toString()) : 0;
        const app::PinGrid::Cell f = app::captionFrame(cell, crowded, width);
        out.push_back({caption, {f.x, f.y, f.width, f.height}});
    }
    return out;
}

// Gathers what the Macro cells depend on. The input points straight at the slots and the grid
// instead of copying them, so it is good for this one call: another sound's Pins would rebuild
// both.
app::MacroCellsLook KelvoController::PanelLink::cellsLook() {
    app::MacroCellsInput in;
    in.pins = &pinSlots();
    in.grid = &placed_.grid;
    in.panelPins = placed_.count;
    in.threshold = thresholdKnob();
    in.glyphsMade = views_ ? glyphsMade() : 0;
    in.renaming = renamingMacro();
    return app::macroCells(*c_.state_, c_.macroValues_, in);
}

// Counts by asking for one glyph after another until the views give null, so glyph indexes have to
// run without a hole.
int KelvoController::PanelLink::glyphsMade() const {
    int n = 0;
    while (views_ && views_->mapGlyph(n)) ++n;
    return n;
}

// Finds the Macro by looking through the document's children for a field that is not hidden and
// carries a tag in the rename range: tag 502 gives Macro 2. Children without a numeric tag are
// passed over, and -1 means that no Macro is being renamed.
int KelvoController::PanelLink::renamingMacro() const {
    // A Macro's rename field (tag 500 + Macro) over its cell hides that cell's glyph.
    QWidget* document = views_ ? views_->pinsDocument() : nullptr;
    if (!document) return -1;
    for (QObject* child : document->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        bool tagged = false;
        const int tag = w && !w->isHidden() ? w->property("tag").toInt(&tagged) : 0;
        if (tagged && tag >= app::kMacroRenameFirst && tag < app::kMacroRenameFirst + kMaxMacros)
            return tag - app::kMacroRenameFirst;
    }
    return -1;
}

// The look is worked out once and used for both the marks and the captions, so the two cannot
// disagree. A caption is moved only if its pixel frame differs.
void KelvoController::PanelLink::refreshMacroCells() {
    if (!views_) return;
    const app::MacroCellsLook look = cellsLook();
    views_->showMacroCells(look);
    // The captions make room beside a glyph or link mark that came or went since the layout.
    for (const auto& [caption, frame] : captionPlaces(look)) {
        const QRect q = app::pixelRect(frame);
        if (caption->geometry() != q) caption->setGeometry(q);
    }
}

// The refresh follows even when there is no map to toggle.
void KelvoController::PanelLink::toggleMap(int macro) {
    if (c_.paramsLink_ && c_.paramsLink_->map()) c_.paramsLink_->map()->toggleMap(macro);
    c_.refresh();
}

void KelvoController::PanelLink::addMacroPressed() {
    if (c_.paramsLink_) c_.paramsLink_->addMacro();
}

int KelvoController::PanelLink::pinShowing(int macro) { return app::pinShowingMacro(pinSlots(), macro); }

// Picks the widget a Macro's hint should point at. A hidden glyph does not count, and the search
// ends at the first index that has no glyph. The Pins' scroll view is the answer when nothing
// better is found, and macroHint() relies on telling it apart.
QWidget* KelvoController::PanelLink::macroAnchor(int macro) {
    // The Macro's map glyph, else its knob, else the Pins.
    if (!views_) return nullptr;
    const std::vector<app::PinSlot>& s = pinSlots();
    for (int i = 0; i < pinCount(); ++i) {
        QWidget* glyph = views_->mapGlyph(i);
        if (!glyph) break;
        if (app::macroOfPin(s, i) == macro && !glyph->isHidden()) return glyph;
    }
    return views_->pinsScroll();
}

void KelvoController::PanelLink::macroHint(const std::string& text, int macro, int kind) {
    QWidget* anchor = macroAnchor(macro);
    // The scroll view is the fallback of macroAnchor(), too large to point at one Macro, so it is
    // treated like no anchor and the hint goes to the search field.
    if (!anchor || anchor == (views_ ? views_->pinsScroll() : nullptr)) return c_.controlHint(text, kSearchField, kind);
    c_.recordHint(text, kind);
    views_->hintAt(anchor, text, kind);
}

// Called whenever a screen picture is asked for, so an unchanged Macro has to return at once;
// otherwise each picture would redraw the knobs.
void KelvoController::PanelLink::followLitMacro(int screenCode) {
    const int lit = app::litMacro(*c_.state_, screenCode);
    if (lit == c_.state_->macroLit) return;
    // Stored before the refresh, because refreshKnobs() reads macroLit to choose the captions'
    // ink.
    c_.state_->macroLit = lit;
    // The current-knob marks and the open list's captions and chain marks follow.
    c_.refreshKnobs();
    if (c_.paramsLink_) c_.paramsLink_->redrawRows();
}

std::uint8_t KelvoController::PanelLink::litHighlight() const {
    if (c_.state_->macroLit < 0) return 0;
    return app::macroPicture(c_.state_->project, c_.state_->track, c_.state_->macroLit).moved;
}

// The engine number counts only on a Track of kind 0. A drum Track, kind 1, is not a SAMPLER
// whatever its engine field holds. The clamp keeps the index within the sixteen Tracks.
bool KelvoController::PanelLink::samplerTrack() const {
    const Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
    return t.kind == 0 && t.engine == std::uint8_t(SynthKind::SAMPLER);
}

// Names the sound the Pins belong to, as a string to compare. Track 2 on no bus, kind 0, engine 3
// and send types 0 and 1 start it as "2/-1/0/3/01/"; the Pins' keys follow with a space after
// each, then "m" and a number for a Move.
std::string KelvoController::PanelLink::pinsSignature() const {
    const app::ControllerState& s = *c_.state_;
    const Track& t = s.project.tracks[std::size_t(std::clamp(s.track, 0, 15))];
    std::string out = std::to_string(s.track) + "/" + std::to_string(s.bus) + "/" + std::to_string(int(t.kind)) + "/" +
                      std::to_string(int(t.engine)) + "/" + std::to_string(int(s.project.sends[0].type)) +
                      std::to_string(int(s.project.sends[1].type)) + "/";
    for (const std::string& key : app::pinKeys(s)) out += key + " ";
    if (s.move >= 0) out += "m" + std::to_string(s.move);
    return out;
}

// Resolves the Pins only when the signature has changed and otherwise returns the stored list.
// Anything new that resolvePins() comes to depend on must therefore enter the signature too, or
// the old slots stay. The reference is to slots_ itself, so a PinSlot taken from it should not be
// held across a change of sound.
const std::vector<app::PinSlot>& KelvoController::PanelLink::pinSlots() {
    std::string now = pinsSignature();
    if (now != builtFor_) {
        builtFor_ = std::move(now);
        slots_ = app::resolvePins(*c_.state_);
    }
    return slots_;
}

// Caption and value field share this tag, which is 800 plus the knob's slot. The first four Pins
// are slots 0 to 3, so Pin index 2 has tag 802; later ones take the slot pinKnobIndex() gives
// them.
int KelvoController::PanelLink::pinFieldTag(int pin) { return pin < 4 ? 800 + pin : app::pinKnobIndex(pin) + 800; }

// An empty list means a knob with a value field instead of segments. That is also the answer for
// an index without a slot and for the first cell while it shows the THRESHOLD knob.
std::vector<std::string> KelvoController::PanelLink::pinTitles(int pin) {
    const std::vector<app::PinSlot>& s = pinSlots();
    if (pin < 0 || pin >= int(s.size()) || (pin == 0 && thresholdKnob())) return {};
    return app::pinOptions(*c_.state_, s[std::size_t(pin)]);
}

void KelvoController::PanelLink::refreshPins() {
    if (!views_) return;
    const std::vector<app::PinSlot>& s = pinSlots();
    // The value fields are the knobs' refresh's: it writes a Macro's link text too. The top
    // knobs' captions are named with the knobs.
    for (int i = 4; i < int(s.size()); ++i) {
        QWidget* caption = pinCaption(i);
        const std::string& name = s[std::size_t(i)].label;
        // The property remembers the text last written, so an unchanged caption is not set again.
        if (!caption || caption->property("captionText").toString().toStdString() == name) continue;
        c_.kit_.setScrubLabelText(caption, name);
        caption->setProperty("captionText", QString::fromStdString(name));
    }
    views_->showEq(placed_.eqY >= 0, c_.state_->project.eq, app::eqPinned(*c_.state_));
    // This comes last because crowded captions are measured by their text, which the loop above
    // may just have changed.
    refreshMacroCells();
}

// The refresh runs whether or not the Pin was accepted. A changed set of keys alters the
// signature, and with it the shape that decides on a new layout.
bool KelvoController::PanelLink::setPinned(const std::string& key, bool on) {
    const bool ok = app::setPinned(*c_.state_, *this, key, on);
    c_.refresh();
    return ok;
}

// Returns false when there is nothing to drag: a knob that is no Pin, a Pin past the last one, an
// opening mode, or the first cell while it is the THRESHOLD knob.
bool KelvoController::PanelLink::pinDragBegin(int knob) {
    const app::ControllerState& s = *c_.state_;
    const int p = app::pinOfKnob(knob);
    if (p < 0 || p >= pinCount() || s.modeOpening || (p == 0 && thresholdKnob())) return false;
    if (s.gesture) cancelRollGesture();
    // A dragFrom_ of 0 or more is the sign that a drag is on. The target starts at the same place,
    // so a release without a move changes nothing.
    dragFrom_ = dragTo_ = p;
    c_.refresh();
    const std::string text = "Drop it on its new place \u00b7 Esc cancels";
    c_.recordHint(text, 0);
    if (views_) views_->pinHint(p, text, 0);
    return true;
}

void KelvoController::PanelLink::pinDragMove(double x, double y) {
    if (dragFrom_ < 0 || !views_) return;
    views_->autoscrollPins(x, y);
    const int t = app::pinAt(placed_.grid, placed_.count, x, y);
    // Away from the cells the last target stands, so a release there still drops the Pin where the
    // line was last shown.
    if (t < 0) return;
    dragTo_ = t;
    // Over its own cell there is nowhere to go, so the line is taken away.
    if (t == dragFrom_) return views_->showPinDrop(false, {});
    const app::PinGrid::Cell line = app::pinDropLine(placed_.grid, dragFrom_, t);
    views_->showPinDrop(true, {line.x, line.y, line.width, line.height});
}

void KelvoController::PanelLink::pinDragEnd(bool commit) {
    if (dragFrom_ < 0) return;
    const int from = dragFrom_, to = dragTo_;
    // Cleared before anything else happens: the refreshes below then see no drag, and a second
    // call returns at the top.
    dragFrom_ = dragTo_ = -1;
    if (views_) views_->showPinDrop(false, {});
    if (commit && to >= 0 && to != from) {
        // The dragged knob keeps the keys at its new place.
        QWidget* focused = QApplication::focusWidget();
        // Asked before the move, since afterwards the knob at the old place stands for another
        // Pin.
        const bool keys = focused && views_ && focused == views_->pinKnob(from);
        if (app::movePin(*c_.state_, from, to)) {
            c_.refresh();
            if (keys)
                if (QWidget* knob = views_->pinKnob(to)) knob->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Reached when the drag is cancelled, the Pin is dropped where it was, or the move is refused;
    // the hint from the start of the drag then comes down.
    c_.hideHint();
    c_.refresh();
}

// Bus 2 is the Master, whose EQ this is; on another bus or a Track the drag is refused.
bool KelvoController::PanelLink::eqBegin(int band) {
    if (c_.state_->bus != 2) return false;
    return app::eqBegin(*c_.state_, *this, eq_, band);
}
void KelvoController::PanelLink::eqDrag(int band, float db) {
    app::eqDrag(*c_.state_, eq_, band, db);
    // A drag sends many small steps, so it asks for a refresh soon, while its end and a reset
    // refresh at once.
    c_.refreshSoon();
}
void KelvoController::PanelLink::eqEnd() {
    app::eqEnd(*c_.state_);
    c_.refresh();
}
void KelvoController::PanelLink::eqReset(int band) {
    app::eqReset(*c_.state_, *this, eq_, band);
    c_.refresh();
}
void KelvoController::PanelLink::eqTogglePin(int band) {
    // The band indexes both masterEq() and the array of pinned bands, so it is checked before
    // either is read.
    if (band < 0 || band >= app::kEqBands) return;
    const std::string key = param::masterEq(band).key;
    setPinned(key, !app::eqPinned(*c_.state_)[std::size_t(band)]);
}
void KelvoController::PanelLink::eqFlat() {
    app::eqFlat(*c_.state_, *this);
    c_.refresh();
}

// --- The Sound and Sample buttons ---------------------------------------------------------------

const preset::Preset* KelvoController::PanelLink::trackPreset() const {
    const Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
    const std::string name = presetNameOf(t);
    const std::string init = app::initName(t);
    if (name.empty() || name == init) {
        // The caller gets a pointer to this one static object, and the next call for an INIT sound
        // writes over it. Use the result at once; kept for later, it may describe another Track's
        // engine.
        static preset::Preset initPreset;
        initPreset = {};
        initPreset.kind = TrackKind(t.kind);
        initPreset.engine = SynthKind(t.engine);
        initPreset.name = init;
        return &initPreset;
    }
    // Without a library just the factory Presets can be found by name.
    const preset::Preset* found = c_.presetLibrary_ ? c_.presetLibrary_->resolve(name) : preset::findFactory(name);
    // A name that belongs to the other kind, such as a kit's name on a melodic Track, counts as no
    // Preset at all.
    if (found && int(found->kind) != int(t.kind)) return nullptr;
    return found;
}

// Looks in the library's own entries alone, so null means that there is nothing save() could write
// over. The pointer leads into the library and should not outlast a change to it.
const preset::Preset* KelvoController::PanelLink::ownTrackPreset() const {
    const Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
    const std::string name = presetNameOf(t);
    if (name.empty() || !c_.presetLibrary_) return nullptr;
    const preset::Entry* entry = c_.presetLibrary_->find(name);
    return entry ? &entry->preset : nullptr;
}

// Builds the whole look of the Sound button afresh, for a bus or for a Track. On a bus a Move
// takes precedence over the Master, and the Master over a send effect.
app::PanelButtonLook KelvoController::PanelLink::soundLook() const {
    const app::ControllerState& s = *c_.state_;
    app::PanelButtonLook look;
    if (s.bus >= 0) {
        // A send bus reads the preset its values came from, marked once they have left it.
        std::string presetName;
        // Only buses 0 and 1 have an entry in sends, so the Master and the Moves must not get as
        // far as this index.
        if (s.move < 0 && s.bus < 2)
            if (const sendfx::Preset* p = sendfx::preset(FxType(s.project.sends[std::size_t(s.bus)].type),
                                                         sendfx::presetOf(s.project, s.bus)))
                presetName = app::utf8OrQuestion(p->name, std::strlen(p->name));
        const std::string bus = app::busTitle(s.project, s.bus);
        // With a known Preset the button's title is the Preset and the detail is the bus; without
        // one the bus moves up to the title and the detail reads "SEND EFFECT".
        look.title = s.move >= 0 ? app::moveTitle(s.project, s.move) : presetName.empty() ? bus : presetName;
        look.modified = !presetName.empty() && sendfx::changed(s.project, s.bus);
        look.plain = s.bus == 2 && s.move < 0;
        look.detail = s.move >= 0 ? "MOVE" : s.bus == 2 ? "OUTPUT" : presetName.empty() ? "SEND EFFECT" : bus;
        look.tip =
            s.move >= 0  ? "Move\nAn effect on the whole mix, as strong as its Lane under the Board.\nIts kind: a "
                           "filter, a repeat, a tape stop, a gate\u2026"
            : s.bus == 2 ? "Master\nThe Project's output stage."
                         : "Send effect\nIts type and preset: DELAY, HALL, CHORUS or OFF.\nA new type brings its "
                           "own Pins; each type keeps its values.";
        look.accessible = look.title + ", " + look.detail;
        return look;
    }
    const Track& t = s.project.tracks[std::size_t(std::clamp(s.track, 0, 15))];
    const std::string name = presetNameOf(t);
    look.title = name.empty() ? app::initName(t) : name;
    const preset::Preset* named = trackPreset();
    // A sound whose name leads to no Preset has nothing to be compared with and is not shown as
    // modified.
    look.modified = named && modified_.modified(s.project, s.track, *named);
    look.detail = t.kind == 1 ? "DRUMS" : app::utf8OrQuestion(synthKindName(SynthKind(t.engine)), 16);
    look.lit = browser_.kind == 1;
    look.suggests = phraseSuggests();
    look.tip =
        "Sound\nOpens the Presets and INIT Engines for this Track.\nA click puts one on; a double-click puts it on "
        "and closes.\n[Esc] brings back the sound it had.";
    look.accessible = "Sound " + look.title + (look.modified ? ", modified" : "") +
                      (look.suggests ? ", sounds suggested for the take" : "") + ", " + look.detail;
    return look;
}

app::PanelButtonLook KelvoController::PanelLink::sampleLook() const {
    const app::ControllerState& s = *c_.state_;
    app::PanelButtonLook look;
    look.shown = s.bus < 0 && samplerTrack();
    // On a bus, or a Track without a SAMPLER, the other fields keep their defaults.
    if (!look.shown) return look;
    const Track& t = s.project.tracks[std::size_t(std::clamp(s.track, 0, 15))];
    // This value stands when there is no view of the Sample. sampleStatus() uses 1 in the same
    // case, so the two defaults are not interchangeable.
    int status = 2;
    auto* engineSlots = dynamic_cast<SampleSlots*>(c_.audio_.engine());
    if (const display::SampleView* v = c_.samples_.view(engineSlots, s.project, s.track)) status = v->status;
    const app::SampleButton b = app::sampleButton(t, &c_.samples_.library(), status);
    look.title = b.title;
    look.detail = b.detail;
    look.dim = b.dim;
    look.missing = b.missing;
    look.lit = browser_.kind == 2;
    look.tip = "Sample\nThe Sample this SAMPLER plays.\nChoose one from the Library, import a file or take it off.";
    look.accessible = "Sample " + look.title + ", " + look.detail;
    return look;
}

void KelvoController::PanelLink::refresh() {
    if (!views_) return;
    views_->setButtonLook(false, soundLook());
    views_->setButtonLook(true, sampleLook());
    // A new shape (another sound's Pins, another column) lays the panel out again.
    if (column_.width > 0 && shapeNow() != shape_) c_.layout();
    else refreshPins();
    if (browser_.kind != 0) views_->refreshBrowser();
    refreshRecordButton();
}

// Returns true when the sender has been dealt with. A value typed for the threshold is looked at
// before the tags.
bool KelvoController::PanelLink::action(const app::ActionSender& sender) {
    if (thresholdTyped(sender)) return true;
    switch (sender.tag) {
        case kSoundButton:
        case kSampleButton: {
            const int kind = sender.tag == kSoundButton ? 1 : 2;
            // A bus has neither browser: a click on Sound is taken without effect, one on Sample
            // is left for others to handle.
            if (c_.state_->bus >= 0) return kind == 1;
            // Pressing the button of the open browser closes it without keeping what was tried,
            // just as Escape does.
            if (browser_.kind == kind) closeBrowser(false);
            else openBrowser(kind);
            return true;
        }
        // The same tag as kSampleRecord, the record button made in create().
        case 2610: toggleRecording(); return true;
        default: return false;
    }
}

// --- The browser ----------------------------------------------------------------------------------

void KelvoController::PanelLink::fill() {
    // The sources are pointers into live state, gathered afresh for this one call. A row number
    // from before the fill may stand for another item afterwards, so the callers set browser_.row
    // again.
    app::BrowserSources sources;
    sources.project = &c_.state_->project;
    sources.track = c_.state_->track;
    sources.presets = c_.presetLibrary_.get();
    sources.samples = &c_.samples_.library();
    sources.query = app::browserQuery(views_ ? views_->searchText() : std::string());
    sources.suggestions = phraseSuggestions();
    app::fillBrowserItems(browser_, sources);
}

void KelvoController::PanelLink::openBrowser(int kind) {
    if (!views_ || (kind != 1 && kind != 2)) return;
    // An open browser is closed with its tried sound kept, so going from Sound to Sample does not
    // take the sound back.
    if (browser_.kind != 0) closeBrowser(true);
    if (c_.state_->modeOpening) {
        c_.draftsLink_->session().closeSession();
        c_.draftsLink_->sync();
    }
    if (c_.state_->gesture) cancelRollGesture();
    c_.paramsLink_->closeList(false);
    // Tested after the rest has been closed: asking for Samples on another kind of Track still
    // ends the open browser, the Draft, the roll gesture and the list.
    if (kind == 2 && !samplerTrack()) return;
    const Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
    browser_.kind = kind;
    form_ = 0;
    // A new opening starts with no trial, so the first item tried has its own sound to go back to.
    trial_ = {};
    browser_.focusGroups = false;
    views_->setSearchText("");
    // The Samples are read again before fill() lists them.
    if (kind == 2) c_.samples_.refresh(true);
    browser_.role = 0;
    // The first tab is the one where the Track's own sound is to be found: the Sampler tab, the
    // INIT tab for a sound without a name or with its INIT name, else its home tab.
    if (kind == 1) {
        const std::string name = presetNameOf(t);
        if (samplerTrack()) browser_.role = app::kSamplerTab;
        else if (name.empty() || name == app::initName(t)) browser_.role = app::kInitTab;
        else browser_.role = app::trackHomeTab(t, trackPreset());
    }
    fill();
    browser_.row = app::browserTrackRow(browser_, t);
    c_.refresh();
    views_->showBrowser(kind);
    views_->refreshBrowser();
    views_->scrollBrowserTo(-1, false);
    // A row is an index into the items while scrolling goes by lines, hence the conversion. With
    // no row the list stays at its top.
    if (browser_.row >= 0) views_->scrollBrowserTo(app::browserLineOfRow(browser_, browser_.row), false);
}

void KelvoController::PanelLink::closeBrowser(bool keep) {
    if (browser_.kind == 0) return;
    // Ending the trial still needs the browser's items and row, so it comes before the state is
    // cleared.
    const std::string message = app::closeTrial(*c_.state_, trial_, *this, keep, browser_);
    trial_ = {};
    browser_.kind = 0;
    form_ = 0;
    browser_.focusGroups = false;
    if (views_) views_->hideBrowser();
    c_.layout();
    c_.refresh();
    // The hint follows the layout and the refresh, when the Sound button it points at is in place
    // again.
    if (!message.empty()) soundHint(message, 2);
}

void KelvoController::PanelLink::chooseRole(int tab) {
    if (tab < 0 || tab > app::kPhraseTab || (tab == app::kPhraseTab && !phraseSuggests()) || browser_.kind != 1) return;
    browser_.role = tab;
    // fill() filters by the search text, so the text has to go first for the new tab to show in
    // full.
    if (views_) views_->setSearchText("");
    fill();
    const Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
    browser_.row = app::browserTrackRow(browser_, t);
    c_.refresh();
    // A new tab reads from its top, then its own sound comes into view at once.
    if (views_) views_->scrollBrowserTo(-1, false);
    if (browser_.row >= 0 && views_) views_->scrollBrowserTo(app::browserLineOfRow(browser_, browser_.row), false);
}

const std::vector<phrase::Suggestion>* KelvoController::PanelLink::phraseSuggestions() const {
    // Without a source the answer is null, which phraseSuggests() treats like an empty list.
    return phraseSource_ ? phraseSource_() : nullptr;
}

bool KelvoController::PanelLink::phraseSuggests() const {
    const std::vector<phrase::Suggestion>* list = phraseSuggestions();
    return list && !list->empty();
}

void KelvoController::PanelLink::browserModeEnded() {
    // The Sample browser and the other tabs do not depend on the take and stay as they are.
    if (browser_.kind != 1 || browser_.role != app::kPhraseTab) return;
    // The Voice take's suggestions may be gone: the Track's home tab instead.
    const Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
    browser_.role = app::trackHomeTab(t, trackPreset());
    reloadItems();
}

void KelvoController::PanelLink::tryItem(const app::BrowserItem& item) {
    app::auditionItem(*c_.state_, trial_, *this, item, &c_.samples_.library());
}

void KelvoController::PanelLink::highlight(int row, bool audition) {
    // Row -1 is allowed and clears the mark; anything else outside the items is ignored.
    if (row < -1 || row >= int(browser_.items.size())) return;
    // The row is set before the item is tried, because browserHint() places its text by
    // browser_.row.
    browser_.row = row;
    if (row >= 0 && audition) tryItem(browser_.items[std::size_t(row)]);
    c_.refresh();
    if (row >= 0 && views_) views_->scrollBrowserTo(app::browserLineOfRow(browser_, row), true);
}

void KelvoController::PanelLink::focusGroups(bool tabs) {
    // Samples have no tabs, so the keys cannot move to them there.
    browser_.focusGroups = tabs && browser_.kind == 1;
    if (views_) views_->refreshBrowser();
}

void KelvoController::PanelLink::step(int d) {
    const int count = int(browser_.items.size());
    if (count > 0) {
        // With no row marked, Down takes the first and Up the last: of five items, 0 or 4. From
        // row 4, Down gives 5, which is past the end, and the search goes on into the next tab.
        const int target = browser_.row < 0 ? (d > 0 ? 0 : count - 1) : browser_.row + d;
        if (target >= 0 && target < count) return highlight(target, true);
    }
    // Crossing into another tab is for Presets without a search; under a query or among Samples
    // the step ends at the list's edge.
    if (browser_.kind != 1 || !app::browserQuery(views_ ? views_->searchText() : "").empty()) return;
    const int tabs = app::browserRoleCount(phraseSuggests());
    int p = 0;
    // A role is not its place in the row of tabs, so the place is found by going through
    // browserGroupAt(). An unknown role leaves it at 0.
    for (int i = 0; i < tabs; ++i)
        if (app::browserGroupAt(i, phraseSuggests()) == browser_.role) p = i;
    const int home = browser_.role;
    // Tabs without items are stepped over. Going down enters a tab at its first row, going up at
    // its last.
    for (int q = p + d; q >= 0 && q < tabs; q += d) {
        browser_.role = app::browserGroupAt(q, phraseSuggests());
        fill();
        if (!browser_.items.empty()) return highlight(d > 0 ? 0 : int(browser_.items.size()) - 1, true);
    }
    // No tab that way has items, so the loop's changes are undone and the old tab filled again.
    // The min() gives -1 when that tab is empty.
    browser_.role = home;
    fill();
    browser_.row = std::min(browser_.row, int(browser_.items.size()) - 1);
    c_.refresh();
}

void KelvoController::PanelLink::searchChanged() {
    if (browser_.kind == 0) return;
    fill();
    // The first hit is marked but not auditioned, so typing alone leaves the Track's sound as it
    // is.
    browser_.row = browser_.items.empty() ? -1 : 0;
    if (views_) views_->refreshBrowser();
}

// Takes the browser's keys; true means that the key is used up. An open form comes first: Return
// commits it and Escape ends it, and only without one do they close the browser, Return keeping
// the sound and Escape not.
bool KelvoController::PanelLink::command(Command command) {
    if (browser_.kind == 0) return false;
    switch (command) {
        case Command::Return:
            if (form_) commitForm();
            else closeBrowser(true);
            return true;
        case Command::Escape:
            if (form_) endForm();
            else closeBrowser(false);
            return true;
        case Command::Up:
        case Command::Down: {
            // While a form is open the arrows are not taken here.
            if (form_) return false;
            const int d = command == Command::Up ? -1 : 1;
            if (browser_.focusGroups) {
                const int tabs = app::browserRoleCount(phraseSuggests());
                int p = 0;
                for (int i = 0; i < tabs; ++i)
                    if (app::browserGroupAt(i, phraseSuggests()) == browser_.role) p = i;
                // The clamp stops at the first and last tab instead of going round.
                chooseRole(app::browserGroupAt(std::clamp(p + d, 0, tabs - 1), phraseSuggests()));
            } else {
                step(d);
            }
            return true;
        }
        case Command::Left:
        case Command::Right: {
            if (form_ || browser_.kind != 1 || !app::browserQuery(views_->searchText()).empty()) return false;
            const bool left = command == Command::Left;
            // Left leads to the tabs and Right to the list; a key towards the side that already
            // has the focus is used up without effect.
            if (left == browser_.focusGroups) return true;
            focusGroups(left);
            // Coming to the list with no row marked, the first item is marked and tried.
            if (!left && browser_.row < 0) {
                if (!browser_.items.empty()) highlight(0, true);
                else c_.refresh();
            }
            return true;
        }
    }
    return false;
}

void KelvoController::PanelLink::footer(int tag) {
    switch (tag) {
        case 200: save(); break;
        case 201: beginForm(1); break;
        case 202: beginForm(2); break;
        case 203: beginForm(3); break;
        case 210: {
            // Taking the Sample off is made into an item of its own and tried like a row, so it
            // belongs to the same trial. No line shows it, hence the row of -1.
            app::BrowserItem none;
            none.kind = 3;
            none.title = "NO SAMPLE";
            browser_.row = -1;
            tryItem(none);
            c_.refresh();
            break;
        }
        case 211:
            if (!c_.options_.backgroundQA && views_) views_->chooseImportFile();
            break;
        case 220: commitForm(); break;
        case 221: endForm(); break;
        default: break;
    }
}

void KelvoController::PanelLink::save() {
    if (browser_.kind != 1 || !c_.presetLibrary_) return;
    const preset::Preset* own = ownTrackPreset();
    if (!own) {
        viewHint("A factory or INIT sound \u00b7 Save As\u2026 names a Preset of your own", 1, -1, 200);
        beep();
        c_.refresh();
        return;
    }
    // Takes the Track's present sound but keeps the entry's name, role, family, tags and styles.
    // They are copied from the library's entry before the save, which may change it.
    preset::Preset p = preset::capture(c_.state_->project, c_.state_->track);
    p.name = own->name;
    p.role = own->role;
    p.family = own->family;
    p.tags = own->tags;
    p.styles = own->styles;
    preset::Entry saved;
    std::string error;
    if (!c_.presetLibrary_->save(p, true, saved, error)) {
        viewHint(error, 1, -1, 200);
        beep();
        c_.refresh();
        return;
    }
    reloadItems();
    c_.refresh();
    viewHint("Saved " + saved.preset.name, 0, -1, 200);
}

// Opens Save As (1), rename (2) or delete (3). form_ is set after the checks have passed, so a
// refused request leaves the present form alone.
void KelvoController::PanelLink::beginForm(int form) {
    if (!views_ || browser_.kind == 0) return;
    const app::BrowserItem* item = app::browserCurrent(browser_);
    const Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
    if (form == 3) {
        // A factory or INIT item cannot be deleted, just one of the user's own.
        if (!item || !item->own) return;
        form_ = 3;
        views_->setFormLabel("Delete " + item->title + "? It cannot be undone.");
        views_->setFormAccept("Delete");
    } else if (form == 2) {
        // Samples are not marked as own, so they get a test of their own; a missing one cannot be
        // renamed.
        const bool sample = browser_.kind == 2 && item && item->kind == 2 && item->detail != "MISSING";
        if (!item || !(item->own || sample)) return;
        form_ = 2;
        views_->setFormRole(app::rolePopup(item->preset.role));
        views_->setFormAccept(browser_.kind == 1 ? "Done" : "Rename");
        views_->setFormName(item->title, !c_.options_.backgroundQA);
    } else if (form == 1) {
        form_ = 1;
        views_->setFormRole(app::saveAsPopup(t, trackPreset()));
        views_->setFormAccept("Save");
        views_->setFormName(app::nextPresetName(t, c_.presetLibrary_.get()), !c_.options_.backgroundQA);
    } else {
        return;
    }
    views_->refreshBrowser();
}

void KelvoController::PanelLink::endForm() {
    // Reset even without views, since command() goes by this value to tell a form from the list.
    form_ = 0;
    if (!views_) return;
    views_->refreshBrowser();
    if (!c_.options_.backgroundQA) views_->focusSearch();
}

// Carries out the open form. A failure returns early and leaves the form open, so the name can be
// corrected; success falls through to the reload, the new selection and endForm() at the bottom.
void KelvoController::PanelLink::commitForm() {
    if (!views_ || !c_.presetLibrary_) return endForm();
    const std::string name = trimmedUpper(views_->formName());
    // This points into the browser's items, which fill() replaces, so whatever is needed from it
    // has to be read before the list is built again.
    const app::BrowserItem* item = app::browserCurrent(browser_);
    std::string select, message;
    std::string error;
    if (form_ == 1) {
        if (name.empty()) return beep();
        std::string saved;
        if (!app::commitSaveAs(*c_.state_, trial_, *this, *c_.presetLibrary_, name, views_->formRole(), saved)) {
            c_.refresh();
            return;
        }
        message = "Saved as " + saved;
        // selectNamed() changes the tab only while no search is on, so the text is cleared before
        // it runs.
        views_->setSearchText("");
        select = saved;
    } else if (form_ == 2 && item && browser_.kind == 1) {
        if (name.empty()) return beep();
        std::string newName = name;
        // An unchanged name skips the renaming, which lets the form change the role alone.
        if (name != item->title) {
            if (!c_.presetLibrary_->rename(item->title, name, error)) {
                formHint(error, 1);
                beep();
                c_.refresh();
                return;
            }
            // The name is read back, so the code below uses it as the library holds it.
            if (const preset::Preset* p = c_.presetLibrary_->resolve(name)) newName = p->name;
            Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
            // The state from before the trial also gets the new name; otherwise giving up the
            // trial would bring back a name the library no longer has.
            if (trial_.before) {
                Track& old = trial_.before->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
                if (presetNameOf(old) == item->title) setName(old.presetName, newName);
            }
            if (presetNameOf(t) == item->title) {
                // During a trial the name is changed in place, with no edit opened for it. Outside
                // one it needs an edit of its own, from beginEdit() to endEdit().
                if (trial_.before) {
                    setName(t.presetName, newName);
                } else {
                    c_.beginEdit();
                    setName(t.presetName, newName);
                    c_.changed();
                    c_.endEdit();
                }
            }
        }
        const preset::Role role = app::popupRole(views_->formRole());
        if (const preset::Entry* own = c_.presetLibrary_->find(newName); own && own->preset.role != role) {
            // Changed in a copy, as the entry belongs to the library that save() is about to
            // alter.
            preset::Preset copy = own->preset;
            copy.role = role;
            preset::Entry saved;
            if (!c_.presetLibrary_->save(copy, true, saved, error)) {
                formHint(error, 1);
                beep();
                c_.refresh();
                return;
            }
        }
        select = newName;
    } else if (form_ == 2 && item && browser_.kind == 2) {
        if (name.empty()) return beep();
        // A Sample is found by its hash, so two with the same name cannot be mixed up.
        if (!c_.samples_.library().rename(item->hash, name, error)) {
            formHint(error, 1);
            beep();
            c_.refresh();
            return;
        }
        select = name;
    } else if (form_ == 3 && item && item->own) {
        if (!c_.presetLibrary_->remove(item->title, error)) {
            viewHint(error, 1, -1, 220);
            beep();
            c_.refresh();
            return;
        }
        message = "Deleted " + item->title;
    }
    std::string ignored;
    c_.presetLibrary_->reload(ignored);
    // After Save As or a rename the item is marked under its new name. After a deletion there is
    // nothing to mark, so the row is cleared.
    if (!select.empty()) {
        selectNamed(select);
    } else {
        fill();
        browser_.row = -1;
    }
    endForm();
    c_.refresh();
    if (!message.empty()) browserHint(message, 0);
}

void KelvoController::PanelLink::selectNamed(const std::string& name) {
    // The tab is left alone during a search and among Samples.
    if (browser_.kind == 1 && views_ && app::browserQuery(views_->searchText()).empty() && c_.presetLibrary_) {
        if (const preset::Preset* p = c_.presetLibrary_->resolve(name)) {
            const int tab = app::roleTab(*p);
            // A melodic SAMPLER Preset may stay on the Sampler tab, even though its role leads to
            // another one.
            const bool samplerHome =
                browser_.role == app::kSamplerTab && p->kind == TrackKind::MELODIC && p->engine == SynthKind::SAMPLER;
            if (browser_.role != tab && !samplerHome) browser_.role = tab;
        }
    }
    fill();
    browser_.row = -1;
    for (int i = 0; i < int(browser_.items.size()); ++i)
        if (browser_.items[std::size_t(i)].title == name) {
            browser_.row = i;
            break;
        }
}

// Builds the list again and looks for the item that was marked, without trying it. If it has gone,
// no row is marked.
void KelvoController::PanelLink::reloadItems() {
    const app::BrowserItem* now = app::browserCurrent(browser_);
    // Title and hash are copied because the pointer above is of no use after fill(). Both have to
    // match, since two Samples can share a title.
    const std::string title = now ? now->title : std::string();
    const std::array<std::uint8_t, 32> hash = now ? now->hash : std::array<std::uint8_t, 32>{};
    fill();
    browser_.row = -1;
    if (!title.empty())
        for (int i = 0; i < int(browser_.items.size()); ++i)
            if (browser_.items[std::size_t(i)].title == title && browser_.items[std::size_t(i)].hash == hash) {
                browser_.row = i;
                break;
            }
    if (views_) views_->refreshBrowser();
}

void KelvoController::PanelLink::importSampleFile(const std::string& path) {
    app::ImportedAudio audio;
    std::string message;
    // Chooses the place each time it is called, not once for the import: the browser may have been
    // opened or closed by the time the result arrives.
    const auto importHint = [this](const std::string& text, int kind) {
        if (browser_.kind == 2 && views_) viewHint(text, kind, -1, 211);
        else c_.controlHint(text, kSampleButton, kind);
    };
    if (!app::readImport(path, audio, message)) {
        importHint("Cannot read " + std::filesystem::path(path).filename().string(), 1);
        beep();
        return;
    }
    // Comes before add(), which takes the samples out of audio by a move.
    importHint(app::importingHint(audio), 0);
    // The Track is remembered because another may be selected when the import is done.
    const int track = c_.state_->track;
    QPointer<KelvoController> controller(&c_);
    c_.samples_.add(
        std::move(audio.samples), audio.rate, audio.name,
        [this, controller, track, importHint](bool ok, const LibraryEntry& entry, const std::string& error) {
            // This link belongs to the controller, so a null pointer here means that nothing of
            // this object may be touched. The test must stay first.
            if (!controller) return;
            if (!ok) {
                importHint(error, 1);
                beep();
                return;
            }
            // With the Sample browser open on the same Track, the new Sample is marked and tried
            // like any other row. Otherwise it is put on the Track directly, as an edit.
            if (browser_.kind == 2 && c_.state_->track == track && views_) {
                views_->setSearchText("");
                fill();
                int row = -1;
                for (int i = 0; i < int(browser_.items.size()); ++i)
                    if (browser_.items[std::size_t(i)].kind == 2 && browser_.items[std::size_t(i)].hash == entry.hash) {
                        row = i;
                        break;
                    }
                highlight(row, true);
                browserHint("Imported " + entry.name, 0);
                return;
            }
            Track& t = c_.state_->project.tracks[std::size_t(std::clamp(track, 0, 15))];
            // The Track may have been given another sound in the meantime; the Sample then stays
            // in the Library alone. Track numbers count from 0, so the text adds 1.
            if (t.kind != 0 || t.engine != std::uint8_t(SynthKind::SAMPLER)) {
                c_.hint(entry.name + " is in the Library \u00b7 track " + std::to_string(track + 1) +
                            " is no longer a SAMPLER",
                        0);
                return;
            }
            c_.beginEdit();
            assignSample(t, entry.hash, entry.name, entry.root, entry.tune);
            c_.changed();
            c_.endEdit();
            c_.refresh();
            c_.controlHint("Imported " + entry.name + " \u00b7 " + app::samplePitchText(entry), kSampleButton, 2);
        },
        audio.named);
}

void KelvoController::PanelLink::applyPreset(const preset::Preset& p) {
    // A Preset that does not fit the Track is refused before anything changes; the hint depends on
    // whether it is a kit.
    if (!preset::loadable(c_.state_->project, c_.state_->track, p)) {
        c_.controlHint(
            p.kind == TrackKind::DRUMS ? "Clear the track to load a kit" : "Clear the track to load a melodic sound",
            kSoundButton, 1);
        beep();
        c_.refresh();
        return;
    }
    if (c_.state_->gesture) cancelRollGesture();
    Track& t = c_.state_->project.tracks[std::size_t(std::clamp(c_.state_->track, 0, 15))];
    // Remembered because apply() may change the Track's kind, and notes selected under the old
    // kind must not stay selected.
    const std::uint8_t kind = t.kind;
    c_.beginEdit();
    preset::apply(c_.state_->project, c_.state_->track, p);
    if (t.kind != kind) clearNoteSelection();
    c_.changed();
    c_.endEdit();
    c_.layout();
    c_.refresh();
    soundHint("Loaded " + p.name, 2);
}

// --- TrialHost, PinsHost ------------------------------------------------------------------------

bool KelvoController::PanelLink::submit(const Project& project) {
    auto* e = dynamic_cast<Engine*>(c_.audio_.engine());
    // False stands both for having no engine of this type and for the engine refusing the Project.
    return e && e->submitProject(project);
}
bool KelvoController::PanelLink::engineReady() { return dynamic_cast<Engine*>(c_.audio_.engine()) != nullptr; }
bool KelvoController::PanelLink::audition(const EngineAudition& notes) {
    auto* e = dynamic_cast<Engine*>(c_.audio_.engine());
    const bool ok = e && e->audition(notes);
    // Counts only the auditions the engine accepted.
    if (ok) ++auditionsStarted_;
    return ok;
}
void KelvoController::PanelLink::stopAudition() {
    if (auto* e = dynamic_cast<Engine*>(c_.audio_.engine())) e->stopAudition();
}
bool KelvoController::PanelLink::enginePlaying() { return c_.state_->telemetry.playing; }
int KelvoController::PanelLink::sampleStatus(int track) {
    auto* engineSlots = dynamic_cast<SampleSlots*>(c_.audio_.engine());
    const display::SampleView* v = c_.samples_.view(engineSlots, c_.state_->project, track);
    // Without a view the status is 1.
    return v ? v->status : 1;
}
// Tries the preview again after 50 milliseconds. The generation is noted now and compared when the
// timer fires, so raising previewGeneration_ cancels whatever is still waiting. The attempt number
// goes along, which lets previewSound() tell how often it has been tried.
void KelvoController::PanelLink::previewLater(int attempt) {
    const int generation = previewGeneration_;
    QPointer<KelvoController> controller(&c_);
    QTimer::singleShot(50, &c_, [this, controller, generation, attempt] {
        if (!controller || generation != previewGeneration_) return;
        app::previewSound(*c_.state_, trial_, *this, attempt, browser_.kind != 0);
    });
}
void KelvoController::PanelLink::cancelRollGesture() { c_.state_->cancelGesture(); }
void KelvoController::PanelLink::clearNoteSelection() { c_.state_->editor.clearSelection(); }
void KelvoController::PanelLink::browserHint(const std::string& text, int kind) {
    // With the browser closed there is no line to point at, so the Sound button takes the hint.
    if (browser_.kind == 0 || !views_) return soundHint(text, kind);
    viewHint(text, kind, browser_.row >= 0 ? app::browserLineOfRow(browser_, browser_.row) : -1, -1);
}
void KelvoController::PanelLink::soundHint(const std::string& text, int kind) {
    c_.controlHint(text, kSoundButton, kind);
}
void KelvoController::PanelLink::formHint(const std::string& text, int kind) { viewHint(text, kind, -1, 1); }
void KelvoController::PanelLink::beep() { c_.beep(); }
// Records the text even when there are no views to show it. Callers give a line or a control's tag
// and -1 for what does not apply.
void KelvoController::PanelLink::viewHint(const std::string& text, int kind, int line, int tag) {
    c_.recordHint(text, kind);
    if (views_) views_->browserHint(text, kind, line, tag);
}
void KelvoController::PanelLink::pinHint(const std::string& text, const std::string&, int kind) {
    c_.controlHint(text, kSearchField, kind);
}
void KelvoController::PanelLink::eqHint(const std::string& text, int kind) { c_.controlHint(text, kSearchField, kind); }

bool KelvoController::PanelLink::listOpen() { return c_.paramsLink_ && c_.paramsLink_->open(); }

// --- The panel's keys ---------------------------------------------------------------------------

void KelvoController::PanelLink::focusPin(int index) {
    if (index < 0 || index > 3) return;
    // The THRESHOLD knob makes index 0 usable even in a sound without Pins.
    if ((index == 0 && thresholdKnob()) || index < pinCount()) {
        if (index < int(c_.knobs_.size()) && c_.knobs_[std::size_t(index)]) {
            QWidget* knob = c_.knobs_[std::size_t(index)];
            knob->setFocus(Qt::OtherFocusReason);
            // The knob with the keys is the current one, so the screen shows its parameter.
            c_.knobTouched(index);
            if (views_) views_->revealPin(index);
        }
        return;
    }
    // The index counts from 0 and the hint from 1: index 2 reads "No Pin 3".
    c_.controlHint("No Pin " + std::to_string(index + 1) + " \u00b7 pin parameters from Find a parameter\u2026 (/)",
                   kSearchField, 1);
}

bool KelvoController::PanelLink::soundPanelKey(const app::RoutedEvent& event) {
    // Text being typed keeps its keys, Escape included.
    if (event.responder == app::Responder::TextEditor) return false;
    const app::KeyEvent& k = event.keys;
    const bool plain = !k.shift && !k.control && !k.option && !k.command;
    // A drag has the first claim on Escape, before a focused knob gives up the keys.
    if (plain && k.code == app::kKeyEscape && dragFrom_ >= 0) {
        pinDragEnd(false);
        return true;
    }
    // A focused knob hands the keys back to the roll; the later links still see the Escape.
    if (plain && k.code == app::kKeyEscape && event.responder == app::Responder::Knob) {
        if (QWidget* roll = c_.rollLink_ ? c_.rollLink_->rollView() : nullptr) roll->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Q, W, E and R by their key positions.
    if (k.option && !k.shift && !k.control && !k.command && k.code >= 12 && k.code <= 15) {
        if (!k.repeat) focusPin(k.code - 12);
        return true;
    }
    return false;
}

}  // namespace kelvo
