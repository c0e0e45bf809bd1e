/*
 * Tells the handlers about modifier changes and clicks first, which consumes nothing, then offers
 * the event down a chain that ends at the first true answer. Handlers tied to the focused control
 * mostly come before general ones, so order decides who wins a shared key.
 */
#include "app/event_route.h"

namespace kelvo::app {

bool routeEvent(const RoutedEvent& e, RouteHandlers& h) {
    const bool down = e.kind == EventKind::KeyDown;
    const bool up = e.kind == EventKind::KeyUp;
    const bool editing = e.responder == Responder::TextEditor;

    if (e.kind == EventKind::ModifiersChanged || e.kind == EventKind::LeftDown || e.kind == EventKind::RightDown ||
        down || e.kind == EventKind::ScrollWheel)
        h.modifiersChanged(e);
    // A click outside the open Draft mode's own views puts the mode aside; the click goes on.
    if ((h.modeActive() || h.modeOpening()) && e.kind == EventKind::LeftDown && e.hitsView && !e.viewOwnedByMode)
        h.suspendSession();
    if (down && e.responder == Responder::DraftScrub && h.scrubKey(e)) return true;
    if (down && e.responder == Responder::PianoRoll && h.pointKey(e)) return true;
    if ((down || up) && !editing && h.draftKey(e)) return true;
    if ((down || up) && h.macroKey(e)) return true;
    if ((down || up) && h.modeActive() && h.modeKey(e)) return true;
    // Has no test on the event's kind, so clicks and scrolls arrive here too and the handler must
    // check for itself.
    if (h.searchSpace(e)) return true;
    if (down && h.sampleKey(e)) return true;
    if (down && h.soundPanelKey(e)) return true;
    if (down && e.responder == Responder::Board && h.boardKey(e)) return true;
    if (down && e.responder == Responder::TrackChoice && h.trackListKey(e)) return true;
    if ((down || up) && h.instrumentShortcut(e)) return true;
    if (down && !editing && h.stepShortcut(e, true)) return true;
    // Releases skip the text editor test that presses get, so a step pressed before focus moved
    // into a text field can still end.
    if (up && h.stepShortcut(e, false)) return true;
    // The arrows step a focused knob, scrub or fader themselves.
    const bool steppedByFocus =
        isArrowKey(e.keys.code) && (e.responder == Responder::Knob || e.responder == Responder::DraftScrub ||
                                    e.responder == Responder::VolumeSlider);
    // An arrow held back here is still offered to h.key below.
    if (down && !editing && !steppedByFocus && h.editorKey(e)) return true;
    if (down && !editing && !e.keys.command && h.key(e, true)) return true;
    if (up && h.key(e, false)) return true;
    return false;
}

}  // namespace kelvo::app
