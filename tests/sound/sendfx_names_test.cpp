// Send-effect types, type names, preset names and send-bus keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/registry.h"
#include "model/sendfx_names.h"

namespace kelvo::sendfx {
namespace sendfx_names_test {

// Usable while static initialisation runs: the registry's rows read them as constants.
static_assert(presetCount(FxType::DELAY) == 7 && presetCount(FxType::CHORUS) == 5);
// OFF has no presets, so its name list is null and must not be indexed. A caller has to look at
// the count first.
static_assert(presetCount(FxType::OFF) == 0 && presetNames(FxType::OFF) == nullptr);
static_assert(std::string_view(presetNames(FxType::PLATE)[2]) == "NEON GATE");

// The bus number is limited to 0 and 1: -5 reads bus 0 and 7 reads bus 1. A new Project has a
// delay on the first and a hall on the second.
TEST(SendFxNames, TypesReadFromTheBus) {
    auto p = std::make_unique<Project>();
    EXPECT_EQ(typeOf(*p, 0), FxType::DELAY);
    EXPECT_EQ(typeOf(*p, 1), FxType::HALL);
    EXPECT_EQ(typeOf(*p, -5), FxType::DELAY);
    EXPECT_EQ(typeOf(*p, 7), FxType::HALL);
    // Tries all values the stored byte can hold. 0 to 5 are effects, 6 is OFF itself, and 7 to 255
    // must read as OFF too.
    for (int stored = 0; stored < 256; ++stored) {
        p->sends[0].type = static_cast<std::uint8_t>(stored);
        FxType want = stored <= 5 ? static_cast<FxType>(stored) : FxType::OFF;
        EXPECT_EQ(typeOf(*p, 0), want);
    }
}

// The list is in the order of the enum values, so a reordered FxType would show up here.
TEST(SendFxNames, TypeNames) {
    const char* names[] = {"DELAY", "TAPE ECHO", "HALL", "PLATE", "SHIMMER", "CHORUS", "OFF"};
    for (int t = 0; t < 7; ++t) EXPECT_STREQ(typeName(static_cast<FxType>(t)), names[t]);
    EXPECT_STREQ(typeName(static_cast<FxType>(200)), "OFF");
}

TEST(SendFxNames, Presets) {
    const struct {
        FxType type;
        int count;
        const char* first;
        const char* last;
    } cases[] = {
        {FxType::DELAY, 7, "EIGHTH", "RUNAWAY"},
        {FxType::TAPE_ECHO, 6, "SPACE HEADS", "SPRING TANK"},
        {FxType::HALL, 6, "SOFT HALL", "CATHEDRAL"},
        {FxType::PLATE, 6, "VOCAL PLATE", "DUB PLATE"},
        {FxType::SHIMMER, 6, "CATHEDRAL GLASS", "FREEZE PAD"},
        {FxType::CHORUS, 5, "JUNO I", "STRINGS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(presetCount(c.type), c.count);
        // Stops before the next two lines index the list, which would read through a null pointer.
        ASSERT_NE(presetNames(c.type), nullptr);
        EXPECT_STREQ(presetNames(c.type)[0], c.first);
        EXPECT_STREQ(presetNames(c.type)[c.count - 1], c.last);
    }
    EXPECT_EQ(presetCount(static_cast<FxType>(9)), 0);
    EXPECT_EQ(presetNames(static_cast<FxType>(9)), nullptr);
}

// The prefix number is the limited bus plus one, so -3 gives fx1 and 9 gives fx2. A null name
// leaves just the prefix.
TEST(SendFxNames, Keys) {
    EXPECT_EQ(key(0, "delay_time"), "fx1_delay_time");
    EXPECT_EQ(key(-3, "type"), "fx1_type");
    EXPECT_EQ(key(1, "hall_decay"), "fx2_hall_decay");
    EXPECT_EQ(key(9, "return"), "fx2_return");
    EXPECT_EQ(key(0, nullptr), "fx1_");
    // Keys are cut at 63 characters: the 4 of "fx1_" and the first 59 of the 100 letters.
    EXPECT_EQ(key(0, std::string(100, 'a').c_str()).size(), 63u);
    // A built key has to exist in the registry, otherwise the parameter could not be found by it.
    EXPECT_NE(param::find(key(1, "shimmer_freeze").c_str()), nullptr);
}

}  // namespace sendfx_names_test
}  // namespace kelvo::sendfx
