// What the cost report needs to know about a program, declared once, in C++,
// beside the program's source (<program>/costs.cpp): what the program
// computes, what it reads on standard input, the computations it compares and
// how often a run makes each, which of them are compared, and the sweeps
// that show how a routine's cost grows with n.
//
// A declaration includes the program's own main.cpp (with main renamed), so
// that every call it declares is compiled against the program's routines and
// built with the program's options. The tools build it several ways: into
// the benchmark harness (tools/benchmarks), which times the computations and
// sweeps and prints the whole declaration as JSON (--list) for the report, and
// with the call counter's hooks, which counts a recursion's calls at every
// size of its sweep.
//
// A declaration looks like this:
//
//     #include "costs.h"
//
//     #define main program_main
//     #include "main.cpp"
//     #undef main
//
//     COSTS_DECLARATION(program)
//     {
//         program.describe("Computes ...");
//         auto& slow = program.measure(COSTS_COMPUTATION(slow_way, 30)).taking_long();
//         auto& fast = program.measure(COSTS_COMPUTATION(fast_way, 30));
//         program.compare(slow, fast);
//         program.sweep(COSTS_SWEEP(slow_way, size), "n", costs::Class::phi_to_the_n)
//             .over(costs::arithmetic(10, 30, 2))
//             .counting_calls();
//     }

#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace costs {

// ---------------------------------------------------------------------------
// A routine with its arguments, ready to be called.
//
// The tools call a routine through its address with arguments held in
// memory, from loops built with optimisation: such a loop costs one indirect
// call, as a call from the program's own unoptimised driver does, and the
// compiler, which sees neither the routine nor the arguments, can fold
// nothing away. The signatures below are the ones the tools can call; a
// routine of another signature fails to compile where it is declared, and
// adding it to the list is all it takes.

using Signatures = std::tuple<int(), int(int), int(int, int), int(int, int, int),
                              int(int, int, int, int), int(int*, int), void(), void(int),
                              void(int, int), void(int, int, int), void(int, int, int, int),
                              void(int*, int)>;

constexpr std::size_t kMaxArguments = 4;

struct Call {
    void (*routine)() = nullptr;   // the routine, cast back by its signature
    std::size_t signature = 0;     // its index in Signatures
    std::intptr_t arguments[kMaxArguments] = {};
    const char* parameters = "";   // its parameter list as the compiler names it: "int*, int"
};

namespace detail {

template <typename Signature, typename List, std::size_t I = 0> constexpr std::size_t index_of()
{
    if constexpr (I == std::tuple_size_v<List>) {
        return I;
    } else if constexpr (std::is_same_v<Signature, std::tuple_element_t<I, List>>) {
        return I;
    } else {
        return index_of<Signature, List, I + 1>();
    }
}

[[noreturn]] inline void refuse(const char* what)
{
    std::fprintf(stderr, "costs: %s\n", what);
    std::abort();
}

// An argument as the parameter takes it, stored as an integer.
template <typename Parameter, typename Argument> std::intptr_t store(Argument argument)
{
    if constexpr (std::is_pointer_v<Parameter>) {
        Parameter pointer = argument;
        return reinterpret_cast<std::intptr_t>(pointer);
    } else {
        static_assert(std::is_integral_v<Parameter> && std::is_integral_v<Argument>,
                      "a routine's parameters are integers or pointers");
        if (!std::in_range<Parameter>(argument)) {
            refuse("an argument does not fit its parameter");
        }
        return static_cast<std::intptr_t>(argument);
    }
}

template <typename Parameter> Parameter load(std::intptr_t stored)
{
    if constexpr (std::is_pointer_v<Parameter>) {
        return reinterpret_cast<Parameter>(stored);
    } else {
        return static_cast<Parameter>(stored);
    }
}

template <typename Result, typename... Parameters, typename Visitor, std::size_t... I>
void call_as(const Call& call, Visitor& visitor, std::index_sequence<I...>)
{
    auto routine = reinterpret_cast<Result (*)(Parameters...)>(call.routine);
    visitor(routine, load<Parameters>(call.arguments[I])...);
}

template <typename Signature> struct Caller;

template <typename Result, typename... Parameters> struct Caller<Result(Parameters...)> {
    template <typename Visitor> static void visit(const Call& call, Visitor& visitor)
    {
        call_as<Result, Parameters...>(call, visitor, std::index_sequence_for<Parameters...>{});
    }
};

template <typename Visitor, std::size_t... I>
void visit_signatures(const Call& call, Visitor& visitor, std::index_sequence<I...>)
{
    static_cast<void>(((call.signature == I
                            ? (Caller<std::tuple_element_t<I, Signatures>>::visit(call, visitor),
                               true)
                            : false)
                       || ...));
}

}  // namespace detail

// A parameter's type as nm and gprof write it in a routine's name.
template <typename T> constexpr const char* type_name()
{
    if constexpr (std::is_same_v<T, int>) {
        return "int";
    } else if constexpr (std::is_same_v<T, int*>) {
        return "int*";
    } else {
        return "?";
    }
}

template <typename... Parameters> const char* parameter_list()
{
    static const std::string list = [] {
        std::string joined;
        ((joined += (joined.empty() ? "" : ", ") + std::string(type_name<Parameters>())), ...);
        return joined;
    }();
    return list.c_str();
}

// routine(arguments...), ready to be called: each argument converted to its
// parameter's type (a value that does not fit stops the program).
template <typename Result, typename... Parameters, typename... Arguments>
Call make_call(Result (*routine)(Parameters...), Arguments... arguments)
{
    constexpr std::size_t signature = detail::index_of<Result(Parameters...), Signatures>();
    static_assert(signature < std::tuple_size_v<Signatures>,
                  "the tools cannot call a routine of this signature: add it to "
                  "costs::Signatures");
    static_assert(sizeof...(Parameters) == sizeof...(Arguments),
                  "one argument for each parameter");
    Call made;
    made.routine = reinterpret_cast<void (*)()>(routine);
    made.signature = signature;
    std::size_t k = 0;
    ((made.arguments[k++] = detail::store<Parameters>(arguments)), ...);
    static_cast<void>(k);
    made.parameters = parameter_list<Parameters...>();
    return made;
}

// The routine of as many parameters as there are arguments: one of
// overloads that differ in their number of parameters is picked as a call
// picks it (the form of the pointer deduces for that overload alone).
template <typename Result> Call call(Result (*routine)())
{
    return make_call(routine);
}

template <typename Result, typename P1, typename A1> Call call(Result (*routine)(P1), A1 a1)
{
    return make_call(routine, a1);
}

template <typename Result, typename P1, typename P2, typename A1, typename A2>
Call call(Result (*routine)(P1, P2), A1 a1, A2 a2)
{
    return make_call(routine, a1, a2);
}

template <typename Result, typename P1, typename P2, typename P3, typename A1, typename A2,
          typename A3>
Call call(Result (*routine)(P1, P2, P3), A1 a1, A2 a2, A3 a3)
{
    return make_call(routine, a1, a2, a3);
}

template <typename Result, typename P1, typename P2, typename P3, typename P4, typename A1,
          typename A2, typename A3, typename A4>
Call call(Result (*routine)(P1, P2, P3, P4), A1 a1, A2 a2, A3 a3, A4 a4)
{
    return make_call(routine, a1, a2, a3, a4);
}

// Calls visitor(routine, arguments...) with the routine's own pointer type
// and its arguments as its parameters take them.
template <typename Visitor> void visit(const Call& call, Visitor&& visitor)
{
    detail::visit_signatures(call, visitor,
                             std::make_index_sequence<std::tuple_size_v<Signatures>>{});
}

// ---------------------------------------------------------------------------
// What is declared.

// The classes a sweep's cost can grow by: constant (1), log n, n, n log n, n², n³, φⁿ
// (φ = 1.618..., as a recursion that makes two calls of sizes n - 1 and
// n - 2) and 2ⁿ.
enum class Class {
    constant,
    logarithmic,
    linear,
    linearithmic,
    quadratic,
    cubic,
    phi_to_the_n,
    two_to_the_n
};

// One computation as the program's driver makes it.
struct Computation {
    std::string routine;            // "power"
    std::string call;               // "power(2, x)", as the driver writes it
    Call (*make)() = nullptr;       // evaluates the call's arguments
    void (*prepare)() = nullptr;    // once, before its first timing: builds its input
    void (*restore)() = nullptr;    // before its arguments are evaluated and before every
                                    // timed computation, outside the timing
    int per_run = 1;                // how many of them one run of the program makes
    bool takes_long = false;        // a good part of a second: one per repetition

    // Its input is built by prepare, once, outside the timing.
    Computation& prepared_by(void (*function)())
    {
        prepare = function;
        return *this;
    }
    // The computation changes its input: restore puts it back before each
    // timed computation, outside the timing.
    Computation& restored_by(void (*function)())
    {
        restore = function;
        return *this;
    }
    // A run of the program makes it this many times.
    Computation& made(int times)
    {
        per_run = times;
        return *this;
    }
    // It takes a good part of a second: timed once per repetition.
    Computation& taking_long()
    {
        takes_long = true;
        return *this;
    }
};

// One routine timed over a range of sizes n.
struct Sweep {
    std::string routine;
    std::string input;              // what the routine is fed, for a reader
    Class expected = Class::linear;
    std::vector<std::int64_t> sizes;
    Call (*at)(std::int64_t n) = nullptr;   // evaluates the call's arguments at size n
    void (*prepare)(std::int64_t n) = nullptr;  // builds the input of size n, before at(n)
    void (*restore)() = nullptr;    // before every timed call, outside the timing
    bool counted = false;           // a recursion: its calls are counted at every size
    std::int64_t predicted = 0;     // a size to predict the cost at, beyond the sweep (0: none)

    Sweep& over(std::vector<std::int64_t> values)
    {
        sizes = std::move(values);
        return *this;
    }
    // Its input of size n is built by prepare, outside the timing, before
    // the call's arguments are evaluated.
    Sweep& prepared_by(void (*function)(std::int64_t n))
    {
        prepare = function;
        return *this;
    }
    Sweep& restored_by(void (*function)())
    {
        restore = function;
        return *this;
    }
    // Its calls are counted at every size (with the call counter), to be
    // shown beside the time.
    Sweep& counting_calls()
    {
        counted = true;
        return *this;
    }
    // A size that a reader asks about, beyond the sweep: what the routine
    // would cost there, predicted from the sweep's exact counts (the size is
    // never run, so it need not fit the routine's parameters).
    Sweep& predicting(std::int64_t n)
    {
        predicted = n;
        return *this;
    }
};

struct Comparison {
    std::size_t computation;        // indexes into Program::computations
    std::size_t against;
};

struct Program {
    std::string description;        // what the program computes, in one sentence
    std::string standard_input;     // what a run is given on standard input
    std::deque<Computation> computations;
    std::vector<Comparison> comparisons;
    std::vector<Sweep> sweeps;

    void describe(std::string text) { description = std::move(text); }
    void reads(std::string text) { standard_input = std::move(text); }

    Computation& measure(Computation computation)
    {
        computations.push_back(std::move(computation));
        return computations.back();
    }

    void compare(const Computation& computation, const Computation& against)
    {
        comparisons.push_back({index(computation), index(against)});
    }

    Sweep& sweep(Sweep declared, std::string input, Class expected)
    {
        declared.input = std::move(input);
        declared.expected = expected;
        sweeps.push_back(std::move(declared));
        return sweeps.back();
    }

private:
    std::size_t index(const Computation& computation) const
    {
        for (std::size_t k = 0; k < computations.size(); k++) {
            if (&computations[k] == &computation) {
                return k;
            }
        }
        detail::refuse("a comparison of a computation that was not measured");
    }
};

// Sizes from, from * factor, ... up to to.
inline std::vector<std::int64_t> geometric(std::int64_t from, std::int64_t to, std::int64_t factor)
{
    std::vector<std::int64_t> sizes;
    for (std::int64_t n = from; n <= to; n *= factor) {
        sizes.push_back(n);
    }
    return sizes;
}

// Sizes from, from + step, ... up to to.
inline std::vector<std::int64_t> arithmetic(std::int64_t from, std::int64_t to, std::int64_t step)
{
    std::vector<std::int64_t> sizes;
    for (std::int64_t n = from; n <= to; n += step) {
        sizes.push_back(n);
    }
    return sizes;
}

// The program's name and its declaration, both defined by COSTS_DECLARATION.
const char* program_name();
void declare(Program& program);

}  // namespace costs

// A computation: the routine and its arguments, written once as the
// program's driver writes the call. COSTS_COMPUTATION(power, 2, x) is
// "power(2, x)"; the arguments are evaluated when it is timed, after
// its input is prepared.
#define COSTS_COMPUTATION(routine, ...)                                            \
    costs::Computation                                                             \
    {                                                                              \
        #routine, #routine "(" #__VA_ARGS__ ")",                                   \
            [] { return costs::call(routine __VA_OPT__(, ) __VA_ARGS__); }         \
    }

// A sweep of a routine over sizes: its arguments written in terms of the
// size, `size` (an std::int64_t), evaluated at each size before it is timed:
// COSTS_SWEEP(power, 3, size).
#define COSTS_SWEEP(routine, ...)                                                  \
    costs::Sweep                                                                   \
    {                                                                              \
        #routine, {}, costs::Class::linear, {}, [](std::int64_t size) {            \
            static_cast<void>(size);                                               \
            return costs::call(routine __VA_OPT__(, ) __VA_ARGS__);                \
        }                                                                          \
    }

// Opens the program's declaration; the build names the program (COSTS_PROGRAM).
#define COSTS_DECLARATION(program)                                                 \
    const char* costs::program_name() { return COSTS_PROGRAM; }                    \
    void costs::declare(costs::Program& program)
