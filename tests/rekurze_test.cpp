// rekurze's routines, compiled from the program's own source with main
// renamed. rand() is routed through a script so that a test can choose the
// draws; with an empty script it is the C library's own generator.

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scripted_rand.h"

// This has to follow the headers: scripted_rand.h itself calls std::rand, which the macro would
// otherwise rewrite. It is undefined again after the include so that std::rand below means the
// library's generator.
#define rand scripted_rand
#define main rekurze_main
#include "rekurze/main.cpp"
#undef main
#undef rand

namespace {

// The C library's generator as an unseeded program sees it.
std::vector<int> unseeded_draws(int count)
{
    // C defines the sequence of a program that never calls srand as that of srand(1).
    std::srand(1);
    std::vector<int> draws;
    for (int k = 0; k < count; k++) {
        // The same mapping that the generator is expected to apply: 0 gives 1, 3999 gives 4, and
        // no result is below 1.
        draws.push_back(std::rand() / 1000 + 1);
    }
    // Rewinds the generator, so that a test may compute its expectation first and still have
    // generujpole draw from the start.
    std::srand(1);
    return draws;
}

std::vector<int> array_prefix(int count)
{
    // Copies out of the program's global array, so a later generujpole does not change the result.
    // The count must not exceed the array's length.
    return std::vector<int>(a, a + count);
}

// The routines work on globals of the included program, and the script is global too, so each test
// has to start from a known state and leave pocet as others expect it.
class Generator : public testing::Test {
protected:
    void SetUp() override
    {
        std::fill(std::begin(a), std::end(a), 0);
        n = 0;
        // Draws left over from a failed test would otherwise be served before the library's
        // generator.
        scripted_draws.clear();
        std::srand(1);
    }
    // TearDown runs even when an ASSERT leaves the test early, so a shortened pocet cannot leak
    // into later tests.
    void TearDown() override { pocet = kapacita; }
};

TEST_F(Generator, FillsPocetElementsInDrawOrderAndLeavesTheCursorThere)
{
    // Kept below the capacity, because a[pocet] is read further down as the first element that
    // must stay zero.
    pocet = 1000;
    generujpole();
    EXPECT_EQ(n, pocet);
    EXPECT_EQ(array_prefix(pocet), unseeded_draws(pocet));
    EXPECT_EQ(a[pocet], 0) << "an element past pocet was written";
    for (int k = 0; k < pocet; k++) {
        // ASSERT stops at the first element out of range instead of reporting up to a thousand of
        // them.
        ASSERT_GE(a[k], 1);
        ASSERT_LE(a[k], RAND_MAX / 1000 + 1);
    }
}

TEST_F(Generator, SecondCallContinuesTheSequence)
{
    pocet = 300;
    // Taken before the two generations, this relies on unseeded_draws rewinding the generator when
    // it is done.
    std::vector<int> draws = unseeded_draws(2 * pocet);
    generujpole();
    generujpole();
    // The array must hold draws 300 to 599 from index 0 on: the second call starts again at the
    // front of the array but goes on in the random sequence.
    EXPECT_EQ(array_prefix(pocet), std::vector<int>(draws.begin() + pocet, draws.end()));
}

// Raw rand() results are scripted; the generator keeps value / 1000 + 1.
struct Refill {
    const char* name;
    std::vector<int> before;
    std::vector<int> raw_draws;
    std::vector<int> after;
    friend void PrintTo(const Refill& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from Generator.
class GeneratorRefill : public Generator, public testing::WithParamInterface<Refill> {};

TEST_P(GeneratorRefill, GivesTheDrawsWhateverTheArrayHeld)
{
    const Refill& c = GetParam();
    std::copy(c.before.begin(), c.before.end(), a);
    scripted_draws.assign(c.raw_draws.begin(), c.raw_draws.end());
    // This last entry is also what the size check counts: one draw too many would take it and
    // leave 0, one too few would leave 2.
    scripted_draws.push_back(-1);  // must not be drawn
    pocet = static_cast<int>(c.after.size());
    generujpole();
    EXPECT_EQ(array_prefix(pocet), c.after);
    EXPECT_EQ(scripted_draws.size(), 1u) << "one draw per element, never a redraw";
}

// The draws are chosen so that the division matters: 3000 and 3999 both become 4, as do 3000 and
// 3500 in the second case, and neither duplicates nor old contents may cause another draw.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratorRefill,
    testing::Values(
        Refill{"duplicates_are_kept", {0, 0, 0, 0}, {3000, 3999, 3000, 7000}, {4, 4, 4, 8}},
        Refill{"over_a_sorted_array", {2, 9, 7, 9}, {1000, 3000, 3500, 8000}, {2, 4, 4, 9}},
        Refill{"over_a_descending_array", {9, 5, 4, 1}, {0, 3000, 4000, 8000}, {1, 4, 5, 9}}),
    [](const testing::TestParamInfo<Refill>& tested) { return std::string(tested.param.name); });

// Each input is sorted as a prefix of a longer array: the guard elements
// after it must stay as they are.
struct SortCase {
    const char* name;
    std::vector<int> input;
    std::vector<int> ascending;
    std::vector<int> descending;
    friend void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }
};

// Used with both signs. A descending sort that ran one element too far would pull 12345 forward,
// and an ascending one that ran two too far would pull -12345 forward.
constexpr int kGuard = 12345;

std::vector<int> sorted_with_guard(void (*sort)(int*, int), const std::vector<int>& input)
{
    std::vector<int> data = input;
    data.push_back(kGuard);
    data.push_back(-kGuard);
    // The count is that of the input, not of data, which is two elements longer.
    sort(data.data(), static_cast<int>(input.size()));
    return data;
}

// Takes its argument by value, so the guards go into a copy and the table's own vectors stay as
// they are.
std::vector<int> with_guard(std::vector<int> values)
{
    values.push_back(kGuard);
    values.push_back(-kGuard);
    return values;
}

class Sorts : public testing::TestWithParam<SortCase> {};

TEST_P(Sorts, BubbleSortAscendsAndTouchesOnlyItsElements)
{
    EXPECT_EQ(sorted_with_guard(bubbleSort, GetParam().input), with_guard(GetParam().ascending));
}

TEST_P(Sorts, ShakerSortDescendsAndTouchesOnlyItsElements)
{
    EXPECT_EQ(sorted_with_guard(bubbleSortShakerSort, GetParam().input),
              with_guard(GetParam().descending));
}

// Lengths 1 to 7 cover odd and even counts. In "extremes", INT_MAX is larger than the guard, so
// even an ascending sort that ran one element too far would show, and a comparison by subtraction
// would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sorts,
    testing::Values(
        SortCase{"one", {7}, {7}, {7}}, SortCase{"two_ascending", {1, 2}, {1, 2}, {2, 1}},
        SortCase{"two_descending", {2, 1}, {1, 2}, {2, 1}},
        SortCase{"three_ascending", {1, 2, 3}, {1, 2, 3}, {3, 2, 1}},
        SortCase{"three_descending", {3, 2, 1}, {1, 2, 3}, {3, 2, 1}},
        SortCase{"four_ascending", {1, 2, 3, 4}, {1, 2, 3, 4}, {4, 3, 2, 1}},
        SortCase{"signed", {-1, 0, 5, -7}, {-7, -1, 0, 5}, {5, 0, -1, -7}},
        SortCase{"extremes",
                 {INT_MAX, INT_MIN, -1, 0},
                 {INT_MIN, -1, 0, INT_MAX},
                 {INT_MAX, 0, -1, INT_MIN}},
        SortCase{"all_equal", {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}},
        SortCase{"odd_with_duplicates",
                 {3, 1, 4, 1, 5, 9, 2},
                 {1, 1, 2, 3, 4, 5, 9},
                 {9, 5, 4, 3, 2, 1, 1}},
        SortCase{"smallest_last", {2, 3, 4, 5, 6, 1}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}}),
    [](const testing::TestParamInfo<SortCase>& tested) { return std::string(tested.param.name); });

TEST(SortsOfFewElements, ReadNoElement)
{
    // With a count of 0 or 1 there is nothing to compare: a null array
    // would fault at the first read.
    for (int count : {0, 1}) {
        bubbleSort(nullptr, count);
        bubbleSortShakerSort(nullptr, count);
    }
}

TEST(Listing, WritesEveryElementOnOneLine)
{
    struct Case {
        std::vector<int> values;
        std::string expected;
    };
    const std::string stars = "\n*************************************\n";
    // Every element is followed by the separator, the last one included, and an empty listing
    // still ends its line.
    for (const Case& c : {Case{{}, stars + "\n"}, Case{{1, -2, 30}, stars + "1 -- -2 -- 30 -- \n"},
                          Case{{INT_MIN, 0}, stars + "-2147483648 -- 0 -- \n"}}) {
        std::vector<int> values = c.values;
        // With this extra element the vector has storage even in the empty case, so data() points
        // at a real element.
        values.push_back(kGuard);  // past pocet: never listed
        // The routine gets only the array and takes the length from the global pocet.
        pocet = static_cast<int>(c.values.size());
        testing::internal::CaptureStdout();
        VypisSetridenouPosloupnost(values.data());
        // Output still in the stdio buffer has to reach the captured descriptor before the capture
        // is read back.
        std::fflush(stdout);
        std::string written = testing::internal::GetCapturedStdout();
        pocet = kapacita;
        EXPECT_EQ(c.expected, written);
    }
}

}  // namespace
