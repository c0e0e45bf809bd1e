// Fuzzes the Standard MIDI File reader: any input reads to notes or fails with a runtime error,
// and every note it reads has a finite start, a duration that is not negative, and the seven-bit
// pitch and velocity of a note-on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "analysis/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<kelvo::analysis::TimedNote> notes;
    try {
        notes = kelvo::analysis::readMidiBytes("fuzz.mid", std::vector<unsigned char>(data, data + size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const kelvo::analysis::TimedNote& note : notes) {
        if (!std::isfinite(note.start) || !(note.duration >= 0)) __builtin_trap();
        if (note.pitch < 0 || note.pitch > 127) __builtin_trap();
        if (note.velocity < 1 || note.velocity > 127) __builtin_trap();
    }
    return 0;
}
