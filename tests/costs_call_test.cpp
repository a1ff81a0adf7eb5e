// The tools call a program's routines through costs::Call: every scalar
// signature, each argument held and passed at its own type (a 64-bit
// argument whole on a 32-bit target), the parameter list spelled as the
// demangler spells it (the reports match it against nm's and gprof's names),
// and an argument that does not fit its parameter refused, naming the routine.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "costs.h"

namespace {

// What the last routine called was given, as text.
std::string received;

enum class Colour { red, green };

long long widen(long long a, unsigned int b)
{
    received = std::to_string(a) + " " + std::to_string(b);
    return a + b;
}

unsigned long long halve(unsigned long long a)
{
    received = std::to_string(a);
    return a / 2;
}

void flags(bool a, char b, signed char c, unsigned char d)
{
    received = std::string(a ? "true" : "false") + " " + b + " " + std::to_string(c) + " " +
               std::to_string(d);
}

double mix(float a, double b, short c, unsigned short d)
{
    received = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
               std::to_string(d);
    return a + b;
}

double total(const double* values, long count)
{
    double sum = 0;
    for (long k = 0; k < count; k++) {
        sum += values[k];
    }
    received = std::to_string(sum);
    return sum;
}

long double precise(long double a, Colour colour)
{
    received = std::to_string(static_cast<double>(a)) +
               (colour == Colour::green ? " green" : " red");
    return a;
}

char* first(char* text)
{
    received = text;
    return text;
}

void nothing()
{
    received = "called";
}

// The parameter list in a function type's demangled name:
// "long long (long long, unsigned int)" -> "long long, unsigned int".
template <typename Function> std::string demangled_parameters(Function*)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(Function).name(), nullptr, nullptr, &status), std::free);
    if (status != 0) {
        return "(cannot demangle)";
    }
    std::string text = name.get();
    const std::size_t open = text.find('(');
    return text.substr(open + 1, text.rfind(')') - open - 1);
}

double kValues[] = {1.5, 2.25, 4.0};
char kText[] = "text";

struct Case {
    const char* name;
    costs::Call call;
    std::string parameters;     // as the demangler spells them
    const char* received;
};

TEST(Call, PassesEveryScalarSignatureAtItsOwnType)
{
    const std::int64_t above_32_bits = (std::int64_t{1} << 33) + 5;
    const Case cases[] = {
        {"a 64-bit argument above 2^32", costs::call<"widen">(widen, above_32_bits, 7u),
         demangled_parameters(widen), "8589934597 7"},
        {"a negative 64-bit argument", costs::call<"widen">(widen, -above_32_bits, 0),
         demangled_parameters(widen), "-8589934597 0"},
        {"the largest unsigned 64-bit value", costs::call<"halve">(halve, ~0ULL),
         demangled_parameters(halve), "18446744073709551615"},
        {"bool and the character types", costs::call<"flags">(flags, true, 'x', -3, 250),
         demangled_parameters(flags), "true x -3 250"},
        {"floating point and short integers", costs::call<"mix">(mix, 0.5f, 1.25, -7, 65535),
         demangled_parameters(mix), "0.500000 1.250000 -7 65535"},
        {"an array and its length", costs::call<"total">(total, kValues, 3),
         demangled_parameters(total), "7.750000"},
        {"long double and an enumeration", costs::call<"precise">(precise, 2.5L, Colour::green),
         demangled_parameters(precise), "2.500000 green"},
        {"a pointer result", costs::call<"first">(first, kText), demangled_parameters(first),
         "text"},
        {"no parameters, no result", costs::call<"nothing">(nothing), "", "called"},
    };
    for (const Case& c : cases) {
        received.clear();
        costs::make(c.call);
        EXPECT_EQ(received, c.received) << c.name;
        EXPECT_EQ(c.call.parameters, c.parameters) << c.name;
    }
}

TEST(Call, CopiesKeepTheArguments)
{
    const costs::Call made = costs::call<"widen">(widen, std::int64_t{1} << 40, 1u);
    const costs::Call copy = made;
    received.clear();
    costs::make(copy);
    EXPECT_EQ(received, "1099511627776 1");
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
TEST(CallDeathTest, RefusesAnArgumentThatDoesNotFitItsParameter)
{
    EXPECT_DEATH(costs::call<"widen">(widen, 1, -1), "costs: widen: argument 2 does not fit");
    EXPECT_DEATH(costs::call<"flags">(flags, 2, 'a', 0, 0), "costs: flags: argument 1 ");
    EXPECT_DEATH(costs::call<"flags">(flags, true, 'a', 200, 0), "costs: flags: argument 3 ");
    EXPECT_DEATH(costs::call<"halve">(halve, -1), "costs: halve: argument 1 ");
}
#endif

}  // namespace
