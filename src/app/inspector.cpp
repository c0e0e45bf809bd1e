/*
 * Lists the controls of the current scope, reads what each one shows from the project, and writes
 * a control's change back. Tags tie these together: build hands them out as a base plus an offset,
 * and shown and apply take the offset back to find the parameter, note field or lane. An ordinary
 * change opens an edit, applies the value and lets finish validate the whole project, which either
 * announces the change or restores the newest undo snapshot. The scope and the track kind leave
 * that path early.
 */
#include "app/inspector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/sentence_case.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/targets.h"
#include "model/validate.h"

namespace kelvo::app {

using namespace inspector_tag;
using Kind = InspectorRow::Kind;

namespace {

std::string format(const char* pattern, int a, int b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

InspectorRow made(Kind kind, int tag, std::string name, std::vector<std::string> items = {}) {
    InspectorRow row;
    row.kind = kind;
    row.tag = tag;
    row.name = std::move(name);
    row.items = std::move(items);
    return row;
}

InspectorRow header(std::string text) { return made(Kind::HEADER, 0, std::move(text)); }

}  // namespace

std::vector<std::string> chanceItems() {
    std::vector<std::string> items;
    // Item k stands for 16 - k sixteenths in whole percent: item 1 is 1508 / 16 = 94 and item 15
    // is 108 / 16 = 6.
    for (int k = 0; k < 16; ++k) items.push_back(std::to_string((100 * (16 - k) + 8) / 16) + " %");
    return items;
}

bool Inspector::drums() const {
    const int t = state_.track;
    return t >= 0 && t < kMaxTracks && state_.project.tracks[std::size_t(t)].kind == std::uint8_t(TrackKind::DRUMS);
}

int Inspector::key() {
    const int s = scope == int(InspectorScope::PAD) ? state_.pad : state_.track;
    // Scope 4, track 3 and pattern 2 give 204030. Each term is a multiple of ten, so a key cannot
    // equal the -1 that forces a rebuild. The parts stay apart while the pad or track number is
    // below 100.
    return scope * 1000 + s * 10 + state_.openPattern() * 100000;
}

std::vector<InspectorRow> Inspector::build() {
    std::vector<InspectorRow> rows;
    const int t = std::clamp(state_.track, 0, kMaxTracks - 1);
    // Walks the registry in its own order and starts a header whenever the group name changes, so
    // rows of one group have to stand together to share one.
    const auto registryRows = [&](param::Scope wanted) {
        std::string group;
        bool quick1 = false, quick2 = false;
        for (int i = 0; i < param::count(); ++i) {
            const param::Info& row = param::info(i);
            if (row.scope != wanted) continue;
            // Pad rows show on drum tracks and the other restricted rows on the rest; ANY shows on
            // both.
            if (wanted == param::Scope::TRACK && row.applies != param::Applies::ANY &&
                (row.applies == param::Applies::PADS) != drums())
                continue;
            if (group != row.group) {
                group = row.group;
                rows.push_back(header(group));
                // The flag is kept per LFO, so a group that comes back later gets a second header
                // but no second pull-down. Other groups bind quick2 here without reading or
                // setting it.
                bool& seen = group == "LFO 1" ? quick1 : quick2;
                if ((group == "LFO 1" || group == "LFO 2") && !seen) {
                    seen = true;
                    InspectorRow quick =
                        made(Kind::PULL_DOWN, group == "LFO 1" ? kQuickLfo1 : kQuickLfo2, "QUICK TYPE");
                    quick.items.push_back("Set…");
                    for (int q = 0; q < 4; ++q) quick.items.push_back(lfoQuickName(LfoQuick(q)));
                    rows.push_back(quick);
                }
            }
            // An OPTIONS curve without option labels becomes a slider. The same test stands in
            // shown and apply, and all three must agree, or an item number would be taken for a
            // slider position.
            InspectorRow r = made(row.curve == param::Curve::OPTIONS && row.options ? Kind::POPUP : Kind::SLIDER,
                                  kFirstRow + i, row.label);
            r.registryIndex = i;
            if (r.kind == Kind::POPUP) {
                // These titles are made without the project; shown makes them again with it.
                for (int o = 0; o < row.optionCount; ++o) r.items.push_back(param::optionLabel(row, o, nullptr, t));
            } else {
                r.valueLabel = true;
            }
            rows.push_back(r);
        }
    };
    switch (InspectorScope(scope)) {
        case InspectorScope::TRACK:
            rows.push_back(header(format("TRACK %d", t + 1)));
            registryRows(param::Scope::TRACK);
            break;
        case InspectorScope::PAD: {
            const char* name = padName(state_.project.tracks[std::size_t(t)], state_.pad);
            rows.push_back(header(format("PAD %d", state_.pad + 1) + "  ·  " + (name ? name : "?")));
            registryRows(param::Scope::PAD);
            break;
        }
        case InspectorScope::PROJECT: registryRows(param::Scope::PROJECT); break;
        case InspectorScope::NOTE: {
            rows.push_back(header(format("NOTE  ·  TRACK %d  STEP %d", t + 1, state_.step + 1)));
            InspectorRow nudge = made(Kind::SLIDER, kNudge, "NUDGE");
            // This slider runs in nudge units instead of 0 to 1, so shown and apply pass its
            // position without conversion.
            nudge.low = -64, nudge.high = 63, nudge.valueLabel = true;
            rows.push_back(nudge);
            rows.push_back(made(Kind::CHECK, kSlide, "Slide (glide into this note)"));
            rows.push_back(made(Kind::CHECK, kAccent, "Accent (+20 velocity)"));
            rows.push_back(made(Kind::POPUP, kRatchet, "RATCHET", {"1 hit", "2 hits", "3 hits", "4 hits"}));
            rows.push_back(made(Kind::POPUP, kChance, "CHANCE", chanceItems()));
            rows.push_back(made(Kind::NOTE, 0, "Select a note in the grid first. Nudge is in 1/128 step."));
            break;
        }
        case InspectorScope::PATTERN:
            rows.push_back(header("OPEN PATTERN"));
            rows.push_back(made(Kind::TEXT, kLength, "LENGTH (STEPS)"));
            rows.push_back(header(format("LANES  ·  TRACK %d", t + 1)));
            for (int k = 0; k < 8; ++k) {
                // The third lane gets 22202, 22302 and 22402 for its check, target and button; the
                // remainder by 100 gives back its index 2.
                rows.push_back(made(Kind::CHECK, kFirstLane + k, format("Lane %d", k + 1)));
                InspectorRow target = made(Kind::POPUP, kFirstTarget + k, "");
                target.items.push_back("NONE");
                for (int g = 0; g < automation::kTrackTargetCount; ++g) {
                    const std::string label = automation::targetLabel(state_.project, t, g);
                    // An unnamed target still takes a place, so the ones after it keep their item
                    // numbers.
                    target.items.push_back(label.empty() ? "?" : upper(label));
                }
                rows.push_back(target);
                rows.push_back(made(Kind::BUTTON, kFirstClear + k, "Clear"));
            }
            rows.push_back(
                made(Kind::NOTE, 0, "Touch automation records macro lanes; other targets keep their drawn values."));
            break;
    }
    // Taken at the end, so needsBuild compares against the state these rows came from.
    builtFor = key();
    return rows;
}

int Inspector::rowRegistryIndex(int tag) const {
    // This test comes first in shown and apply, so a registry of more than 1000 rows would swallow
    // the tags from kNudge on.
    return tag >= kFirstRow && tag < kFirstRow + param::count() ? tag - kFirstRow : -1;
}

InspectorShown Inspector::shown(int tag) {
    InspectorShown out;
    const int t = std::clamp(state_.track, 0, kMaxTracks - 1);
    const Project& p = state_.project;
    if (const int i = rowRegistryIndex(tag); i >= 0) {
        const param::Info& row = param::info(i);
        const float v = row.get(p, t, state_.pad);
        if (row.curve == param::Curve::OPTIONS && row.options) {
            if (std::strcmp(row.key, "duck_source") == 0) {
                // The stored source is listed even when it is not valid for this track, so the
                // popup has an item for its current value. Item tags are source numbers and may
                // have gaps.
                for (int s = 0; s < 144; ++s)
                    if (duckSourceValid(p, t, s) || s == int(std::lround(v)))
                        out.items.emplace_back(s, duckSourceName(p, s));
            } else {
                for (int o = 0; o < row.optionCount; ++o)
                    out.items.emplace_back(o, sentenceCase(param::optionLabel(row, o, &p, t)));
            }
            out.item = int(std::lround(v));
        } else {
            out.position = param::toNormalized(row, v);
            char text[48];
            param::format(row, v, text, int(sizeof text), &p, t);
            out.text = text;
        }
        return out;
    }
    if (tag >= kNudge && tag <= kChance) {
        const Note n = state_.selectedNote();
        // Velocity 0 greys the note controls here and makes apply return without writing.
        out.enabled = n.velocity > 0;
        switch (tag) {
            case kNudge:
                out.position = n.nudge;
                out.text = format("%+d/128", n.nudge);
                break;
            case kSlide: out.checked = n.flags & 1; break;
            case kAccent: out.checked = n.flags & 2; break;
            case kRatchet: out.item = (n.flags >> 2) & 3; break;
            // Chance sits in the upper four bits as sixteenths, with 0 for the full 16. A stored
            // 15 shows item 1, and a stored 1 shows item 15.
            default: out.item = n.flags < 16 ? 0 : 16 - n.flags / 16; break;
        }
        return out;
    }
    if (tag == kLength) {
        out.text = std::to_string(state_.patternSteps());
        return out;
    }
    if (tag >= kFirstLane && tag < kFirstClear + 8) {
        const int k = (tag - kFirstLane) % 100;
        const AutomationLane& lane = p.lanes[std::size_t(laneIndex(t, k))];
        if (tag < kFirstTarget) {
            out.checked = lane.enabled;
            out.enabled = !drums();
        } else if (tag < kFirstClear) {
            out.item = lane.target;
        }
    }
    return out;
}

void Inspector::apply(int tag, double value) {
    Project& p = state_.project;
    const int t = std::clamp(state_.track, 0, kMaxTracks - 1);
    Track& track = p.tracks[std::size_t(t)];
    if (const int i = rowRegistryIndex(tag); i >= 0) {
        const param::Info& row = param::info(i);
        const bool popup = row.curve == param::Curve::OPTIONS && row.options;
        // A popup sends the option number itself, a slider its 0 to 1 position.
        const float v = popup ? float(value) : param::fromNormalized(row, float(value));
        row.set(p, t, state_.pad, v);
        // Has to follow row.set, because the engine is read from the track after the write.
        if (row.id == 100 && !drums()) setSynthKind(track, SynthKind(track.engine));
        return;
    }
    if (tag == kQuickLfo1 || tag == kQuickLfo2) {
        const int item = int(value);
        // Item 0 is the pull-down's title and does nothing; items 1 to 4 are types 0 to 3.
        if (item >= 1 && item <= 4) applyLfoQuick(track, tag == kQuickLfo1 ? 0 : 1, LfoQuick(item - 1));
        return;
    }
    if (tag >= kNudge && tag <= kChance) {
        Note n = state_.selectedNote();
        if (n.velocity == 0) return;
        const int item = int(value);
        switch (tag) {
            case kNudge: n.nudge = std::int8_t(std::clamp(std::lround(value), -64L, 63L)); break;
            case kSlide: n.flags = std::uint8_t(value != 0 ? n.flags | 1 : n.flags & ~1); break;
            case kAccent: n.flags = std::uint8_t(value != 0 ? n.flags | 2 : n.flags & ~2); break;
            // Ratchet fills bits 2 and 3: "3 hits" is item 2 and stores 8, leaving slide, accent
            // and chance as they were.
            case kRatchet: n.flags = std::uint8_t((n.flags & ~0x0C) | ((std::clamp(item, 0, 3)) << 2)); break;
            default: {
                // Reverses the reading in shown. Item 0 stores 0, since 16 does not fit in four
                // bits, and the floor of 1 keeps an item past 15 from landing on that 0 and
                // meaning 100 %.
                const int c = std::max(16 - item, 1);
                n.flags = std::uint8_t((n.flags & 0x0F) | ((c == 16 ? 0 : c) << 4));
                break;
            }
        }
        state_.setSelectedNote(n);
        return;
    }
    if (tag >= kFirstLane && tag < kFirstClear + 8) {
        // The check, target and button ranges are told apart below by their upper ends, so their
        // order matters.
        const int k = (tag - kFirstLane) % 100;
        const int lane = laneIndex(t, k);
        if (tag < kFirstTarget) p.lanes[std::size_t(lane)].enabled = value != 0;
        else if (tag < kFirstClear) p.lanes[std::size_t(lane)].target = std::uint8_t(std::clamp(int(value), 0, 255));
        else clearLane(p, lane);
    }
}

void Inspector::finish(bool mouseHeld) {
    std::string message;
    if (validateProject(state_.project, message)) {
        state_.changed();
        // A drag leaves its edit open, so its last change must arrive without mouseHeld to close
        // it here.
        if (!mouseHeld) state_.endEdit();
        return;
    }
    // Put the song back as the edit found it; closing then leaves no undo step.
    if (!state_.undoStack.empty()) {
        state_.project = state_.undoStack.back().project;
        // The editor state goes back together with the song, so the two match.
        state_.editor.state = state_.undoStack.back().editor;
    }
    // A rejected change closes the edit even while the mouse is held.
    state_.endEdit();
    host_.showError("Change rejected", message);
}

void Inspector::change(int tag, double value, bool mouseHeld) {
    if (tag == kScope) {
        scope = std::clamp(int(value), 0, 4);
        // Forces new rows even when the same scope is picked again, and is set before the refresh
        // that may ask for them.
        builtFor = -1;
        host_.refresh();
        return;
    }
    // The host carries out a change of track kind; no edit is opened or validated here.
    if (const int i = rowRegistryIndex(tag); i >= 0 && std::strcmp(param::info(i).key, "track_kind") == 0) {
        host_.setSelectedTrackKind(int(value));
        host_.refresh();
        return;
    }
    state_.beginEdit();
    apply(tag, value);
    finish(mouseHeld);
}

void Inspector::typed(int tag, const std::string& text) {
    if (tag != kLength) return;
    state_.beginEdit();
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // The number has to reach the end of the text: "16x" and an empty field leave the length
    // alone, yet still pass through finish, which closes the edit opened above.
    const bool whole = !text.empty() && end && *end == '\0';
    if (whole && n >= 1 && n <= 1024 && state_.openPattern() >= 0)
        workspace::setPatternLength(state_.project, state_.track, state_.openPattern(), int(n), true);
    finish(false);
}

}  // namespace kelvo::app
