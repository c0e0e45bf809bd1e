// Audio through sleep, wake and device changes, without Qt: when a device change calls for a
// restart, what a start's failure shows, the speaker button's look, and the sleep and wake steps.
#pragma once

#include <string>

namespace kelvo::app {

inline constexpr const char* kDefaultAudioError = "the output did not start";

// 0 nothing, 1 the nominal rate moved, 2 another default device. A rate change waits while the
// user plays, sings or records; another device restarts at once.
bool audioRestartDue(int change, bool playing, bool phraseBusy, bool microphoneOpen);

// "Audio off · <error> · click to try again".
std::string audioOffHint(const std::string& error);

struct SpeakerLook {
    bool lit = false;
    bool failed = false;
    std::string icon;
    std::string tip;
};
SpeakerLook speakerLook(const std::string& audioError, bool muted);

// What the sleep and wake steps and the audio start ask of the app.
class PowerHost {
public:
    virtual ~PowerHost() = default;
    // Starts the audio host; false with the host's error text.
    virtual bool startHost(std::string& error) = 0;
    virtual void stopHost() = 0;
    virtual void hint(const std::string&) = 0;
    // The speaker button brought in line with the error and the mute.
    virtual void refreshOutput() = 0;
    // The rest of a start: the engine's switches, the song handed over.
    virtual void started() = 0;
    virtual void suspendSession() = 0;
    virtual void finishRecording() = 0;
    virtual void forgetShortcutKeys() = 0;
    // The open pointer gesture taken back (its transaction with it).
    virtual void cancelGesture() = 0;
    virtual void releaseKeys() = 0;
    // A restart's steps around the start: touches closed, keys released, telemetry reset.
    virtual void beforeRestart() = 0;
    virtual void afterRestart(bool) = 0;
};

class AudioPower {
public:
    // Starts audio; a failure's hint shows when asked (announce) or when the error is new.
    bool startAudio(PowerHost& host, bool announce);
    void restartAudio(PowerHost& host, bool announce);
    // The machine goes to sleep: the open session and recorder end, audio stops.
    void willSleep(PowerHost& host, bool modeOpen, bool recording, bool gesture);
    // Woken: audio starts again without a hint. A second wake for one sleep does nothing.
    void didWake(PowerHost& host);

    const std::string& error() const { return error_; }
    bool sleeping() const { return sleeping_; }
    bool muted = false;

private:
    std::string error_;
    bool sleeping_ = false;
};

}  // namespace kelvo::app
