// Where the app keeps its settings: ${XDG_CONFIG_HOME:-$HOME/.config}/Tarvel/Tarvel.conf, the keys
// under their own names. What the stored values mean is decided here without Qt; reading and
// writing the file, and asking the desktop for its colour scheme, are the Qt side.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace kelvo::app {

// A relative XDG_CONFIG_HOME is ignored, as the base-directory rules ask.
std::string settingsFile();

inline constexpr const char* kScreenInkMonoKey = "ScreenInkMono";
inline constexpr const char* kKnobControlKey = "KnobControl";
inline constexpr const char* kCancelSpeakersKey = "CancelSpeakersInMic";
inline constexpr const char* kAppearanceKey = "Appearance";
// Linux has no system-wide ask to reduce motion: the app keeps its own.
inline constexpr const char* kReduceMotionKey = "ReduceMotion";
// The Voice take's own click on the count-in and the take.
inline constexpr const char* kPhraseClickKey = "PhraseClick";

// The stored texts as found; a missing key is none.
struct StoredValues {
    std::optional<std::string> knobControl;
    std::optional<std::string> cancelSpeakers;
    std::optional<std::string> appearance;
    std::optional<std::string> reduceMotion;
};

struct KnobAndMic {
    bool knobTurn = false;
    bool cancelSpeakers = true;
    bool reducedMotion = false;
};

// A background QA run reads nothing: drag knobs and speaker cancelling on.
KnobAndMic readSettings(const StoredValues& stored, bool backgroundQA);
// A stored bool: "true"/"false" and "1"/"0" in any case; anything else is none.
std::optional<bool> storedBool(const std::string& text);

// The appearance index: 0 "dark", 1 "light", 2 "system"; the environment's text first, then
// dark in a background QA run, then the stored text; unknown texts are dark.
int appearanceChoice(const char* environment, const std::optional<std::string>& stored, bool backgroundQA);
const char* appearanceName(int choice);

// The desktop's colour scheme as the portal says it: unknown (no portal), no preference, dark or
// light.
enum class DesktopScheme { unknown = -1, none = 0, dark = 1, light = 2 };
// Whether the window shows light: "system" follows the desktop and is dark when it says nothing.
bool lightShown(int choice, DesktopScheme desktop);

// The Qt side: the file's values, and storing one setting.
StoredValues loadStoredValues();
// One stored text as found; none when the key is missing.
std::optional<std::string> loadStoredText(const char* key);
void storeSetting(const char* key, const std::string& text);
void storeSetting(const char* key, bool on);

// Reads the settings at launch and sets speaker cancelling and reduced motion from them.
KnobAndMic loadSettings(bool backgroundQA);

// The process's one reduced-motion flag: cues appear at once, hints and tips go without a fade,
// the record button and recorded knobs do not pulse, recorded notes get no fresh outline.
bool reducedMotion();
void setReducedMotion(bool on);

// The desktop portal's colour scheme, read at once and followed while this lives. Without a
// session bus or a portal the scheme stays unknown.
class DesktopSchemeWatch : public QObject {
public:
    explicit DesktopSchemeWatch(std::function<void(DesktopScheme)> changed, QObject* parent = nullptr);
    DesktopScheme scheme() const { return scheme_; }
    // One blocking read with a short time limit.
    static DesktopScheme readNow();
    // The portal's answer as a scheme (values outside 0..2 are unknown).
    static DesktopScheme fromPortal(unsigned value);

private:
    void reread();

    std::function<void(DesktopScheme)> changed_;
    DesktopScheme scheme_ = DesktopScheme::unknown;
};

}  // namespace kelvo::app
