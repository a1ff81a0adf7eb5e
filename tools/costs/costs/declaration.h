// The declaration model: the computations a program's declaration
// measures and compares, its sweeps and the classes their costs grow by,
// and the macros that write a declaration. Included by costs.h.

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "costs/call.h"

namespace costs {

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
                                    // timed computation; its own time is taken off
    int per_run = 1;                // how many of them one run of the program makes
    bool takes_long = false;        // a good part of a second: one per repetition

    // Its input is built by prepare, once, outside the timing.
    Computation& prepared_by(void (*function)())
    {
        prepare = function;
        return *this;
    }
    // The computation changes its input: restore puts it back before each
    // timed computation. It is timed with the call and alone beside it, and
    // its own time is taken off the call's.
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
    std::string call;               // "power(3, size)", as the declaration writes it
    std::string input;              // what the routine is fed, for a reader
    Class expected = Class::linear;
    std::vector<std::int64_t> sizes;
    Call (*at)(std::int64_t n) = nullptr;   // evaluates the call's arguments at size n
    void (*prepare)(std::int64_t n) = nullptr;  // builds the input of size n, before at(n)
    void (*restore)() = nullptr;    // before every timed call; its own time is taken off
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

// The program's name and its declaration, both defined by COSTS_DECLARATION.
const char* program_name();
void declare(Program& program);

}  // namespace costs

// A computation: the routine and its arguments, written once as the
// program's driver writes the call. COSTS_COMPUTATION(power, 2, x) is
// "power(2, x)"; the arguments are evaluated when it is timed, after
// its input is prepared. A function template is named by its instance,
// COSTS_COMPUTATION(sum<int>, values, 5), one of several template
// arguments in parentheses, COSTS_COMPUTATION((sum<int, 5>), values).
#define COSTS_COMPUTATION(routine, ...)                                            \
    costs::Computation                                                             \
    {                                                                              \
        costs::detail::unparenthesised(#routine),                                  \
            costs::detail::unparenthesised(#routine) + "(" #__VA_ARGS__ ")",       \
            [] { return costs::call<#routine>(routine __VA_OPT__(, ) __VA_ARGS__); } \
    }

// A sweep of a routine over sizes: its arguments written in terms of the
// size, `size` (an std::int64_t), evaluated at each size before it is timed:
// COSTS_SWEEP(power, 3, size).
#define COSTS_SWEEP(routine, ...)                                                  \
    costs::Sweep                                                                   \
    {                                                                              \
        costs::detail::unparenthesised(#routine),                                  \
            costs::detail::unparenthesised(#routine) + "(" #__VA_ARGS__ ")", {},   \
            costs::Class::linear, {}, [](std::int64_t size) {                      \
                static_cast<void>(size);                                           \
                return costs::call<#routine>(routine __VA_OPT__(, ) __VA_ARGS__);   \
            }                                                                      \
    }

// A member function of one of the program's objects, kept alive (a
// global): COSTS_MEMBER(counter, add, 5) is "counter.add(5)", and its
// routine is the member function as the demangler names it, less its
// parameters: qualified by its class, with the class's namespaces and
// template arguments ("shapes::Counter::add"), an inherited one by the class
// that declares it. Of overloads, its arguments pick one by their number,
// as a call does.
#define COSTS_MEMBER(object, routine, ...)                                         \
    costs::Computation                                                             \
    {                                                                              \
        costs::detail::member_name<decltype(                                       \
            COSTS_DETAIL_MEMBER(object, routine __VA_OPT__(, ) __VA_ARGS__))>(#routine), \
            #object "." #routine "(" #__VA_ARGS__ ")", [] {                        \
                return costs::member<#object "." #routine>(                        \
                    object, COSTS_DETAIL_MEMBER(object, routine __VA_OPT__(, ) __VA_ARGS__) \
                                __VA_OPT__(, ) __VA_ARGS__);                       \
            }                                                                      \
    }

// A sweep of a member function, its arguments written in terms of `size`:
// COSTS_MEMBER_SWEEP(counter, add, size).
#define COSTS_MEMBER_SWEEP(object, routine, ...)                                   \
    costs::Sweep                                                                   \
    {                                                                              \
        [](std::int64_t size) {                                                    \
            static_cast<void>(size);                                               \
            return costs::detail::member_name<decltype(                            \
                COSTS_DETAIL_MEMBER(object, routine __VA_OPT__(, ) __VA_ARGS__))>(#routine); \
        }(0),                                                                      \
            #object "." #routine "(" #__VA_ARGS__ ")", {}, costs::Class::linear, {}, \
            [](std::int64_t size) {                                                \
                static_cast<void>(size);                                           \
                return costs::member<#object "." #routine>(                        \
                    object, COSTS_DETAIL_MEMBER(object, routine __VA_OPT__(, ) __VA_ARGS__) \
                                __VA_OPT__(, ) __VA_ARGS__);                       \
            }                                                                      \
    }

// The member function that object.routine(arguments...) calls, as a member
// pointer of its own type: of overloads, the one as many arguments pick
// (the arguments are not evaluated).
#define COSTS_DETAIL_MEMBER(object, routine, ...)                                  \
    static_cast<decltype(costs::detail::pick(                                      \
        &std::remove_cvref_t<decltype(object)>::routine __VA_OPT__(, ) __VA_ARGS__))>( \
        &std::remove_cvref_t<decltype(object)>::routine)

// Opens the program's declaration; the build names the program (COSTS_PROGRAM).
#define COSTS_DECLARATION(program)                                                 \
    const char* costs::program_name() { return COSTS_PROGRAM; }                    \
    void costs::declare(costs::Program& program)
