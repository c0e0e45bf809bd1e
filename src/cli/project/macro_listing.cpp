// The Macro objects the project summary, macro list and the Macro edit commands show.
#include "cli/project/macro_listing.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/names.h"
#include "sound/macros.h"
#include "sound/pins.h"

namespace kelvo::cli {

namespace {

// printf-style numbers in the C locale, whatever the process runs in.
class CLocale {
public:
    // uselocale switches the calling thread alone and returns the locale it had, which the
    // destructor puts back. Without the switch, a comma-decimal locale would print "+1,5" for
    // "+1.5".
    CLocale() : old_(::uselocale(c())) {}
    ~CLocale() { ::uselocale(old_); }
    // A copy would put the old locale back a second time, possibly in the middle of another
    // object's scope.
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    static locale_t c() {
        // Built on first use and kept for the life of the process, so creating a CLocale allocates
        // no new locale.
        static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        return locale;
    }
    locale_t old_;
};

std::string formatted(const param::Info& row, float value, const Project& project, int track) {
    char text[64];
    param::format(row, value, text, sizeof text, &project, track);
    return text;
}

json::Json window(const MacroTarget& target) {
    json::Json pair = json::Json::array();
    pair.append(json::Json(target.from));
    pair.append(json::Json(target.to));
    return pair;
}

}  // namespace

// Amounts of "×" rows are held as log2, so exp2 turns 1 into "×2" and -1 into "×0.5". Other rows
// get a sign and three significant digits, with a space only when there is a unit to follow.
std::string macroAmountText(const param::Info& row, float amount) {
    const CLocale c;
    const char* unit = macros::unitName(row);
    char text[48];
    if (std::strcmp(unit, "×") == 0) std::snprintf(text, sizeof text, "×%.3g", std::exp2(double(amount)));
    else std::snprintf(text, sizeof text, "%+.3g%s%s", double(amount), *unit ? " " : "", unit);
    return text;
}

json::Json macrosJson(const Project& project, int track) {
    const Track& t = project.tracks[std::size_t(track)];
    json::Json list = json::Json::array();
    // The second bound keeps the index inside the array even when the stored count is larger; the
    // target loop below does the same.
    for (int m = 0; m < int(t.macroCount) && m < kMaxMacros; ++m) {
        const Macro& macro = t.macros[std::size_t(m)];
        const std::string name = nameText(macro.name);
        json::Json entry = json::Json::object();
        entry.set("name", name);
        entry.set("polarity", macro.bipolar ? "bi" : "uni");
        entry.set("value", json::Json(macro.value));
        char shown[32];
        {
            // The inner block ends the locale switch before the calls that follow. A value of 0.5
            // shows as "50 %".
            const CLocale c;
            std::snprintf(shown, sizeof shown, "%.0f %%", double(macro.value) * 100);
        }
        entry.set("shown", shown);
        entry.set("lane_target", name);
        entry.set("pinned", pins::pinned(t, name));
        json::Json targets = json::Json::array();
        for (int i = 0; i < int(macro.targetCount) && i < kMaxMacroTargets; ++i) {
            const MacroTarget& target = macro.targets[std::size_t(i)];
            const param::Info* row = param::find(target.param);
            // A target whose parameter no longer resolves is left out, so the list can be shorter
            // than targetCount.
            if (row == nullptr) continue;
            json::Json item = json::Json::object();
            item.set("key", row->key);
            if (row->scope == param::Scope::PAD) item.set("pad", json::Json(int(target.pad)));
            item.set("amount", json::Json(target.amount));
            if (macro.bipolar) item.set("amount_down", json::Json(target.amountDown));
            item.set("unit", macros::unitName(*row));
            item.set("window", window(target));
            std::string amountShown = macroAmountText(*row, target.amount);
            if (macro.bipolar) amountShown += " / " + macroAmountText(*row, target.amountDown);
            item.set("amount_shown", amountShown);
            // Clamped for the reads below; the "pad" member above keeps the stored number.
            const int pad = std::min<int>(target.pad, kPadCount - 1);
            const float value = row->get(project, track, pad);
            const float result = macros::resulting(project, track, *row, pad);
            item.set("value", valueJson(*row, value));
            item.set("result", valueJson(*row, result));
            item.set("shown",
                     formatted(*row, value, project, track) + " -> " + formatted(*row, result, project, track));
            targets.append(std::move(item));
        }
        entry.set("targets", std::move(targets));
        // Judged by the stored count, not by how many targets were listed above.
        if (macro.targetCount == 0) entry.set("inactive", "NO TARGETS");
        list.append(std::move(entry));
    }
    return list;
}

// An option row's whole index as its label; otherwise a number, integer-marked on whole rows.
json::Json valueJson(const param::Info& row, float value) {
    const bool whole = std::isfinite(value) && value == std::trunc(value);
    // The range test comes before the lookup: with 4 options, 2 gives the third label, while 2.5
    // and 4 fall through to a number.
    if (row.curve == param::Curve::OPTIONS && whole && value >= 0 && value < float(row.optionCount))
        return json::Json(row.options[int(value)]);
    if (whole && (row.curve == param::Curve::INTEGER || row.curve == param::Curve::OPTIONS))
        return json::Json(double(value));
    return json::Json(value);
}

}  // namespace kelvo::cli
