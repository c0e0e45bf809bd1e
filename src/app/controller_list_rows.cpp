// The parameter list's row views as the controller answers them: why a row's knob rests, its
// value field's tip, and the inline value field, which commits through the field machinery as
// the value field of the row's knob and gives the keys back to the search field.
#include <QLineEdit>

#include "app/controller_params.h"
#include "app/note_fields.h"

namespace kelvo {

std::string KelvoController::ParamsLink::inactiveTip(int tag) { return c_.inactiveTip(tag); }

std::string KelvoController::ParamsLink::valueTip(int tag) { return c_.noteFields().fieldHint(tag + 800); }

void KelvoController::ParamsLink::editorTagged(int before, int after, app::TaggedControl* field) {
    if (before != 0) {
        const auto it = c_.controls_.find(before);
        if (it != c_.controls_.end()) c_.controls_.erase(it);
    }
    if (after != 0 && field) c_.controls_[after] = field;
}

bool KelvoController::ParamsLink::listEditorCommand(int tag, FieldCommand command) {
    if (!views_ || tag == 0 || views_->editorTag() != tag) return false;
    if (command != FieldCommand::Return && command != FieldCommand::Escape) return false;
    if (command == FieldCommand::Return) {
        const auto it = c_.controls_.find(tag);
        if (it != c_.controls_.end() && it->second && it->second->typed()) {
            app::ActionSender sender;
            sender.tag = tag;
            sender.textField = true;
            sender.text = it->second->text();
            sender.typed = true;
            c_.action(sender);
        }
    }
    // The field ends without committing again as it hands the keys back.
    app::DispatchState& d = c_.dispatcher_.fields();
    d.ignoreFieldCommit = true;
    views_->listEditorDone();
    takeKeys();
    d.ignoreFieldCommit = false;
    d.activeField = -1;
    d.fieldPresentedText.clear();
    c_.refresh();
    return true;
}

}  // namespace kelvo
