// Sound matching: default keys, solo render, candidate copies, one candidate's evaluation, the run.
#include "analysis/sound_match.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "analysis/compare.h"
#include "analysis/sound_match_search.h"
#include "analysis/spectral.h"
#include "engine/engine.h"
#include "model/targets.h"

namespace kelvo::match {

namespace {

// Searches the continuous parameters of one Track or pad for values whose solo render resembles a
// target recording. run filters the keys, cuts the target, settles a time offset and lets
// searchSeparable score points through evaluate, which renders a changed copy of the Project,
// aligns it, matches its loudness and reduces the differences to one loss. EvalContext points at
// run's locals, so the parameters and the offset must be settled before the first evaluate and
// stay unchanged during the search. The caller's Project is only read. At most three clearly
// different settings come back, lowest loss first.
constexpr int kRate = 48000;
constexpr std::uint32_t kBlock = 256;

// The range test comes first, so a Track number outside the array reads as not drums instead of
// indexing past it.
bool isDrums(const Project& project, int track) {
    return track >= 0 && track < kMaxTracks &&
           project.tracks[std::size_t(track)].kind == std::uint8_t(TrackKind::DRUMS);
}

// Pearson correlation of one band's envelopes, frames where both are silent left out.
double bandCorrelation(const analysis::Features& target, const analysis::Features& render, int band) {
    const std::size_t frames = std::min(target.frameBandsDb.size(), render.frameBandsDb.size());
    std::vector<double> a, b;
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = target.frameBandsDb[f][std::size_t(band)];
        const double r = render.frameBandsDb[f][std::size_t(band)];
        // Sound on one side only still counts, with the silent side set to the -100 dB floor: -20
        // against -130 enters as -20 and -100. Dropping such frames would hide a missing or an
        // extra tail.
        if (t > -100) {
            a.push_back(t);
            b.push_back(std::max(r, -100.0));
        } else if (r > -100) {
            a.push_back(-100);
            b.push_back(r);
        }
    }
    // Two points lie on a line whatever their values, so a correlation needs at least three frames
    // to mean something.
    if (a.size() <= 2) return 0;
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(a.size());
    double cov = 0, va = 0, vb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        cov += (a[i] - ma) * (b[i] - mb);
        va += (a[i] - ma) * (a[i] - ma);
        vb += (b[i] - mb) * (b[i] - mb);
    }
    // A flat envelope has no variance to divide by; it scores 0, as if unrelated.
    if (va == 0 || vb == 0) return 0;
    return cov / std::sqrt(va * vb);
}

// A Lane or Lock of the Track that drives the target, so the Track's own value is not heard.
bool overridden(const Project& project, int track, int target) {
    // Lanes and Locks store the target plus one, which leaves 0 free to mean no target.
    const int stored = target + 1;
    for (int i = 0; i < 8; ++i) {
        const AutomationLane& lane = project.lanes[std::size_t(laneIndex(track, i))];
        if (lane.enabled && lane.target == stored) return true;
    }
    const int count = std::min<int>(project.noteCount, kMaxNotes);
    for (int n = 0; n < count; ++n) {
        const PatternNote& note = project.notes[std::size_t(n)];
        if (note.track != track || note.note.velocity == 0) continue;
        for (const Lock& lock : note.note.locks) {
            // The first empty Lock ends the list, so later ones are not looked at.
            if (lock.target == 0) break;
            if (lock.target == stored) return true;
        }
    }
    return false;
}

}  // namespace

// A pad takes precedence over the Track's kind. On a drum Track without a pad only the level is
// offered, since run skips melodic parameters there.
std::vector<std::string> defaultKeys(const Project& project, int track, int pad) {
    if (pad >= 0) return {"pad_tone", "pad_decay", "pad_pitch", "pad_snap", "pad_sweep", "pad_drive"};
    if (isDrums(project, track)) return {"level"};
    return {"cutoff",  "resonance", "filter_env", "attack",  "decay",  "sustain",
            "release", "engine1",   "engine2",    "engine3", "engine4"};
}

// Works on a copy in which the other Tracks are muted and, for a pad, the other pads' levels are
// zero. With from < to that range loops for as long as the render lasts; otherwise playback starts
// without a loop. Throws when the engine refuses the Project.
analysis::Audio renderSolo(const Project& project, int track, int pad, int from, int to, double seconds) {
    auto copy = std::make_unique<Project>(project);
    for (int t = 0; t < kMaxTracks; ++t) {
        copy->tracks[std::size_t(t)].mute = t != track;
        copy->tracks[std::size_t(t)].solo = false;
    }
    if (pad >= 0 && track >= 0 && track < kMaxTracks)
        for (int p = 0; p < kPadCount; ++p)
            if (p != pad) copy->tracks[std::size_t(track)].drumLevel[std::size_t(p)] = 0;
    auto engine = std::make_unique<Engine>(double(kRate));
    if (!engine->submitProject(*copy)) throw std::runtime_error("The engine rejected the project");
    if (from < to) {
        engine->setLoop(Engine::Loop{.enabled = true, .begin = from, .end = to});
        engine->playFrom(from);
    } else {
        engine->setPlaying(true);
    }
    // A negative, NaN or absurd length must not reach the size conversion.
    const double wanted = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3600.0) : 0.0;
    const std::size_t frames = std::size_t(std::floor(wanted * kRate));
    analysis::Audio audio;
    audio.left.assign(frames, 0.0f);
    audio.right.assign(frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += kBlock) {
        // The last block may be short: 0.5 s is 24000 frames, rendered as 93 blocks of 256 and one
        // of 192.
        const auto n = std::uint32_t(std::min<std::size_t>(kBlock, frames - at));
        engine->render(audio.left.data() + at, audio.right.data() + at, n);
    }
    return audio;
}

// Pairs parameters with values by position and ignores the surplus of the longer list; whatever is
// not listed keeps the Project's value. Track and pad go to the setters unchecked, so the caller
// must have validated them.
std::unique_ptr<Project> withValues(const Project& project, const std::vector<Param>& params,
                                    const std::vector<float>& values) {
    auto copy = std::make_unique<Project>(project);
    const std::size_t count = std::min(params.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) params[i].info->set(*copy, params[i].track, params[i].pad, values[i]);
    return copy;
}

Measures evaluate(const EvalContext& context, const std::vector<float>& values) {
    const Options& options = *context.options;
    analysis::Audio render;
    {
        const auto copy = withValues(*context.project, context.result->params, values);
        // Renders one second more than is compared, which leaves some material for the shift
        // below. The inner scope frees the Project copy before the analysis starts.
        render = renderSolo(*copy, options.track, options.pad, options.from, options.to, context.seconds + 1);
    }
    render = analysis::shifted(render, context.result->offset, context.target->left.size());
    const analysis::Score none;
    const analysis::Features first = analysis::analyze(render, 0, none);
    const analysis::Features& target = *context.targetFeatures;
    // The gain is applied only when both sides are above -69 LUFS; a nearly silent render would
    // otherwise be blown up by a huge factor. A render at -20 against a target at -14 is raised by
    // 6 dB, a factor of about 2.
    if (first.lufs > -69 && target.lufs > -69) {
        const auto g = float(std::pow(10.0, (target.lufs - first.lufs) / 20.0));
        for (float& s : render.left) s *= g;
        for (float& s : render.right) s *= g;
    }
    // Measured again because the band levels compared below are absolute and the gain has moved
    // them.
    const analysis::Features features = analysis::analyze(render, 0, none);

    Measures m;
    double sum = 0;
    int used = 0;
    const std::size_t bands =
        std::min({analysis::ThirdOctaves.size(), features.thirdOctaveDb.size(), target.thirdOctaveDb.size()});
    for (std::size_t b = 0; b < bands; ++b) {
        const double centre = analysis::ThirdOctaves[b];
        if (centre < 40 || centre > 16000) continue;
        // The limit of 20 dB keeps one empty band from swamping the others: it adds at most 400 to
        // the sum.
        const double d = std::clamp(features.thirdOctaveDb[b] - target.thirdOctaveDb[b], -20.0, 20.0);
        sum += d * d;
        ++used;
    }
    // With no usable band this divides by 1 and yields 0 rather than NaN.
    m.thirdOctaveRmsDb = std::sqrt(sum / (used < 2 ? 1 : used));
    m.envelopeCorrelation = (bandCorrelation(target, features, 0) + bandCorrelation(target, features, 1) +
                             bandCorrelation(target, features, 2)) /
                            3;
    // Signed: positive means the render's attack is slower than the target's. The loss uses only
    // its size.
    m.attackMs = features.attackMs - target.attackMs;
    m.centroidPct = target.centroidHz > 0 ? 100 * (features.centroidHz - target.centroidHz) / target.centroidHz : 0;
    // Lower is better. 4 dB of spectral error, a correlation of 0.8 and an attack 15 ms off give 1
    // + 0.4 + 1 = 2.4. The centroid is reported but does not count here.
    m.loss = 0.25 * m.thirdOctaveRmsDb + 2 * (1 - m.envelopeCorrelation) + std::abs(m.attackMs) / 15;
    return m;
}

// Unknown keys throw, while known keys that cannot be searched are listed in skipped with the
// reason; it also throws when none is left. The search then runs on normalized values, with the
// Project's current sound as its starting point.
Result run(const Project& project, const analysis::Audio& target, const std::vector<std::string>& keys,
           const Options& options, int threads) {
    const double duration = double(target.left.size()) / kRate;
    if (duration < 0.5) throw std::runtime_error("The target is shorter than 0.5 s");
    // A NaN length compares over the whole target rather than reaching a size conversion.
    const double compared = std::isnan(options.seconds) ? duration : std::min(duration, options.seconds);

    Result result;
    const bool drums = isDrums(project, options.track);
    for (const std::string& key : keys) {
        const param::Info* row = param::find(key.c_str());
        // For a Track, a key that is not found gets a second chance with the prefix insert_, so
        // the short name works too. Pads have no such fallback.
        if (row == nullptr && options.pad < 0) row = param::find(("insert_" + key).c_str());
        if (row == nullptr) throw std::runtime_error("Unknown parameter " + key);
        const param::Scope wanted = options.pad < 0 ? param::Scope::TRACK : param::Scope::PAD;
        if (row->scope != wanted) {
            result.skipped.push_back(key + ": not a " + (options.pad < 0 ? "track" : "pad") + " parameter");
            continue;
        }
        if (row->curve == param::Curve::INTEGER || row->curve == param::Curve::OPTIONS) {
            result.skipped.push_back(key + ": a choice, not a range (set it yourself)");
            continue;
        }
        if (row->applies == param::Applies::MELODIC && drums) {
            result.skipped.push_back(key + ": melodic tracks only");
            continue;
        }
        const int t = automation::targetOf(row);
        // A parameter driven by automation would sound the same at every tried value, so searching
        // it would waste renders. A negative target means there is nothing to look up.
        if (t >= 0 && options.track >= 0 && options.track < kMaxTracks && overridden(project, options.track, t)) {
            const char* name = automation::targetName(t);
            result.skipped.push_back(key + ": a " + (name ? name : "") + " Lane or Lock overrides it in this song");
            continue;
        }
        result.params.push_back({row, options.track, options.pad < 0 ? 0 : options.pad});
    }
    if (result.params.empty()) throw std::runtime_error("No parameter left to search");
    // Getters and setters trust their indexes; a Track outside 0..15 is refused here.
    if (options.track < 0 || options.track >= kMaxTracks || options.pad > 7)
        throw std::runtime_error("The engine rejected the project");
    for (const Param& p : result.params) result.start.push_back(p.info->get(project, p.track, p.pad));

    const auto cutFrames = std::size_t(std::floor(compared * kRate));
    const analysis::Audio cut = analysis::shifted(target, 0, cutFrames);
    const analysis::Features cutFeatures = analysis::analyze(cut, 0, analysis::Score{});

    if (options.findOffset) {
        // The offset is found once, from the unchanged Project, and reused for every candidate, so
        // that all of them are compared at the same alignment.
        const analysis::Audio first =
            renderSolo(project, options.track, options.pad, options.from, options.to, compared + 1);
        const analysis::Comparison comparison = analysis::compare(cut, first, analysis::CompareOptions{});
        const json::Json* alignment = comparison.json.find("alignment");
        const json::Json* offset = alignment ? alignment->find("offset_s") : nullptr;
        result.offset = offset ? offset->asNumber() : json::Json().asNumber();
    } else {
        result.offset = options.offset;
    }

    EvalContext context{.project = &project,
                        .result = &result,
                        .options = &options,
                        .seconds = compared,
                        .target = &cut,
                        .targetFeatures = &cutFeatures};
    result.before = evaluate(context, result.start);
    result.renders = 2;

    // The unchanged sound competes with the searched points, so it can come back as a candidate
    // itself when little beats it.
    std::vector<Candidate> history{{result.start, result.before}};
    const std::size_t n = result.params.size();
    std::vector<double> start(n);
    for (std::size_t j = 0; j < n; ++j) start[j] = param::toNormalized(*result.params[j].info, result.start[j]);
    auto valuesOf = [&](const std::vector<double>& point) {
        std::vector<float> values(n);
        for (std::size_t j = 0; j < n; ++j) values[j] = param::fromNormalized(*result.params[j].info, float(point[j]));
        return values;
    };
    // Measures by slot of the generation being evaluated; each job writes only its own.
    std::vector<Measures> slots(static_cast<std::size_t>(populationSize(int(n))));
    // The index picks the slot, so jobs running at the same time need different indexes. evaluate
    // only reads the shared context.
    const PointLoss loss = [&](const std::vector<double>& point, int i) {
        slots[std::size_t(i)] = evaluate(context, valuesOf(point));
        return slots[std::size_t(i)].loss;
    };
    int spent = result.renders;
    std::vector<Measures> scored;  // every evaluated point's measures, in evaluation order
    const std::vector<SearchPoint> points =
        searchSeparable(start, options.seed, options.budget, spent, loss, threads,
                        [&] { scored.insert(scored.end(), slots.begin(), slots.end()); });
    result.renders = spent;
    for (std::size_t k = 0; k < points.size(); ++k) history.push_back({valuesOf(points[k].point), scored[k]});

    // The sort is stable, so equal losses keep evaluation order and the starting sound stays ahead
    // of a searched point that merely ties with it.
    std::stable_sort(history.begin(), history.end(),
                     [](const Candidate& a, const Candidate& b) { return a.measures.loss < b.measures.loss; });
    for (const Candidate& entry : history) {
        bool distinct = true;
        for (const Candidate& taken : result.candidates) {
            double largest = 0;
            for (std::size_t j = 0; j < n; ++j) {
                const param::Info& row = *result.params[j].info;
                largest = std::max(largest, double(std::abs(param::toNormalized(row, entry.values[j]) -
                                                            param::toNormalized(row, taken.values[j]))));
            }
            // An entry must differ from each one already taken by more than 0.1 of the normalized
            // range in at least one parameter. Against (0.50, 0.30), the point (0.55, 0.38) is
            // dropped and (0.55, 0.45) is kept. The best entry has nothing to differ from and is
            // always taken; fewer than three may remain.
            if (!(largest > 0.1)) distinct = false;
        }
        if (distinct) result.candidates.push_back(entry);
        if (result.candidates.size() == 3) break;
    }
    return result;
}

}  // namespace kelvo::match
