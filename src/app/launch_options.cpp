/*
 * Reads the command line into LaunchOptions without reporting errors: numbers fall back to 0 or a
 * limit, and unknown options are passed over. readLaunchOptions first scans for the two options it
 * needs regardless of position, then walks the arguments once, and last derives the length of a
 * performance run. The number readers take the leading part of a text and ignore the rest.
 */
#include "app/launch_options.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace kelvo::app {

namespace {

locale_t cLocale() {
    // Made once and kept for the life of the process. A function's static is initialised once even
    // with several threads.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// "w x h" read as a size: every "x" becomes a comma, as the size reader expects "{w,h}".
void readSize(const std::string& text, double& width, double& height) {
    // "1280x800" becomes "1280,800" and is cut at the first comma into 1280 and 800. Replacing the
    // x first also keeps strtod from reading "0x500" as a hexadecimal number.
    std::string joined = text;
    for (char& c : joined)
        if (c == 'x') c = ',';
    const std::size_t comma = joined.find(',');
    width = leadingNumber(joined.substr(0, comma));
    // A lone "1280" gives height 0. Only a small x separates, so "1280X800" also reads as 1280 by
    // 0.
    height = comma == std::string::npos ? 0 : leadingNumber(joined.substr(comma + 1));
}

}  // namespace

int leadingInt(const std::string& text) {
    errno = 0;
    // "12abc" gives 12 and text without leading digits gives 0. strtoll stops at the limits of
    // long long, so even longer numbers end at INT_MAX or INT_MIN below.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

double leadingNumber(const std::string& text) {
    // The C locale fixes the decimal point: under a locale with a decimal comma, plain strtod
    // would read "0.5" as 0.
    const double value = strtod_l(text.c_str(), nullptr, cLocale());
    // "inf", "nan" and overflowing input such as "1e999" become 0, so callers can calculate with
    // the result.
    return std::isfinite(value) ? value : 0;
}

const char* launchHelp() {
    // Written by hand apart from the parsing below, so a new option has to be added in both
    // places.
    return "Usage: Tarvel [options] [project.tarvel]\n"
           "\n"
           "Opens the groovebox; a project file given opens in it.\n"
           "\n"
           "Options:\n"
           "  --help, -h                 print these options and exit\n"
           "  --qa-seconds N             a QA run of N seconds (the fixture song, a report at the end)\n"
           "  --qa-output DIR            where a QA or perf run writes (default output/native-qa)\n"
           "  --background-qa            run without showing a window or needing a display\n"
           "  --editor-qa-output DIR     run the editor QA one second after the launch\n"
           "  --phrase-qa-output DIR     with --background-qa: run the phrase QA\n"
           "  --still-output FILE        with --background-qa: write a still of the window\n"
           "  --still-example N          the example song the still shows\n"
           "  --session-dir DIR          keep the recovery copy in DIR\n"
           "  --agent-socket PATH        serve agents on PATH instead of the default socket\n"
           "  --promo TEXT               with --background-qa: capture a promo of TEXT\n"
           "  --perf SCENARIO            a performance run: idle, knob, scroll, hover, all, room, find,\n"
           "                             type, list, wheel or open; writes perf.json\n"
           "  --perf-seconds S           its measured length (default 10)\n"
           "  --perf-example N           play example song N (default 0: the fixture song)\n"
           "  --perf-at F                start playing at this fraction of the song (default 0.5)\n"
           "  --perf-track N             open Track N (1 to 16)\n"
           "  --perf-no-lanes            turn the example song's automation lanes off\n"
           "  --perf-window WxH          the window's size in points\n"
           "\n"
           "The command line is the program `tarvel`; `tarvel help` lists its commands.\n";
}

LaunchOptions readLaunchOptions(const std::vector<std::string>& args) {
    LaunchOptions options;
    // args[0] is the program's name, so each scan starts at 1.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--background-qa") options.backgroundQA = true;
    // The bound i + 1 leaves out an option standing last without a value. The break makes the
    // first occurrence count, whereas in the walk below a repeated option overwrites the earlier
    // one.
    for (std::size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "--phrase-qa-output") {
            options.hasPhraseQAOutput = true;
            options.phraseQAOutput = args[i + 1];
            break;
        }

    std::size_t i = 1;
    while (i < args.size()) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        const std::string value = hasValue ? args[i + 1] : std::string();
        // Applies the value and steps over both words, or returns false without moving when no
        // value follows; the option is then ignored. The value is taken as it stands, even with a
        // leading dash.
        auto take = [&](auto apply) {
            if (!hasValue) return false;
            apply();
            i += 2;
            return true;
        };
        // Stays false for flags without a value, such as --help, so the step at the end of the
        // loop moves past them.
        bool consumed = false;
        if (a == "--qa-seconds") consumed = take([&] { options.qaSeconds = leadingInt(value); });
        else if (a == "--qa-output") consumed = take([&] { options.qaOutput = value; });
        else if (a == "--editor-qa-output") consumed = take([&] { options.editorQAOutput = value; });
        else if (a == "--session-dir") consumed = take([&] { options.sessionDir = value; });
        else if (a == "--agent-socket") consumed = take([&] { options.agentSocket = value; });
        else if (a == "--still-output") consumed = take([&] { options.stillOutput = value; });
        else if (a == "--still-example") consumed = take([&] { options.stillExample = leadingInt(value); });
        else if (a == "--promo") consumed = take([&] { options.promo = value; });
        else if (a == "--perf")
            consumed = take([&] {
                options.perf = true;
                options.perfScenario = value;
            });
        else if (a == "--perf-seconds") consumed = take([&] { options.perfSeconds = leadingNumber(value); });
        else if (a == "--perf-example") consumed = take([&] { options.perfExample = leadingInt(value); });
        else if (a == "--perf-at") consumed = take([&] { options.perfAt = leadingNumber(value); });
        else if (a == "--perf-track") consumed = take([&] { options.perfTrack = leadingInt(value); });
        else if (a == "--perf-no-lanes") options.perfNoLanes = true;
        else if (a == "--help" || a == "-h") options.help = true;
        else if (a == "--perf-window")
            consumed = take([&] { readSize(value, options.perfWindowWidth, options.perfWindowHeight); });
        else if (a == "--phrase-qa-output" && hasValue) {
            // Read above; its value is not a file to open.
            i += 2;
            // Both words are skipped here; otherwise the directory would reach the next branch and
            // become openFile.
            consumed = true;
        } else if (options.openFile.empty() && !a.empty() && a[0] != '-') options.openFile = a;
        // An unknown option is stepped over by itself, so a plain word after it can still become
        // openFile. The first such word wins.
        if (!consumed) ++i;
    }

    // Runs after the walk, so with --perf this length replaces --qa-seconds wherever that stood.
    if (options.perf) {
        // A length past any real run would overflow the run's whole seconds (and its deadline).
        options.perfSeconds = std::clamp(options.perfSeconds, 0.0, kMaxPerfSeconds);
        // Fractions are dropped before the extra 60 are added: length and warm-up summing to 12.7
        // give 72.
        const double total = std::trunc(options.perfSeconds + kPerfWarmUp) + 60;
        // Converting a double outside int's range is undefined, so the limits are tested before
        // the cast.
        options.qaSeconds = total >= INT_MAX ? INT_MAX : total <= INT_MIN ? INT_MIN : int(total);
    }
    return options;
}

}  // namespace kelvo::app
