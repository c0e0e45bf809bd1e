#include "app/kelvo_controller.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iomanip>

#include "app/stored_settings.h"
#include "audio/library.h"
#include "engine/engine.h"
#include "files/project_file.h"
#include "platform/dispatch.h"
#include "platform/folders.h"
#include "sound/new_song.h"

namespace kelvo {

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a handler; the event loop reads the byte.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

QString qs(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

class KelvoController::EngineLink : public app::TickEngine {
public:
    explicit EngineLink(AudioHost& audio) : audio_(audio) {}
    Engine* get() const { return dynamic_cast<Engine*>(audio_.engine()); }
    bool submitProject(const Project& project) override { return get()->submitProject(project); }
    bool readTelemetry(Telemetry& out) override { return get()->readTelemetry(out); }

private:
    AudioHost& audio_;
};

KelvoController::KelvoController(ControlKit& kit, app::AgentServerPort agentServer)
    : kit_(kit),
      state_(std::make_unique<app::ControllerState>()),
      audio_([](double rate) { return std::make_unique<Engine>(rate); }),
      samples_([] { return uptime(); }),
      agentPort_(std::move(agentServer)),
      engineLink_(std::make_unique<EngineLink>(audio_)) {
    state_->hooks = this;
}

KelvoController::~KelvoController() {
    stopAgentServer();
    if (timer_) timer_->stop();
    controls_.clear();
    if (window_) delete window_.data();
    if (recovery_) recovery_->wait();
    audio_.stop();
    dispatch::setMainWakeup(nullptr);
    if (signalNotifier_) {
        for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
    }
    state_->hooks = nullptr;
}

double KelvoController::uptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool KelvoController::launch(const std::vector<std::string>& args) {
    app::ControllerState& s = *state_;
    s.resetSelection();
    makeProject(s.project);
    clockStart_ = uptime();

    // The main queue runs on the Qt event loop (and on every tick, for blocks posted with a delay).
    dispatch::setMainWakeup([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { dispatch::runMainOnce(); }, Qt::QueuedConnection);
    });
    recovery_ = std::make_unique<app::RecoveryWriter>();

    const std::string support = platform::dataFolder();
    app::makeFolders(support);
    s.recoveryPath = platform::joinPath(support, "Recovery.tarvel");

    options_ = app::readLaunchOptions(args);
    schedule_.immediate = options_.backgroundQA;
    ticks_.backgroundQA = options_.backgroundQA;
    ticks_.qaSeconds = options_.qaSeconds;
    if (!options_.sessionDir.empty()) {
        app::makeFolders(options_.sessionDir);
        s.recoveryPath = options_.sessionDir + "/Recovery.tarvel";
    }
    if (!options_.openFile.empty()) openFile(options_.openFile);
    if (options_.perf) audio_.setMuted(true);

    // One process per recovery file: the lock sits beside it, taken before the file is read.
    if (options_.qaRun()) {
        s.recoveryPath = (options_.qaOutput.empty() ? std::string(app::kDefaultQAOutput) : options_.qaOutput) +
                         "/qa-recovery.tarvel";
        app::makeFolders(s.recoveryPath.substr(0, s.recoveryPath.rfind('/')));
    }
    {
        const std::size_t slash = s.recoveryPath.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : s.recoveryPath.substr(0, slash);
        std::string error;
        bool elsewhere = false;
        if (!instance_.acquire(folder + "/instance.lock", error, elsewhere) && elsewhere) {
            std::fputs("Tarvel is already running\n", stderr);
            exitCode_ = 1;
            return false;
        }
    }

    app::LaunchChoice choice = app::chooseLaunchProject(s, options_, launchProjectPath_);
    if (options_.qaRun()) {
        qaTimings_.open(options_.qaOutput + "/callback-timings.csv", std::ios::out | std::ios::trunc);
        qaTimings_ << std::setprecision(17) << "callback,host_ns,sample_time,frames,render_ns\n";
    }

    std::string library = Library::defaultDirectory();
    if (options_.qaRun() || options_.backgroundQA) {
        std::string base = options_.sessionDir;
        if (base.empty() && options_.qaRun()) base = options_.qaOutput;
        if (base.empty()) {
            // A private folder, not a guessable name in a shared /tmp.
            std::string error;
            base = app::makePrivateTemporaryFolder("kelvo-qa-", error);
        }
        if (!base.empty()) library = base + "/Samples";
    }
    samples_.open(library);
    const std::string presets = library != Library::defaultDirectory()
                                    ? library.substr(0, library.rfind('/')) + "/Presets"
                                    : preset::PresetLibrary::defaultDirectory();
    presetLibrary_ = std::make_unique<preset::PresetLibrary>(presets);
    {
        std::string ignored;
        presetLibrary_->reload(ignored);
    }

    buildWindow();
    launched_ = true;
    refresh();
    startAudio();
    if (window_ && QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        window_->move(frame.topLeft());
    }

    if (window_) {
        if (options_.perf) {
            window_->show();
            window_->lower();
        } else if (!options_.backgroundQA) {
            window_->show();
            if (QGuiApplication::platformName() != "offscreen") {
                window_->raise();
                window_->activateWindow();
            }
        }
    }
    scheduleQA();
    for (const std::string& text : choice.hints) hint(text, 1);
    if (!choice.openError.empty()) showError("Cannot open project", choice.openError);

    // A QA run serves agents only on a socket it was given.
    if (!options_.agentSocket.empty()) startAgentServer(options_.agentSocket);
    else if (options_.defaultAgentServer() && agentPort_) startAgentServer(agentPort_.defaultPath());

    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(1000 / 30);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (sleepWatch_.woke(app::boottimeSeconds(), app::monotonicSeconds())) {
            // Slept without being told: the device went away under the stream meanwhile.
            willSleep();
            didWake();
        }
        tickAt(uptime());
    });
    timer_->start();

    screenMono_ = QSettings(QString::fromStdString(app::settingsFile()), QSettings::IniFormat)
                      .value(app::kScreenInkMonoKey, false)
                      .toBool();
    qaStarted_ = uptime();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    qaCpuStart_ = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    sleepWatch_.woke(app::boottimeSeconds(), app::monotonicSeconds());
    watchSleep();
    watchTerminationSignals();
    return true;
}

void KelvoController::scheduleQA() {
    // The QA harnesses are not part of this build; a run that asks for one says so and fails.
    auto missing = [this](const char* text) {
        QTimer::singleShot(1000, this, [this, text] {
            std::fputs(text, stderr);
            std::fflush(stderr);
            endProcess(3);
        });
    };
    auto makeParent = [](const std::string& path) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) app::makeFolders(path.substr(0, slash));
    };
    if (!options_.editorQAOutput.empty()) {
        makeParent(options_.editorQAOutput);
        missing("This Tarvel has no editor QA; run build/Tarvel (KELVO_QA)\n");
    }
    if (options_.hasPhraseQAOutput && options_.backgroundQA) {
        makeParent(options_.phraseQAOutput);
        missing("This Tarvel has no Voice QA; run build/Tarvel (KELVO_QA)\n");
    }
    // A background run that was asked for a still or a promo capture would otherwise run on
    // forever having made nothing.
    if (!options_.stillOutput.empty() && options_.backgroundQA) missing("This Tarvel cannot take stills yet\n");
    if (!options_.promo.empty() && options_.backgroundQA) missing("This Tarvel has no promo capture yet\n");
}

void KelvoController::buildWindow() {
    window_ = kit_.makeWindow(*this);
    const int visible =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().height() : 1000;
    window_->resize(1180, std::clamp(visible - 60, 860, 940));
    window_->setMinimumSize(1120, 860);
    window_->setWindowTitle("Tarvel");

    const app::ControllerState& s = *state_;
    field(app::projectName(s.project), 715);
    const std::pair<const char*, int> buttons[] = {
        {"New", 6},        {"Open", 7},   {"Save", 8},        {"Export", 9}, {"Undo", 10},  {"Redo", 11},
        {"?", 12},         {"Play", 1},   {"Stop", 2},        {"Live", 3},   {"Click", 4},  {"Count-in", 5},
        {"Copy step", 13}, {"Paste", 14}, {"Clear step", 15}, {"Oct −", 16}, {"Oct +", 17}, {"Audio ↻", 18}};
    for (const auto& [title, tag] : buttons) button(title, tag);
    const std::pair<const char*, int> fields[] = {{"120", 710}, {"53", 711}, {"100", 712}, {"0.75", 713}, {"48", 714}};
    for (const auto& [text, tag] : fields) field(text, tag);
    labels_[710] = label("BPM");
    labels_[711] = label("SWING");
    const std::pair<int, const char*> names[] = {{710, "Tempo in BPM"},
                                                 {711, "Swing percent"},
                                                 {712, "Note velocity"},
                                                 {713, "Note length in steps"},
                                                 {714, "MIDI note pitch"}};
    for (const auto& [tag, name] : names)
        for (const QPointer<QWidget>& made : madeWidgets_)
            if (made && made->property("tag").toInt() == tag) made->setAccessibleName(name);
    popup({"16 steps", "32 steps", "64 steps"}, 702);
    popup(app::exampleItems(), 701);
    registerControl(716, kit_.volumeSlider(s.project.master, 716));
    for (int i = 0; i < kMaxTracks; ++i) {
        button(app::trackButtonTitle(i), 200 + i);
        button("M", 400 + i);
        button("S", 500 + i);
    }
    for (int k = 0; k < 4; ++k) field("0", 800 + k);
}

void KelvoController::registerControl(int tag, const MadeControl& made) {
    if (made.widget) {
        made.widget->setProperty("tag", tag);
        madeWidgets_.emplace_back(made.widget);
    }
    if (made.control) controls_[tag] = made.control;
}

MadeControl KelvoController::button(const std::string& title, int tag) {
    MadeControl made = kit_.button(title, tag);
    registerControl(tag, made);
    return made;
}

MadeControl KelvoController::makeField(int tag, double size, int alignment, bool sendsAction) {
    return kit_.field(tag, size, alignment, sendsAction);
}

MadeControl KelvoController::field(const std::string& text, int tag) {
    MadeControl made = makeField(tag, 11, tag == 715 ? 0 : 1, true);
    if (made.widget) made.widget->setParent(kit_.root());
    if (made.control) made.control->setText(text);
    registerControl(tag, made);
    return made;
}

QWidget* KelvoController::label(const std::string& text) { return kit_.label(text); }

MadeControl KelvoController::popup(const std::vector<std::string>& items, int tag) {
    MadeControl made = kit_.popup(items, tag);
    registerControl(tag, made);
    return made;
}

void KelvoController::refresh() {
    if (!launched_) return;
    if (app::guardMacroMapping(*state_)) return;
    if (schedule_.deferRefresh && !schedule_.immediate) {
        schedule_.refreshPending = true;
        return;
    }
    schedule_.refreshPending = false;
    schedule_.viewportPending = false;
    app::refreshControls(*state_, schedule_, controls_, window_ ? this : nullptr);
}

void KelvoController::endMap() {
    // The sound panel's Map mode ends here; its own close (the mapping's undo step) comes with it.
    state_->mapMacro = -1;
    state_->mapTrack = -1;
    refreshSoon();
}

void KelvoController::setTouch(int row, int target, float value, bool) {
    if (row < 0 || row >= int(state_->touched.size()) || target < 0 || target >= 192) return;
    state_->touched[row].set(target);
    if (Engine* engine = engineLink_->get()) engine->setTouch(row, target, value, true);
}

void KelvoController::transportLightsMoved() { redrawStepKeys(); }

void KelvoController::redrawStepKeys() {
    for (const QPointer<QWidget>& made : madeWidgets_) {
        if (!made) continue;
        const int tag = made->property("tag").toInt();
        if (tag >= 1100 && tag < 1116) made->update();
    }
}

bool KelvoController::windowShown() { return window_ && window_->isVisible() && !window_->isMinimized(); }

void KelvoController::refreshViewport() {
    schedule_.viewportPending = false;
    redrawStepKeys();
}

void KelvoController::refreshSoon() {
    if (schedule_.immediate) refresh();
    else schedule_.refreshPending = true;
}

void KelvoController::refreshViewportSoon() {
    if (schedule_.immediate) refreshViewport();
    else schedule_.viewportPending = true;
}

void KelvoController::action(int tag) {
    app::ControllerState& s = *state_;
    if ((tag == 1 || tag == 2) && s.touchActive) {
        // An automation touch ends with the transport's change, as its own undo step.
        s.touchActive = false;
        endEdit();
    }
    if (tag == 1) {
        s.playing = !s.playing;
        if (Engine* engine = engineLink_->get()) {
            engine->setCountIn(s.countIn);
            engine->setPlaying(s.playing);
        }
        refresh();
    } else if (tag == 2) {
        for (auto& row : s.touched) row.reset();
        s.playing = false;
        if (Engine* engine = engineLink_->get()) engine->stopPlayback();
        s.telemetry.playing = false;
        s.telemetry.parked = true;
        refresh();
    } else if (tag == 10 || tag == 11) {
        projectUndo(tag == 11);
    } else if (tag == 18) {
        restartAudio();
    } else if (tag >= 200 && tag < 216) {
        if (tag - 200 < activeTrackCount(s.project)) {
            s.bus = -1;
            s.track = tag - 200;
            refresh();
        }
    } else if ((tag >= 400 && tag < 416) || (tag >= 500 && tag < 516)) {
        Track& t = s.project.tracks[tag % 100];
        beginEdit();
        if (tag < 500) t.mute = !t.mute;
        else t.solo = !t.solo;
        changed();
        endEdit();
    }
}

void KelvoController::endProcess(int code) {
    exitCode_ = code;
    quitting_ = true;
    if (timer_) timer_->stop();
    // Through the event loop, so the application and its windows are torn down in order; before
    // the loop runs, the exit waits for it.
    QTimer::singleShot(0, [code] { QCoreApplication::exit(code); });
}

void KelvoController::beep() {
    ++beepCount_;
    if (!options_.backgroundQA) QApplication::beep();
}

void KelvoController::hint(const std::string& text, int kind) {
    hintText_ = text;
    hintKind_ = kind;
    std::fprintf(stderr, "Tarvel: %s\n", text.c_str());
}

void KelvoController::showError(const std::string& message, const std::string& detail) {
    const std::string shown = app::validUtf8(detail.data(), detail.size()) ? detail : "?";
    if (options_.backgroundQA) {
        std::fprintf(stderr, "%s: %s\n", message.c_str(), shown.c_str());
        std::fflush(stderr);
        endProcess(2);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, "Tarvel", qs(message), QMessageBox::Ok, window_);
    box->setInformativeText(qs(shown));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void KelvoController::tickAt(double now) {
    dispatch::runMainOnce();
    app::tick(*state_, schedule_, ticks_, *this, now);
}

app::TickEngine* KelvoController::engine() { return engineLink_->get() ? engineLink_.get() : nullptr; }

bool KelvoController::popTiming(AudioHost::Timing& timing) { return audio_.popTiming(timing); }

void KelvoController::logTiming(const AudioHost::Timing& timing) {
    if (!qaTimings_.is_open()) return;
    qaTimings_ << timing.sequence << ',' << timing.hostNs << ',' << timing.sampleTime << ',' << timing.frames << ','
               << timing.renderNs << '\n';
}

void KelvoController::queueRecovery() { recovery_->queue(*state_); }

bool KelvoController::outputOpen() { return audio_.engine() != nullptr; }

bool KelvoController::restartDue() {
    const int change = audio_.deviceChange();
    // Another device at once; a new rate only while nothing plays.
    return change == 2 || (change == 1 && !state_->playing && !state_->telemetry.playing);
}

void KelvoController::restartAudio() {
    state_->playing = false;
    startAudio();
    state_->telemetry = Telemetry{};
    refresh();
}

void KelvoController::startAudio() {
    std::string error;
    if (audio_.start(state_->project, error, false)) {
        state_->pendingSubmit = false;
        audioError_.clear();
    } else {
        audioError_ = error;
    }
}

// Qt draws the unsaved mark where the title holds "[*]".
std::string KelvoController::title() const {
    if (!window_) return {};
    QString shown = window_->windowTitle();
    if (shown.endsWith("[*]")) shown.chop(3);
    return shown.toStdString();
}

void KelvoController::setTitle(const std::string& text) {
    if (window_) window_->setWindowTitle(qs(text) + "[*]");
}

std::string KelvoController::representedFile() const {
    return window_ ? window_->windowFilePath().toStdString() : std::string();
}

void KelvoController::setRepresentedFile(const std::string& path) {
    if (window_) window_->setWindowFilePath(qs(path));
}

bool KelvoController::edited() const { return window_ && window_->isWindowModified(); }

void KelvoController::setEdited(bool on) {
    if (window_) window_->setWindowModified(on);
}

bool KelvoController::openFile(const std::string& path) {
    if (options_.backgroundQA) return false;
    if (!window_) {
        launchProjectPath_ = path;
        return true;
    }
    if (!confirmReplace()) return false;
    auto loaded = std::make_unique<Project>();
    std::string error;
    if (!loadProject(path, *loaded, error)) {
        showError("Cannot open project", error);
        return false;
    }
    loadNew(*loaded, path);
    return true;
}

bool KelvoController::confirmReplace() {
    if (!state_->dirty) return true;
    beep();
    hint("Save or undo the changes before opening another song", 1);
    return false;
}

void KelvoController::loadNew(const Project& project, const std::string& path) {
    app::ControllerState& s = *state_;
    audio_.stop();
    s.project = project;
    s.currentPath = path;
    s.undoStack.clear();
    s.redoStack.clear();
    s.dirty = false;
    s.pendingSubmit = true;
    ++s.editRevision;
    startAudio();
    queueRecovery();
    refresh();
}

bool KelvoController::shouldTerminate() {
    // Requests are refused from here on, and a waiting one is answered, so the server's thread
    // never waits on this one while it stops.
    if (agentBridge_) agentBridge_->stop();
    if (Engine* engine = engineLink_->get()) engine->setRecording(false);
    audio_.quiesce();
    recovery_->wait();
    std::string error;
    if (!saveProject(state_->project, state_->recoveryPath, error)) {
        startAudio();
        if (agentBridge_) agentBridge_->resume();
        showError("Recovery save failed", error);
        return false;
    }
    stopAgentServer();
    if (timer_) timer_->stop();
    audio_.stop();
    return true;
}

void KelvoController::requestQuit() {
    if (quitting_) return;
    if (!shouldTerminate()) return;
    quitting_ = true;
    // exit, not quit: quit would ask the windows to close again, and the window's close asks here.
    QCoreApplication::exit(0);
}

bool KelvoController::mouseHeld() const {
    return !options_.backgroundQA && QGuiApplication::mouseButtons() != Qt::NoButton;
}

void KelvoController::runQA(double now) {
    // The QA report is not part of this build: when its time is up the run says so and fails
    // rather than running on without end.
    if (now - qaStarted_ < options_.qaSeconds) return;
    std::fputs("This Tarvel has no QA report yet\n", stderr);
    std::fflush(stderr);
    endProcess(3);
}

void KelvoController::willSleep() {
    ticks_.sleeping = true;
    audio_.stop();
    state_->playing = false;
}

void KelvoController::didWake() {
    // logind's wake and the clocks' jump may both report one sleep.
    if (!ticks_.sleeping) return;
    ticks_.sleeping = false;
    restartAudio();
}

void KelvoController::watchSleep() {
    // A checkable action's setChecked(bool) takes logind's PrepareForSleep argument, so no slot
    // of our own (and no meta-object compiler) is needed.
    sleepRelay_ = new QAction(this);
    sleepRelay_->setObjectName("sleepRelay");
    sleepRelay_->setCheckable(true);
    connect(sleepRelay_, &QAction::toggled, this, [this](bool start) {
        if (start) willSleep();
        else didWake();
    });
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                    "PrepareForSleep", sleepRelay_, SLOT(setChecked(bool)));
}

void KelvoController::startAgentServer(const std::string& path) {
    agentRunning_ = false;
    if (!agentPort_) {
        agentServerError_ = "This build has no agent server";
        return;
    }
    agentBridge_ = std::make_unique<app::AgentBridge>(
        [this](const std::string& method, const json::Json& params) { return agentMethod(method, params); });
    std::string error;
    if (!agentPort_.start(path, agentBridge_->executor(), error)) {
        // The app runs on without agents; the command line reports it as not running.
        agentServerError_ = error;
        agentBridge_.reset();
        return;
    }
    agentRunning_ = true;
    agentSocketPath_ = path;
}

void KelvoController::stopAgentServer() {
    if (agentBridge_) agentBridge_->stop();
    if (agentRunning_) agentPort_.stop();
    agentRunning_ = false;
    agentBridge_.reset();
}

json::Json KelvoController::agentMethod(const std::string& method, const json::Json& params) {
    return app::agentMethod(*state_, *this, agentMark_, method, params);
}

void KelvoController::note(const std::string& text, int kind) {
    hint(text, kind);
    refreshAgentMark();
}

bool KelvoController::busyElsewhere() const {
    // A drag in any view holds a button; a modal dialog or an open menu runs a nested event loop
    // that would run the request in the middle of it.
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() || mouseHeld();
}

std::string KelvoController::version() const { return std::string(TARVEL_APP_VERSION) + " ()"; }

void KelvoController::refreshAgentMark() { app::refreshAgentMark(agentMark_, uptime(), controls_); }

void KelvoController::watchTerminationSignals() {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        requestQuit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);

    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            if (!shouldTerminate()) manager.cancel();
        });
    }
}

}  // namespace kelvo
