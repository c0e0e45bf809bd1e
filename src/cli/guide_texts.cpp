// The texts of the start and rules guides; the others say that they are not written yet.
#include "cli/guide_texts.h"

namespace kelvo::cli {

// Holds the guide texts as constant Markdown: the two long ones as raw strings, the rest as short
// escaped literals. serveGuide returns a guide's text unchanged, so what stands here is what the
// reader gets, down to the last line feed; the start text also answers `tarvel` with no words. The
// texts send the reader on by `tarvel guide TOPIC`, and a topic that findGuide does not know ends
// in a "No guide" usage error, so topics in the prose and in the guide table change together.
// `extern` gives the constants external linkage, which a namespace-scope const lacks unless
// declared so earlier.
extern const char kStartGuideText[] = R"md(# kelvo: start here

You drive Tarvel, a groovebox, through this command line. Read this page, then the guide for your
task, before you run anything else. Never guess a command, an option or a parameter key: the program
describes itself (`tarvel help COMMAND`, `tarvel params`, `tarvel targets`, `tarvel engines`).

## 1. Read first

1. `tarvel guide rules`: the scope of a task, dry runs, undo, measuring, when to ask.
2. The workflow for your task: `tarvel guide recreate`, `tarvel guide edit` or `tarvel guide critique`.
3. `tarvel guide techniques` before you design any sound or recreate anything.
4. `tarvel help COMMAND` before the first use of a command.

## 2. The tools, by purpose

**Hear.** Measure the reference and your render the same way.

| Command | What it tells you |
|---|---|
| `tarvel listen REF --out DIR` | everything into `DIR/listen.md`: grid and key, level and bands per bar, a chord per bar, onsets per Step, Demucs stems with each stem's character (bass line, drum Steps), spectrograms of the whole clip, the low end and every four bars |
| `tarvel spectrogram AUDIO --out x.png` | pitch rows with note names, bar numbers, beat and Step lines; `--from B --bars N` and `--fmin` / `--fmax` zoom, `--db-range DB` sets the colour range (default 80), `--vs PROJECT` puts the render under the reference |
| `tarvel character AUDIO` | pitch range, glides, vibrato; attack, decay, level after 300 ms, tremolo; brightness, tilt, noisiness, filter motion; harmonic series; width. Each word names the usual tool for it |
| `tarvel partials AUDIO --time A..B` | each partial's level relative to the fundamental, odd/even balance, tilt, noise, inharmonicity and the ORGAN drawbar levels that give the same series; `--peaks N` adds the strongest peaks |
| `tarvel pitch AUDIO` | one line's held notes (with cents) and glides |
| `tarvel chords AUDIO` | a chord and bass note per bar; `--per 2` or `--per 4` for half bars or beats |
| `tarvel grid AUDIO` | tempo, bar 1, loop length, onsets per Step as text rows |
| `tarvel analyze AUDIO` | loudness, band balance, timbre, stereo, attacks, key and a per-bar timeline; on a project also `--track NAME` and `--pad P` |
| `tarvel separate AUDIO --out DIR` | Demucs stems: drums, bass, other, piano, guitar, vocals |

**The span options** every listening command takes: `--time A..B` (seconds) or `--from BAR --bars N`;
on projects also `--track`, `--pad`, `--range FROM:TO` (Song steps) or `--section NAME` (a Marker's
Section).

**Turn audio into notes.** `tarvel transcribe STEM --drums | --mono | --poly | --midi FILE` gives a
spec fragment on the fitted grid. Use it as evidence for timing and pitches only.

**Build and change.** `tarvel project inspect | export | build | set | diff | validate | new`,
`tarvel project grid`, `tarvel render`, `tarvel macro list | set` (`macro add | map | unmap | rename |
remove` only when asked). Patterns, Clips, Markers, Notes, Locks and Lanes live in specs
(`tarvel guide spec`).

**Measure the result.** `tarvel compare REF PROJECT` (`--per-bar`, `--stem`),
`tarvel spectrogram REF --vs PROJECT`, `tarvel character PROJECT --track T`,
`tarvel match STEM PROJECT --track T`.

**Recreating sessions.** `tarvel session init REF`,
`tarvel session record DIR --stage analysis|draft|parts|details`, `tarvel session status DIR`.

**Look up.** `tarvel params [--key K | --group G]`, `tarvel targets`, `tarvel engines`,
`tarvel schema`, `tarvel examples`, `tarvel commands` (all as JSON).

**The running app.** `@app` stands for the project open in Tarvel wherever a path goes;
`tarvel app status | play | stop | undo | save`.

## 3. How good recreations were made

1. **Understand before building.** Confirm the grid by eye; write a chord-per-bar table with
   voicings; list every part with its range, entries and character; tell harmonics and octave
   copies apart from real parts; write down the arrangement bar by bar; read the pictures zoomed in.
   All of it goes into the brief before the first note.
2. **Build the whole clip, then refine.** A script of your own writes the spec from the brief: a
   Pattern per repeating figure at its real loop length, Clips over the whole reference, Markers for
   the sections. Then match each part's sound against its stem; then space and details.
3. **Use what the engine offers.** Custom drawbars, glides and slide notes, GLIDE Locks, CUTOFF and
   LEVEL Lanes over the Song's time, side-only ensemble, a noise-floor layer, two-slope hats.
4. **Measure every change.** Keep a change only if the number it aimed at moved, and write down what
   Tarvel cannot express.

`tarvel help` lists every command.
)md";

// This text has two uses: `tarvel guide rules` prints it and rulesGuide() hands it out to be
// written as AGENTS.md, so it has to make sense in a project folder as well as on a terminal. The
// facts an agent acts on must follow the code: exit code 5 for `conflict`, the `.tarvel-history`
// folder, `--force`, `--out`, the "Did you mean" hint. Inside the raw string, quotes, backslashes
// and line breaks count as typed, and only `)md"` ends it. In a Markdown table a `|` can split a
// cell even within backticks, so alternatives there use "or" or a slash.
extern const char kRulesGuideText[] = R"md(# Tarvel projects: rules for coding agents

This folder holds Tarvel projects (`.tarvel` files). Tarvel is a groovebox of up to sixteen Tracks
(Drums or melodic Engines), each with its own Patterns placed as Clips on the Song's timeline,
Markers naming the Song's parts, two Send effects and a Master. You work on them only through the
`tarvel` command line. This text also prints with `tarvel guide rules`.

**Start every task by running `tarvel` with no arguments (or `tarvel guide start`), then read the
workflow for the task.**

## Always

1. **Ask the binary, don't guess.** `tarvel help COMMAND` for a command's arguments; keys, units and
   ranges with `tarvel params --key KEY` (or `--group FILTER`); targets with `tarvel targets`; Engine
   parameter names with `tarvel engines`; a sound's Macros with `tarvel macro list`. A misspelt name
   fails with a "Did you mean" hint.
2. **The open project is `@app`.** When `tarvel app status` finds the app, `@app` is the project open
   in it: each write is one Undo step, and a write is refused with exit code 5, `conflict`, when the
   user changed the project since you read it (read it again and redo the change). Use files when
   the user names one. Never run `tarvel app save` over the user's file without asking.
3. **Never edit `.tarvel` bytes.** Read with `tarvel project inspect` and `tarvel project export`;
   set single values with `tarvel project set FILE [--track NAME] key=value`; change Notes, Locks,
   Lanes, Clips or Markers by exporting a spec, editing it and running
   `tarvel project build SPEC FILE`.
4. **Dry run first, keep to the scope.** Run every write with `--dry-run` first and read its
   `changes`. A request about the bass does not touch the drums; one about the chorus does not touch
   the verse.
5. **Every write is undoable.** The old file goes to `.tarvel-history/`; `tarvel project restore FILE`
   undoes a write. Use `--out` when the old file must stay as it is.
6. **Verify by measuring and report numbers.** `tarvel analyze` (the project, `--track NAME`,
   `--section NAME`) or `tarvel compare` against a reference. Report old → new with units and what
   moved (centroid 820 → 1150 Hz). Never claim that a result sounds like the reference.
7. **Keep loudness within ±1 LU** of what it was, unless the request is about level.
8. **Use the sound's Macros, don't invent them.** `tarvel macro list FILE --track T`, then
   `tarvel macro set` (TONE down for warmer, DISTANCE up for further away; `tarvel guide vocabulary`).
   Otherwise set parameters. Add or map Macros only when asked.
9. **Ask when it's ambiguous.** "Make it better", "the synth" when there are three, "a bit" for a
   large change: ask one short question. Answer in the user's language; keep commands and parameter
   names unchanged.
10. **Stay in budget.** Stop and report at the budget a workflow gives (a recreation session: 60
    renders).
11. **Listen with the tools before designing.** `tarvel character`, `tarvel partials`, `tarvel pitch`,
    `tarvel chords`, `tarvel spectrogram` (read the PNG); build sounds with `tarvel guide techniques`.

## Which workflow

| Request | Read |
|---|---|
| What each tool is for | `tarvel guide start` |
| Recreate, remake or copy a track from audio | `tarvel guide recreate`, then `tarvel guide techniques` |
| Design or match a sound (organ, pad, pluck, bass, 808, drums, glides, space) | `tarvel guide techniques` |
| Change a project ("brighter bass", "more reverb", "drop the hats in the bridge", "128 BPM") | `tarvel guide edit` |
| Feedback on a mix | `tarvel guide critique` |
| A sound word | `tarvel guide vocabulary` |
| Writing or editing a spec | `tarvel guide spec` |

The same files are in the `tarvel` skill (`workflows/`, `references/`).

## The model in one screen

- **Project**: Tracks with their Patterns, Clips and Lanes; Markers; the project sound: tempo, the
  Send effects and the Master.
- **Track**: Drums with eight Pads (a Note's `pad` picks one), or melodic with one Engine and its
  Engine parameters `engine1..engine4`, named per Engine. Macros are named knobs that offset several
  parameters at once, as in `"DISTANCE": 0.6`.
- **Pattern**: the Notes of one Track on Steps (16 Steps = one bar), a loop of 1–1024 Steps, with an
  `id` per Track. **Clip**: plays a Pattern from Song step `at` for `length` Steps, starting at Step
  `offset` of the Pattern and repeating its loop. Clips of a Track never overlap; a gap is silence;
  Clips of one Pattern are Linked. One Pattern per repeating figure, one Clip per place.
- **Note**: pitch or `pad`, velocity, Length in 1/256 Step, nudge, Chance, slide, accent, ratchet, Locks.
- **Lane**: one target over the Song's time, 8 per Track and per bus row; `null` points rest. The
  master lanes hold Performance effects; the bus rows Send effect I, II and MASTER have Lanes and no
  Notes.
- **Song**: from Step 0 to the end of the last Clip. A Marker names a Step and its Section runs to the
  next Marker. A Track is silent where it has no Clip.

## Cheat sheet

```sh
tarvel project inspect song.tarvel                          # tempo, length, tracks, warnings
tarvel project export song.tarvel --out song.json           # the project as a spec
tarvel project build song.json song.tarvel --dry-run        # read the changes, then --force
tarvel project set song.tarvel --track BASS cutoff=900 --in-place
tarvel macro list song.tarvel --track PAD                   # the sound's Macros
tarvel render song.tarvel mix.wav --stems stems/            # the mix and one WAV per track
tarvel analyze song.tarvel --track BASS --section VERSE     # measure one part
tarvel compare reference.wav song.tarvel --per-bar          # measure against a reference
tarvel session init reference.mp3 --name remake             # start a recreation
tarvel listen reference.mp3 --out listen                    # the whole listening battery
tarvel spectrogram reference.mp3 --from 9 --bars 2 --out z.png
tarvel character stems/bass.wav                             # a sound in measures and words
tarvel partials stems/other.wav --time 3.2..3.9             # the harmonic series
tarvel transcribe stems/bass.wav --mono --track 1           # notes as a spec fragment
tarvel match stems/bass.wav remake.tarvel --track BASS      # search a sound against a stem
tarvel project grid song.tarvel --track DRUMS               # Patterns as text
tarvel project diff before.tarvel after.tarvel              # what changed
tarvel project restore song.tarvel                          # undo the last write
tarvel app status                                           # the project open in Tarvel
tarvel app undo                                             # undo the last write into @app
tarvel app play
```
)md";

// Here and below, `\n` is an escape in an ordinary literal. A text that grows into the raw form of
// the two above needs real line breaks instead, since `\n` would print there as a backslash and an
// n. Neither long text sends the reader to a `skill` topic; the rules text only mentions a skill
// that holds the same files.
extern const char kSkillGuideText[] = "# Tarvel\n\nThis guide is not written yet.\n";
// Reached from step 2 of the start text and from the rules table, which sends the reader on to
// `techniques` afterwards. Rule 10 quotes 60 renders for a recreation session as a budget that the
// workflow gives, so a number stated here has to agree with it.
extern const char kRecreateGuideText[] = "# Recreating a reference track\n\nThis guide is not written yet.\n";
// One of the three workflows the start text offers, and the one the rules table picks for changes
// such as "brighter bass" or "128 BPM". The start text has the rules read first, so the scope of a
// task, the dry run and the undo folder are already laid down when a reader arrives here.
extern const char kEditGuideText[] = "# Editing a project on request\n\nThis guide is not written yet.\n";
// The third workflow of the start text, and the rules table's answer to feedback on a mix. The
// heading opens the literal directly and a line feed closes it, as in the other texts: a leading
// `\n` would print an empty line first, and serveGuide adds none at the end.
extern const char kCritiqueGuideText[] = "# Critiquing a mix\n\nThis guide is not written yet.\n";
// Both long texts lean on this topic: the start text wants it read before any sound is designed,
// and the rules name it in rule 11 and in two rows of the workflow table. A new topic name has to
// be carried into all of these places.
extern const char kTechniquesGuideText[] =
    "# Techniques that made recreations work\n\nThis guide is not written yet.\n";
// Of the two long texts only the rules lead here, from rule 8 on Macros and from the table row for
// a sound word. The arrows in the heading are not ASCII: in UTF-8 each takes three bytes, so a
// byte count of this text exceeds its character count, and a cut at a byte offset could split a
// character.
extern const char kVocabularyGuideText[] =
    "# Sound words → measures → parameters\n\nThis guide is not written yet.\n";
// The start text points here for Patterns, Clips, Markers, Notes, Locks and Lanes, and the rules
// table for writing or editing a spec. Rule 3 already gives the round trip: export a spec, edit
// it, run `tarvel project build SPEC FILE`. If those commands change, rule 3 and the cheat sheet
// have to change along with this text.
extern const char kSpecGuideText[] = "# Editing specs\n\nThis guide is not written yet.\n";

}  // namespace kelvo::cli
