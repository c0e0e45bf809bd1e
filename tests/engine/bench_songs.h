// The two benchmark songs beyond the examples, shared by the render benchmark and the pinned
// render hashes: a stress song that keeps every voice busy and a dense one with every insert on.
#pragma once

#include <cstdint>
#include <memory>

#include "model/arena.h"
#include "model/defaults.h"
#include "model/project.h"
#include "model/sendfx_names.h"

namespace kelvo::test {

// Sixteen Tracks: drums and every synth kind, each melodic Track holding four-note chords so the
// 64 voices stay busy; strips with drive, EQ, MOD FX and ROOM; both sends fed; the master chain on.
inline std::unique_ptr<Project> stressSong() {
    auto p = std::make_unique<Project>();
    p->trackCount = kMaxTracks;
    p->bpm = 120;
    p->sends[0].type = std::uint8_t(FxType::DELAY);
    p->sends[1].type = std::uint8_t(FxType::HALL);
    for (int band = 0; band < 10; ++band) p->eq[std::size_t(band)] = band % 2 == 0 ? 2.0f : -1.5f;
    p->compAmount = 0.5f;
    p->saturation = 0.3f;
    constexpr int kSteps = 128;  // 16 s at 120 BPM
    for (int k = 0; k < kMaxTracks; ++k) {
        Track& tr = p->tracks[std::size_t(k)];
        if (k == 0) {
            tr = defaultTrack(TrackKind::DRUMS);
        } else {
            tr = defaultTrack(TrackKind::MELODIC);
            setSynthKind(tr, SynthKind((k - 1) % kSynthKindCount));
        }
        tr.send1 = 0.25f;
        tr.send2 = 0.3f;
        tr.drive = k % 3 == 0 ? 0.3f : 0;
        tr.eqLow = k % 2 == 0 ? 3.0f : 0;
        tr.eqHigh = k % 4 == 1 ? -2.0f : 0;
        tr.modType = std::uint8_t(k % 6);
        tr.modMix = 0.4f;
        tr.roomMix = k % 4 == 2 ? 0.25f : 0;
        tr.highpass = k % 5 == 1 ? 80.0f : 20.0f;
        const int id = addPattern(*p, k, 16);
        for (int step = 0; step < 16; ++step) {
            Step s{};
            if (k == 0) {
                s.notes[0] = Note{.pitch = std::uint8_t(step % 8), .velocity = 100, .length = 128};
            } else if (step % 8 == 0) {
                const std::uint8_t root = std::uint8_t(36 + 2 * k + (step == 8 ? 5 : 0));
                for (int n = 0; n < 4; ++n)
                    s.notes[std::size_t(n)] =
                        Note{.pitch = std::uint8_t(root + 3 * n + (n > 1 ? 1 : 0)), .velocity = 96, .length = 8 * 256};
            }
            setStep(*p, k, id, step, s);
        }
        addClip(*p, Clip{.track = std::uint8_t(k), .repeats = 1, .pattern = std::uint16_t(id), .length = kSteps});
    }
    return p;
}

// The stress song with every insert of every strip on, SHIMMER on send I and HALL on send II.
inline std::unique_ptr<Project> denseSong() {
    auto p = stressSong();
    p->sends[0].type = std::uint8_t(FxType::SHIMMER);
    p->sends[1].type = std::uint8_t(FxType::HALL);
    for (int k = 0; k < kMaxTracks; ++k) {
        Track& tr = p->tracks[std::size_t(k)];
        tr.highpass = 60;
        tr.lowpass = 12000;
        tr.drive = 0.25f;
        tr.driveType = std::uint8_t(k % 4);
        tr.crushBits = 0.15f;
        tr.crushRate = 0.05f;
        tr.eqLow = 2.0f;
        tr.eqMid = -1.5f;
        tr.eqHigh = 1.0f;
        tr.modType = std::uint8_t(1 + k % 5);  // CHORUS .. VINYL
        tr.modMix = 0.4f;
        tr.roomMix = 0.25f;
        tr.width = 1.3f;
        tr.monoBelow = 120;
        tr.duckAmount = k == 0 ? 0 : 0.3f;
    }
    return p;
}

}  // namespace kelvo::test
