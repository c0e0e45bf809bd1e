/*
 * Reads, interprets and writes the app's INI settings, and follows the desktop's colour scheme
 * over D-Bus. Texts are fetched as found and given a meaning by readSettings and appearanceChoice,
 * which touch neither file nor bus; loadSettings then applies the result to the microphone input
 * and the reduced-motion flag. DesktopSchemeWatch blocks for a first value when built. After that
 * a change signal starts an asynchronous read, and the callback runs only if the scheme differs
 * from the last one.
 */
#include "app/stored_settings.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QSettings>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "audio/microphone_recorder.h"
#include "platform/folders.h"

namespace kelvo::app {

namespace {

// The position is the choice index that appearanceChoice, appearanceName and lightShown share, so
// the order cannot change in one place alone.
constexpr const char* kNames[3] = {"dark", "light", "system"};
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kSchemeKey = "color-scheme";
// The limit is for one call. readNow may make two, so a silent portal can hold its caller for
// about 800 ms.
constexpr int kPortalTimeoutMs = 400;

// Opened anew for each use: QSettings writes unsaved changes when destroyed, so a stored value
// goes out as the storing function returns.
QSettings openSettings() { return {QString::fromStdString(settingsFile()), QSettings::IniFormat}; }

std::optional<std::string> storedText(QSettings& settings, const char* key) {
    // Keeps a missing key apart from one stored with an empty text.
    if (!settings.contains(key)) return std::nullopt;
    return settings.value(key).toString().toStdString();
}

// ReadOne answers the value in a variant; the older Read wraps it in a second one.
DesktopScheme schemeOf(const QVariant& answer) {
    QVariant value = answer;
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned scheme = value.toUInt(&ok);
    // An answer that does not convert to a number counts as unknown.
    return ok ? DesktopSchemeWatch::fromPortal(scheme) : DesktopScheme::unknown;
}

QDBusMessage schemeCall(const char* method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kPortalSettings, method);
    call << QString(kAppearanceNamespace) << QString(kSchemeKey);
    return call;
}

}  // namespace

std::string settingsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base =
        config && config[0] == '/' ? std::string(config) : platform::joinPath(platform::homeFolder(), ".config");
    return platform::joinPath(platform::joinPath(base, "Tarvel"), "Tarvel.conf");
}

std::optional<bool> storedBool(const std::string& text) {
    std::string lower = text;
    // tolower is undefined for negative chars, so each byte is passed as unsigned.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "true" || lower == "1") return true;
    if (lower == "false" || lower == "0") return false;
    return std::nullopt;
}

KnobAndMic readSettings(const StoredValues& stored, bool backgroundQA) {
    KnobAndMic settings;
    if (backgroundQA) return settings;
    settings.knobTurn = stored.knobControl && *stored.knobControl == "turn";
    // A text storedBool cannot read keeps the field's default: "maybe" leaves cancelSpeakers true.
    if (stored.cancelSpeakers)
        if (const std::optional<bool> on = storedBool(*stored.cancelSpeakers)) settings.cancelSpeakers = *on;
    if (stored.reduceMotion)
        if (const std::optional<bool> on = storedBool(*stored.reduceMotion)) settings.reducedMotion = *on;
    return settings;
}

int appearanceChoice(const char* environment, const std::optional<std::string>& stored, bool backgroundQA) {
    std::string text;
    // An environment text wins even when it is no known name: "blue" gives 0, dark, although
    // "light" is stored.
    if (environment) text = environment;
    else if (backgroundQA) text = "dark";
    else if (stored) text = *stored;
    for (int i = 0; i < 3; ++i)
        if (text == kNames[i]) return i;
    return 0;
}

// An index out of range takes the nearest name: 7 gives "system".
const char* appearanceName(int choice) { return kNames[std::clamp(choice, 0, 2)]; }

bool lightShown(int choice, DesktopScheme desktop) {
    if (choice == 1) return true;
    if (choice == 2) return desktop == DesktopScheme::light;
    return false;
}

StoredValues loadStoredValues() {
    QSettings settings = openSettings();
    // Filled by position: the order must match StoredValues' fields, which share one type, so a
    // swap would still compile.
    return {storedText(settings, kKnobControlKey), storedText(settings, kCancelSpeakersKey),
            storedText(settings, kAppearanceKey), storedText(settings, kReduceMotionKey)};
}

std::optional<std::string> loadStoredText(const char* key) {
    QSettings settings = openSettings();
    return storedText(settings, key);
}

void storeSetting(const char* key, const std::string& text) {
    QSettings settings = openSettings();
    settings.setValue(key, QString::fromStdString(text));
}

// Comes back from the file as "true" or "false", which storedBool reads. A bare string literal as
// second argument would pick this overload, because pointer to bool is a built-in conversion; text
// has to arrive as a std::string.
void storeSetting(const char* key, bool on) {
    QSettings settings = openSettings();
    settings.setValue(key, on);
}

KnobAndMic loadSettings(bool backgroundQA) {
    // A background QA run does not even open the file.
    const KnobAndMic settings = readSettings(backgroundQA ? StoredValues{} : loadStoredValues(), backgroundQA);
    AudioInput::setCancelSpeakers(settings.cancelSpeakers);
    setReducedMotion(settings.reducedMotion);
    return settings;
}

namespace {
bool reducedMotionFlag = false;
}  // namespace

bool reducedMotion() { return reducedMotionFlag; }
void setReducedMotion(bool on) { reducedMotionFlag = on; }

DesktopScheme DesktopSchemeWatch::fromPortal(unsigned value) {
    // Checked before the cast, as a large unsigned value could otherwise turn into a negative int.
    return value <= 2 ? DesktopScheme(int(value)) : DesktopScheme::unknown;
}

DesktopScheme DesktopSchemeWatch::readNow() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return DesktopScheme::unknown;
    for (const char* method : {"ReadOne", "Read"}) {
        const QDBusMessage reply = bus.call(schemeCall(method), QDBus::Block, kPortalTimeoutMs);
        // An error, a timeout or an empty reply to ReadOne leads on to Read.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return schemeOf(reply.arguments().first());
    }
    return DesktopScheme::unknown;
}

DesktopSchemeWatch::DesktopSchemeWatch(std::function<void(DesktopScheme)> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    // The first value does not go through the callback; the owner gets it from scheme().
    scheme_ = readNow();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The signal carries the new value, but a slot of our own would need the meta-object
    // compiler: a plain action's trigger() hears it, and the value is read again.
    auto* relay = new QAction(this);
    connect(relay, &QAction::triggered, this, [this] { reread(); });
    bus.connect(kPortal, kPortalPath, kPortalSettings, "SettingChanged",
                {QString(kAppearanceNamespace), QString(kSchemeKey)}, QString(), relay, SLOT(trigger()));
}

void DesktopSchemeWatch::reread() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Does not block, as it runs from the event loop. The watcher is a child of this object, so it
    // goes too if the object is destroyed before the answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(schemeCall("ReadOne"), kPortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        // A failed read keeps the last known scheme.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        const DesktopScheme scheme = schemeOf(reply.arguments().first());
        if (scheme == scheme_) return;
        // Set before the callback, so scheme() already gives the new value inside it.
        scheme_ = scheme;
        if (changed_) changed_(scheme);
    });
}

}  // namespace kelvo::app
