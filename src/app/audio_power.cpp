/*
 * Orders the host calls around an audio start, a sleep and a wake, and words the resulting state
 * for the speaker button. startAudio keeps the last failure in error_, restartAudio wraps it
 * between the host's before and after steps, and didWake restarts only after a willSleep.
 */
#include "app/audio_power.h"

#include "app/controller_state.h"

namespace kelvo::app {

bool audioRestartDue(int change, bool playing, bool phraseBusy, bool microphoneOpen) {
    if (change == 2) return true;
    return change == 1 && !playing && !phraseBusy && !microphoneOpen;
}

std::string audioOffHint(const std::string& error) { return "Audio off · " + error + " · click to try again"; }

SpeakerLook speakerLook(const std::string& audioError, bool muted) {
    SpeakerLook look;
    const bool error = !audioError.empty();
    look.lit = error || muted;
    look.failed = error;
    look.icon = error || muted ? "mute" : "sound";
    if (error) {
        // The text is not empty here, so back() is valid. "No device" gains a full stop, "No
        // device." keeps its own, and invalid UTF-8 shows as "?.".
        std::string text = validUtf8(audioError.data(), audioError.size()) ? audioError : "?";
        if (text.back() != '.') text += '.';
        look.tip = "Speaker\nAudio is off: " + text + "\nClick to try again.";
    } else if (muted) {
        look.tip = "Speaker\nThe output is muted.\nClick to hear it.";
    } else {
        look.tip = "Speaker\nMutes everything the app plays.\nThe project doesn't change.";
    }
    return look;
}

bool AudioPower::startAudio(PowerHost& host, bool announce) {
    std::string error;
    const bool ok = host.startHost(error);
    if (ok) host.started();
    // Kept for the comparison below: unannounced, a repeated failure with the same text stays
    // silent. A success clears error_, so the same failure later counts as new.
    const std::string previous = error_;
    if (ok) error_.clear();
    else error_ = error.empty() ? std::string(kDefaultAudioError) : error;
    host.refreshOutput();
    if (!ok && (announce || error_ != previous)) host.hint(audioOffHint(error_));
    return ok;
}

void AudioPower::restartAudio(PowerHost& host, bool announce) {
    host.beforeRestart();
    host.releaseKeys();
    const bool ok = startAudio(host, announce);
    host.afterRestart(ok);
}

void AudioPower::willSleep(PowerHost& host, bool modeOpen, bool recording, bool gesture) {
    if (modeOpen) host.suspendSession();
    if (recording) host.finishRecording();
    host.forgetShortcutKeys();
    if (gesture) host.cancelGesture();
    sleeping_ = true;
    host.releaseKeys();
    // The stop comes last, after the session, recording, gesture and keys have been ended.
    host.stopHost();
}

void AudioPower::didWake(PowerHost& host) {
    // logind's wake and the clocks' jump may both report one sleep.
    if (!sleeping_) return;
    // Cleared before the restart, so a second wake report does nothing even when this start fails.
    sleeping_ = false;
    restartAudio(host, false);
}

}  // namespace kelvo::app
