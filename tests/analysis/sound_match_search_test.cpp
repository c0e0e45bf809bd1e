// The matching search on synthetic losses: generator, normals, convergence, determinism, budget.
#include "analysis/sound_match_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace kelvo::match {
namespace sound_match_search_test {

TEST(MatchGenerator, MatchesTheStandardMersenneTwister) {
    // 5489 is the default seed of std::mt19937. The 2000 draws run through the 624-word state more
    // than three times, so its regeneration is compared as well.
    for (std::uint32_t seed : {1u, 5489u, 0xdeadbeefu}) {
        Mt19937 ours(seed);
        std::mt19937 standard(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.next(), standard()) << seed << " " << i;
    }
}

TEST(MatchGenerator, PolarNormalsReturnTheSavedDeviateSecond) {
    Mt19937 raw(1);
    auto uniform = [&] {
        // Two declarators in one declaration are evaluated in order, so a is surely the first
        // draw. It forms the low 32 bits and b the high 32 bits of a 64-bit integer, which is then
        // scaled by 2^64 to the range -1 to 1.
        const double a = raw.next(), b = raw.next();
        return 2.0 * (a + b * 4294967296.0) / 18446744073709551616.0 - 1.0;
    };
    // Pairs outside the unit circle are drawn again, and s = 0 is refused because the logarithm
    // and the division below need a positive s.
    double u = 0, v = 0, s = 0;
    do {
        u = uniform();
        v = uniform();
        s = u * u + v * v;
    } while (!(s > 0 && s <= 1));
    const double f = std::sqrt(-2 * std::log(s) / s);
    NormalDeviates normal(1);
    EXPECT_DOUBLE_EQ(normal.next(), u * f);
    EXPECT_DOUBLE_EQ(normal.next(), v * f);
    double sum = 0, sq = 0;
    for (int i = 0; i < 20000; ++i) {
        const double z = normal.next();
        sum += z;
        sq += z * z;
    }
    // The standard error of the mean is about 1 / sqrt(20000) = 0.007, so 0.05 leaves wide room,
    // and the fixed seed makes the result repeatable.
    EXPECT_NEAR(sum / 20000, 0, 0.05);
    EXPECT_NEAR(sq / 20000, 1, 0.05);
}

TEST(MatchSearch, PopulationSizes) {
    // The sizes fit 4 + floor(3 ln n): for n = 6, 3 ln 6 = 5.37 gives 9.
    EXPECT_EQ(populationSize(1), 4);
    EXPECT_EQ(populationSize(6), 9);
    EXPECT_EQ(populationSize(11), 11);
}

double sphere(const std::vector<double>& p) {
    // Six coordinates, so p may hold at most six. The loss is 0 at the goal and grows with the
    // squared distance.
    static const double goal[] = {0.3, 0.7, 0.55, 0.2, 0.9, 0.45};
    double sum = 0;
    for (std::size_t j = 0; j < p.size(); ++j) sum += (p[j] - goal[j]) * (p[j] - goal[j]);
    return sum;
}

TEST(MatchSearch, ConvergesOnASphereTheSameForAnyThreadCount) {
    const std::vector<double> start = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    const PointLoss loss = [](const std::vector<double>& p, int) { return sphere(p); };
    std::vector<std::vector<SearchPoint>> runs;
    for (int threads : {1, 4, 9}) {
        int spent = 2;
        runs.push_back(searchSeparable(start, 1, 400, spent, loss, threads));
        // Six dimensions give 9 candidates a generation. From 2 spent, 44 generations reach 398; a
        // 45th would need 407 and pass the budget of 400.
        EXPECT_EQ(spent, 2 + 44 * 9);  // whole generations only
    }
    double best = 1e9;
    for (const auto& p : runs[0]) best = std::min(best, p.loss);
    EXPECT_LT(best, 1e-3);
    EXPECT_LT(sphere(start), 0.4);
    for (std::size_t r = 1; r < runs.size(); ++r) {
        ASSERT_EQ(runs[r].size(), runs[0].size());
        for (std::size_t i = 0; i < runs[0].size(); ++i) {
            // Exact equality is meant: neither the random draws nor the order of the results may
            // depend on the thread count.
            ASSERT_EQ(runs[r][i].point, runs[0][i].point) << i;
            ASSERT_EQ(runs[r][i].loss, runs[0][i].loss);
        }
    }
}

TEST(MatchSearch, PointsStayInRangeAndSeedsDiffer) {
    const PointLoss loss = [](const std::vector<double>& p, int) { return -p[0]; };  // pushes to the edge
    int spent = 2;
    const auto a = searchSeparable({0.95}, 1, 120, spent, loss, 2);
    ASSERT_FALSE(a.empty());
    bool edge = false;
    for (const auto& p : a) {
        ASSERT_GE(p.point[0], 0.0);
        ASSERT_LE(p.point[0], 1.0);
        // The loss falls all the way to p = 1, so candidates beyond the range must end at exactly
        // 1.0.
        edge |= p.point[0] == 1.0;
    }
    EXPECT_TRUE(edge);
    // The search adds its evaluations to spent, so the second run needs the count reset to have
    // the same budget.
    spent = 2;
    const auto b = searchSeparable({0.95}, 2, 120, spent, loss, 2);
    EXPECT_NE(a[0].point, b[0].point);
}

TEST(MatchSearch, BudgetBelowOneGenerationEvaluatesNothing) {
    int calls = 0;
    // The counter is unsynchronised, which holds only because both searches here use one thread.
    const PointLoss loss = [&](const std::vector<double>&, int) { return double(++calls); };
    int spent = 2;
    // Eleven dimensions need 11 evaluations: 2 + 11 = 13 is over 12 but fits 20, where a second
    // generation would need 24.
    EXPECT_TRUE(searchSeparable(std::vector<double>(11, 0.5), 1, 12, spent, loss, 1).empty());
    EXPECT_EQ(spent, 2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(searchSeparable(std::vector<double>(11, 0.5), 1, 20, spent, loss, 1).size(), 11u);
    EXPECT_EQ(spent, 13);
}

TEST(MatchSearch, TheLowestFailingCandidateFailsTheRun) {
    const PointLoss loss = [](const std::vector<double>&, int i) -> double {
        // With several threads a higher candidate may throw first; the error of index 2 must still
        // be the one reported.
        if (i >= 2) throw std::runtime_error("bad " + std::to_string(i));
        return 0;
    };
    for (int threads : {1, 4}) {
        int spent = 2;
        try {
            searchSeparable({0.5, 0.5}, 1, 100, spent, loss, threads);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "bad 2");
        }
    }
}

}  // namespace sound_match_search_test
}  // namespace kelvo::match
