// Registry entries of the listening, phrase and session commands.
#include "cli/core/command_table.h"
#include "cli/listening/compare_command.h"
#include "cli/listening/listen_command.h"
#include "cli/listening/listening_commands.h"
#include "cli/listening/match_command.h"
#include "cli/listening/project_grid.h"
#include "cli/listening/render_command.h"
#include "cli/listening/separate_command.h"
#include "cli/listening/transcribe_command.h"
#include "cli/sessions/phrase_command.h"
#include "cli/sessions/phrase_fixtures.h"
#include "cli/sessions/session_init.h"
#include "cli/sessions/session_record.h"
#include "cli/sessions/session_status.h"

namespace kelvo::cli {

namespace {

// Defines the commands that listen to, compare, transcribe and render audio, and those for phrases
// and sessions, as constant data tied to their handlers. The registry looks an entry up by name
// and composeArgs builds its argument table. Entries marked Windowed must list their input first,
// because the ten shared window rows go in right after it: chords has two rows of its own and ends
// up with input, the ten window rows, then --per, twelve in all. Entries such as grid and analyze
// spell out the window options they take and stay unmarked, since marking them would list options
// like --bpm twice.
constexpr EntryDef kListeningEntries[] = {
    {.name = "analyze",
     .summary = "Describe how audio sounds: loudness (LUFS, LRA, crest), band balance, timbre, stereo, onsets and "
                "tempo, attacks, key, and a per-bar timeline. Projects and specs are rendered first.",
     .args = {required(positional("input", "audio|path.tarvel|spec.json",
                                  "WAV (MP3, AAC, AIFF, FLAC here), or a project to render")),
              option("bpm", "number", "tempo for the bar timeline (projects: their own)"),
              option("range", "FROM:TO", "projects: loop Song steps [FROM, TO) instead of the whole Song"),
              option("section", "NAME",
                     "projects: loop a Marker's Section (from it to the next Marker) instead of the whole Song"),
              option("track", "index|name", "projects: render only this track"),
              option("pad", "int", "projects: only this Pad of the Drums --track (solo-and-measure)"),
              flag("detail", "add 1/3-octave levels and onset times"),
              option("note-on", "s,s,...",
                     "known note-on times in seconds: attacks, decays and held movement are measured there instead "
                     "of at detected onsets"),
              option("note-off", "s,s,...", "known note-off times in seconds: adds envelope.tail_40_ms / tail_60_ms"),
              flag("wet", "projects: render again with the Send effects silent and report space.wet_share_db"),
              option("library", "dir", "projects: SAMPLER Samples from this Library (default: the app's)")},
     .output = "{seconds, loudness, bands_db, timbre, motion, stereo, space, rhythm, envelope, pitch, timeline}",
     .examples = {"tarvel analyze reference.mp3", "tarvel analyze song.tarvel --track 1",
                  "tarvel analyze song.tarvel --section CHORUS",
                  "tarvel analyze probe.tarvel --track 2 --note-on 0,2 --note-off 1,2.5 --wet"},
     .handler = runAnalyze},
    {.name = "grid",
     .summary = "Fit the beat grid of audio (tempo, bar 1 from kick and snare, loop length) and show onsets per "
                "sixteenth Step as text rows (low/mid/high). Check bar 1 before writing notes: grid errors spread "
                "to everything.",
     .args = {required(positional("input", "audio|path.tarvel|@app", "audio, or a project to render")),
              option("bpm", "number", "fix the tempo (refined within 1%)"),
              option("downbeat", "seconds", "fix where bar 1 starts"),
              option("from", "bar", "first bar to show (default 1)"), option("bars", "int", "bars to show (default 4)"),
              option("range", "FROM:TO", "projects: loop Song steps [FROM, TO) instead of the whole Song"),
              option("section", "NAME",
                     "projects: loop a Marker's Section (from it to the next Marker) instead of the whole Song"),
              option("track", "index|name", "projects: one track")},
     .output = "{grid: {bpm, downbeat_s, bar1_confidence, loop_bars, alternatives}, steps: {bars: [{bar, low, mid, "
               "high}]}}",
     .examples = {"tarvel grid reference.wav", "tarvel grid stems/drums.wav --bpm 128 --from 9 --bars 4"},
     .handler = runGrid},
    {.name = "spectrogram",
     .summary = "Draw a log-frequency spectrogram as PNG for you to read: note names on the left (every C), bar "
                "numbers on top with bar, beat and Step lines, windows long enough to resolve semitones in the "
                "bass. --vs adds a second panel (a render or project, aligned like compare) on the same colour "
                "scale.",
     .args = {required(positional("input", "audio|path.tarvel|spec.json|@app", "audio, or a project to render")),
              required(option("out", "path.png", "the picture")),
              option("vs", "audio|path.tarvel",
                     "a second panel under the first: a render or project, aligned to "
                     "the input"),
              option("fmin", "Hz|note", "lowest frequency (default 30 Hz)"),
              option("fmax", "Hz|note", "highest frequency (default 8000 Hz)"),
              option("width", "px", "time axis in pixels (default 80 per second, 600-1800)"),
              option("db-range", "dB", "colour range (default 80)"), flag("no-grid", "seconds instead of bars"),
              flag("force", "replace --out")},
     .output = "{png, span_s, grid?, panels, read}",
     .writes = true,
     .examples = {"tarvel spectrogram reference.mp3 --out ref.png",
                  "tarvel spectrogram reference.mp3 --from 9 --bars 2 --fmax C6 --out bars9-10.png",
                  "tarvel spectrogram stems/bass.wav --fmin 30 --fmax 400 --out bass.png",
                  "tarvel spectrogram reference.mp3 --vs remake.tarvel --from 1 --bars 4 --out ab.png"},
     .compose = Compose::Windowed,
     .handler = runSpectrogram},
    {.name = "partials",
     .summary = "List the harmonic series of the sound in a span: each partial's level relative to the "
                "fundamental, odd/even balance, tilt, noise between partials, inharmonicity, words, and the ORGAN "
                "drawbar levels that give the same series; --peaks adds the strongest spectral peaks with note "
                "names.",
     .args = {required(positional("input", "audio|path.tarvel|spec.json|@app",
                                  "audio (best: a stem, one note or chord held), or a project to render")),
              option("f0", "Hz|note", "the fundamental (default: tracked pitch)"),
              option("peaks", "int", "also list this many spectral peaks (default 0)")},
     .output = "{f0_hz, note, harmonics: [{k, db, hz}], odd_minus_even_db, tilt_db_per_octave, harmonic_to_noise_db, "
               "organ_drawbars, words, peaks?}",
     .examples = {"tarvel partials stems/other.wav --time 3.2..3.9",
                  "tarvel partials stems/bass.wav --from 9 --bars 1 --f0 B1",
                  "tarvel partials reference.mp3 --time 10..11 --peaks 12"},
     .compose = Compose::Windowed,
     .handler = runPartials},
    {.name = "character",
     .summary = "Describe a sound in measurements and words: pitch range, glides, vibrato; attack, decay, level "
                "after 300 ms, tremolo; brightness, tilt, noisiness, filter motion after each hit and over the span; "
                "harmonic series; width. Each word names the usual Tarvel tool for it.",
     .args = {required(positional("input", "audio|path.tarvel|spec.json|@app",
                                  "audio (best: a stem or a solo part), or a project to render (--track, --pad for "
                                  "one part)"))},
     .output = "{pitch, envelope, spectrum, partials?, stereo, words}",
     .examples = {"tarvel character stems/bass.wav", "tarvel character stems/other.wav --from 5 --bars 4",
                  "tarvel character remake.tarvel --track SYNTH-A --from 5 --bars 4"},
     .compose = Compose::Windowed,
     .handler = runCharacter},
    {.name = "pitch",
     .summary = "Show the pitch of one line over time as held notes (with cents) and glides with their durations: "
                "voice leading, slides and portamento, octave jumps. One voice at a time: use a stem or narrow "
                "--fmin/--fmax.",
     .args = {required(positional("input", "audio|path.tarvel|spec.json|@app",
                                  "audio (a stem or a solo line), or a project to render")),
              option("fmin", "Hz|note", "lowest pitch (default 30 Hz)"),
              option("fmax", "Hz|note", "highest pitch (default 2000 Hz)"),
              option("max", "int", "segments to show (default 160)")},
     .output = "{segments: [\"t0-t1  note +c\" | \"t0-t1  glide A -> B (ms)\"], voiced_fraction, glides}",
     .examples = {"tarvel pitch stems/bass.wav --from 9 --bars 4",
                  "tarvel pitch stems/other.wav --time 2..8 --fmin C4 --fmax C6"},
     .compose = Compose::Windowed,
     .handler = runPitch},
    {.name = "chords",
     .summary = "Name the most likely chord and bass note per bar (or half bar, or beat) on the fitted grid, with "
                "the pitch classes behind each guess: the harmony table to write before any notes.",
     .args = {required(positional("input", "audio|path.tarvel|spec.json|@app",
                                  "audio (the mix, or the harmonic stems mixed), or a project to render")),
              option("per", "1|2|4", "chords per bar (default 1)")},
     .output = "{key, rows: [{bar, chord, fit, or, pitch_classes, bass}]}",
     .examples = {"tarvel chords reference.mp3", "tarvel chords stems/other.wav --per 2 --bpm 130 --downbeat 0.07"},
     .compose = Compose::Windowed,
     .handler = runChords},
    {.name = "listen",
     .summary = "Run the whole listening battery on a reference and write it to a folder: grid and key, level and "
                "bands per bar (section changes), a chord per bar, onsets per Step, Demucs stems with each stem's "
                "character (bass line, drum Steps), and spectrograms of the whole clip, the low end and every four "
                "bars. Read listen.md and the pictures before writing any note.",
     .args = {required(positional("input", "audio|path.tarvel", "the reference")),
              required(option("out", "dir", "where everything goes")), option("bpm", "number", "fix the tempo"),
              option("downbeat", "seconds", "fix bar 1"), flag("no-separate", "skip Demucs (about a minute for 30 s)"),
              flag("force", "write into an existing folder")},
     .output = "{dir, files, grid, bars, key, stems}",
     .writes = true,
     .examples = {"tarvel listen reference.mp3 --out listen",
                  "tarvel listen reference.mp3 --out listen --downbeat 0.07 --no-separate"},
     .handler = runListen},
    {.name = "project grid",
     .summary = "Show a project's Patterns as text, one pass of each loop: Drums one row per Pad (X loud, x soft), "
                "melodic Tracks note names per Step. Each Track shows the Pattern of its first Clip, or --pattern "
                "ID of --track. Compare with `tarvel grid` of the reference.",
     .args = {required(positional("input", "path.tarvel|spec.json|@app", "project")),
              option("track", "index|name", "one track"),
              option("pattern", "id",
                     "with --track: this Pattern of it (tarvel project inspect lists the ids; default: its first "
                     "Clip's)")},
     .output = "{legend, tracks: [{track, name, pattern, length, rows}]}",
     .examples = {"tarvel project grid song.tarvel", "tarvel project grid @app --track DRUMS --pattern 1"},
     .handler = runProjectGrid},
    {.name = "transcribe",
     .summary = "Turn audio into Tarvel Notes on the fitted grid, as a spec fragment to merge or build: --drums "
                "(kick, snare and hat from templates taken from the track, to their Pads), --mono (pitch-tracked "
                "line, e.g. a bass stem), --poly (chords and layered parts through Basic Pitch when installed) or "
                "--midi FILE from any transcriber. Up to 4 bars: one Pattern of the track, placed by one Clip at "
                "the Song's start.",
     .args = {required(positional("input", "audio", "the stem or clip to transcribe (timing source for --midi)")),
              flag("drums", "drum hits by band"), flag("mono", "one note at a time by pitch"),
              flag("poly", "several notes at a time, by Basic Pitch (default model and thresholds)"),
              option("midi", "file.mid", "notes from a MIDI file, quantized to this grid"),
              option("track", "int", "track index for the Notes (default 0 for drums, 1 otherwise)"),
              option("from", "bar", "first bar (default 1)"), option("bars", "int", "bars, 1-4 (default 1)"),
              option("bpm", "number", "fix the tempo"), option("downbeat", "seconds", "fix bar 1"),
              option("pads", "K,S,H", "drums: Pads for kick, snare, hat (default 0,1,2: the default kit)"),
              option("fmin", "Hz", "mono: lowest pitch (default 30)"),
              option("fmax", "Hz", "mono: highest pitch (default 1000)"),
              option("out", "spec.json", "also write the fragment as a spec"), flag("force", "replace --out")},
     .output = "{grid, spec: {project: {bpm}, tracks, patterns: [{track, id: 0, length, notes}], clips: [{track, at: "
               "0, pattern: 0}]}, preview}",
     .examples = {"tarvel transcribe stems/drums.wav --drums --bars 2",
                  "tarvel transcribe stems/bass.wav --mono --track 1 --from 5 --bars 4",
                  "tarvel transcribe stems/other.wav --poly --track 2 --bars 4",
                  "tarvel transcribe stems/other.wav --midi other_basic_pitch.mid --track 2"},
     .handler = runTranscribe},
    {.name = "match",
     .summary = "Search a Track's sound (or one Drums Pad's) so its solo render matches a target stem: CMA-ES over "
                "the parameters' ranges, scored on 1/3-octave balance, band envelopes and attack at equal loudness. "
                "Prints the best values and two alternatives; --apply writes the best.",
     .args = {required(positional("target", "audio", "the stem to match (aligned to the project's grid)")),
              required(positional("project", "path.tarvel|spec.json|@app", "project")),
              required(option("track", "index|name", "the Track to change")),
              option("pad", "int", "one Pad of a Drums Track (the others silent)"),
              option("params", "a,b,c",
                     "parameters to search (default: filter, envelope and Engine parameters; pads: tone, decay, "
                     "pitch, snap, sweep, drive)"),
              option("budget", "int", "renders, 20-400 (default 120)"),
              option("range", "FROM:TO", "loop Song steps [FROM, TO) (default: the whole Song)"),
              option("section", "NAME", "loop a Marker's Section (default: the whole Song)"),
              option("seconds", "s", "compare at most this much (default 8)"),
              option("offset", "seconds", "align the render (default: found from onsets)"),
              flag("apply", "write the best values (snapshot or app Undo kept)"),
              flag("force", "with --apply on a file: no extra confirmation needed")},
     .output = "{params: [{key, from, to, shown}], before, after, alternatives, skipped, command}",
     .writes = true,
     .examples =
         {"tarvel match stems/bass.wav song.tarvel --track BASS",
          "tarvel match stems/bass.wav song.tarvel --track BASS --section VERSE",
          "tarvel match stems/drums.wav song.tarvel --track DRUMS --pad 0 --params pad_tone,pad_decay,pad_pitch "
          "--apply"},
     .handler = runMatch},
    {.name = "phrase",
     .summary = "Turn a monophonic phrase (hummed, whistled, sung or played) into Notes and suggest a sound for it "
                "from the twelve BASIC Presets (held or short, register, brightness of the voice). Without a "
                "project: the Notes found (confidence, vibrato, re-articulations, tuning) and the suggested "
                "Presets. With a project: the Notes placed in a Pattern of a melodic track (its first Clip's, or "
                "--pattern; on the 1/16 or 1/8 grid with the phrase's own pace fitted to the project's tempo, or "
                "expressive Nudge and Length), written with --out, --in-place or into @app as one Undo step. Never "
                "uses a Sample in place of synthesis; no audio leaves this computer.",
     .args = {required(positional("input", "audio", "the phrase: WAV (MP3, AAC, AIFF, FLAC here), up to 60 s")),
              positional("project", "path.tarvel|@app", "where the Notes go"),
              option("track", "index|name|new", "the melodic track for the Notes (default: a new one)"),
              option("pattern", "id", "the track's Pattern that receives them (default: its first Clip's)"),
              option("start", "step", "Step of the Pattern where the first Note lands (default 0)"),
              exactWords(
                  option("timing", "1/16|1/8|expressive",
                         "1/16 (default) or 1/8: on the grid, Lengths in whole grid steps; expressive keeps the timing "
                         "as Nudge and exact Length")),
              flag("keep-tempo",
                   "on the grid: read the phrase at the project's tempo instead of fitting its own "
                   "pace to it"),
              option("octave", "int", "octaves added to every Note, -3..3 (a low hum an octave up)"),
              option("sound", "keep|best|NAME",
                     "the track's sound: keep it (default), the first suggestion, or a Preset by name"),
              flag("replace", "remove the Pattern's Notes first (default: add to them)"),
              flag("no-extend", "keep the Pattern length; Notes past it are dropped"),
              flag("skip-uncertain", "leave out Notes marked uncertain"),
              option("top", "int", "Presets suggested (default 8; 0 skips them)"),
              option("previews", "dir",
                     "write phrase.wav, each listed Preset playing the Notes at the phrase's loudness, and "
                     "pattern.wav"),
              option("library", "dir", "the Preset library (default: the app's)"),
              option("out", "path.tarvel", "write here"), flag("in-place", "overwrite the project (or @app)"),
              flag("force", "replace an existing --out"), flag("dry-run", "show the changes only")},
     .output = "{analysis: {seconds, tuning_cents, notes, warnings}, presets: [{rank, name, role, engine, score, "
               "character}], placement?, preview?, changes?, wrote?}",
     .writes = true,
     .examples = {"tarvel phrase hum.wav", "tarvel phrase hum.wav song.tarvel --track SYNTH-A --sound best --dry-run",
                  "tarvel phrase whistle.m4a @app --track new --sound REED --timing 1/16 --in-place",
                  "tarvel phrase fixtures demo/"},
     .handler = runPhrase},
    {.name = "phrase fixtures",
     .summary = "Write the synthetic phrases Phrase to Notes is tested on, with their true Notes: flute-like, "
                "hummed, whistled, repeated, vibrato, rests, out of tune, noisy, ambiguous, long, noise and silence. "
                "For demos and for checking the reader on this machine.",
     .args = {required(positional("dir", "dir", "where the WAV files and truth.json go")),
              flag("force", "write into an existing folder")},
     .output = "{dir, files: [{file, notes}]}",
     .writes = true,
     .examples = {"tarvel phrase fixtures demo/", "tarvel phrase demo/hum.wav"},
     .handler = runPhraseFixtures},
    {.name = "session init",
     .summary = "Start recreating a reference: runs the listening battery (tarvel listen) into DIR/listen, writes "
                "brief.md (the analysis to fill before any note), plan.json (stages, targets, budget) and "
                "progress.md, and a project NAME.tarvel at the fitted tempo. Read the returned read_first list "
                "before anything else.",
     .args = {required(positional("reference", "audio", "the track to recreate")),
              option("name", "string", "project and session name (default: the reference's file name)"),
              option("dir", "dir", "session folder (default .tarvel-agent/NAME)"),
              option("project", "path.tarvel", "the project (default NAME.tarvel here; an existing one is kept)"),
              option("example", "int", "start the project from a built-in example instead of a blank one"),
              option("budget", "int", "renders allowed (default 60)"), option("bpm", "number", "fix the tempo"),
              option("downbeat", "seconds", "fix bar 1"), flag("no-separate", "skip Demucs in the listening battery"),
              flag("force", "replace an existing session")},
     .output = "{dir, project, grid, listen, brief, read_first, next}",
     .writes = true,
     .examples = {"tarvel session init reference.mp3 --name remake"},
     .handler = runSessionInit},
    {.name = "session status",
     .summary = "Show a recreation session: stages (todo / done / best_effort), the last scores, renders used of "
                "the budget and what to do next.",
     .args = {required(positional("dir", "dir", "session folder"))},
     .output = "{stages, last, renders, budget, next}",
     .examples = {"tarvel session status .tarvel-agent/remake"},
     .handler = runSessionStatus},
    {.name = "session record",
     .summary = "Measure the session's project against its reference (tarvel compare, with --stem as there) and "
                "record the attempt in plan.json; marks the stage done when its targets are met, best_effort after "
                "4 attempts without a 3-point gain.",
     .args = {required(positional("dir", "dir", "session folder")),
              required(exactWords(option("stage", "analysis|draft|parts|details", "the stage this attempt worked on"))),
              option("note", "text", "what changed in this attempt"),
              repeatable(option("stem", "NAME=REF=RENDER", "also compare a stem (as in tarvel compare)")),
              option("range", "FROM:TO", "loop Song steps [FROM, TO) instead of the whole Song"),
              option("section", "NAME", "loop a Marker's Section instead of the whole Song")},
     .output = "{stage, status, scores, missing, top_issues, renders, also_done?, next: {complete, stage?, "
               "renders_left, instruction}}",
     .writes = true,  // plan.json and progress.md
     .examples = {"tarvel session record .tarvel-agent/remake --stage draft --note \"bass line from transcribe\""},
     .handler = runSessionRecord},
    {.name = "separate",
     .summary = "Split audio into stems with Demucs when it is installed (htdemucs_6s, --shifts 5: single passes "
                "swap parts between stems). Tarvel reads the 44.1 kHz stems at their own rate.",
     .args = {required(positional("input", "audio", "the mix to separate")),
              required(option("out", "dir", "where the stems go")),
              option("model", "name", "Demucs model (default htdemucs_6s)"),
              option("shifts", "int", "random shifts averaged (default 5)"),
              exactWords(
                  option("device", "cpu|mps|cuda", "where Demucs runs (default cpu: about 1 minute for a 30 s clip)"))},
     .output = "{stems: [{name, wav, lufs}], command}",
     .writes = true,
     .examples = {"tarvel separate reference.mp3 --out stems"},
     .handler = runSeparate},
    {.name = "compare",
     .summary = "Measure a render against a reference: alignment, sub-scores (0-100), differences in dB/ms/Hz and "
                "the top issues phrased as edits; per stem with --stem. Projects play as many passes as the "
                "reference lasts.",
     .args = {required(positional("reference", "audio", "the reference (a clip or a separated stem)")),
              required(positional("render", "audio|path.tarvel|spec.json", "audio, or a project to render")),
              option("offset", "seconds", "shift the render (positive delays it); default: found from onsets"),
              option("bpm", "number", "tempo for bar positions (projects: their own)"),
              option("range", "FROM:TO", "projects: loop Song steps [FROM, TO) instead of the whole Song"),
              option("section", "NAME",
                     "projects: loop a Marker's Section (from it to the next Marker) instead of the whole Song"),
              repeatable(option("stem", "NAME=REF=RENDER",
                                "also compare a stem: RENDER is audio files or (for a project) track indexes or "
                                "names, joined with +")),
              option("png", "path.png", "write reference / render / difference spectrograms"),
              flag("detail", "add both full analyses and 1/3-octave differences"),
              flag("per-bar", "add render minus reference per bar and band, and the largest of those"),
              option("downbeat", "seconds", "bar 1 of the reference for --per-bar (default: fitted)"),
              option("library", "dir", "projects: SAMPLER Samples from this Library (default: the app's)")},
     .output = "{alignment, scores, differences, top_issues, stems?}",
     .examples = {"tarvel compare ref.mp3 song.tarvel", "tarvel compare ref.wav mix.wav --png diff.png",
                  "tarvel compare ref.wav song.tarvel --stem drums=stems/drums.wav=0 --stem bass=stems/bass.wav=1 "
                  "--stem other=stems/other.wav=2+3",
                  "tarvel compare ref.mp3 song.tarvel --per-bar",
                  "tarvel compare chorus.wav song.tarvel --section CHORUS"},
     .handler = runCompare},
    {.name = "render",
     .summary = "Render a project or spec to 48 kHz 24-bit WAV with the app's engine: the whole Song (from Step 0 "
                "to the end of its last Clip), or a range or Marker's Section of it looped; optionally one stem per "
                "track.",
     .args = {required(positional("input", "path.tarvel|spec.json", "project or spec")),
              required(positional("out", "path.wav", "mix WAV")), option("loops", "int", "passes 1..64 (default 1)"),
              option("tail", "seconds", "effect tail 0..12 (default 12)"),
              option("range", "FROM:TO", "loop Song steps [FROM, TO) instead of the whole Song"),
              option("section", "NAME",
                     "loop a Marker's Section (from it to the next Marker) instead of the whole Song"),
              option("stems", "dir", "also write one WAV per active track with content (others muted)"),
              flag("force", "replace existing WAVs"),
              option("library", "dir", "SAMPLER Samples from this Library (default: the app's)")},
     .output = "{wav, seconds, peak_dbfs, rms_dbfs, range?, stems?, missing_samples?, warnings?}",
     .writes = true,
     .examples = {"tarvel render song.tarvel song.wav",
                  "tarvel render song.tarvel mix.wav --range 0:64 --loops 2 --stems stems/",
                  "tarvel render song.tarvel chorus.wav --section CHORUS"},
     .handler = runRender},
};

}  // namespace

// Searched last of the three families, by exact name, so "phrase" and "phrase fixtures" are
// separate entries and neither stands in for the other. A name's first word does not decide its
// family: "project grid" is defined here and is still found, because the search goes through all
// families until a name matches. A new entry also needs its name in kRegistryOrder, whose array
// size of 65 has to grow with it, or the longer list does not compile. The table has static
// storage, so the span stays valid for the whole run.
std::span<const EntryDef> listeningEntries() { return kListeningEntries; }

}  // namespace kelvo::cli
