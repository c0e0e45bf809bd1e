// The launched app with an example's melodic Clip open, ready for a Draft panel: what the Draft
// window tests stand on.
#pragma once

#include <QApplication>
#include <QWidget>

#include <string>

#include "app/controller_drafts.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "support/window_events.h"

namespace kelvo::app::app_window {

// The notes sounding in the open Clip.
inline int openNoteCount(ControllerState& s) {
    int n = 0;
    for (const Step& step : s.openSteps())
        for (const Note& note : step.notes) n += note.velocity > 0;
    return n;
}

struct DraftWindow : AppWindow {
    explicit DraftWindow(const std::string& homePrefix) : AppWindow(homePrefix) {
        launch(1400, 900, Keys::active);
        QCoreApplication::processEvents();
    }
    drafts::DraftSession& session() { return app->drafts().session(); }
    // Example 0 with a melodic Track whose open Clip has notes; false when none has.
    bool openMelodicClip() {
        app->loadExample(0);
        QCoreApplication::processEvents();
        for (int t = 0; t < state().project.trackCount; ++t) {
            app->action(200 + t);
            QCoreApplication::processEvents();
            if (state().openPattern() >= 0 &&
                state().project.tracks[std::size_t(t)].kind != std::uint8_t(TrackKind::DRUMS) &&
                openNoteCount(state()) > 0)
                return true;
        }
        return false;
    }
    void openIdea() {
        test::click(widget(2008));
        QCoreApplication::processEvents();
    }
};

}  // namespace kelvo::app::app_window
