// The tools call a program's routines through costs::Call: every scalar
// signature, each argument held and passed at its own type (a 64-bit
// argument whole on a 32-bit target), functions passed as arguments, the
// program's containers (its own object, or a copy of it for a parameter by
// value), function templates' instances and member functions, the parameter
// list and a member function's name spelled as the demangler spells them
// (the reports match them against nm's and gprof's names), and an argument
// that does not fit its parameter refused, naming the routine.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "costs.h"

namespace {

// What the last routine called was given, as text.
std::string received;

// A scoped enumeration does not convert to or from an integer by itself, so an argument of this
// type has to reach precise as a Colour.
enum class Colour { red, green };

// The sum is signed: b is converted to long long, which holds every unsigned int value. The text
// is written from the parameters as they arrived, so an argument cut or sign-changed on the way
// shows in received, whatever the result.
long long widen(long long a, unsigned int b)
{
    received = std::to_string(a) + " " + std::to_string(b);
    return a + b;
}

// Taking the largest value, ~0ULL, this must write 18446744073709551615; had the argument passed
// through a signed type, the text would be where it showed.
unsigned long long halve(unsigned long long a)
{
    received = std::to_string(a);
    return a / 2;
}

void flags(bool a, char b, signed char c, unsigned char d)
{
    // b is appended as a character, while to_string promotes c and d to int and writes them as
    // numbers: 'x', -3 and 250 give "x -3 250". The leading std::string makes each + a
    // concatenation.
    received = std::string(a ? "true" : "false") + " " + b + " " + std::to_string(c) + " " +
               std::to_string(d);
}

double mix(float a, double b, short c, unsigned short d)
{
    // to_string writes floating-point values with six decimals, so 0.5f becomes "0.500000". The
    // short types are promoted to int first, which keeps 65535 positive.
    received = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
               std::to_string(d);
    return a + b;
}

// Reads count elements from values and nothing beyond them; a count of zero or less gives 0. The
// three elements of kValues add up to 7.75, written as "7.750000".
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
    // Only the text is narrowed to double; the result keeps the full long double. The 2.5 used
    // below is exact in both types, so the text loses nothing.
    received = std::to_string(static_cast<double>(a)) +
               (colour == Colour::green ? " green" : " red");
    return a;
}

// The parameter is a pointer to writable characters, so the argument is the array kText rather
// than a string literal. received takes a copy of the characters, and the result is the same
// pointer that came in.
char* first(char* text)
{
    received = text;
    return text;
}

void nothing()
{
    // With no argument to report, this fixed word is the only sign that the call arrived: the test
    // empties received beforehand.
    received = "called";
}

// The parameter list in a function type's demangled name:
// "long long (long long, unsigned int)" -> "long long, unsigned int".
template <typename Function> std::string demangled_parameters(Function*)
{
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so it must be released with free and not
    // delete. On failure it returns null, for which unique_ptr calls no deleter.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(Function).name(), nullptr, nullptr, &status), std::free);
    // This has to come before the text is built, since constructing a std::string from a null
    // pointer is undefined.
    if (status != 0) {
        return "(cannot demangle)";
    }
    std::string text = name.get();
    const std::size_t open = text.find('(');
    // The first '(' opens the parameter list and the last ')' closes it, so parentheses inside, as
    // in "bool (*)(int, int)", stay part of the text. For "void ()" the two are adjacent and the
    // result is empty. A result type with a parenthesis of its own would break the search.
    return text.substr(open + 1, text.rfind(')') - open - 1);
}

// All three values are exact in binary, so sums of them can be compared as text without rounding
// differences.
double kValues[] = {1.5, 2.25, 4.0};
char kText[] = "text";

// One row of a table: a call built but not yet made, and what it must show. The received field
// holds the expected text; inside the tests the plain name still means the variable that the
// routines write.
struct Case {
    const char* name;
    costs::Call call;
    std::string parameters;     // as the demangler spells them
    const char* received;
};

TEST(Call, PassesEveryScalarSignatureAtItsOwnType)
{
    // 2^33 + 5 is 8589934597, whose low 32 bits are just 5: an argument cut to 32 bits would be
    // reported as "5 7". The shift starts from a 64-bit 1 because shifting a 32-bit int by 33 is
    // undefined.
    const std::int64_t above_32_bits = (std::int64_t{1} << 33) + 5;
    // Several arguments deliberately have another type than their parameter, such as the int
    // literals 0 for an unsigned int, -7 for a short and 65535 for an unsigned short. Each must
    // arrive converted with its value unchanged.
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
        // Emptied before each call, so that text left by the row before cannot pass for this
        // one's.
        received.clear();
        costs::make(c.call);
        EXPECT_EQ(received, c.received) << c.name;
        EXPECT_EQ(c.call.parameters, c.parameters) << c.name;
    }
}

// The arguments are temporaries that are gone once the first declaration ends, so the text can
// only come from values the call holds itself and hands on to its copy. 2^40 = 1099511627776 also
// needs more than 32 bits to survive the copy.
TEST(Call, CopiesKeepTheArguments)
{
    const costs::Call made = costs::call<"widen">(widen, std::int64_t{1} << 40, 1u);
    const costs::Call copy = made;
    received.clear();
    costs::make(copy);
    EXPECT_EQ(received, "1099511627776 1");
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// Each statement runs in a child process, which must end with an error and a message matching the
// pattern. No call is made here: the refusal comes while the call is being built. The values lie
// just outside what the parameter can hold or have no counterpart in it: -1 for the unsigned
// types, 2 for bool, and 200 for a signed char, whose largest value is 127.
TEST(CallDeathTest, RefusesAnArgumentThatDoesNotFitItsParameter)
{
    EXPECT_DEATH(costs::call<"widen">(widen, 1, -1), "costs: widen: argument 2 does not fit");
    EXPECT_DEATH(costs::call<"flags">(flags, 2, 'a', 0, 0), "costs: flags: argument 1 ");
    EXPECT_DEATH(costs::call<"flags">(flags, true, 'a', 200, 0), "costs: flags: argument 3 ");
    EXPECT_DEATH(costs::call<"halve">(halve, -1), "costs: halve: argument 1 ");
}
#endif

}  // namespace

// ---------------------------------------------------------------------------
// Member functions, in a namespace of their own and, for one, in an
// unnamed one: the demangler qualifies a member function by both.

namespace costs_test {

// total carries over from one call to the next, so a call's reported value depends on the calls
// made before it on the same object. The two forms of add differ in their number of arguments,
// which is how a call picks between them.
struct Counter {
    int total = 0;

    int add(int value)
    {
        total += value;
        received = "add " + std::to_string(value);
        return total;
    }
    int add(int a, int b)
    {
        // The product, unlike a sum, separates this overload's effect from that of adding its
        // arguments singly: 2 and 3 raise total by 6, not 5.
        total += a * b;
        received = "add " + std::to_string(a) + " " + std::to_string(b);
        return total;
    }
    int value() const
    {
        received = "value " + std::to_string(total);
        return total;
    }
    void add_all(const std::vector<int>& values)
    {
        for (int v : values) {
            total += v;
        }
        received = "add_all " + std::to_string(total);
    }
    // Leaves total alone, so a call of it can stand between the others without changing the totals
    // they report.
    template <typename T> void note(T value)
    {
        received = "note " + std::to_string(value);
    }
};

struct Base {
    int inherited(int value)
    {
        received = "inherited " + std::to_string(value);
        return value;
    }
};
// Declares no inherited of its own, so a call through a Derived object reaches the function of
// Base, and that is the class its demangled name carries.
struct Derived : Base {
    int own = 0;
};

// N is unsigned, which the demangler marks with a suffix: Ring<long, 4> is written "Ring<long,
// 4u>". A name built from the source spelling alone would not match.
template <typename T, unsigned N> struct Ring {
    T slots[N] = {};
    void put(T value)
    {
        slots[0] = value;
        received = "put " + std::to_string(value) + " of " + std::to_string(N);
    }
};

// sides is virtual and the two classes report different texts, so received tells which body a call
// through a Shape reference reached.
struct Shape {
    virtual ~Shape() = default;
    virtual int sides() const
    {
        received = "shape";
        return 0;
    }
};
struct Square : Shape {
    int sides() const override
    {
        received = "square 4";
        return 4;
    }
};

// These objects are shared by the tests below and keep their state between calls. A test that
// depends on kCounter.total must set it first.
Counter kCounter;
Derived kDerived;
Ring<long, 4> kRing;
Square kSquare;
Shape kShape;

}  // namespace costs_test

namespace {

// Its unnamed namespace is part of the demangled name, "(anonymous namespace)::Tally::count",
// although the source never spells it.
struct Tally {
    int count()
    {
        received = "count";
        return 1;
    }
};

Tally kTally;

// ---------------------------------------------------------------------------
// Functions passed as arguments, containers and templates.

bool smaller(int a, int b)
{
    return a < b;
}

bool longer(const std::string& a, const std::string& b)
{
    return a.size() > b.size();
}

// How many neighbours are in order.
int ordered(const int* values, int count, bool (*in_order)(int, int))
{
    int found = 0;
    for (int k = 1; k < count; k++) {
        // Each element is compared with the one before it, so count values make count - 1
        // comparisons and fewer than two values make none. For 1, 2, 4, 3 smaller accepts two
        // pairs, and a "greater than" comparison accepts only 4, 3.
        found += in_order(values[k - 1], values[k]) ? 1 : 0;
    }
    received = "ordered " + std::to_string(found);
    return found;
}

void first_by(const std::vector<std::string>& words,
              bool (*before)(const std::string&, const std::string&))
{
    // front() requires at least one word; an empty vector would be undefined behaviour.
    std::string best = words.front();
    for (const std::string& word : words) {
        // The best word so far is replaced only when before says so, so with a strict comparison
        // the earliest of equal words stays. With longer, "a", "ccc", "bb" moves from "a" to "ccc"
        // and keeps it.
        best = before(word, best) ? word : best;
    }
    received = "first " + best;
}

// Appends instead of assigning, so received collects the values of several visits in order;
// visit_each sets the first word before it starts.
void visit(int value) noexcept
{
    received += " " + std::to_string(value);
}

// Since C++17 noexcept is part of a function's type: this parameter takes only functions declared
// so, and the demangled parameter list must say it as well.
void visit_each(const std::array<int, 3>& values, void (*visitor)(int) noexcept)
{
    received = "visited";
    for (int v : values) {
        visitor(v);
    }
}

int summed(const std::vector<int>& values)
{
    int sum = 0;
    for (int v : values) {
        sum += v;
    }
    received = "summed " + std::to_string(sum);
    return sum;
}

// The copy grows; the program's object does not.
std::size_t grown(std::vector<int> values)
{
    values.push_back(0);
    received = "grown " + std::to_string(values.size());
    return values.size();
}

void append(std::vector<int>& values)
{
    // The size is read before the element is added: three elements gain the value 3, and the next
    // call adds 4. Repeated calls on one object therefore leave a visible sequence.
    values.push_back(static_cast<int>(values.size()));
    received = "append " + std::to_string(values.size());
}

std::size_t exclaimed(std::string word)
{
    // Changes the parameter's copy only. The later shout on the same kWord reports "word!" with a
    // single mark, which it could not do if this one had reached the program's string.
    word += '!';
    received = "exclaimed " + word;
    return word.size();
}

char initial(const std::string& word)
{
    // The explicit std::string matters: a literal plus a char would be pointer arithmetic, not
    // concatenation. The word must not be empty, as front() needs a character.
    received = std::string("initial ") + word.front();
    return word.front();
}

void shout(std::string& word)
{
    word += '!';
    received = "shout " + word;
}

int middle(std::array<int, 3> values)
{
    // A write that must stay in the copy. The table later rotates the same array and expects
    // "564"; had this zero reached the program's object, it would be "560".
    values[0] = 0;
    received = "middle " + std::to_string(values[1]);
    return values[1];
}

void rotate(std::array<int, 3>& values)
{
    const int first = values[0];
    // The right-hand side is built completely before it is assigned, so no element is read after
    // being overwritten: {4, 5, 6} becomes {5, 6, 4}.
    values = {values[1], values[2], first};
    received = "rotate " + std::to_string(values[0]) + std::to_string(values[1]) +
               std::to_string(values[2]);
}

std::size_t cells(const std::vector<std::vector<int>>& rows)
{
    std::size_t count = 0;
    for (const std::vector<int>& row : rows) {
        count += row.size();
    }
    received = "cells " + std::to_string(count);
    return count;
}

// A class result that calls nothing when it is dropped.
std::array<int, 2> twice(int value)
{
    received = "twice " + std::to_string(value);
    return {value, value};
}

template <typename T> T sum(const T* values, int count)
{
    // Value-initialised, so an arithmetic T starts at zero and a count of zero returns zero.
    T result{};
    for (int k = 0; k < count; k++) {
        result += values[k];
    }
    received = "sum " + std::to_string(result);
    return result;
}

// The second template argument is a number, and the comma between the two would split a macro's
// arguments. That is why the declaration below wraps scaled<int, 3> in parentheses.
template <typename T, int Factor> T scaled(T value)
{
    received = "scaled " + std::to_string(value * Factor);
    return value * Factor;
}

int kInOrder[] = {1, 2, 4, 3};
// These containers start empty and each test fills the ones it uses, so no test relies on what
// another left. At namespace scope, they outlive every call that refers to them, and a captureless
// lambda can reach them.
std::vector<int> kNumbers;
std::vector<std::string> kWords;
std::vector<std::vector<int>> kRows;
std::string kWord;
std::array<int, 3> kTriple;

// The parameter list in a member pointer's demangled name:
// "int (Counter::*)(int, int) const" -> "int, int".
template <typename Member> std::string demangled_member_parameters(Member)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(Member).name(), nullptr, nullptr, &status), std::free);
    if (status != 0) {
        return "(cannot demangle)";
    }
    std::string text = name.get();
    // The searched text is five characters long, so adding 5 lands just past the parenthesis that
    // opens the parameter list. Searching for the first '(' would stop at the one around the class
    // name instead.
    const std::size_t open = text.find("::*)(") + 5;
    // Ending at the last ')' leaves out a trailing const. Without parameters both positions
    // coincide and the result is empty.
    return text.substr(open, text.rfind(')') - open);
}

TEST(Call, PassesFunctionsContainersAndTemplateInstances)
{
    kNumbers = {1, 2, 3};
    kWords = {"a", "ccc", "bb"};
    kRows = {{1, 2}, {}, {3}};
    kWord = "word";
    kTriple = {4, 5, 6};
    // All calls are built before the first is made, and the rows share objects, so their order
    // counts. grown comes before append on kNumbers, exclaimed before shout on kWord and middle
    // before rotate on kTriple: each by-reference row shows that the by-value row before it
    // changed nothing.
    const Case cases[] = {
        {"a comparator", costs::call<"ordered">(ordered, kInOrder, 4, smaller),
         demangled_parameters(ordered), "ordered 2"},
        {"a captureless lambda for a function",
         costs::call<"ordered">(ordered, kInOrder, 4, [](int a, int b) { return a > b; }),
         demangled_parameters(ordered), "ordered 1"},
        {"a comparator of strings, a vector of strings",
         costs::call<"first_by">(first_by, kWords, longer), demangled_parameters(first_by),
         "first ccc"},
        {"a function that throws nothing, an array by const&",
         costs::call<"visit_each">(visit_each, kTriple, visit), demangled_parameters(visit_each),
         "visited 4 5 6"},
        {"a vector by const&", costs::call<"summed">(summed, kNumbers),
         demangled_parameters(summed), "summed 6"},
        {"a vector by value", costs::call<"grown">(grown, kNumbers), demangled_parameters(grown),
         "grown 4"},
        {"a vector by &", costs::call<"append">(append, kNumbers), demangled_parameters(append),
         "append 4"},
        {"a string by value", costs::call<"exclaimed">(exclaimed, kWord),
         demangled_parameters(exclaimed), "exclaimed word!"},
        {"a string by const&", costs::call<"initial">(initial, kWord),
         demangled_parameters(initial), "initial w"},
        {"a string by &", costs::call<"shout">(shout, kWord), demangled_parameters(shout),
         "shout word!"},
        {"an array by value", costs::call<"middle">(middle, kTriple), demangled_parameters(middle),
         "middle 5"},
        {"an array by &", costs::call<"rotate">(rotate, kTriple), demangled_parameters(rotate),
         "rotate 564"},
        {"a vector of vectors", costs::call<"cells">(cells, kRows), demangled_parameters(cells),
         "cells 3"},
        {"a result without a destructor", costs::call<"twice">(twice, 3),
         demangled_parameters(twice), "twice 3"},
        {"a function template's instance", costs::call<"sum<int>">(sum<int>, kInOrder, 4),
         demangled_parameters(sum<int>), "sum 10"},
        {"another instance of it", costs::call<"sum<double>">(sum<double>, kValues, 3),
         demangled_parameters(sum<double>), "sum 7.750000"},
    };
    for (const Case& c : cases) {
        received.clear();
        costs::make(c.call);
        EXPECT_EQ(received, c.received) << c.name;
        EXPECT_EQ(c.call.parameters, c.parameters) << c.name;
    }
}

// The call holds the program's container by its address: it passes the
// object as it is when the call is made (after its prepare, as a sweep's
// calls are), the object itself to a reference and a copy of it, made anew
// at each call, to a value.
TEST(Call, PassesTheProgramsContainerAsItIsAndCopiesItForAValueAlone)
{
    kNumbers = {1, 2, 3};
    const costs::Call read = costs::call<"summed">(summed, kNumbers);
    const costs::Call copied = costs::call<"grown">(grown, kNumbers);
    const costs::Call changed = costs::call<"append">(append, kNumbers);
    // Made after the three calls were built: the sum of 10 below, instead of 6, shows that the
    // vector is read when the call is made.
    kNumbers.push_back(4);
    costs::make(read);
    EXPECT_EQ(received, "summed 10");
    costs::make(copied);
    // The second call would report "grown 6" if the first one's enlarged copy were kept and used
    // again.
    costs::make(copied);
    EXPECT_EQ(received, "grown 5");
    EXPECT_EQ(kNumbers, (std::vector<int>{1, 2, 3, 4}));
    costs::make(changed);
    costs::make(changed);
    // Both calls reached the object itself: the first appended its size 4, the second its size 5.
    EXPECT_EQ(kNumbers, (std::vector<int>{1, 2, 3, 4, 4, 5}));

    // No argument mentions size, so n reaches the routine only through the prepare step, which
    // fills the vector with n ones. The sum then equals n.
    costs::Sweep sweep = COSTS_SWEEP(summed, kNumbers).prepared_by([](std::int64_t n) {
        kNumbers.assign(static_cast<std::size_t>(n), 1);
    });
    EXPECT_EQ(sweep.call, "summed(kNumbers)");
    // The sizes go down as well as up, so elements left over from a larger size would show in the
    // sum.
    for (const std::int64_t n : {3, 1, 7}) {
        // Must come before the call is made; otherwise summed would see the vector of the previous
        // size.
        sweep.prepare(n);
        costs::make(sweep.at(n));
        EXPECT_EQ(received, "summed " + std::to_string(n)) << "at size " << n;
    }
}

// What a declaration names a routine, a template's instance or a member
// function, and its call: the routine as the demangler writes it, less its
// parameters (and, for an instance, less the result nm writes before it),
// and the call as the declaration writes it.
struct Declared {
    const char* name;
    std::string routine;
    std::string call;
    costs::Call made;
    std::string expected_routine;
    std::string expected_call;
    std::string parameters;
    const char* received;
};

// Pairs what the declaration derived with what is expected. c.make() only builds the call, which
// the test's loop makes later; the strings are copied, so the temporary declaration may end after
// the row is built.
Declared computation(const char* name, const costs::Computation& c, std::string routine,
                     std::string call, std::string parameters, const char* received_text)
{
    return {name, c.routine, c.call, c.make(), routine, call, parameters, received_text};
}

// The same row for a sweep, whose call exists only for a given size: s.at(n) puts n where the
// declaration says size, while s.call keeps the word itself.
Declared sweep_at(const char* name, const costs::Sweep& s, std::int64_t n, std::string routine,
                  std::string call, std::string parameters, const char* received_text)
{
    return {name, s.routine, s.call, s.at(n), routine, call, parameters, received_text};
}

TEST(Declaration, NamesTemplateInstancesAndMemberFunctionsAsTheDemanglerDoes)
{
    using namespace costs_test;
    kNumbers = {1, 2, 3};
    // The expected texts count from zero, so whatever total held before is discarded.
    kCounter.total = 0;
    // The rows on kCounter must run in this order: add 5 gives 5, add 2, 3 gives 11, which value
    // then reports, add_all adds 1 + 2 + 3 for 17, and the sweep's 9 ends at 26. The static_casts
    // choose one overload of add, whose address alone would be ambiguous.
    const Declared cases[] = {
        computation("a function template's instance", COSTS_COMPUTATION(sum<int>, kInOrder, 4),
                    "sum<int>", "sum<int>(kInOrder, 4)", demangled_parameters(sum<int>),
                    "sum 10"),
        computation("an instance of two template arguments",
                    COSTS_COMPUTATION((scaled<int, 3>), 5), "scaled<int, 3>",
                    "scaled<int, 3>(5)", demangled_parameters(scaled<int, 3>), "scaled 15"),
        sweep_at("a sweep of an instance", COSTS_SWEEP(sum<int>, kInOrder, size), 2, "sum<int>",
                 "sum<int>(kInOrder, size)", demangled_parameters(sum<int>), "sum 3"),
        computation("a member function", COSTS_MEMBER(kCounter, add, 5), "costs_test::Counter::add",
                    "kCounter.add(5)",
                    demangled_member_parameters(static_cast<int (Counter::*)(int)>(&Counter::add)),
                    "add 5"),
        computation("its overload its arguments pick", COSTS_MEMBER(kCounter, add, 2, 3),
                    "costs_test::Counter::add", "kCounter.add(2, 3)",
                    demangled_member_parameters(
                        static_cast<int (Counter::*)(int, int)>(&Counter::add)),
                    "add 2 3"),
        computation("a const member function", COSTS_MEMBER(kCounter, value),
                    "costs_test::Counter::value", "kCounter.value()",
                    demangled_member_parameters(&Counter::value), "value 11"),
        computation("a member function given a container", COSTS_MEMBER(kCounter, add_all, kNumbers),
                    "costs_test::Counter::add_all", "kCounter.add_all(kNumbers)",
                    demangled_member_parameters(&Counter::add_all), "add_all 17"),
        computation("a member function template's instance",
                    COSTS_MEMBER(kCounter, note<double>, 1.5),
                    "costs_test::Counter::note<double>", "kCounter.note<double>(1.5)",
                    demangled_member_parameters(&Counter::note<double>), "note 1.500000"),
        computation("an inherited member function, named by its own class",
                    COSTS_MEMBER(kDerived, inherited, 1), "costs_test::Base::inherited",
                    "kDerived.inherited(1)", demangled_member_parameters(&Base::inherited),
                    "inherited 1"),
        computation("a class template's member function", COSTS_MEMBER(kRing, put, 7L),
                    "costs_test::Ring<long, 4u>::put", "kRing.put(7L)",
                    demangled_member_parameters(&Ring<long, 4>::put), "put 7 of 4"),
        computation("a class of an unnamed namespace", COSTS_MEMBER(kTally, count),
                    "(anonymous namespace)::Tally::count", "kTally.count()", "", "count"),
        computation("a virtual member function", COSTS_MEMBER(kSquare, sides),
                    "costs_test::Square::sides", "kSquare.sides()", "", "square 4"),
        sweep_at("a sweep of a member function", COSTS_MEMBER_SWEEP(kCounter, add, size), 9,
                 "costs_test::Counter::add", "kCounter.add(size)", "int", "add 9"),
    };
    for (const Declared& c : cases) {
        received.clear();
        // The call is made before the comparisons, since the last of them reads what it left in
        // received.
        costs::make(c.made);
        EXPECT_EQ(c.routine, c.expected_routine) << c.name;
        EXPECT_EQ(c.call, c.expected_call) << c.name;
        EXPECT_EQ(c.made.parameters, c.parameters) << c.name;
        EXPECT_EQ(received, c.received) << c.name;
    }
    // The exact total also shows that each call ran once and that building the table ran none of
    // them.
    EXPECT_EQ(kCounter.total, 5 + 6 + 6 + 9) << "the calls reach the program's own object";
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#pragma GCC diagnostic ignored "-Wpedantic"
// The counters know a routine by its code's address: a member function's
// is the code its member pointer reaches, for a virtual one the object's
// own overrider, found through the object's table (g++ alone can take the
// code out of a member pointer bound to its object, to compare).
TEST(Declaration, AMemberFunctionsRoutineIsTheCodeItsCallReaches)
{
    using namespace costs_test;
    // The static type is Shape and the object a Square, so the pointer &Shape::sides has to be
    // resolved through the object at run time.
    Shape& shape = kSquare;
    const auto add = static_cast<int (Counter::*)(int)>(&Counter::add);
    const costs::Call direct = costs::member<"kCounter.add">(kCounter, add, 1);
    const costs::Call virtual_call = costs::member<"shape.sides">(shape, &Shape::sides);
    // The inner cast yields the function behind the bound member pointer, as a plain function
    // taking the object first. The outer one brings it to the type the comparison needs; the
    // result is compared, never called.
    EXPECT_EQ(direct.routine, reinterpret_cast<void (*)()>((int (*)(Counter*, int))(kCounter.*add)));
    EXPECT_EQ(virtual_call.routine,
              reinterpret_cast<void (*)()>((int (*)(const Shape*))(shape.*(&Shape::sides))));
    // Bound to an object that is a Shape and nothing more, the same member pointer leads to the
    // base's body. The difference proves that the routine recorded above was chosen by the object
    // and not by the pointer's class.
    EXPECT_NE(virtual_call.routine,
              reinterpret_cast<void (*)()>((int (*)(const Shape*))(kShape.*(&Shape::sides))));
    received.clear();
    costs::make(virtual_call);
    // The address and the behaviour have to agree: the call made through the Shape reference runs
    // the body whose address was just compared.
    EXPECT_EQ(received, "square 4");
}
#pragma GCC diagnostic pop
#endif

}  // namespace
