// The Preset text format: writer layout, number texts, reader warnings and refusals, round trips.
#include "sound/preset_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>

#include "model/names.h"
#include "model/registry.h"
#include "sound/preset_fixtures.h"

namespace kelvo::preset {
namespace preset_text_test {

// Runs the reader with its own warning list and hands the list over only when the caller asks,
// replacing whatever warningsOut held. A refusal is recorded with EXPECT, not ASSERT, since a
// helper that returns a value cannot use ASSERT. The caller therefore carries on with p as parse
// left it, and later checks in the same test may fail as a consequence.
Preset parsed(const std::string& text, std::vector<std::string>* warningsOut = nullptr) {
    Preset p;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(parse(text, p, warnings, error)) << error;
    if (warningsOut != nullptr) *warningsOut = warnings;
    return p;
}

// Linear search that returns the first match, or null when the key is absent. A pad of -1 marks a
// value that belongs to no Pad, so Pad rows need their index. The pointer leads into p.values:
// with a temporary Preset it is good only until the end of the full expression, which is why the
// calls below read ->value at once.
const Value* valueOf(const Preset& p, const std::string& key, int pad = -1) {
    for (const Value& v : p.values) {
        if (v.key == key && v.pad == pad) return &v;
    }
    return nullptr;
}

// Dereferences the lookup directly, so the key must exist in the parameter table.
const param::Info& row(const char* key) { return *param::find(key); }

// The fixtures must already stand in the writer's own layout, because the first comparison is
// against the raw text. An edit to a fixture that the reader accepts but the writer would spell
// differently fails here.
TEST(PresetText, FullTextsReadWithoutWarningsAndWriteBackByteForByte) {
    for (const char* text :
         {test::kPluckedWire, test::kFoundation, test::kVowelLead, test::kHouseKit, test::kLoopBass}) {
        std::vector<std::string> warnings;
        const Preset p = parsed(text, &warnings);
        EXPECT_TRUE(warnings.empty()) << p.name << ": " << (warnings.empty() ? "" : warnings[0]);
        const std::string written = write(p);
        EXPECT_EQ(written, text);
        EXPECT_EQ(write(parsed(written)), written) << p.name;
    }
}

TEST(PresetText, FullTextsReadIntoTheirValues) {
    const Preset wire = parsed(test::kPluckedWire);
    EXPECT_EQ(wire.role, Role::PLUCK);
    EXPECT_EQ(wire.engine, SynthKind::MACHINE);
    // ASSERT rather than EXPECT, because the lines below index into the vector.
    ASSERT_EQ(wire.macros.size(), 2u);
    EXPECT_EQ(wire.macros[0].targets[0].amount, -1.0f);  // ×0.5 is one halving
    // Factor amounts are stored as log2 of the factor, so ×0.4061 becomes about -1.3. The
    // logarithm is taken in double and narrowed once; the comparison is exact, so taking it in
    // float could end one bit away.
    EXPECT_EQ(wire.macros[0].targets[1].amount, static_cast<float>(std::log2(0.4061)));
    EXPECT_EQ(wire.pins,
              (std::vector<std::string>{"TIGHT", "MORPH", "engine1", "engine2", "engine3", "engine4", "decay"}));
    EXPECT_EQ(valueOf(wire, "visual")->value, 14.0f);  // FORGE

    const Preset kit = parsed(test::kHouseKit);
    EXPECT_EQ(kit.kind, TrackKind::DRUMS);
    EXPECT_EQ(kit.styles, std::vector<std::string>{"HOUSE"});
    EXPECT_EQ(kit.macros[1].bipolar, 1);
    // A bipolar Macro target carries a separate amount for the -100 % end; a unipolar one has no
    // such amount in the text.
    EXPECT_EQ(kit.macros[1].targets[0].amountDown, -0.36f);
    EXPECT_EQ(kit.macros[2].targets[3].from, 0.3f);
    EXPECT_EQ(valueOf(kit, "pad_model", 7)->value, 9.0f);  // CYMBAL
    EXPECT_EQ(valueOf(kit, "pad_note", 0)->value, 33.0f);

    const Preset bass = parsed(test::kLoopBass);
    EXPECT_TRUE(settingsOnly(bass));
    EXPECT_EQ(valueOf(bass, "sample_mode")->value, 1.0f);
}

// The text keeps the digits needed to get the same float back and no more: 0.1f gives 0.1, not its
// long decimal expansion. Exponent form appears where it is shorter, so 10000000 turns into 1e+07
// while 9999999 stays plain. Negative zero keeps its sign.
TEST(PresetText, ValueTexts) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {440.0f, "440"},
        {-24.0f, "-24"},
        {0.5714286f, "0.5714286"},
        {0.1f, "0.1"},
        {0.00001f, "1e-05"},
        {10000000.0f, "1e+07"},
        {9999999.0f, "9999999"},
        {259.5f, "259.5"},
        {-0.15f, "-0.15"},
        {1.5e-8f, "1.5e-08"},
    };
    for (const Case& c : cases) EXPECT_EQ(valueText(c.value), c.text) << c.value;
}

// The parameter row picks the notation. For decay the amount is an exponent of two, so -1, 0 and 1
// print as the factors 0.5, 1 and 2. For engine1 it is an offset with an explicit sign, except
// that zero has none.
TEST(PresetText, AmountTexts) {
    EXPECT_EQ(amountText(row("decay"), -1.0f), "\u00d70.5");
    EXPECT_EQ(amountText(row("decay"), 0.0f), "\u00d71");
    EXPECT_EQ(amountText(row("decay"), 1.0f), "\u00d72");
    EXPECT_EQ(amountText(row("engine1"), 0.17f), "+0.17");
    EXPECT_EQ(amountText(row("engine1"), 3.0f), "+3");
    EXPECT_EQ(amountText(row("engine1"), 0.0f), "0");
    EXPECT_EQ(amountText(row("engine1"), -0.3f), "-0.3");
}

// A C++ locale whose decimal point is a comma: the format must not notice it.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a stream using this locale would print 20000 as 20.000 and 0.661 as
    // 0,661.
    std::string do_grouping() const override { return "\3"; }
};

TEST(PresetText, NumbersIgnoreTheProcessLocale) {
    // The locale object takes ownership of the facet, so the bare new needs no delete. The call
    // returns the previous global locale, which is kept to be put back.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // The C library has a locale setting of its own, so it is switched as well. setlocale returns
    // null when the system lacks this locale; the test then still covers the C++ half, and cLocale
    // lets the failure message tell which case ran.
    const bool cLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    std::vector<std::string> warnings;
    const Preset p = parsed(test::kHouseKit, &warnings);
    const std::string written = write(p);
    const std::string number = valueText(0.661f);
    // Both locales go back before the checks on the results, so everything that depends on them
    // has to be computed above. An ASSERT between the switch and this point could return early and
    // leave the comma locale active for later tests.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(before);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(written, test::kHouseKit) << (cLocale ? "with a comma C locale" : "");
    EXPECT_EQ(number, "0.661");
}

TEST(PresetText, WriterLayoutEdges) {
    Preset bare;
    bare.name = "BARE";
    // Role number 9 is expected to come out as FX.
    bare.role = static_cast<Role>(9);
    bare.pins = {"cutoff"};  // not own Pins: no pins line
    EXPECT_EQ(write(bare), "# Tarvel Preset\nname = BARE\nrole = FX\nengine = ANALOG\n");

    Preset kit;
    kit.name = "PADS";
    kit.kind = TrackKind::DRUMS;
    // The values are listed with Pad 3 first, yet the text starts with Pad 1: the writer groups by
    // Pad instead of following the vector. The headings use the same index as the brackets. The
    // engine field is left alone here, so the DRUMS line comes from kind.
    kit.values = {{"pad_decay", 3, 0.25f}, {"pad_level", 1, 0.5f}};
    EXPECT_EQ(write(kit),
              "# Tarvel Preset\nname = PADS\nrole = LEAD\nengine = DRUMS\n\n\n# Pad 1\npad_level[1] = 0.5\n\n# Pad 3\n"
              "pad_decay[3] = 0.25\n");

    Preset options;
    options.name = "OPTS";
    // An option row is written by name only when the number matches one of its options: 5 becomes
    // ENGINE 2, while 2.5 and 40 fit none and stay numbers, so nothing is lost in the text.
    options.values = {{"voice_mode", -1, 2.5f}, {"lfo_shape", -1, 40.0f}, {"lfo_target", -1, 5.0f}};
    EXPECT_EQ(write(options),
              "# Tarvel Preset\nname = OPTS\nrole = LEAD\nengine = ANALOG\n\nvoice_mode = 2.5\n"
              "lfo_shape = 40\nlfo_target = ENGINE 2\n");

    Preset sampled;
    sampled.name = "S";
    sampled.engine = SynthKind::SAMPLER;
    sampled.sampleHash.fill(0xab);
    sampled.sampleHash[0] = 0x01;
    sampled.sampleName = "loop one";
    // With ownPins set and no pins, the writer still emits an empty pins line. That line is what
    // tells "pins nothing" apart from "has no pins of its own" when the text is read again.
    sampled.ownPins = true;
    std::string hex = "01";
    // 31 bytes of ab after the leading 01 make 32 bytes, hence 64 hex digits.
    for (int i = 0; i < 31; ++i) hex += "ab";
    EXPECT_EQ(write(sampled), "# Tarvel Preset\nname = S\nrole = LEAD\nengine = SAMPLER\nsample = " + hex +
                                  "\nsample_name = LOOP ONE\npins =\n");
    // The hash and name are still in the struct, but the sample lines depend on the engine and
    // vanish for FM.
    sampled.engine = SynthKind::FM;
    EXPECT_EQ(write(sampled), "# Tarvel Preset\nname = S\nrole = LEAD\nengine = FM\npins =\n");
}

// In a bipolar Macro the second amount is left out when it is the exact mirror of the first, and
// the window is left out when it is 0..1. So +1.2 with -1.2 shrinks to one number, while +0.5 with
// -0.25 needs both.
TEST(PresetText, WriterBipolarAmountsAndWindows) {
    Preset p;
    p.name = "M";
    p.macros.resize(1);
    Macro& m = p.macros[0];
    setName(m.name, "BEND");
    m.bipolar = 1;
    const std::uint16_t cutoff = row("cutoff").id, engine1 = row("engine1").id, engine2 = row("engine2").id,
                        engine3 = row("engine3").id;
    m.targets[0] = {.param = cutoff, .pad = 0, .reserved = 0, .amount = 1.2f, .amountDown = -1.2f, .from = 0, .to = 1};
    // The mirror of 0 is -0.0, so this target prints a single 0. The next one has +0.0, which is
    // not the mirror down to the sign, and prints 0 twice.
    m.targets[1] = {.param = engine1, .pad = 0, .reserved = 0, .amount = 0, .amountDown = -0.0f, .from = 0, .to = 1};
    m.targets[2] = {.param = engine2, .pad = 0, .reserved = 0, .amount = 0, .amountDown = 0.0f, .from = 0.3f, .to = 1};
    m.targets[3] = {
        .param = engine3, .pad = 0, .reserved = 0, .amount = 0.5f, .amountDown = -0.25f, .from = 0, .to = 1};
    m.targetCount = 4;
    EXPECT_EQ(write(p),
              "# Tarvel Preset\nname = M\nrole = LEAD\nengine = ANALOG\nmacro = BEND bi 0\n"
              "  cutoff +1.2\n  engine1 0\n  engine2 0 0 0.3..1\n  engine3 +0.5 -0.25\n");
    EXPECT_EQ(write(parsed(write(p))), write(p));
}

// ---- reader ----

std::string melodic(const std::string& lines) { return "name = T\nrole = LEAD\nengine = ANALOG\n" + lines; }
std::string drums(const std::string& lines) { return "name = T\nrole = PERC\nengine = DRUMS\n" + lines; }
std::string withMacro(const std::string& lines, const char* macro = "macro = GRIT bi 0") {
    return melodic(std::string(macro) + "\n" + lines);
}

// Part of the expected warning text, so names and order must match what the reader prints. Adding
// a tag means changing this list too.
const char* const kTagList =
    "DARK, BRIGHT, WARM, CLEAN, DIRTY, AIRY, GLASSY, METAL, SOFT, PUNCHY, SHORT, LONG, EVOLVING, PULSE, MONO, WIDE, "
    "VINTAGE, LOFI";

// Each case reads successfully and must give exactly these warnings, in this order. In the tags
// case the repeated SOFT and the unknown FOO are dropped first and use up no place, so SOFT, WARM,
// DARK and LOFI fill the four and only WIDE is cut. A number too large for a float, such as 1e300,
// counts as out of range and is clamped, whereas nan and 1,5 count as unreadable and are skipped.
TEST(PresetText, ReaderWarnings) {
    struct Case {
        std::string text;
        std::vector<std::string> warnings;
    } cases[] = {
        {melodic("cutoff = 30000"), {"line 4: cutoff = 30000 is outside 20 .. 20000, clamped to 20000"}},
        {melodic("attack = 0.001"), {}},  // a float limit's own text is inside its range
        {melodic("cutoff = 1e300"), {"line 4: cutoff = 1e300 is outside 20 .. 20000, clamped to 20000"}},
        {melodic("level = 0.5"), {"line 4: level belongs to the mix, not a Preset; skipped"}},
        {melodic("bpm = 120"), {"line 4: bpm belongs to the project, not a Preset; skipped"}},
        {melodic("foo = 1"), {"line 4: unknown parameter foo, skipped"}},
        {melodic("track_kind = 1"), {"line 4: track_kind comes from the engine line, skipped"}},
        {melodic("pad_decay[0] = 0.5"), {"line 4: pad_decay is not used by a melodic Track, skipped"}},
        {drums("cutoff = 500"), {"line 4: cutoff is not used by a Drums kit, skipped"}},
        {drums("pad_decay = 0.5"), {"line 4: pad_decay needs a Pad index (pad_decay[0] .. pad_decay[7]), skipped"}},
        {melodic("drawbar_1 = 0.5"), {"line 4: drawbar_1 is not used by ANALOG, skipped"}},
        {melodic("cutoff[2] = 100"), {"line 4: cutoff takes no Pad index, skipped"}},
        {melodic("cutoff = abc"), {"line 4: cannot read cutoff = abc, skipped"}},
        {melodic("cutoff = nan"), {"line 4: cannot read cutoff = nan, skipped"}},
        {melodic("cutoff = 1,5"), {"line 4: cannot read cutoff = 1,5, skipped"}},
        {melodic("voice_mode = 1.5"), {"line 4: voice_mode is a whole number; 1.5 rounded"}},
        {melodic("visual = -.3"), {"line 4: visual is a whole number; -.3 rounded"}},
        {melodic("voice_mode = 9"), {"line 4: voice_mode = 9 is outside 0 .. 3, clamped to 3"}},
        {drums("pad_decay[8] = 0.5"), {"line 4: bad Pad index in pad_decay[8], skipped"}},
        {drums("pad_decay[1.5] = 0.5"), {"line 4: bad Pad index in pad_decay[1.5], skipped"}},
        {drums("pad_decay[0]x = 0.5"), {"line 4: bad Pad index in pad_decay[0]x, skipped"}},
        {drums("pad_decay[] = 0.5"), {"line 4: bad Pad index in pad_decay[], skipped"}},
        {melodic("just words"), {"line 4: not \"key = value\", skipped"}},
        {melodic("role = PAD\n  cutoff +1"), {"line 5: a Macro target outside a macro, skipped"}},
        {"name = T\nengine = FM\n", {"no role, LEAD instead"}},
        {"name = T\nrole = BOSS\nengine = FM\n", {"line 2: unknown role BOSS, LEAD instead"}},
        {"name = ABCDEFGHIJKLMNOPQRSTU\nrole = LEAD\nengine = FM\n", {"line 1: name longer than 20 characters, cut"}},
        {"name = ABCDEFGHIJKLMNOPQRST\nrole = LEAD\nengine = FM\n", {}},
        {melodic("family = KICK"),
         {"line 4: family KICK is not one of LEAD's (SAW, MONO, SYNC, SOFT, VOX, BRASS, RAVE), dropped"}},
        {"name = T\nrole = PERC\nengine = PERC\nfamily = kit\n", {"line 4: family KIT is for Drums kits, dropped"}},
        {drums("family = KICK"), {"line 4: a Drums kit's family is KIT, KICK dropped"}},
        {melodic("tags = soft Warm soft FOO DARK LOFI WIDE"),
         {"line 4: tag SOFT repeats, dropped", std::string("line 4: unknown tag FOO (") + kTagList + "), dropped",
          "line 4: tags holds at most 4, kept SOFT WARM DARK LOFI"}},
        {melodic("style = house techno idm"), {"line 4: style holds at most 2, kept HOUSE TECHNO"}},
        {melodic("style = JAZZ"),
         {"line 4: unknown style JAZZ (HOUSE, TECHNO, TRANCE, DNB, DUBSTEP, HIPHOP, POP, SYNTHWAVE, AMBIENT, IDM), "
          "dropped"}},
        {melodic("macro ="), {"line 4: a macro is \"macro = NAME uni|bi VALUE\", skipped"}},
        {melodic("macro = A uni 0 extra"), {"line 4: a macro is \"macro = NAME uni|bi VALUE\", skipped"}},
        {melodic("macro = 9X"),
         {"line 4: Macro name 9X is not one word of letters, digits, _ or - (or is a parameter's key), skipped"}},
        {melodic("macro = cutoff\n  cutoff +1"),
         {"line 4: Macro name cutoff is not one word of letters, digits, _ or - (or is a parameter's key), skipped",
          "line 5: a Macro target outside a macro, skipped"}},
        {melodic("macro = grit\nmacro = GRIT"), {"line 5: a second Macro GRIT, skipped"}},
        {melodic("macro = GRIT sideways 0.5"), {"line 4: polarity is uni or bi, sideways read as uni"}},
        {melodic("macro = GRIT uni abc"), {"line 4: cannot read the value of Macro GRIT, 0 instead"}},
        {melodic("macro = GRIT uni 2"), {"line 4: Macro GRIT = 2 is outside its range, clamped"}},
        {melodic("macro = GRIT bi -0.5"), {}},
        {withMacro("  cutoff"), {"line 5: a Macro target is \"KEY AMOUNT [AMOUNT AT -100 %] [FROM..TO]\", skipped"}},
        {withMacro("  cutoff +1 -1 0..1 x"),
         {"line 5: a Macro target is \"KEY AMOUNT [AMOUNT AT -100 %] [FROM..TO]\", skipped"}},
        {withMacro("  foo +1"), {"line 5: unknown parameter foo in Macro GRIT, skipped"}},
        {withMacro("  mute +1"), {"line 5: Macro GRIT cannot move mute on ANALOG, skipped"}},
        {withMacro("  voice_mode +1"), {"line 5: Macro GRIT cannot move voice_mode on ANALOG, skipped"}},
        {withMacro("  cutoff[1] +1"), {"line 5: cutoff takes no Pad index, skipped"}},
        {withMacro("  cutoff[9] +1"), {"line 5: bad Pad index in cutoff[9], skipped"}},
        {drums("macro = GRIT\n  pad_decay +1"), {"line 5: pad_decay needs a Pad index, skipped"}},
        {withMacro("  cutoff \u00d72"), {"line 5: cannot read the amount \u00d72 of cutoff, skipped"}},
        {withMacro("  decay x0"), {"line 5: cannot read the amount x0 of decay, skipped"}},
        {withMacro("  cutoff +2000"), {"line 5: cannot read the amount +2000 of cutoff, skipped"}},
        {withMacro("  cutoff +1.2 0.2..0.8 -1"), {"line 5: one amount at -100 %; -1 ignored"}},
        {withMacro("  cutoff +1 abc"), {"line 5: cannot read the amount abc of cutoff, skipped"}},
        {withMacro("  cutoff +1 -1", "macro = GRIT"), {"line 5: a unipolar Macro has no amount at -100 %; -1 ignored"}},
        {withMacro("  cutoff +1 0.8..0.2"), {"line 5: a window is FROM..TO within 0..1, 0.8..0.2 ignored"}},
        {withMacro("  cutoff +1 0..1.5"), {"line 5: a window is FROM..TO within 0..1, 0..1.5 ignored"}},
        {withMacro("  cutoff +1\n  cutoff -1"), {"line 6: Macro GRIT moves cutoff twice, the second skipped"}},
        {withMacro("  send_2 +0.3 0.3..1"), {}},
        {withMacro("pins = grit cutoff cutoff bpm"),
         {"line 5: Pin cutoff repeats, dropped",
          "line 5: Pin bpm is not a parameter of ANALOG or a Macro of the Preset, dropped"}},
        {melodic("sample = 00ff"), {"sample is for SAMPLER Presets, skipped"}},
    };
    for (const Case& c : cases) {
        Preset p;
        std::vector<std::string> warnings;
        // Preset to a non-empty text so that the check below proves a successful parse clears it.
        std::string error = "stale";
        EXPECT_TRUE(parse(c.text, p, warnings, error)) << c.text << "\n" << error;
        EXPECT_EQ(error, "");
        // Compares whole vectors, so an extra, missing or reordered warning fails too.
        EXPECT_EQ(warnings, c.warnings) << c.text;
    }
}

TEST(PresetText, ReaderWarningsComeInRuleOrder) {
    // The lines are shuffled on purpose: cutoff comes before the engine that decides whether it is
    // used, and the pins come before the Macro.
    const std::string text =
        "cutoff = 30000\n"
        "name = T\n"
        "family = NOPE\n"
        "tags = FOO\n"
        "engine = ANALOG\n"
        "pins = bpm\n"
        "macro = GRIT\n"
        "  foo +1\n"
        "odd line\n";
    std::vector<std::string> warnings;
    parsed(text, &warnings);
    // Warnings follow the reader's stages, not line numbers: malformed lines, then role, family,
    // tags, Macros, pins and values. Later stages lean on earlier ones: the family is judged
    // against the LEAD that replaced the missing role, and pins wait for the Macros because a Pin
    // may name one.
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "line 9: not \"key = value\", skipped",
                  "no role, LEAD instead",
                  "line 3: family NOPE is not one of LEAD's (SAW, MONO, SYNC, SOFT, VOX, BRASS, RAVE), dropped",
                  std::string("line 4: unknown tag FOO (") + kTagList + "), dropped",
                  "line 8: unknown parameter foo in Macro GRIT, skipped",
                  "line 6: Pin bpm is not a parameter of ANALOG or a Macro of the Preset, dropped",
                  "line 1: cutoff = 30000 is outside 20 .. 20000, clamped to 20000",
              }));
}

TEST(PresetText, ReaderRefusals) {
    // One digit short of the required 64.
    const std::string hex63(63, 'a');
    struct Case {
        std::string text;
        const char* error;
        std::size_t warnings;
    } cases[] = {
        {"", "A Preset needs a name", 0},
        {"name = \x01\x02\nengine = FM\n", "A Preset needs a name", 0},
        {"name = T\nrole = LEAD\n", "A Preset needs an engine (ANALOG \u2026 SAMPLER, or DRUMS)", 0},
        {"name = T\nrole = LEAD\n\n\nnope\n\nengine = TB303\nengine = FM\n", "Unknown engine TB303 (line 7)", 1},
        {"name = T\nrole = LEAD\nengine = SAMPLER\nsample = " + hex63 + "\n", "A sample is 64 hex characters", 0},
        {"name = T\nrole = LEAD\nengine = SAMPLER\nsample = " + std::string(64, '0') + "\n",
         "A sample is 64 hex characters", 0},
        {"name = T\nrole = LEAD\nengine = SAMPLER\nsample = " + std::string(63, 'a') + "g\n",
         "A sample is 64 hex characters", 0},
    };
    for (const Case& c : cases) {
        Preset p;
        // A marker value: a refused text must leave the caller's Preset as it was, not half
        // filled.
        p.name = "UNTOUCHED";
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(parse(c.text, p, warnings, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(warnings.size(), c.warnings) << c.text;
        EXPECT_EQ(p.name, "UNTOUCHED");
    }
}

TEST(PresetText, ReaderLineRules) {
    // No header, CR LF endings and no final line feed read like the plain layout.
    const Preset crlf = parsed("Name = Warm Sub\r\nROLE = bass\r\nengine = drums\r\npad_decay [3] = 0.25");
    // Keys and role or engine words are accepted in any case, names are raised to upper case, and
    // a space before the Pad bracket is tolerated.
    EXPECT_EQ(crlf.name, "WARM SUB");
    EXPECT_EQ(crlf.role, Role::BASS);
    EXPECT_EQ(crlf.kind, TrackKind::DRUMS);
    ASSERT_EQ(crlf.values.size(), 1u);
    EXPECT_EQ(crlf.values[0].pad, 3);
    EXPECT_EQ(crlf.values[0].value, 0.25f);

    // An option row takes either the option's name or its number; a fraction is rounded, here 1.5
    // to 2.
    EXPECT_EQ(valueOf(parsed(melodic("voice_mode = retrigger")), "voice_mode")->value, 1.0f);
    EXPECT_EQ(valueOf(parsed(melodic("voice_mode = 2")), "voice_mode")->value, 2.0f);
    EXPECT_EQ(valueOf(parsed(melodic("voice_mode = 1.5")), "voice_mode")->value, 2.0f);
    // Whole-number rows read -0 as 0 (found by fuzz_preset_text: "visual = -.3" wrote "visual = AUTO",
    // which read back as the default and was left out, so the round trip changed the text).
    for (const char* line : {"visual = -.3", "visual = -0", "voice_mode = -0.4", "voice_mode = -0"}) {
        const Preset once = parsed(melodic(line));
        // signbit is needed because -0.0f == 0.0f, so an ordinary comparison would not notice the
        // stray sign.
        for (const Value& v : once.values) EXPECT_FALSE(std::signbit(v.value)) << line;
        const std::string written = write(once);
        EXPECT_EQ(write(parsed(written)), written) << line;
    }
    EXPECT_EQ(valueOf(parsed(melodic("cutoff = 30000")), "cutoff")->value, 20000.0f);
    // The reader is looser than the writer: a leading plus and an exponent are both accepted in a
    // plain value.
    EXPECT_EQ(valueOf(parsed(melodic("cutoff = +1e3")), "cutoff")->value, 1000.0f);

    // Comment and blank lines inside a Macro block keep it open.
    const Preset block =
        parsed(withMacro("\n# note\n  cutoff +1.2 -1.5\n  engine1 +0.2\n  decay \u00d70.5\n"
                         "  engine2 +0.5 0.2..0.8 -1"));
    ASSERT_EQ(block.macros.size(), 1u);
    const Macro& m = block.macros[0];
    ASSERT_EQ(m.targetCount, 4);
    EXPECT_EQ(m.targets[0].amount, 1.2f);
    EXPECT_EQ(m.targets[0].amountDown, -1.5f);
    // With no second amount given, a bipolar target gets the mirror of the first: +0.2 yields
    // -0.2.
    EXPECT_EQ(m.targets[1].amountDown, -0.2f);
    // Read as a factor: log2 of 0.5 is -1.
    EXPECT_EQ(m.targets[2].amount, -1.0f);
    EXPECT_EQ(m.targets[3].from, 0.2f);
    EXPECT_EQ(m.targets[3].to, 0.8f);
    // The -1 after the window is ignored with a warning, so the down amount remains the mirror of
    // +0.5 rather than -1.
    EXPECT_EQ(m.targets[3].amountDown, -0.5f);

    const Preset pinned = parsed(withMacro("pins = GRIT cutoff"));
    EXPECT_TRUE(pinned.ownPins);
    EXPECT_EQ(pinned.pins, (std::vector<std::string>{"GRIT", "cutoff"}));
    // An empty pins line still sets ownPins, the counterpart of the empty line the writer emits.
    const Preset none = parsed(melodic("pins ="));
    EXPECT_TRUE(none.ownPins);
    EXPECT_TRUE(none.pins.empty());

    // 4 + 60 digits make the 64 required, in mixed case to show that both are read. Two digits
    // form a byte, so the first pair lands in byte 0 and the last in byte 31.
    const std::string hex = "00FF" + std::string(60, 'e');
    const Preset sampled =
        parsed("name = T\nrole = LEAD\nengine = SAMPLER\nsample = " + hex + "\nsample_name = my loop\n");
    EXPECT_EQ(sampled.sampleHash[0], 0x00);
    EXPECT_EQ(sampled.sampleHash[1], 0xff);
    EXPECT_EQ(sampled.sampleHash[31], 0xee);
    EXPECT_EQ(sampled.sampleName, "MY LOOP");
}

}  // namespace preset_text_test
}  // namespace kelvo::preset

namespace kelvo::preset {
namespace preset_text_test {

// Values and time amounts written by the writer read back to the same 32-bit floats.
TEST(PresetText, NumbersReadBackBitForBit) {
    // A fixed seed makes every run test the same numbers, so a failure can be repeated. The
    // generator relies on the 32-bit unsigned product and sum wrapping around.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    Preset p;
    p.name = "NUMBERS";
    // Value-initialised so that the target slots not filled below start at zero.
    Macro m{};
    setName(m.name, "TIME");
    m.bipolar = 1;
    // Three different rows, because the reader skips a second target on the same parameter and the
    // round trip would then lose one.
    const std::uint16_t timeRows[] = {param::find("decay")->id, param::find("release")->id, param::find("attack")->id};
    for (int round = 0; round < 300; ++round) {
        // Dropping 8 bits leaves 24, which a float holds exactly; dividing by 2^24 gives a value
        // from 0 up to but not including 1.
        const float unit = static_cast<float>(next() >> 8) / 16777216.0f;
        // Stays within 20 .. 20000, so the reader never clamps it and the exact comparison below
        // is fair.
        const float cutoff = 20.0f + unit * 19980.0f;
        // Scales by 1 down to 1e-7 so that small numbers in exponent form are covered as well. The
        // remainder is cast to int before the minus sign, since negating the unsigned value would
        // wrap to a huge number.
        const float engine = unit * static_cast<float>(std::pow(10.0, -static_cast<int>(next() % 8)));
        // The checks below go by position, so the order here must be the one that comes back from
        // the written text.
        p.values = {{"engine1", -1, engine}, {"cutoff", -1, cutoff}};
        m.targetCount = 3;
        for (int i = 0; i < 3; ++i) {
            // Ranges from -6 up to 6, that is factors from 1/64 to 64.
            const float a = (static_cast<float>(next() >> 8) / 16777216.0f - 0.5f) * 12.0f;
            // The down amount is -0.7 times the first rather than its mirror, so the writer has to
            // spell out both. For an amount of 1 these are the factors 2 and about 0.616.
            m.targets[i] = {.param = timeRows[i],
                            .pad = 0,
                            .reserved = 0,
                            .amount = a,
                            .amountDown = a * -0.7f,
                            .from = 0,
                            .to = 1};
        }
        p.macros = {m};
        const Preset back = parsed(write(p));
        // Stops the test before the indexing below if a value was lost, and prints the text that
        // caused it.
        ASSERT_EQ(back.values.size(), 2u) << write(p);
        EXPECT_EQ(back.values[0].value, engine) << valueText(engine);
        EXPECT_EQ(back.values[1].value, cutoff) << valueText(cutoff);
        ASSERT_EQ(back.macros.size(), 1u);
        for (int i = 0; i < 3; ++i) {
            // Exact equality without tolerance. This is stricter than for plain values: the amount
            // is turned into a factor, printed, read and passed through log2, so the printed
            // factor needs enough digits for the logarithm to round to the same float.
            EXPECT_EQ(back.macros[0].targets[i].amount, m.targets[i].amount) << write(p);
            EXPECT_EQ(back.macros[0].targets[i].amountDown, m.targets[i].amountDown) << write(p);
        }
    }
}

}  // namespace preset_text_test
}  // namespace kelvo::preset
