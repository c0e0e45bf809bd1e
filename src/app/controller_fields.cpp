// The controller's fields: the note and parameter fields answered from the controller's state, the
// Note panel in its row, chord input, the Key and File menus and the Inspector's tool window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/chord_input.h"
#include "app/controller_drafts.h"
#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/inspector.h"
#include "app/kelvo_controller.h"
#include "app/key_menu.h"
#include "app/note_cells.h"
#include "app/note_fields.h"
#include "app/record_view.h"
#include "app/surface_refresh.h"
#include "app/track_commands.h"
#include "app/type_size.h"

namespace kelvo {

namespace {

// Ties the controller to the note fields, note cells, Key menu, chord input and Inspector through
// one link object, made on first use and kept by the controller. Those parts ask their questions
// through the link, which passes them on to the parameter bridge, the roll, the drafts session and
// the dispatcher; applied text goes back in as an ordinary action. Keys arrive through
// fieldCommand for text fields and scrubKey for a focused note cell. The dispatcher's active field
// and its presented text are shared state: fieldFocused sets them on entry, and Return or Escape
// clears them. createFieldControls has to run before the panel or the scrub captions can be placed
// or refreshed.
constexpr int kKeyPopup = 2010, kFileButton = 923, kPhraseButton = 2160, kPlay = 1, kSearchField = 2742,
              kChordControl = 913;
// The view made for the Note panel is kept among the made views under a tag no control has.
constexpr int kNotePanelViewTag = -2;
constexpr const char* kKeyTip =
    "Key\nThe project's Key: Idea writes in it.\nInto key moves the Notes into it.\nChord plays the triad on each "
    "key's degree in it.\nAuto guesses it from the Notes and shows it grey.";

// Key positions of the keys the note cells and fields take.
constexpr std::uint16_t kReturnKey = 36, kEnterKey = 76, kEscapeKey = 53, kTabKey = 48, kSpaceKey = 49;
constexpr std::uint16_t kLeftKey = 123, kRightKey = 124, kDownKey = 125, kUpKey = 126;

// The character a key position types among the ones that start typing into a cell, or 0.
char typingCharacter(std::uint16_t code) {
    // Asks for the key position of each listed character and returns the first one that matches
    // the code, so no reverse table is needed.
    for (const char c : std::string_view("0123456789-.,"))
        if (app::keyCodeOfCharacter(c) == code) return c;
    // This is the value zero, not the character '0', so callers can test the result against 0 and
    // still accept a typed zero.
    return 0;
}

// Builds a menu without a parent that deletes itself when it closes, so the caller must show it
// and must not keep the pointer past that. The chosen callback gets the entry's tag.
QMenu* menuOf(const std::vector<app::MenuEntry>& entries, const QString& title,
              const std::function<void(int)>& chosen) {
    auto* menu = new QMenu(title);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A std::function, because the lambda calls itself for submenus. It may capture by reference
    // since it is finished before menuOf returns; only the click handlers outlive the call.
    std::function<void(QMenu*, const std::vector<app::MenuEntry>&)> fill =
        [&](QMenu* into, const std::vector<app::MenuEntry>& list) {
            for (const app::MenuEntry& e : list) {
                if (e.separator) {
                    into->addSeparator();
                    continue;
                }
                // An entry with a submenu becomes just the opener of that submenu: its own tag,
                // enabled and checked values are not looked at.
                if (!e.submenu.empty()) {
                    fill(into->addMenu(QString::fromStdString(e.title)), e.submenu);
                    continue;
                }
                QAction* item = into->addAction(QString::fromStdString(e.title));
                // An entry with tag 0 has nothing to report, so it is shown but can't be chosen
                // even when marked enabled.
                item->setEnabled(e.enabled && e.tag != 0);
                // Only a checked entry is made checkable, so the others are plain items and not
                // unticked boxes.
                item->setCheckable(e.checked);
                item->setChecked(e.checked);
                item->setData(e.tag);
                // The tag and the callback are copied into the handler, because the click comes
                // after this loop has ended and the entry list may be gone by then.
                const int tag = e.tag;
                QObject::connect(item, &QAction::triggered, menu, [chosen, tag] { chosen(tag); });
            }
        };
    fill(menu, entries);
    return menu;
}

}  // namespace

// The host that the fields and the Inspector call back into. It holds a plain reference to the
// controller, so it must not be used after the controller is gone. Member order matters: C++
// builds members in the order they are declared, and cells needs fields, while chords needs both
// fields and key.
class KelvoController::FieldsLink : public app::FieldHost, public app::InspectorHost {
public:
    explicit FieldsLink(KelvoController& c)
        : c_(c),
          fields(*c.state_, *this),
          cells(fields),
          key(*c.state_),
          chords(fields, key),
          inspector(*c.state_, *this) {}

    KelvoController& c_;
    app::NoteFields fields;
    app::NoteCells cells;
    app::KeyMenu key;
    app::ChordInput chords;
    app::Inspector inspector;
    // Both widget pointers are QPointers, so they turn null by themselves if Qt destroys the
    // widget; test them before use.
    QPointer<QWidget> panel;
    QPointer<QWidget> inspectorWindow;
    // The row last accepted by placedNotePanel, all zeros until then.
    app::shell::Rect panelRow{};
    // What the Key controls last showed, with a mark added for a guessed Key; refreshFieldControls
    // compares against it to skip needless updates.
    std::string keyTitle;

    // The panel's row in the panel's own coordinates: a row 900 wide and 32 high gives {0, 0, 900,
    // 32} wherever it stands in the window.
    app::shell::Rect localRow() const { return {0, 0, panelRow.width, panelRow.height}; }
    // The roll's link is made before anything edits through the fields.
    RollLink& roll() const { return *c_.rollLink_; }

    // FieldHost: knobs and their parameters.
    int parameterCode(int knob) const override { return c_.bridge_.parameterCode(knob); }
    std::string parameterName(int knob) const override { return c_.bridge_.parameterName(knob); }
    std::string parameterMeaning(int knob) const override { return c_.bridge_.parameterMeaning(knob); }
    float rawValue(int code) const override { return c_.bridge_.rawValue(code); }
    void setParameter(int knob, double position) override { c_.bridge_.setParameter(knob, position); }
    float recordThreshold() const override { return c_.bridge_.recordThreshold; }
    bool thresholdKnob() const override { return c_.panelLink_->thresholdKnob(); }
    bool parseThreshold(std::string_view text, float& dB) const override { return app::parseThreshold(text, dB); }
    void adjustThreshold(int units, bool large) override { c_.panelLink_->adjustThreshold(units, large); }
    bool modeActive() const override { return c_.state_->modeActive; }
    int draftPanel() const override { return c_.draftsLink_->session().draftPanel(); }
    // Only the yes or no of the parse is wanted here; the number written to raw is dropped.
    bool modeFieldValue(int tag, std::string_view text) const override {
        double raw = 0;
        return c_.draftsLink_->session().fieldValue(tag - app::field::kFirstDraft, std::string(text), raw);
    }
    app::DraftStepping modeKnob(int index) const override {
        const drafts::ModeKnob k = c_.draftsLink_->session().modeKnob(index);
        return {k.low, k.high, k.step, k.large, k.scale, k.log};
    }
    // Draft knobs are addressed in the bridge from 2500 up, so index 2 sets 2502.
    void setModeParameter(int index, double position) override { c_.bridge_.setParameter(2500 + index, position); }
    void closeSession() override { c_.closeDraftPanel(); }
    // Three captions are fixed here whatever widget stands under their tag; the others are read
    // from the label's "text" property, and a tag without a label gives an empty string.
    std::string captionText(int tag) const override {
        switch (tag) {
            case 710: return "BPM";
            case 711: return "SWING";
            case 2130: return "LOOP";
            default: break;
        }
        const auto it = c_.labels_.find(tag);
        return it != c_.labels_.end() && it->second ? it->second->property("text").toString().toStdString()
                                                    : std::string();
    }
    bool lengthClipsChosen() const override { return !c_.state_->lengthClips().empty(); }
    // The roll's side of the fields: the write cursor, step entry, the loop and the notes' edits.
    void cancelRollGesture() override { roll().cancelRollGesture(); }
    void focusRoll() override {
        if (QWidget* view = roll().rollView()) view->setFocus(Qt::OtherFocusReason);
    }
    void editResult(const edit::Result& result) override { roll().services().editResult(result); }
    void setLoopLength(int steps, bool relative) override { roll().viewport().setLoopLength(steps, relative); }
    bool cursorPlaced() const override { return roll().editing().cursorPlaced; }
    void takeWriteStep() override { roll().entry().takeWriteStep(); }
    void setWriteMoved() override { roll().entryState().writeMoved = true; }
    void latchStepForControl() override { roll().entry().latchStepForControl(); }
    void rememberDrawLength(int length) override { roll().services().rememberDrawLength(length); }
    bool stepEntry() const override { return roll().stepEntry(); }
    void followOff() override { roll().editing().followPlayback = false; }
    void fitInsertedNotes(int step) override { roll().viewport().fitInsertedNotes(step); }
    void pastePreviewOff() override { roll().editing().pastePreview = false; }
    void auditionSelection() override { roll().services().auditionTouched(-1); }
    void fieldHint(int tag, const std::string& text, int kind) override { c_.controlHint(text, tag, kind); }
    void rollHint(const std::string& text, int kind) override { c_.rollHint(text, kind); }
    std::string busTitle(int bus) const override { return app::busTitle(c_.state_->project, bus); }
    void beep() override { c_.beep(); }
    void refresh() override { c_.refresh(); }
    // The tag is ignored: one changed cell refreshes the whole Note panel.
    void redrawCell(int) override { c_.kit_.refreshNotePanel(panel); }
    // Note fields live in the panel's cells and not among the controls, so the cells answer for
    // them. Any other tag counts as disabled when it has no control.
    bool fieldEnabled(int tag) const override {
        if (app::isNoteField(tag)) return cells.noteScrubEnabled(tag);
        const auto it = c_.controls_.find(tag);
        return it != c_.controls_.end() && it->second && it->second->enabled();
    }
    std::string fieldText(int tag) const override {
        const auto it = c_.controls_.find(tag);
        return it != c_.controls_.end() && it->second ? it->second->text() : std::string();
    }
    // No value means the tag is not the active field, which differs from an active field whose
    // presented text is empty.
    std::optional<std::string> fieldPresentedText(int tag) const override {
        const app::DispatchState& d = c_.dispatcher_.fields();
        if (d.activeField != tag) return std::nullopt;
        return d.fieldPresentedText;
    }
    // Sends the text through action() as a typed text field would, so a value applied from here
    // takes the same path as other actions.
    void applyFieldText(int tag, const std::string& text) override {
        app::ActionSender sender;
        sender.tag = tag;
        sender.textField = true;
        sender.text = text;
        sender.typed = true;
        c_.action(sender);
    }
    // Renews a field while it is being typed into. The fieldRefreshing flag is up only for the
    // length of the refresh, and is set to false afterwards and not to its former value, so these
    // calls should not be nested.
    void refreshActiveField(int tag) override {
        c_.schedule_.fieldRefreshing = true;
        c_.refresh();
        c_.schedule_.fieldRefreshing = false;
        // Read after the refresh, so that the presented text is the new value and not the one that
        // was just replaced.
        if (c_.dispatcher_.fields().activeField == tag) c_.dispatcher_.fields().fieldPresentedText = fieldText(tag);
        if (auto* field = qobject_cast<QLineEdit*>(c_.controlWidget(tag))) {
            // Return applies a field only when it is marked modified, so clearing the mark keeps
            // the renewed value from being applied again. Selecting it all lets the next typed
            // character replace it.
            field->setModified(false);
            field->selectAll();
            field->update();
        }
    }
    void cancelScrubLabels() override { c_.dispatcher_.fields().fieldScrubbing = false; }

    // InspectorHost: the TRACK scope's kind goes through the track list's confirmation.
    void setSelectedTrackKind(int kind) override {
        // Checked before the cast, so a number that is neither of these two kinds changes nothing.
        if (kind == int(TrackKind::MELODIC) || kind == int(TrackKind::DRUMS))
            c_.trackCommands().setSelectedTrackKind(TrackKind(kind));
    }
    void showError(const std::string& title, const std::string& detail) override { c_.showError(title, detail); }
};

// After an undo, a field being typed into shows the value that came back.
void KelvoController::refreshActiveFields() {
    QWidget* focus = QApplication::focusWidget();
    if (!qobject_cast<QLineEdit*>(focus)) return;
    // The tags are gathered first because refreshActiveField runs a full refresh; this way the
    // walk over controls_ has ended before that starts.
    std::vector<int> typing;
    for (const auto& entry : controls_)
        if (controlWidget(entry.first) == focus) typing.push_back(entry.first);
    for (int tag : typing) fields().refreshActiveField(tag);
}

// Makes the link on the first call, which needs state_ to exist already. Methods that must not
// bring it into being test fieldsLink_ instead.
KelvoController::FieldsLink& KelvoController::fields() {
    if (!fieldsLink_) fieldsLink_ = std::make_shared<FieldsLink>(*this);
    return *fieldsLink_;
}

app::NoteFields& KelvoController::noteFields() { return fields().fields; }
app::NoteCells& KelvoController::noteCells() { return fields().cells; }
app::ChordInput& KelvoController::chords() { return fields().chords; }
app::KeyMenu& KelvoController::keyMenu() { return fields().key; }
app::Inspector& KelvoController::inspector() { return fields().inspector; }
// Asking for the view does not make the link: before the first use of the fields the answer is
// simply null.
QWidget* KelvoController::notePanelView() const { return fieldsLink_ ? fieldsLink_->panel.data() : nullptr; }
QWidget* KelvoController::inspectorView() const { return fieldsLink_ ? fieldsLink_->inspectorWindow.data() : nullptr; }

void KelvoController::createFieldControls() {
    FieldsLink& l = fields();
    // The Phrase button stays hidden: its tag (and the menu item's) reaches the phrase reader.
    const MadeControl phrase = button("Phrase", kPhraseButton);
    if (phrase.control) phrase.control->setAccessibleLabel("Voice: notes from a sung line");
    // Whatever was registered under the Key tag goes first, so the pull-down registered next is
    // the only control there.
    removeControl(kKeyPopup);
    const MadeControl keyButton = kit_.pullDown("Key", kKeyPopup);
    registerControl(kKeyPopup, keyButton);
    if (keyButton.control) {
        keyButton.control->setTip(kKeyTip);
        keyButton.control->setAccessibleLabel("Key");
    }
    // BPM and SWING take captions that scrub their fields.
    for (const auto& [tag, text] : {std::pair<int, const char*>{710, "BPM"}, {711, "SWING"}}) {
        QWidget* caption = kit_.scrubLabel(text, tag);
        if (!caption) continue;
        // The old label lends its font, then is hidden at once because deleteLater waits for the
        // event loop and both captions would show until then. The entry in labels_ is overwritten
        // below, so it doesn't keep pointing at the dying label.
        if (const auto it = labels_.find(tag); it != labels_.end() && it->second) {
            caption->setFont(it->second->font());
            it->second->hide();
            it->second->deleteLater();
        }
        labels_[tag] = caption;
    }
    // The four top knobs' captions: named by the refresh, placed by the Pins over their knobs.
    for (int k = 0; k < 4; ++k)
        if (QWidget* caption = kit_.scrubLabel("", 800 + k)) {
            QFont font = caption->font();
            app::setTypeSize(font, 9);
            caption->setFont(font);
            labels_[800 + k] = caption;
        }
    if (QWidget* made = kit_.notePanel(l.cells)) {
        made->setParent(kit_.root());
        made->setProperty("tag", kNotePanelViewTag);
        madeWidgets_.emplace_back(made);
        l.panel = made;
    }
}

// Places the panel in the given row and returns it, or returns null when there is no panel, it is
// not to be shown, or the row has no area. In those cases panelRow keeps its last accepted value.
QWidget* KelvoController::placedNotePanel(const app::layout::Rect& row) {
    if (!fieldsLink_ || !fieldsLink_->panel) return nullptr;
    FieldsLink& l = *fieldsLink_;
    if (!l.cells.notePanelShown() || row.width <= 0 || row.height <= 0) return nullptr;
    l.panelRow = row;
    kit_.placeNotePanel(l.panel, row);
    return l.panel;
}

void KelvoController::refreshFieldControls() {
    // A refresh may come before any field was made; it then leaves the link unmade.
    if (!fieldsLink_) return;
    FieldsLink& l = *fieldsLink_;
    if (l.panel && l.cells.notePanelShown()) kit_.refreshNotePanel(l.panel);
    // The Key popup's closed title and the Chord control's detail, renewed only when the Key
    // reads differently.
    const std::string title = l.key.closedTitle();
    bool guessed = false;
    const std::string name = l.key.keyName(&guessed);
    // The mark makes a guessed Key differ from a chosen one with the same title: "X|guessed"
    // against "X". Without it the grey would stay after the user picks the very Key that was
    // guessed.
    if (const std::string seen = title + (guessed ? "|guessed" : ""); seen != l.keyTitle) {
        // A guessed Key reads grey.
        if (const auto it = controls_.find(kKeyPopup); it != controls_.end() && it->second) {
            it->second->setTitle(title);
            it->second->setAutomatic(guessed);
        }
        if (const auto it = controls_.find(kChordControl); it != controls_.end() && it->second)
            it->second->setDetail(" \u00b7 " + name, guessed);
        l.keyTitle = seen;
    }
    // The knob captions name the knobs' parameters, renewed only when they read differently.
    for (int k = 0; k < 4; ++k)
        if (const auto it = labels_.find(800 + k); it != labels_.end() && it->second) {
            const std::string name = bridge_.parameterName(k);
            // The name last shown is kept on the caption itself, so a caption that has just been
            // made carries none and gets its text on the next refresh.
            if (it->second->property("captionText").toString().toStdString() == name) continue;
            kit_.setScrubLabelText(it->second, name);
            it->second->setProperty("captionText", QString::fromStdString(name));
        }
    // Every text field's tip is its field hint.
    for (const auto& [tag, control] : controls_) {
        // Tag 715 is left out here, as it is from the arrow stepping in fieldCommand. An empty
        // hint leaves a control's present tip alone.
        if (!control || !control->textField() || tag == 715) continue;
        const std::string tip = l.fields.fieldHint(tag);
        if (!tip.empty() && control->tip() != tip) control->setTip(tip);
    }
    // A hidden Inspector is not kept up to date; toggleInspector refreshes it when it is shown
    // again.
    if (l.inspectorWindow && l.inspectorWindow->isVisible()) kit_.refreshInspector(l.inspectorWindow);
}

// Records which field is active and the text it had on entry. Calling it again for the same tag
// leaves that text alone, so focusField may call it even if the focus change has already done so.
void KelvoController::fieldFocused(int tag) {
    app::DispatchState& d = dispatcher_.fields();
    if (d.activeField != tag) {
        keys_.releaseKeys();
        d.activeField = tag;
        const auto it = controls_.find(tag);
        d.fieldPresentedText = it != controls_.end() && it->second ? it->second->text() : std::string();
    }
    // This stands outside the test above, so each focus of a knob's field touches the screen, even
    // when the field was already active.
    if (app::isKnobField(tag)) touchScreen(bridge_.parameterCode(tag - 800));
}

void KelvoController::focusField(int tag) {
    FieldsLink& l = fields();
    // The step is latched before the focus moves to the roll and then on to the field.
    l.latchStepForControl();
    // The note fields are typed in the Note panel's cells.
    if (app::isNoteField(tag)) {
        // Opens the cell for typing with no first character. Without a panel nothing happens, and
        // the tag is not looked up among the controls.
        if (l.panel) kit_.typeNoteCell(l.panel, tag, {});
        return;
    }
    QWidget* w = controlWidget(tag);
    if (!w || !w->isEnabled()) return;
    // The roll takes the keys first, which ends typing in another field.
    l.focusRoll();
    w->show();
    w->setFocus(Qt::OtherFocusReason);
    if (auto* field = qobject_cast<QLineEdit*>(w)) {
        fieldFocused(tag);
        field->selectAll();
    }
    refreshSurface();
}

bool KelvoController::fieldUsesSeparator(int tag) { return fields().fields.fieldUsesSeparator(tag); }

// Offers the command to the parameter list first, then to the drafts, and handles it here only if
// neither takes it. True means the command is used up; false leaves it to the caller.
bool KelvoController::fieldCommand(int tag, FieldCommand command) {
    if (paramsLink_->fieldCommand(tag, command)) return true;
    if (draftsLink_->fieldCommand(tag, int(command))) return true;
    FieldsLink& l = fields();
    app::DispatchState& d = dispatcher_.fields();
    auto* field = qobject_cast<QLineEdit*>(controlWidget(tag));
    // Return and Escape give the keys back; ignoreFieldCommit keeps the lost focus from applying twice.
    auto leave = [&] {
        d.ignoreFieldCommit = true;
        l.focusRoll();
        d.ignoreFieldCommit = false;
        // Cleared only after the focus has moved, so the field is still the active one while its
        // lost focus is handled.
        d.activeField = -1;
        d.fieldPresentedText.clear();
    };
    switch (command) {
        case FieldCommand::Return: {
            const std::string text = field ? field->text().toStdString() : std::string();
            // Only edited text is applied: Return on a field showing 120 that nobody changed sends
            // no action. The text and the mark are read before leave() and refresh() can alter the
            // field.
            const bool typed = field && field->isModified();
            if (typed) l.applyFieldText(tag, text);
            leave();
            refresh();
            return true;
        }
        // Nothing is applied, so the typed text is dropped; the refresh runs once no field is
        // active any more.
        case FieldCommand::Escape:
            leave();
            refresh();
            return true;
        case FieldCommand::Up:
        case FieldCommand::Down:
        case FieldCommand::UpLarge:
        case FieldCommand::DownLarge: {
            if (tag == 715) return false;
            const bool up = command == FieldCommand::Up || command == FieldCommand::UpLarge;
            const bool large = command == FieldCommand::UpLarge || command == FieldCommand::DownLarge;
            // Direction and size are separate: DownLarge steps by -1 with large set, Up by 1
            // without it.
            l.fields.stepField(tag, up ? 1 : -1, large);
            return true;
        }
        case FieldCommand::Tab:
        case FieldCommand::Backtab: return false;
    }
    return false;
}

// Handles keys while a note cell has the focus but is not being typed in. Returns true for a key
// it has used up; the drafts get the first chance.
bool KelvoController::scrubKey(const app::RoutedEvent& event) {
    if (draftsLink_->scrubKey(event)) return true;
    if (!fieldsLink_ || !fieldsLink_->panel) return false;
    FieldsLink& l = *fieldsLink_;
    const int tag = kit_.focusedNoteCell(l.panel);
    // Tag 0 means no cell has the focus, so the key is left for others.
    if (tag == 0) return false;
    const app::KeyEvent& k = event.keys;
    const bool plain = !k.control && !k.option && !k.command;
    const bool none = plain && !k.shift;
    const std::uint16_t code = k.code;
    // Left and Down step back, Right and Up step forward, and Shift asks for the large step:
    // Shift+Right becomes stepField(tag, 1, true).
    if (plain && (code == kLeftKey || code == kRightKey || code == kUpKey || code == kDownKey)) {
        l.fields.stepField(tag, code == kLeftKey || code == kDownKey ? -1 : 1, k.shift);
        kit_.refreshNotePanel(l.panel);
        return true;
    }
    if (none && (code == kReturnKey || code == kEnterKey)) {
        kit_.typeNoteCell(l.panel, tag, {});
        return true;
    }
    // The character that starts the typing is handed over as the cell's first text, so the
    // keystroke that opened the cell is not lost.
    if (const char c = typingCharacter(code); c != 0 && plain && !k.shift) {
        kit_.typeNoteCell(l.panel, tag, std::string(1, c));
        return true;
    }
    if (none && code == kEscapeKey) {
        // The scrub is cancelled while the cell still has the focus, before the roll takes the
        // keys.
        l.fields.cancelFieldScrub();
        l.focusRoll();
        refresh();
        return true;
    }
    if (code == kTabKey && !k.control && !k.command) {
        // When the walk finds no further cell it gives 0 and the focus stays put. Tab still counts
        // as used, so it doesn't go on to move the focus elsewhere.
        if (const int next = l.cells.noteWalkFrom(tag, k.shift, l.localRow())) kit_.focusNoteCell(l.panel, next);
        return true;
    }
    return false;
}

// Lets a bare Space in an empty search field start the Play action instead of typing a blank. Once
// the field holds text, Space types as usual, so searches of several words work.
bool KelvoController::searchSpace(const app::RoutedEvent& event) {
    const app::KeyEvent& k = event.keys;
    if (event.kind != app::EventKind::KeyDown || k.code != kSpaceKey || k.shift || k.control || k.option || k.command)
        return false;
    // Only the search fields of the parameter list and of the sound browser, and only when empty:
    // the list's is the field under its tag, any other marks itself with the "searchField" property.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    const bool search = field && (field->property("searchField").toBool() || field == controlWidget(kSearchField));
    if (!search || !field->text().isEmpty()) return false;
    // A held Space triggers Play once; its repeats are still swallowed, so they type no blanks
    // either.
    if (!k.repeat) action(kPlay);
    // Puts the focus back in the search field, whatever the action did with it, so typing can go
    // on.
    field->setFocus(Qt::OtherFocusReason);
    return true;
}

void KelvoController::keyMenuChose(int tag) {
    // A choice that choose() turns down stops here, with no redraft and no refresh.
    if (!fields().key.choose(tag)) return;
    // An Idea that follows the Key is written again in the new one, unless its step carries
    // notes of its own.
    drafts::DraftSession& d = draftsLink_->session();
    // An Idea that is neither touched nor set to transpose is left as it stands.
    if (d.active() && d.draftMode() == drafts::kModeIdea && (d.touched() || d.composerOptions().transpose)) {
        const std::vector<drafts::ModeStep>& steps = d.history();
        // The position is checked against the size first, since it can lie past the last step or
        // the history can be empty; such a draft is not written again.
        if (d.historyAt() < steps.size() && !steps[d.historyAt()].reach) {
            d.showModeDraft();
            draftsLink_->sync();
        }
    }
    refresh();
}

// The entries are read each time the menu is built, so each opening shows the Key's state at that
// moment.
QMenu* KelvoController::keyMenuFor() {
    return menuOf(fields().key.items(), "Key", [this](int tag) { keyMenuChose(tag); });
}

QMenu* KelvoController::fileMenuFor() {
    return menuOf(app::fileMenuItems(), "File", [this](int tag) { action(tag); });
}

void KelvoController::popUpKeyMenuAt(QWidget* control) {
    // Left before the menu is built: a menu that is never shown never closes, and closing is what
    // deletes it.
    if (options_.backgroundQA || !control) return;
    QMenu* menu = keyMenuFor();
    // Opens 4 pixels below the control: for one 24 high, the menu's corner is at y = 28 in the
    // control's coordinates. popup() returns at once, and the choice comes later through the
    // callback.
    menu->popup(control->mapToGlobal(QPoint(0, control->height() + 4)));
}

void KelvoController::focusNotePanel(bool last) {
    FieldsLink& l = fields();
    // Laid out first, because localRow() below reads the row stored by the latest placing of the
    // panel.
    if (l.cells.notePanelShown()) layout();
    if (const int tag = l.cells.focusNotePanel(last, l.localRow()); tag != 0 && l.panel) kit_.focusNoteCell(l.panel, tag);
}

void KelvoController::showFileMenu(QWidget* control) {
    if (options_.backgroundQA || !control) return;
    QMenu* menu = fileMenuFor();
    menu->popup(control->mapToGlobal(QPoint(0, control->height() + 4)));
}

// The window is made on first use, then only hidden and shown, so the same one comes back each
// time. If the kit makes none, the next call tries again.
void KelvoController::toggleInspector() {
    FieldsLink& l = fields();
    if (!l.inspectorWindow) {
        l.inspectorWindow = kit_.inspectorWindow(l.inspector);
        if (!l.inspectorWindow) return;
    }
    if (l.inspectorWindow->isVisible()) {
        l.inspectorWindow->hide();
        return;
    }
    // Set back before the refresh, so that nothing remembered from an earlier showing holds when
    // the window opens again.
    l.inspector.builtFor = -1;
    l.inspectorWindow->show();
    kit_.refreshInspector(l.inspectorWindow);
    l.inspectorWindow->raise();
}

// True means the tag belongs here, even when no menu opened because the control is missing or the
// program runs in background QA.
bool KelvoController::fieldsAction(const app::ActionSender& sender) {
    switch (sender.tag) {
        case kFileButton: showFileMenu(controlWidget(kFileButton)); return true;
        case kKeyPopup: popUpKeyMenuAt(controlWidget(kKeyPopup)); return true;
        default: return false;
    }
}

}  // namespace kelvo
