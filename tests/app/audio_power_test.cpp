// Audio through sleep, wake and device changes: the restart rule, the failure hint shown once
// unless asked, the speaker's look, and an injected sleep that stops and restarts audio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/audio_power.h"
#include "app/sleep_watch.h"

namespace kelvo::app {
namespace audio_power_test {

// Counts the calls AudioPower makes and keeps its hints in order. A test sets fail and error to
// choose how the next start ends, and running follows the last successful start or stop.
struct Host : PowerHost {
    bool fail = false;
    std::string error = "No default audio output device";
    bool running = false;
    int starts = 0, stops = 0, releases = 0, suspends = 0, finishes = 0, cancels = 0, refreshes = 0, forgets = 0;
    int beforeRestarts = 0, afterRestarts = 0, startedCalls = 0;
    std::vector<std::string> hints;
    bool startHost(std::string& e) override {
        ++starts;
        // A refused start still counts in starts, hands its text out through e and leaves running
        // as it was.
        if (fail) {
            e = error;
            return false;
        }
        running = true;
        return true;
    }
    void stopHost() override {
        ++stops;
        running = false;
    }
    void hint(const std::string& text) override { hints.push_back(text); }
    void refreshOutput() override { ++refreshes; }
    void started() override { ++startedCalls; }
    void forgetShortcutKeys() override { ++forgets; }
    void beforeRestart() override { ++beforeRestarts; }
    void afterRestart(bool) override { ++afterRestarts; }
    void releaseKeys() override { ++releases; }
    void suspendSession() override { ++suspends; }
    void finishRecording() override { ++finishes; }
    void cancelGesture() override { ++cancels; }
};

// Change 0 asks for no restart and change 2 forces one even while everything is busy. Change 1
// waits for quiet: any one of playing, phrase or mic holds it back. Change 3 gives none, even when
// idle.
TEST(AudioPower, RestartDueTable) {
    struct Case {
        int change;
        bool playing, phrase, mic, due;
    };
    const Case cases[] = {
        {0, false, false, false, false}, {2, true, true, true, true},    {1, false, false, false, true},
        {1, true, false, false, false},  {1, false, true, false, false}, {1, false, false, true, false},
        {3, false, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audioRestartDue(c.change, c.playing, c.phrase, c.mic), c.due)
            << c.change << c.playing << c.phrase << c.mic;
}

TEST(AudioPower, ARepeatedFailureHintsOnceUnlessTheUserAsks) {
    Host host;
    host.fail = true;
    AudioPower power;
    EXPECT_FALSE(power.startAudio(host, false));
    // The same error again, not asked for by the user, adds no hint; the size check below covers
    // both calls.
    EXPECT_FALSE(power.startAudio(host, false));
    ASSERT_EQ(host.hints.size(), 1u);
    EXPECT_EQ(host.hints[0], "Audio off · No default audio output device · click to try again");
    EXPECT_FALSE(power.startAudio(host, true));
    EXPECT_EQ(host.hints.size(), 2u) << "Audio ↻ shows it every time";
    host.error = "Cannot create audio output";
    EXPECT_FALSE(power.startAudio(host, false));
    EXPECT_EQ(host.hints.size(), 3u) << "a new error is shown";
    // An empty error text would leave nothing to show, and an empty error() means that audio is
    // fine, so a fixed sentence takes its place.
    host.error.clear();
    EXPECT_FALSE(power.startAudio(host, false));
    EXPECT_EQ(power.error(), "the output did not start");
    host.fail = false;
    // A successful start clears the stored error, which is what turns the speaker back to its
    // normal look.
    EXPECT_TRUE(power.startAudio(host, false));
    EXPECT_TRUE(power.error().empty());
}

TEST(AudioPower, SpeakerLooks) {
    const SpeakerLook failed = speakerLook("Cannot start audio", false);
    EXPECT_TRUE(failed.lit);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.icon, "mute");
    EXPECT_EQ(failed.tip, "Speaker\nAudio is off: Cannot start audio.\nClick to try again.");
    // A failure wins over mute, and a text that already ends in a full stop doesn't get a second
    // one.
    EXPECT_EQ(speakerLook("Gone.", true).tip, "Speaker\nAudio is off: Gone.\nClick to try again.");
    // These two bytes are not valid UTF-8. They show as a single question mark, so the tip stays
    // valid text.
    EXPECT_EQ(speakerLook(std::string("\xff\xfe"), false).tip, "Speaker\nAudio is off: ?.\nClick to try again.");
    const SpeakerLook muted = speakerLook("", true);
    EXPECT_TRUE(muted.lit);
    EXPECT_FALSE(muted.failed);
    EXPECT_EQ(muted.tip, "Speaker\nThe output is muted.\nClick to hear it.");
    const SpeakerLook on = speakerLook("", false);
    EXPECT_FALSE(on.lit);
    EXPECT_EQ(on.icon, "sound");
    EXPECT_EQ(on.tip, "Speaker\nMutes everything the app plays.\nThe project doesn't change.");
}

TEST(AudioPower, AnInjectedSleepAndWakeStopAndRestartAudio) {
    Host host;
    AudioPower power;
    ASSERT_TRUE(power.startAudio(host, false));
    // The boot clock jumps past the monotonic one: the machine slept unannounced.
    SleepWatch watch;
    // The first call just sets the baseline. In the second, the first clock moves by 60 and the
    // other by 1, and the difference counts as a sleep.
    watch.woke(1000, 500);
    ASSERT_TRUE(watch.woke(1060, 501));
    // With all three flags true, the session is suspended, the recording finished and the gesture
    // cancelled, once each. The next test passes false and gets none of them.
    power.willSleep(host, true, true, true);
    EXPECT_FALSE(host.running) << "sleep stops audio";
    EXPECT_TRUE(power.sleeping());
    EXPECT_EQ(host.suspends, 1);
    EXPECT_EQ(host.finishes, 1);
    EXPECT_EQ(host.cancels, 1);
    // At least one, not exactly one: keys may be released more than once on the way to sleep.
    EXPECT_GE(host.releases, 1);
    power.didWake(host);
    EXPECT_TRUE(host.running) << "wake restarts audio";
    EXPECT_FALSE(power.sleeping());
    EXPECT_EQ(host.starts, 2);
    EXPECT_TRUE(host.hints.empty());
    // logind and the clocks may both report the one wake.
    power.didWake(host);
    // The first wake already ended the sleeping state, so a second report starts nothing. The two
    // starts are the one at the top and the one after the wake.
    EXPECT_EQ(host.starts, 2);
}

TEST(AudioPower, AWakeWhoseStartFailsHintsAtOnce) {
    Host host;
    AudioPower power;
    // This start succeeds, so no error is stored and no hint shown before the wake.
    power.startAudio(host, false);
    power.willSleep(host, false, false, false);
    // The counters never go down, so a sum of zero means that each of them is zero.
    EXPECT_EQ(host.suspends + host.finishes + host.cancels, 0);
    host.fail = true;
    power.didWake(host);
    // Nobody asked for this start, yet it hints, because its error differs from the last known
    // state, which was none.
    EXPECT_EQ(host.hints.size(), 1u) << "a new error after the wake";
}

}  // namespace audio_power_test
}  // namespace kelvo::app
