// The app's launch options and the four kinds of run they make (normal, QA, background QA, perf).
#pragma once

#include <string>
#include <vector>

namespace kelvo::app {

struct LaunchOptions {
    bool backgroundQA = false;
    int qaSeconds = 0;  // 1 or more makes a QA run; a perf run derives it from its length
    std::string qaOutput;
    std::string editorQAOutput;
    std::string sessionDir;
    std::string agentSocket;
    std::string stillOutput;
    int stillExample = 0;
    std::string promo;

    bool perf = false;
    std::string perfScenario;
    double perfSeconds = 10;
    int perfExample = 0;
    double perfAt = 0.5;
    int perfTrack = -1;
    bool perfNoLanes = false;
    double perfWindowWidth = 0;
    double perfWindowHeight = 0;

    bool hasPhraseQAOutput = false;
    std::string phraseQAOutput;

    // The first bare argument: a project file handed over at start (a desktop entry's %f).
    std::string openFile;

    // `--help` or `-h` where an option stands (not as another option's value): print and exit.
    bool help = false;

    bool qaRun() const { return qaSeconds >= 1; }
    // The default agent server needs qaSeconds exactly 0: a negative value is a normal run without it.
    bool defaultAgentServer() const { return qaSeconds == 0 && !backgroundQA; }
};

inline constexpr double kPerfWarmUp = 1.0;
// The longest a perf run may measure: a year.
inline constexpr double kMaxPerfSeconds = 365.0 * 24 * 3600;
inline constexpr const char* kDefaultQAOutput = "output/native-qa";

// Reads the process arguments (args[0] is the program). A perf run gets its qaSeconds here too.
LaunchOptions readLaunchOptions(const std::vector<std::string>& args);

// What `Tarvel --help` prints: the launch options, one a line, and where the command line is.
const char* launchHelp();

// A leading decimal number, 0 when there is none; read without the process locale.
int leadingInt(const std::string& text);
double leadingNumber(const std::string& text);

}  // namespace kelvo::app
