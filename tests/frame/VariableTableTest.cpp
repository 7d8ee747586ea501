/*
 * Fills a table of named text values and checks how one stored text reads back as text, integer or
 * float. The integer cases run as a parameterised suite: each one stores its text in a fresh table
 * and compares the number read. The remaining tests cover absent keys, erasing and the order of
 * iteration.
 */
#include "frame/VariableTable.h"

#include <gtest/gtest.h>

namespace {

struct IntCase {
    const char* text;
    int32_t value;
};

class IntegerReading : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerReading, FollowsTheTableRules)
{
    CVariableTable table;
    table.Set("v", GetParam().text);
    EXPECT_EQ(table.GetInt("v"), GetParam().value) << "text \"" << GetParam().text << "\"";
}

// Read as decimal, "0X1A" runs through 0, 0, 1, 10: X and A add nothing, yet each still multiplies
// the running value by ten. In the same way "0x2z1" runs through 2, 0x20, 0x201 in steps of
// sixteen.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerReading,
                         ::testing::Values(IntCase{"80", 80}, IntCase{"-12", -12}, IntCase{"", 0},
                                           IntCase{"#ff", 255}, IntCase{"#FF00ff", 0xFF00FF},
                                           IntCase{"0x1A", 26}, IntCase{"0X1A", 10},  // only a lower-case x marks hex
                                           // Skipped characters still shift the value.
                                           IntCase{"1x2", 102}, IntCase{"1 2", 102}, IntCase{"12a", 120},
                                           IntCase{"#1g", 0x10}, IntCase{"0x2z1", 0x201},
                                           // Only a leading minus negates.
                                           IntCase{"1-2", 102}, IntCase{"--3", -3},
                                           IntCase{"+5", 5}, IntCase{"#", 0}, IntCase{"0x", 0},
                                           // Long texts wrap instead of overflowing.
                                           IntCase{"#100000001", 1}));

TEST(VariableTable, AbsentKeysReadEmpty)
{
    CVariableTable table;
    EXPECT_EQ(table.Get("missing"), "");
    EXPECT_EQ(table.GetInt("missing"), 0);
    EXPECT_EQ(table.GetFloat("missing"), 0.0f);
}

TEST(VariableTable, IntegersAreStoredAsDecimalTextAndFloatsReadWithAtof)
{
    CVariableTable table;
    table.SetInt("n", -42);
    EXPECT_EQ(table.Get("n"), "-42");
    table.Set("f", "2.5abc");
    EXPECT_FLOAT_EQ(table.GetFloat("f"), 2.5f);
    table.Erase("n");
    EXPECT_FALSE(table.Has("n"));
}

TEST(VariableTable, IteratesInByteOrder)
{
    CVariableTable table;
    // Inserted out of order on purpose: insertion order would give "bBa" and an order blind to
    // case would start with "a".
    table.Set("b", "1");
    table.Set("B", "2");
    table.Set("a", "3");
    std::string keys;
    for (const auto& [key, value] : table)
        keys += key;
    EXPECT_EQ(keys, "Bab");
}

}  // namespace
