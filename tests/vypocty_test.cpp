// vypocty's arithmetic routines, compiled from the program's own source with
// main renamed, with their results and their exact numbers of calls. The
// sanitize preset builds them under the address and undefined-behaviour
// sanitizers, where any signed overflow left in the wrapping arithmetic
// ends the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "call_counter.h"

// Defined after the headers, so that nothing but the program's own main is renamed.
#define main vypocty_main
#include "vypocty/main.cpp"
#undef main

namespace {

using call_counter::address;

// One call of a routine with its expected result and the calls that it makes
// of up to two routines, itself included.
struct Case {
    const char* what;
    // A plain function pointer is enough, because the lambdas that fill it capture nothing.
    int (*run)();
    int result;
    void* counted;
    long calls;
    // Null by default, which makes the test leave out the second count. Rows that need only one
    // routine simply end early.
    void* also_counted = nullptr;
    long also_calls = 0;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

// A test name from the call: "mocneni(2, -31)" -> "mocneni_2_minus31".
std::string case_name(const testing::TestParamInfo<Case>& tested)
{
    std::string name;
    for (const char* p = tested.param.what; *p != '\0'; p++) {
        // The cast is needed because isalnum is undefined for a negative char.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += *p;
        } else if (*p == '-') {
            // Without a word for the sign, calls that differ only in it would get the same name,
            // and gtest requires names to be unique.
            name += "minus";
        } else if (!name.empty() && name.back() != '_') {
            // A run of other characters, such as the comma and space between arguments, becomes
            // one underscore, and none is put at the front.
            name += '_';
        }
    }
    // Removes the underscore that the closing parenthesis leaves, so "gcd(9, 21)" ends up as
    // gcd_9_21.
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

// Shared by all the groups below: each instantiation adds its rows to the one test, which is
// reported under the group's prefix.
class Routines : public testing::TestWithParam<Case> {};

TEST_P(Routines, GiveTheirResultWithExactlyTheirCalls)
{
    const Case& c = GetParam();
    call_counter::watch({c.counted, c.also_counted});
    // The routine runs here, so the counts may be read only after this line.
    EXPECT_EQ(c.run(), c.result);
    EXPECT_EQ(call_counter::calls(c.counted), c.calls);
    if (c.also_counted != nullptr) {
        EXPECT_EQ(call_counter::calls(c.also_counted), c.also_calls);
    }
}

// Expands to the first two members of a Case, the call's text and a lambda that makes it, so that
// the name and the call cannot drift apart. Commas inside the call's parentheses do not split the
// macro's argument.
#define CALL(expression) #expression, [] { return expression; }

void* const FAKTORIAL = address(faktorial);
void* const FAKTORIAL_OPT = address(faktorialOpt);
void* const FIB = address(fib);
void* const MOCNENI = address(mocneni);
void* const KLADNYM = address(mocnenikladnym);
void* const ODMOCNENI = address(odmocneni);
void* const GCD = address(gcd);

// An argument x takes x + 1 calls, down to 0. 13! is 6227020800, which less 2^32 is 1932053504.
// 32! contains the factor 2 exactly 31 times, so only the top bit remains, which is INT_MIN; 34!
// contains it 32 times and gives 0. The second argument of faktorialOpt multiplies the result: (3,
// 2) gives 2 * 6 = 12.
INSTANTIATE_TEST_SUITE_P(Factorials, Routines,
                         testing::Values(Case{CALL(faktorial(0)), 1, FAKTORIAL, 1},
                                         Case{CALL(faktorial(12)), 479001600, FAKTORIAL, 13},
                                         Case{CALL(faktorial(13)), 1932053504, FAKTORIAL, 14},
                                         Case{CALL(faktorial(32)), INT_MIN, FAKTORIAL, 33},
                                         Case{CALL(faktorial(33)), INT_MIN, FAKTORIAL, 34},
                                         Case{CALL(faktorial(34)), 0, FAKTORIAL, 35},
                                         Case{CALL(faktorial(35)), 0, FAKTORIAL, 36},
                                         Case{CALL(faktorialOpt(0, 7)), 7, FAKTORIAL_OPT, 1},
                                         Case{CALL(faktorialOpt(3, 2)), 12, FAKTORIAL_OPT, 4},
                                         Case{CALL(faktorialOpt(13, 1)), 1932053504, FAKTORIAL_OPT,
                                              14},
                                         Case{CALL(faktorialOpt(35, 1)), 0, FAKTORIAL_OPT, 36}),
                         case_name);

// Both 1 and 2 end the recursion, so the calls number 2 * fib(n) - 1: for 10 that is 2 * 55 - 1 =
// 109, and for 20 it is 2 * 6765 - 1 = 13529.
INSTANTIATE_TEST_SUITE_P(Fibonacci, Routines,
                         testing::Values(Case{CALL(fib(1)), 1, FIB, 1},
                                         Case{CALL(fib(2)), 1, FIB, 1},
                                         Case{CALL(fib(3)), 2, FIB, 3},
                                         Case{CALL(fib(10)), 55, FIB, 109},
                                         Case{CALL(fib(20)), 6765, FIB, 13529}),
                         case_name);

// mocnenikladnym gives back the base for any exponent below 1, so mocneni has to answer exponent 0
// itself, which the 0 calls of KLADNYM show. For negative exponents the results are those of the
// integer division of 1 by the power: 1 / 2 is 0, while the bases 1 and -1 keep their size. The
// single call of KLADNYM for exponent 31 or 32 shows that it does not recurse.
INSTANTIATE_TEST_SUITE_P(Powers, Routines,
                         testing::Values(Case{CALL(mocnenikladnym(7, 1)), 7, KLADNYM, 1},
                                         Case{CALL(mocnenikladnym(7, 0)), 7, KLADNYM, 1},
                                         Case{CALL(mocnenikladnym(7, -3)), 7, KLADNYM, 1},
                                         Case{CALL(mocnenikladnym(-2, 3)), -8, KLADNYM, 1},
                                         Case{CALL(mocnenikladnym(2, 31)), INT_MIN, KLADNYM, 1},
                                         Case{CALL(mocnenikladnym(2, 32)), 0, KLADNYM, 1},
                                         Case{CALL(mocneni(0, 0)), 1, MOCNENI, 1, KLADNYM, 0},
                                         Case{CALL(mocneni(5, 0)), 1, MOCNENI, 1, KLADNYM, 0},
                                         Case{CALL(mocneni(5, 3)), 125, MOCNENI, 1, KLADNYM, 1},
                                         Case{CALL(mocneni(-3, 3)), -27, MOCNENI, 1, KLADNYM, 1},
                                         Case{CALL(mocneni(2, -1)), 0, MOCNENI, 1, KLADNYM, 1},
                                         Case{CALL(mocneni(2, -31)), 0, MOCNENI, 1, KLADNYM, 1},
                                         Case{CALL(mocneni(1, -5)), 1, MOCNENI, 1, KLADNYM, 1},
                                         Case{CALL(mocneni(-1, -2)), 1, MOCNENI, 1, KLADNYM, 1},
                                         Case{CALL(mocneni(-1, -3)), -1, MOCNENI, 1, KLADNYM, 1}),
                         case_name);

// The first argument is the degree, the second the number. Rows that count MOCNENI expect exactly
// 100 calls whatever the number is, so the work does not depend on how soon the result settles.
// With degree 1 mocnenikladnym is not entered at all, which matches what mocneni does for exponent
// 0.
INSTANTIATE_TEST_SUITE_P(
    Roots, Routines,
    testing::Values(Case{CALL(odmocneni(2, 25)), 5, MOCNENI, 100, KLADNYM, 100},
                    Case{CALL(odmocneni(2, 16)), 3, MOCNENI, 100, KLADNYM, 100},
                    Case{CALL(odmocneni(2, 100)), 10, ODMOCNENI, 1},
                    Case{CALL(odmocneni(2, 1000000)), 1000, ODMOCNENI, 1},
                    Case{CALL(odmocneni(2, 2)), 1, ODMOCNENI, 1},
                    Case{CALL(odmocneni(2, 3)), 1, ODMOCNENI, 1},
                    Case{CALL(odmocneni(2, 1073741824)), 32767, ODMOCNENI, 1},
                    Case{CALL(odmocneni(3, 27)), 3, MOCNENI, 100, KLADNYM, 100},
                    Case{CALL(odmocneni(3, 8)), 1, ODMOCNENI, 1},
                    Case{CALL(odmocneni(1, 7)), 7, MOCNENI, 100, KLADNYM, 0},
                    Case{CALL(odmocneni(1, -7)), -7, MOCNENI, 100, KLADNYM, 0}),
    case_name);

// The counts are those of Euclid's steps: (9, 21), (21, 9), (9, 3), (3, 0) makes 4, and starting
// from (21, 9) saves the first. The sign comes from C's remainder, which follows the dividend: 9,
// -21 goes on to (-21, 9), (9, -3) and (-3, 0), giving -3.
INSTANTIATE_TEST_SUITE_P(
    GreatestCommonDivisor, Routines,
    testing::Values(Case{CALL(gcd(9, 21)), 3, GCD, 4}, Case{CALL(gcd(21, 9)), 3, GCD, 3},
                    Case{CALL(gcd(5, 0)), 5, GCD, 1}, Case{CALL(gcd(0, 5)), 5, GCD, 2},
                    Case{CALL(gcd(0, 0)), 0, GCD, 1}, Case{CALL(gcd(9, -21)), -3, GCD, 4},
                    Case{CALL(gcd(-9, -21)), -3, GCD, 4}, Case{CALL(gcd(-9, 21)), 3, GCD, 4}),
    case_name);

TEST(WrappingArithmetic, IsTakenModulo2To32)
{
    // Each case overflows int: under the sanitizers a signed overflow would
    // end the test instead of wrapping.
    EXPECT_EQ(SOUCET(1836311903, 1134903170), -1323752223);  // F(46) + F(45) = F(47)
    EXPECT_EQ(SOUCET(INT_MAX, 1), INT_MIN);
    EXPECT_EQ(SOUCIN(479001600, 13), 1932053504);  // 13!
    // The product is exactly 2^32, so nothing is left of it.
    EXPECT_EQ(SOUCIN(65536, 65536), 0);
    // The true product, 2^31, is one more than INT_MAX and wraps back to INT_MIN.
    EXPECT_EQ(SOUCIN(INT_MIN, -1), INT_MIN);
}

TEST(Factorials, AgreeForEveryArgument)
{
    // Going up to 40 covers exact results, up to 12, wrapped ones, and the zeros from 34 on.
    for (int x = 0; x <= 40; x++) {
        EXPECT_EQ(faktorialOpt(x, 1), faktorial(x)) << "x = " << x;
    }
}

// How much standard output is written so far, buffered or not.
[[gnu::no_instrument_function]] long written()
{
    // ftell needs a seekable stream. That holds here because gtest captures standard output into a
    // temporary file; on a pipe it would return -1.
    return std::ftell(stdout);
}

// How many bytes the first `length` characters of the output take in the
// file it goes to: on Windows, standard output is a text stream, where each
// line feed is written as carriage return and line feed.
long in_file([[maybe_unused]] const std::string& output, std::size_t length)
{
    long bytes = static_cast<long>(length);
#ifdef _WIN32
    // Adds one byte for each line feed among those characters: "\nFibonaci cisla 10\n" has 19
    // characters and takes 21 bytes.
    bytes += static_cast<long>(std::count(output.begin(), output.begin() +
                                          static_cast<std::ptrdiff_t>(length), '\n'));
#endif
    return bytes;
}

TEST(Sequence, EachMessageIsOutBeforeItsComputationStartsAndEachResultAfter)
{
    // The output written when each computation's routine is first entered
    // ends exactly with the message that announces it.
    struct Step {
        void* routine;
        const char* announced_by;
    };
    // Only a routine's first entry counts. That matters for mocneni, which odmocneni calls again
    // later: its row holds because the sequence computes the power before the root.
    const Step steps[] = {
        {FAKTORIAL, "\nVypocet Faktorialu rekurzi cisla 35\n"},
        {FAKTORIAL_OPT, "\nVypocet Faktorialu optimalizovaneho cisla 35\n"},
        {FIB, "\nFibonaci cisla 10\n"},
        {GCD, "\nNejvetsi spolecny delitel cisel 9, 21\n"},
        {MOCNENI, "\nMocnina cisla 5 na 3:\n"},
        {ODMOCNENI, "\nOdmocnina 2 z cisla 25:\n"},
        {address(Vypis), "\nFibonaci cisla 10\n"},  // fib's result: after fib
        {address(konecProgramu), "\nOdmocnina 2 z cisla 25:\n5"},
    };
    call_counter::watch({FAKTORIAL, FAKTORIAL_OPT, FIB, GCD, MOCNENI, ODMOCNENI, address(Vypis),
                         address(konecProgramu)});
    testing::internal::CaptureStdout();
    // Positions are compared relative to this one, so the test does not depend on where the stream
    // stood before.
    const long start = written();
    // The counter calls written when a watched routine is first entered and keeps the number, so
    // it has to be set before manager runs.
    call_counter::record_at_first_entry(written);
    manager();
    // Takes the probe away again, so that routines entered later no longer ask for the output
    // position.
    call_counter::record_at_first_entry(nullptr);
    std::fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();

    for (const Step& step : steps) {
        const std::size_t announced = output.find(step.announced_by);
        // ASSERT, because the position is used in the arithmetic just below and npos would make it
        // meaningless.
        ASSERT_NE(announced, std::string::npos) << step.announced_by;
        // The two sides agree only if the message was written completely and nothing after it: a
        // late message makes the left side smaller, an early result makes it larger.
        EXPECT_EQ(call_counter::at_first_entry(step.routine) - start,
                  in_file(output, announced + std::strlen(step.announced_by)))
            << "output written when the computation after \"" << step.announced_by
            << "\" started";
    }
}

// Only zero or non-zero is checked, not the sign. The whole strings must match: a longer word such
// as "ano" or a trailing space is already a different answer.
TEST(Answer, OnlyAOrAInAnyCaseStarts)
{
    EXPECT_EQ(_stricmp("a", "a"), 0);
    EXPECT_EQ(_stricmp("A", "a"), 0);
    for (const char* other : {"", "n", "b", "aa", "ano", "a "}) {
        EXPECT_NE(_stricmp(other, "a"), 0) << '"' << other << '"';
    }
}

}  // namespace
