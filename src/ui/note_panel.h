// The Note panel on screen: seven scrub cells (START, PITCH, LENGTH, VEL, NUDGE, CHANCE, RATCHET)
// and the SLIDE and ACC toggles, answered and placed by the Qt-free cells model; a typing field
// lifts over a cell while a value is typed. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/note_cells.h"
#include "ui/controls.h"
#include "ui/draft_controls.h"
#include "ui/record_buttons.h"
#include "ui/widget_owner.h"

namespace kelvo::ui {

// The cells' data source and gestures, keyed by tag, over the cells model.
class NotePanelOwner : public ScrubOwner {
public:
    explicit NotePanelOwner(app::NoteCells& cells) : cells_(cells) {}
    bool scrubEnabled(std::int64_t tag) override { return cells_.noteScrubEnabled(int(tag)); }
    bool scrubDim(std::int64_t) override { return cells_.noteScrubDim(); }
    std::string scrubCaption(std::int64_t tag) override { return cells_.noteScrubCaption(int(tag)); }
    std::string scrubValue(std::int64_t tag) override { return cells_.noteScrubValue(int(tag)); }
    ScrubBar scrubBar(std::int64_t tag) override;
    bool scrubTyping(std::int64_t tag) override { return cells_.noteTyping == tag && tag != 0; }
    void scrubBegin(std::int64_t tag) override { cells_.noteScrubBegin(int(tag)); }
    void scrubDrag(std::int64_t tag, double offset, bool shift) override;
    void scrubEnd(std::int64_t) override;
    void scrubReset(std::int64_t tag) override;
    void scrubStep(std::int64_t tag, int direction, bool large) override;
    // Called after every change the panel makes, so the views around it redraw.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }
    void changed() {
        if (changed_) changed_();
    }

private:
    app::NoteCells& cells_;
    std::function<void()> changed_;
};

class NotePanel : public QWidget {
public:
    NotePanel(app::NoteCells& cells, QWidget* parent = nullptr);
    // Places the panel over the row (in the parent's coordinates) and its cells inside it.
    void layoutIn(const QRect& row);
    // Redraws what changed and renews the tips, the toggles and the typing field.
    void refreshPanel();
    DraftScrub* cell(int tag) const;
    NoteToggle* toggle(int tag) const;
    InstrumentField* typingField() const { return typing_; }
    NotePanelOwner& owner() { return owner_; }
    // Starts typing into a cell; Return applies the text, Escape leaves it.
    bool startTyping(int tag);
    void commitTyping();
    void endTyping();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool cellKey(DraftScrub* cell, QKeyEvent* key);

    app::NoteCells& cells_;
    NotePanelOwner owner_;
    std::array<DraftScrub*, 7> cellViews_{};
    std::array<NoteToggle*, 2> toggles_{};
    InstrumentField* typing_ = nullptr;
    QRect row_;
};

}  // namespace kelvo::ui
