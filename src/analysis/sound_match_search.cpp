// Separable CMA-ES, MT19937, polar normals and the worker pool of the sound matching search.
#include "analysis/sound_match_search.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace kelvo::match {

// Runs an evolutionary search in which each generation is drawn around a mean, scored by worker
// threads and ranked, and the better half then moves the mean, the per-coordinate variances and
// the step size. The twister feeds the normal deviates, which are drawn on the calling thread
// before a batch starts, so the sequence depends on the seed alone. Workers take indexes from the
// pool and write a loss or an error into the slot of that index. The updates after a batch rely on
// their order, since later ones use the old step size and variances.
Mt19937::Mt19937(std::uint32_t seed) {
    state_[0] = seed;
    for (int i = 1; i < 624; ++i) state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + std::uint32_t(i);
}

// Works in place, so the ascending order matters: from i = 227 the word at (i + 397) % 624 is one
// already rewritten in this pass, starting with state_[0].
void Mt19937::twist() {
    for (int i = 0; i < 624; ++i) {
        const std::uint32_t y = (state_[i] & 0x80000000u) | (state_[(i + 1) % 624] & 0x7fffffffu);
        std::uint32_t v = state_[(i + 397) % 624] ^ (y >> 1);
        if (y & 1u) v ^= 0x9908b0dfu;
        state_[i] = v;
    }
    index_ = 0;
}

// The shifts and masks change only the returned word, never the stored state that the next twist
// builds on.
std::uint32_t Mt19937::next() {
    if (index_ >= 624) twist();
    std::uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

// The first output is the low half and the second the high half of a 64-bit number. Drawing them
// in separate statements fixes that order. Two zeros give -1, and the largest values round to
// exactly 1.
double NormalDeviates::uniform() {
    const double a = twister_.next();
    const double b = twister_.next();
    return 2.0 * (a + b * 4294967296.0) / 18446744073709551616.0 - 1.0;
}

// Accepted points come in pairs: u * f is returned now and v * f by the next call, which draws
// nothing. The loop rejects s = 0, where the logarithm has no finite value.
double NormalDeviates::next() {
    if (held_) {
        held_ = false;
        return saved_;
    }
    double u = 0, v = 0, s = 0;
    do {
        u = uniform();
        v = uniform();
        s = u * u + v * v;
    } while (!(s > 0 && s <= 1));
    // With u = v = 0.5, s is 0.5 and f about 1.665, so both deviates are about 0.833.
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    saved_ = v * f;
    held_ = true;
    return u * f;
}

// Ten coordinates give 4 + floor(6.9) = 10 points and one gives 4. n must be positive.
int populationSize(int n) { return 4 + int(std::floor(3.0 * std::log(double(n)))); }

namespace {

constexpr std::size_t kWorkerStack = std::size_t{64} << 20;  // a job holds a Project copy and an engine

// A fixed pool made once per search. Jobs of one batch write only their own slots, so the
// outcome is the same for any number of workers.
class Pool {
public:
    explicit Pool(int wanted) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) return;
        pthread_attr_setstacksize(&attr, kWorkerStack);
        for (int i = 0; i < wanted; ++i) {
            pthread_t thread;
            // A failed creation keeps the threads already made; run() works with fewer, or with
            // none.
            if (pthread_create(&thread, &attr, &Pool::entry, this) != 0) break;
            threads_.push_back(thread);
        }
        pthread_attr_destroy(&attr);
    }
    ~Pool() {
        {
            // Setting the flag under the lock keeps a worker from missing it between its test and
            // its sleep. The joins must finish before the mutex and conditions are destroyed.
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (pthread_t thread : threads_) pthread_join(thread, nullptr);
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Runs job(0..count-1) on the workers; when none could be made, on the calling thread.
    void run(int count, const std::function<void(int)>& job) {
        if (threads_.empty()) {
            for (int i = 0; i < count; ++i) job(i);
            return;
        }
        // All batch fields change under one lock, so no worker pairs a new index with an old job.
        // The wait also keeps the caller's job alive until the last call has returned.
        std::unique_lock lock(mutex_);
        job_ = &job;
        count_ = count;
        next_ = 0;
        done_ = 0;
        wake_.notify_all();
        finished_.wait(lock, [&] { return done_ == count_; });
        job_ = nullptr;
        // With both at zero, next_ < count_ is false and the workers sleep until the next batch.
        count_ = next_ = done_ = 0;
    }

private:
    static void* entry(void* self) {
        static_cast<Pool*>(self)->loop();
        return nullptr;
    }
    // Indexes are handed out under the lock, so a worker waking late never takes a job of the
    // next batch with the state of the last.
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || next_ < count_; });
            if (quit_) return;
            const int i = next_++;
            const std::function<void(int)>* job = job_;
            // The job runs unlocked so that others can run beside it. It must not throw, as
            // nothing here would catch it.
            lock.unlock();
            (*job)(i);
            lock.lock();
            if (++done_ == count_) finished_.notify_all();
        }
    }

    std::vector<pthread_t> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int done_ = 0;
    bool quit_ = false;
};

}  // namespace

std::vector<SearchPoint> searchSeparable(const std::vector<double>& start, std::uint32_t seed, int budget, int& spent,
                                         const PointLoss& loss, int threads,
                                         const std::function<void()>& generationDone) {
    const int n = int(start.size());
    std::vector<SearchPoint> history;
    if (n == 0) return history;
    const int lambda = populationSize(n);
    const int mu = lambda / 2;
    std::vector<double> w(static_cast<std::size_t>(mu));
    // Each weight is positive and falls with rank. For mu = 5 they are about 0.456, 0.271, 0.162,
    // 0.085 and 0.026 once normalized, which makes mueff about 3.17.
    for (int k = 1; k <= mu; ++k) w[std::size_t(k - 1)] = std::log(mu + 0.5) - std::log(double(k));
    const double wsum = std::accumulate(w.begin(), w.end(), 0.0);
    double w2 = 0;
    for (double& x : w) {
        x /= wsum;
        w2 += x * x;
    }
    const double mueff = 1.0 / w2;
    const double dn = n;
    const double c1 = ((dn + 2) / 3) * 2 / ((dn + 1.3) * (dn + 1.3) + mueff);
    // The cap keeps 1 - c1 - cmu, the share of the old variance, from going negative.
    const double cmu = std::min(((dn + 2) / 3) * 2 * (mueff - 2 + 1 / mueff) / ((dn + 2) * (dn + 2) + mueff), 1 - c1);
    const double cs = (mueff + 2) / (dn + mueff + 3);
    const double ds = 1 + 2 * std::max(0.0, std::sqrt((mueff - 1) / (dn + 1)) - 1) + cs;
    const double cc = 4 / (dn + 4);
    // Approximates the expected length of a vector of n standard normals, about 3.08 for n = 10;
    // the step size control compares psNorm with it.
    const double chiN = std::sqrt(dn) * (1 - 1 / (4 * dn) + 1 / (21 * dn * dn));

    std::vector<double> m = start, C(std::size_t(n), 1.0), pc(std::size_t(n), 0.0), ps(std::size_t(n), 0.0);
    for (double& x : m) x = std::clamp(x, 0.0, 1.0);
    double sigma = 0.15;
    NormalDeviates normal(seed);

    // Returns before any thread is made when not even one generation fits.
    if (spent + lambda > budget) return history;
    const int cores = threads > 0 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
    Pool pool(std::min(lambda, cores));

    std::vector<std::vector<double>> x(static_cast<std::size_t>(lambda),
                                       std::vector<double>(static_cast<std::size_t>(n)));
    std::vector<double> losses(static_cast<std::size_t>(lambda));
    std::vector<std::string> errors(static_cast<std::size_t>(lambda));
    // Catches everything, because an exception must not leave a worker. An empty error string
    // means success, hence the substitute text for an empty message.
    const std::function<void(int)> job = [&](int i) {
        try {
            losses[std::size_t(i)] = loss(x[std::size_t(i)], i);
        } catch (const std::exception& error) {
            errors[std::size_t(i)] = error.what();
            if (errors[std::size_t(i)].empty()) errors[std::size_t(i)] = "candidate failed";
        } catch (...) {
            errors[std::size_t(i)] = "candidate failed";
        }
    };
    // Only whole generations run: with lambda = 10, budget = 120 and spent = 1, eleven fit and
    // spent ends at 111.
    while (spent + lambda <= budget) {
        for (int i = 0; i < lambda; ++i)
            for (int j = 0; j < n; ++j) {
                const double z = normal.next();
                x[std::size_t(i)][std::size_t(j)] =
                    std::clamp(m[std::size_t(j)] + sigma * std::sqrt(C[std::size_t(j)]) * z, 0.0, 1.0);
            }
        for (auto& e : errors) e.clear();
        pool.run(lambda, job);
        // The lowest failing index decides the message, whichever worker failed first. Neither
        // spent nor history has taken in this generation yet.
        for (const auto& e : errors)
            if (!e.empty()) throw std::runtime_error(e);
        for (int i = 0; i < lambda; ++i) history.push_back({x[std::size_t(i)], losses[std::size_t(i)]});
        spent += lambda;
        if (generationDone) generationDone();

        std::vector<int> order(static_cast<std::size_t>(lambda));
        std::iota(order.begin(), order.end(), 0);
        // Equal losses keep their index order, so ties do not upset repeatability.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return losses[std::size_t(a)] < losses[std::size_t(b)]; });
        // The weighted step of the best mu points in units of sigma, taken from the old mean and
        // so computed before m moves.
        std::vector<double> yw(std::size_t(n), 0.0);
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < mu; ++k)
                yw[std::size_t(j)] += w[std::size_t(k)] *
                                      (x[std::size_t(order[std::size_t(k)])][std::size_t(j)] - m[std::size_t(j)]) /
                                      sigma;
        // As the weights sum to 1, this is the weighted average of points already in 0..1; the
        // clamp only trims rounding.
        for (int j = 0; j < n; ++j)
            m[std::size_t(j)] = std::clamp(m[std::size_t(j)] + sigma * yw[std::size_t(j)], 0.0, 1.0);
        double psNorm = 0;
        for (int j = 0; j < n; ++j) {
            // Dividing by the root of the variance puts all coordinates on one scale. It needs the
            // C the points were drawn with, so this loop precedes the variance update.
            ps[std::size_t(j)] = (1 - cs) * ps[std::size_t(j)] +
                                 std::sqrt(cs * (2 - cs) * mueff) * yw[std::size_t(j)] / std::sqrt(C[std::size_t(j)]);
            psNorm += ps[std::size_t(j)] * ps[std::size_t(j)];
        }
        psNorm = std::sqrt(psNorm);
        // Holds back new steps from pc while ps is unusually long. spent must already be advanced
        // here, since zero would make the divisor zero.
        const double hs =
            psNorm / std::sqrt(1 - std::pow(1 - cs, 2.0 * spent / lambda)) < (1.4 + 2 / (dn + 1)) * chiN ? 1.0 : 0.0;
        for (int j = 0; j < n; ++j) {
            pc[std::size_t(j)] =
                (1 - cc) * pc[std::size_t(j)] + hs * std::sqrt(cc * (2 - cc) * mueff) * yw[std::size_t(j)];
            double rank = 0;
            for (int k = 0; k < mu; ++k) {
                // Measured from the updated mean, as the update defines it.
                const double d = (x[std::size_t(order[std::size_t(k)])][std::size_t(j)] - m[std::size_t(j)] +
                                  sigma * yw[std::size_t(j)]) /
                                 sigma;
                rank += w[std::size_t(k)] * d * d;
            }
            // The floor keeps the root of C usable as a divisor, even when the chosen points agree
            // in a coordinate.
            C[std::size_t(j)] = std::max(
                (1 - c1 - cmu) * C[std::size_t(j)] + c1 * pc[std::size_t(j)] * pc[std::size_t(j)] + cmu * rank, 1e-8);
        }
        // A path longer than chiN widens the step and a shorter one narrows it; an equal one
        // leaves it alone. It changes last because yw and d are measured in the old sigma.
        sigma = std::clamp(sigma * std::exp((cs / ds) * (psNorm / chiN - 1)), 0.005, 0.5);
    }
    return history;
}

}  // namespace kelvo::match
