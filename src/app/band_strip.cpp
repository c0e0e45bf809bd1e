/*
 * Decides which bands the strip shows, places them and turns values into positions and texts.
 * bandList builds the full ordered list from Lanes, Locks and the lane choice; layoutBands cuts
 * the visible window out of it, sets y0 and y1 and passes the chosen band's range to the roll. Hit
 * tests, scrolling and point texts read the resulting bands, so they depend on a layout that
 * matches the current state. Most queries take a StripBand and look its Lane up again through
 * slotOf, so they follow edits to the project.
 */
#include "app/band_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "edit/workspace.h"
#include "model/arena.h"
#include "model/sendfx_names.h"
#include "model/targets.h"

namespace kelvo::app {

namespace {

// Lane slot of Move 0; the clamp to 0..11 at its uses keeps Move slots within 152 to 163.
constexpr int kMoveLaneFirst = 152;
// Indexed by target. Entries 7 and 8 are empty because laneTitle builds those names from the send
// effects.
constexpr const char* kMoveTitles[12] = {"LOWPASS", "HIGHPASS", "REPEAT", "TAPE STOP", "SPIN BACK", "GATE",
                                         "GAIN",    "",         "",       "WASHOUT",   "NOISE",     "CRUSH"};

bool trackTarget(int t) { return t >= 0 && t < automation::kTrackTargetCount; }
bool macroTarget(int t) { return t >= automation::kFirstMacroTarget && t <= automation::kLastMacroTarget; }
bool busTarget(int t) { return t >= automation::kFirstMasterTarget && t <= automation::kLastBusTarget; }

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through intact.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// The format must take exactly one double. Longer output is cut at 47 characters.
std::string printed(const char* format, double v) {
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

}  // namespace

int BandStrip::row() const { return busRow() ? 16 + state().bus : state().track; }

int BandStrip::rowOf(const StripBand& band) const { return band.kind == 3 && moveOpen() ? -1 : row(); }

// A slot with velocity 0 holds no note. The length is the smaller of the pattern's steps and the
// steps delivered, so the index stays inside the vector.
bool BandStrip::patternHasNotes() const {
    ControllerState& s = state();
    const std::vector<Step> steps = s.openSteps();
    const int length = std::min<int>(s.patternSteps(), int(steps.size()));
    for (int i = 0; i < length; ++i)
        for (const Note& n : steps[i].notes)
            if (n.velocity > 0) return true;
    return false;
}

int BandStrip::strengthTarget() const {
    const int bus = state().bus;
    return bus == 2   ? automation::kFirstMasterTarget
           : bus == 1 ? automation::kFirstSendIITarget
                      : automation::kFirstSendITarget;
}

// The order is: velocity or the bus strength band, Lanes by slot, targets with Locks alone, then a
// chosen band that has neither. The y values stay 0 until layoutBands sets them.
std::vector<StripBand> BandStrip::bandList() const {
    ControllerState& s = state();
    const NoteEditing& e = roll_.editing();
    const Project& p = s.project;
    std::vector<StripBand> list;
    // An open Move replaces the whole list with its single band. Lanes store their target plus
    // one, with 0 for none, so a stored 1 means target 0.
    if (s.move >= 0) {
        StripBand b;
        b.kind = 3;
        const int slot = kMoveLaneFirst + std::clamp(s.move, 0, 11);
        const AutomationLane& lane = p.lanes[slot];
        b.target = lane.target > 0 ? lane.target - 1 : 0;
        b.chosen = true;
        b.lane = lane.count > 0;
        list.push_back(b);
        return list;
    }
    const int r = row();
    const bool bus = busRow();
    const auto chosen = [&e](int kind, int target) { return e.laneKind == kind && e.laneTarget == target; };
    const auto listed = [&list](int target) {
        return std::any_of(list.begin(), list.end(), [target](const StripBand& b) { return b.target == target; });
    };
    for (int index = 0; index < 8; ++index) {
        const AutomationLane& lane = p.lanes[workspace::laneSlot(r, index)];
        if (!lane.enabled || lane.count == 0 || lane.target == 0) continue;
        const int t = lane.target - 1;
        // If two slots carry the same target, only the one laneFor returns can become a band.
        // slotOf resolves the target the same way, so band and points agree.
        if (workspace::laneFor(p, r, t) != index) continue;
        StripBand b;
        b.kind = 2, b.target = t, b.lane = true, b.chosen = chosen(2, t);
        list.push_back(b);
    }
    if (!bus) {
        const int pattern = s.openPattern();
        // A target that already has a Lane band is skipped, so Lane and Locks share one band.
        const auto lockOnly = [&](int t) {
            if (listed(t) || !workspace::hasLocks(p, s.track, pattern, t)) return;
            StripBand b;
            b.kind = 2, b.target = t, b.chosen = chosen(2, t);
            list.push_back(b);
        };
        for (int t = 0; t < automation::kTrackTargetCount; ++t) lockOnly(t);
        const int macros = s.track >= 0 && s.track < kMaxTracks ? p.tracks[s.track].macroCount : 0;
        for (int t = automation::kFirstMacroTarget; t < automation::kFirstMacroTarget + macros; ++t) lockOnly(t);
    }
    const bool anyChosen = std::any_of(list.begin(), list.end(), [](const StripBand& b) { return b.chosen; });
    if (e.laneKind != 0) {
        // The chosen target may have neither Lane nor Locks yet; it still gets a band at the end,
        // so there is something to draw in.
        if (!anyChosen) {
            StripBand b;
            b.kind = e.laneKind, b.target = e.laneTarget, b.chosen = true;
            list.push_back(b);
        }
        // With another band chosen, velocity is listed only if the pattern has notes; when
        // velocity itself is chosen, the branch below lists it regardless.
        if (!bus && patternHasNotes()) list.insert(list.begin(), StripBand{});
    } else if (!bus) {
        StripBand velocity;
        velocity.chosen = true;
        list.insert(list.begin(), velocity);
    }
    if (bus) {
        const int strength = strengthTarget();
        // An existing strength band is moved to the front with its lane and chosen flags instead
        // of being listed twice. Without one, a plain band stands in, so a bus row's list is never
        // empty.
        const auto it = std::find_if(list.begin(), list.end(),
                                     [strength](const StripBand& b) { return b.kind == 2 && b.target == strength; });
        StripBand front;
        front.kind = 2, front.target = strength;
        if (it != list.end()) {
            front = *it;
            list.erase(it);
        }
        list.insert(list.begin(), front);
    }
    return list;
}

// Keeps 199, plus the chord lane if shown, for the rest of the view: a height of 600 without
// chords leaves the strip at most 401.
double BandStrip::stripMostIn(double h) const { return h - 199 - (roll_.chordShown() ? RollGeometry::kChordLane : 0); }

// The upper limit is itself raised to 64, so a low view still gets a strip of 64. With a view of
// 600 and no chord lane, a stripSet of 500 ends at 401.
double BandStrip::stripHeightIn(double h) const {
    if (!roll_.stripShown()) return 0;
    if (busRow()) return std::max(h - 4, 64.0);
    const double v = stripSet > 0 ? stripSet : 64;
    const double most = std::max(stripMostIn(h), 64.0);
    return v < 64 ? 64 : std::round(std::min(v, most));
}

// Runs in three steps: how many bands fit, which one comes first, and where each stands. It
// changes bandFirst when the chosen band has to come into view or the list got shorter.
void BandStrip::layoutBands() {
    bands.clear();
    addRow = {};
    listSize = 0;
    if (!roll_.stripShown()) return;
    const std::vector<StripBand> list = bandList();
    listSize = int(list.size());
    if (list.empty()) return;
    double d = roll_.stripTop();
    const double e = roll_.height();
    // The 28 are the 24 of the "+ Lane" row and a gap of 4.
    double g = e - d - (moveOpen() ? 0 : 28);
    bool addShown = !moveOpen();
    // On a track row too low for a band of 64, the "+ Lane" row gives up its space to the band.
    if (addShown && !busRow() && g < 64) {
        addShown = false;
        g = e - d;
    }
    int a = 0;
    for (int i = 0; i < listSize; ++i)
        if (list[i].chosen) a = i;
    // Each band takes 100 with its gap of 4, and the last needs no gap. A space of 296 gives 300 /
    // 100 = 3 bands of 96. One band is shown even if less fits.
    const int o = std::clamp(int((g + 4) / 100), 1, listSize);
    // Changes when the visible count or the chosen band changes, and only then is the chosen band
    // scrolled into view. Doing so at every layout would undo the user's own scrolling. With list
    // index 5 chosen and three bands visible, bandFirst becomes 3.
    const int key = o + list[a].kind * 16384 + list[a].target * 64;
    if (key != chosenShown) {
        chosenShown = key;
        if (a < bandFirst) bandFirst = a;
        else if (a >= bandFirst + o) bandFirst = a - o + 1;
    }
    // Needed after the list got shorter or more bands fit, so that the loop below stays inside the
    // list.
    bandFirst = std::clamp(bandFirst, 0, listSize - o);
    const double u = std::max(std::floor((g - 4 * (o - 1)) / o), 64.0);
    for (int i = bandFirst; i < bandFirst + o; ++i) {
        StripBand b = list[i];
        b.y0 = d, b.y1 = d + u;
        d += u + 4;
        bands.push_back(b);
    }
    if (addShown) addRow = {0, std::min(e - 24, d), roll_.width(), 24};
    // Searches the visible bands only. If the chosen one is scrolled out, velocityBase and
    // laneRange are left as they were.
    const int c = chosenBand();
    if (c >= 0) {
        roll_.velocityBase = baseOf(bands[c]);
        roll_.laneRange = baseOf(bands[c]) - topOf(bands[c]);
    }
    // The roll's own velocity hits follow the velocity band while it is the chosen one.
    roll_.bandTop = roll_.bandBottom = 0;
    if (c >= 0 && bands[c].kind == 0) roll_.bandTop = bands[c].y0, roll_.bandBottom = bands[c].y1;
}

// Stops at both ends of the list. The new bandFirst takes effect through geometry(), which sets
// the bands anew.
bool BandStrip::walkBands(int n) {
    const int visible = int(bands.size());
    const int next = std::clamp(bandFirst + n, 0, std::max(listSize - visible, 0));
    if (next == bandFirst) return false;
    bandFirst = next;
    roll_.geometry();
    return true;
}

// Bus rows, mostly horizontal movement and a strip that shows its whole list return false, leaving
// the event to the caller. Otherwise the event is consumed even at the end of the list, where
// nothing moves.
bool BandStrip::wheelBands(const BandWheelEvent& e, bool* walked) {
    if (walked) *walked = false;
    if (busRow() || !roll_.stripShown() || e.at.y < roll_.stripTop() || std::fabs(e.dy) <= std::fabs(e.dx))
        return false;
    roll_.geometry();
    if (int(bands.size()) >= listSize) return false;
    // A wheel line counts as 24 and a band as 48, so two lines move one band. The remainder is
    // kept: two trackpad deltas of 30 make 60, which moves one band and leaves 12.
    bandWheel += e.precise ? e.dy : e.dy * 96 * 0.25;
    const int k = int(bandWheel / 48);
    if (k != 0) {
        bandWheel -= 48 * k;
        // A positive delta walks toward the start of the list, hence the minus.
        const bool moved = walkBands(-k);
        if (walked) *walked = moved;
    }
    // Drops the remainder, so the next gesture starts from zero.
    if (e.ended) bandWheel = 0;
    return true;
}

// Bus rows leave 20 more at the top, where chipRect places the chip.
double BandStrip::topOf(const StripBand& band) const { return band.y0 + 6 + (busRow() ? 20 : 0); }

double BandStrip::baseOf(const StripBand& band) const { return band.y1 - 8; }

// Value 1 lies at topOf, 0 at baseOf. On a track row, a band from 100 to 196 has its top at 106
// and base at 188, so 0.5 lands at 147.
double BandStrip::yIn(double value, const StripBand& band) const {
    const double base = baseOf(band);
    return base - std::clamp(value, 0.0, 1.0) * (base - topOf(band));
}

// The inverse of yIn, with positions beyond the range clamped to 0 or 1. The minimum of 1.0 avoids
// a division by zero in a very low band.
float BandStrip::valueIn(Point p, const StripBand& band) const {
    const double base = baseOf(band);
    return float(std::clamp((base - p.y) / std::max(base - topOf(band), 1.0), 0.0, 1.0));
}

// The lower edge is excluded and the gap of 4 between bands belongs to neither, giving -1. x plays
// no part.
int BandStrip::bandAt(Point p) const {
    for (int i = 0; i < int(bands.size()); ++i)
        if (bands[i].y0 <= p.y && p.y < bands[i].y1) return i;
    return -1;
}

int BandStrip::chosenBand() const {
    for (int i = 0; i < int(bands.size()); ++i)
        if (bands[i].chosen) return i;
    return -1;
}

// Compares kind and target, so a band copied before a new layout is still found, or gives -1 if it
// is no longer visible.
int BandStrip::bandIndexOf(const StripBand& band) const {
    for (int i = 0; i < int(bands.size()); ++i)
        if (bands[i].same(band)) return i;
    return -1;
}

// Returns an index into project.lanes, or -1 without a Lane. A Move's slot counts only while it
// holds points.
int BandStrip::slotOf(const StripBand& band) const {
    const Project& p = state().project;
    if (band.kind == 0) return -1;
    if (band.kind == 3 && moveOpen()) {
        const int slot = kMoveLaneFirst + std::clamp(state().move, 0, 11);
        return p.lanes[slot].count > 0 ? slot : -1;
    }
    const int index = workspace::laneFor(p, row(), band.target);
    return index < 0 ? -1 : workspace::laneSlot(row(), index);
}

float BandStrip::ownValueOf(const StripBand& band) const {
    if (band.kind == 3) return automation::masterBaseline(band.target);
    return automation::targetBaseline(state().project, row(), band.target);
}

// On drum tracks, targets 0 to 3, pitch and 17 take no points; the last two take Locks instead,
// see lockableBand.
bool BandStrip::drawableBand(const StripBand& band) const {
    if (band.kind == 3 || busRow()) return true;
    if (band.kind != 2) return false;
    if (roll_.drums()) return band.target > 3 && band.target != automation::kPitchTarget && band.target != 17;
    return true;
}

bool BandStrip::lockableBand(const StripBand& band) const {
    if (busRow() || band.kind != 2) return false;
    const int t = band.target;
    if (roll_.drums()) return t == automation::kPitchTarget || t == 17;
    return macroTarget(t) || (t >= 0 && t < automation::kTrackTargetCount && t != 20 && t != 21);
}

std::string BandStrip::nameOf(const StripBand& band) const {
    if (band.kind == 0) return "VELOCITY";
    return laneTitle(state().project, row(), band.kind, band.target);
}

// Time counts in sixteenths of a cell: 40 is 2.5 cells, which at a cell width of 20 lies 50 to the
// right of where time 0 falls.
double BandStrip::xOfTime(std::uint32_t time) const {
    return roll_.left + (time / 16.0 - state().rollOrigin() - roll_.startF) * roll_.cellWidth;
}

// Returns a copy, so its indices count from the Lane's first point, not from the start of
// project.lanePoints, and the copy outlives an edit.
std::vector<LanePoint> BandStrip::pointsOf(const StripBand& band) const {
    const int slot = slotOf(band);
    if (slot < 0) return {};
    const Project& p = state().project;
    const Range r = lanePoints(p, slot);
    return {p.lanePoints.begin() + r.first, p.lanePoints.begin() + r.second};
}

std::string laneTitle(const Project& project, int row, int kind, int target) {
    if (kind == 3) {
        if (target == 7 || target == 8) {
            const FxType type = sendfx::typeOf(project, target - 7);
            if (type == FxType::OFF) return target == 7 ? "I +" : "II +";
            return std::string(sendfx::typeName(type)) + " +";
        }
        return target >= 0 && target < 12 ? kMoveTitles[target] : "";
    }
    if (row >= 0 && row < kMaxTracks && project.tracks[row].kind == std::uint8_t(TrackKind::DRUMS) &&
        target == automation::kPitchTarget)
        return "PITCH";
    // Targets outside the track, macro and bus ranges get an empty title instead of a label
    // lookup.
    if (!macroTarget(target) && !trackTarget(target) && !busTarget(target)) return "";
    const std::string label = upper(automation::targetLabel(project, row, target));
    return validUtf8(label.data(), label.size()) ? label : "?";
}

// Chips and values.

double BandStrip::chipStep() const {
    // The phase within the step is added while playing or paused, unless countSteps is still above
    // 0; then the whole step counts.
    const Telemetry& t = state().telemetry;
    if ((t.playing || t.paused) && t.countSteps <= 0) return t.step + t.stepPhase;
    return t.step;
}

float BandStrip::valueNow(const StripBand& band) const {
    const int slot = slotOf(band);
    if (band.lane && slot >= 0) {
        const float v = laneValueAt(state().project, slot, chipStep());
        // A NaN means the Lane gives no value at this step, so the band's own value is shown.
        if (!std::isnan(v)) return v;
    }
    return ownValueOf(band);
}

// Counts notes that carry a Lock for this target, so Locks on empty slots are left out. The
// hasLocks test avoids copying the steps when there is nothing to count.
int BandStrip::locksOf(const StripBand& band) const {
    ControllerState& s = state();
    const int pattern = s.openPattern();
    if (!lockableBand(band) || !workspace::hasLocks(s.project, s.track, pattern, band.target)) return 0;
    const std::vector<Step> steps = s.openSteps();
    const int length = std::min<int>(s.patternSteps(), int(steps.size()));
    int count = 0;
    for (int i = 0; i < length; ++i)
        for (int slot = 0; slot < kSlotsPerStep; ++slot)
            if (steps[i].notes[slot].velocity > 0 &&
                workspace::lockValue(s.project, s.track, pattern, i, slot, band.target) >= 0)
                ++count;
    return count;
}

std::string BandStrip::valueText(float v, const StripBand& band) const {
    // The middle is zero and the ends are 24 semitones away: 0.75 prints "+12.0 st".
    if (band.kind == 2 && band.target == automation::kPitchTarget) return printed("%+.1f st", (v - 0.5) * 48);
    if (band.kind == 2 && (trackTarget(band.target) || busTarget(band.target))) {
        // Targets without parameter info fall through to the percent text at the end.
        if (const param::Info* info = automation::targetInfo(band.target)) {
            char text[48] = {};
            param::format(*info, param::fromNormalized(*info, v), text, sizeof text, &state().project,
                          busRow() ? -1 : state().track);
            const std::string s = text;
            return validUtf8(s.data(), s.size()) ? s : "?";
        }
    }
    if (band.kind == 3) {
        if (band.target == 0 && v >= 0.995f) return "open";
        if (band.target == 1 && v <= 0.005f) return "open";
    }
    return printed("%.0f %%", double(v) * 100);
}

// Words for the two halves of a Move's range; other bands and effects use valueText.
std::string BandStrip::rangeText(float v, const StripBand& band) const {
    if (band.kind == 3) {
        if (band.target == 0) return v > 0.5f ? "open" : "dark";
        if (band.target == 1) return v > 0.5f ? "thin" : "open";
        if (band.target == 6) return v > 0.5f ? "louder" : "quieter";
    }
    return valueText(v, band);
}

// For velocity, shows the range of the selected notes. Without a selected note, entry becomes true
// and the text is the state's own velocity.
std::string BandStrip::chipValue(const StripBand& band, bool& entry) const {
    entry = false;
    if (band.kind != 0) return valueText(valueNow(band), band);
    ControllerState& s = state();
    const std::vector<Step> steps = s.openSteps();
    const int length = std::min({s.patternSteps(), 1024, int(steps.size())});
    int low = 1000, high = -1;
    for (int i = 0; i < length; ++i)
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            // The selection is indexed by step * kSlotsPerStep + slot; the cap of 1024 steps above
            // bounds that index.
            const int v = steps[i].notes[slot].velocity;
            if (v == 0 || !s.editor.state.selected.test(i * kSlotsPerStep + slot)) continue;
            low = std::min(low, v), high = std::max(high, v);
        }
    if (high < 0) {
        entry = true;
        return std::to_string(s.velocity);
    }
    // Selected velocities of 80 and 100 give "80–100", equal ones a single number.
    return low == high ? std::to_string(low) : std::to_string(low) + "–" + std::to_string(high);
}

std::string BandStrip::chipTitle(const StripBand& band) const {
    bool entry = false;
    return nameOf(band) + "  " + chipValue(band, entry);
}

std::optional<std::string> BandStrip::chipLocks(const StripBand& band) const {
    const int n = locksOf(band);
    if (n == 0) return std::nullopt;
    return std::to_string(n) + " Lock" + (n > 1 ? "s" : "");
}

std::string BandStrip::chipLockLine(const StripBand& band) const {
    const int n = locksOf(band);
    return n > 0 ? "◆ " + std::to_string(n) : std::string();
}

// On a track row the chip fills the column left of the grid; on a bus row it lies across the
// band's top, at most 20 high.
Rect BandStrip::chipRect(const StripBand& band) const {
    if (!busRow()) return {0, band.y0, roll_.left, band.y1 - band.y0};
    return {roll_.left, band.y0, roll_.width() - roll_.left, std::min(band.y1 - band.y0, 20.0)};
}

std::string BandStrip::pointText(int b, int k) const {
    if (b < 0 || b >= int(bands.size()) || !bands[b].lane) return {};
    const std::vector<LanePoint> points = pointsOf(bands[b]);
    if (k < 0 || k >= int(points.size())) return {};
    // A resting point shows the parameter's own value, not the one stored in the point.
    if (points[k].flags & 1) return "rest · " + valueText(ownValueOf(bands[b]), bands[b]);
    return valueText(points[k].value / 65535.0f, bands[b]);
}

// fits is asked again for every length, so it should be cheap and free of side effects. If nothing
// fits, two characters and the "…" remain, which may still be too wide.
std::string shortenTitle(const std::string& title, const std::function<bool(const std::string&)>& fits) {
    if (fits(title)) return title;
    std::string cut = title;
    // Whole UTF-8 characters only.
    const auto count = [](const std::string& s) {
        int n = 0;
        // Bytes of the form 10xxxxxx continue a character and are not counted.
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    };
    while (count(cut) >= 3) {
        // With room for four characters, "FILTER" is cut to "FIL…".
        if (fits(cut + "…")) break;
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
        // Removes the lead byte after its continuation bytes, so no half character is left behind.
        if (!cut.empty()) cut.pop_back();
    }
    return cut + "…";
}

}  // namespace kelvo::app
