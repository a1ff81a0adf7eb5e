// The call machinery of a declaration: a routine with its arguments, held
// at their own types, and the invoker that calls it through its address.
// Included by costs.h.

#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace costs {

// ---------------------------------------------------------------------------
// A routine with its arguments, ready to be called.
//
// Any routine whose parameters and result are scalars can be declared from
// the program's folder alone: integers of any width and signedness, bool,
// the character types, float, double, long double, enumerations, and
// pointers to any of those (an array with its length). Each argument is held
// at its own type, so a 64-bit argument stays whole on a 32-bit target.
//
// A routine is called through its own invoker, made where it is declared
// (so that it knows the routine's signature) and built with optimisation
// and without any profiling hooks, whatever the program's options: it reads
// the arguments from memory and calls the routine through its address, so
// that the compiler, which sees neither, can fold nothing away. That costs
// one indirect call more than the program's own unoptimised driver makes,
// and a few instructions of the invoker's own, which the instruction counts
// leave out (it is named costs::Invoker).
//
// A parameter or a result of another type (a reference, a class, a pointer
// to a pointer) is refused where the routine is declared: the compiler's
// error names costs::cannot_pass with the routine and the type.

constexpr std::size_t kMaxArguments = 4;
constexpr std::size_t kArgumentBytes = 64;

struct Call {
    void (*routine)() = nullptr;   // the routine, cast back by its invoker
    void (*invoke)(const Call&) = nullptr;  // calls the routine with the arguments
    alignas(16) unsigned char arguments[kArgumentBytes] = {};  // each at its own type
    const char* parameters = "";   // its parameter list as the compiler names it: "int*, int"
};

// Calls the routine of call with its arguments, once.
inline void make(const Call& call)
{
    call.invoke(call);
}

// A routine's name, as a template argument: costs::call<"power">(power, 2, x).
template <std::size_t N> struct Name {
    char text[N] = {};
    constexpr Name(const char (&name)[N])
    {
        for (std::size_t k = 0; k < N; k++) {
            text[k] = name[k];
        }
    }
};

// A type as nm and gprof write it in a routine's name: "unsigned int".
template <typename T> std::string type_name();

namespace detail {

template <typename T> using Bare = std::remove_cv_t<T>;

template <typename T>
constexpr bool is_value = std::is_arithmetic_v<Bare<T>> || std::is_enum_v<Bare<T>>;

// What a parameter or a result may be.
template <typename T>
constexpr bool passable = !std::is_reference_v<T> &&
                          (is_value<T> || (std::is_pointer_v<T> && is_value<std::remove_pointer_t<T>>));

}  // namespace detail

// Fails to compile, naming the routine and the type, for a parameter or a
// result the tools cannot pass.
template <Name routine, typename Type, bool is_result> struct cannot_pass {
    static_assert(detail::passable<Type> || (is_result && std::is_void_v<Type>),
                  "the tools pass integers, bool, characters, floating-point numbers, "
                  "enumerations and pointers to them, by value: this routine's parameter or "
                  "result is none of those");
    static constexpr bool checked = true;
};

namespace detail {

[[noreturn]] inline void refuse(const char* what)
{
    std::fprintf(stderr, "costs: %s\n", what);
    std::abort();
}

template <typename Parameter, typename Argument> constexpr bool integer_fits(Argument argument)
{
    if constexpr (std::is_same_v<Bare<Argument>, bool>) {
        return true;
    } else if constexpr (std::is_same_v<Bare<Parameter>, bool>) {
        return argument == 0 || argument == 1;
    } else {
        using Limits = std::numeric_limits<Bare<Parameter>>;
        if constexpr (std::is_signed_v<Argument>) {
            const std::intmax_t value = argument;
            if (value < 0) {
                return std::is_signed_v<Parameter> && value >= static_cast<std::intmax_t>(Limits::min());
            }
        }
        return static_cast<std::uintmax_t>(argument) <= static_cast<std::uintmax_t>(Limits::max());
    }
}

// An argument converted to its parameter's type; an integer that does not
// fit its parameter stops the program, naming the routine.
template <Name routine, typename Parameter, typename Argument>
Bare<Parameter> convert(Argument argument, std::size_t position)
{
    using P = Bare<Parameter>;
    if constexpr (std::is_pointer_v<P> || std::is_enum_v<P>) {
        P converted = argument;
        return converted;
    } else if constexpr (std::is_floating_point_v<P>) {
        static_assert(std::is_arithmetic_v<Argument>, "a number for a floating-point parameter");
        return static_cast<P>(argument);
    } else {
        static_assert(std::is_integral_v<Argument> || std::is_enum_v<Argument>,
                      "an integer parameter takes an integer argument, not a floating-point one");
        if constexpr (std::is_integral_v<Argument>) {
            if (!integer_fits<P>(argument)) {
                std::fprintf(stderr, "costs: %s: argument %zu does not fit its parameter (%s)\n",
                             routine.text, position + 1, type_name<P>().c_str());
                std::abort();
            }
        }
        return static_cast<P>(argument);
    }
}

// Where each of the parameters is held in Call::arguments.
template <typename... Parameters> constexpr auto offsets()
{
    std::array<std::size_t, sizeof...(Parameters) + 1> at{};
    std::size_t next = 0;
    std::size_t k = 0;
    static_cast<void>(((next = (next + alignof(Parameters) - 1) / alignof(Parameters) *
                               alignof(Parameters),
                        at[k++] = next, next += sizeof(Parameters), true) && ...));
    at[k] = next;   // the bytes they take
    return at;
}

template <typename Signature, typename Indices> struct Invoker;

}  // namespace detail

// The attributes of an invoker: optimised (g++ alone can set that for one
// function) but always calling the routine from a frame of its own, the
// same in every build, and never entered by gprof's, the call counter's or
// the coverage's hooks, so that profiles count the routine's calls alone.
#if defined(__clang__)
#define COSTS_INVOKER [[gnu::noinline, gnu::no_instrument_function]]
#else
#define COSTS_INVOKER                                                                  \
    [[gnu::noinline, gnu::optimize("O2", "no-optimize-sibling-calls"),                 \
      gnu::no_instrument_function, gnu::no_profile_instrument_function]]
#endif

template <typename Result, typename... Parameters, std::size_t... I>
struct detail::Invoker<Result(Parameters...), std::index_sequence<I...>> {
    static constexpr auto at = offsets<Bare<Parameters>...>();

    // Everything here is a built-in or a constant, so that nothing is called
    // but the routine (the invoker's callees would be built as the program
    // is, unoptimised and with its hooks).
    COSTS_INVOKER static void invoke(const Call& call)
    {
        auto routine = reinterpret_cast<Result (*)(Parameters...)>(call.routine);
        routine(*__builtin_launder(reinterpret_cast<const Bare<Parameters>*>(
            call.arguments + std::integral_constant<std::size_t, at[I]>::value))...);
    }
};

#undef COSTS_INVOKER

template <typename T> std::string type_name()
{
    using B = std::remove_cv_t<T>;
    std::string name;
    if constexpr (std::is_pointer_v<B>) {
        using Pointee = std::remove_pointer_t<B>;
        name = type_name<std::remove_cv_t<Pointee>>();
        if constexpr (std::is_const_v<Pointee>) {
            name += " const";
        }
        if constexpr (std::is_volatile_v<Pointee>) {
            name += " volatile";
        }
        return name + "*";
    } else if constexpr (std::is_enum_v<B>) {
        // "std::string costs::type_name() [with T = Colour; ...]"
        // (g++ writes an unnamed namespace "{anonymous}", the demangler
        // "(anonymous namespace)".)
        const std::string pretty = __PRETTY_FUNCTION__;
        const std::size_t from = pretty.find("T = ") + 4;
        name = pretty.substr(from, pretty.find_first_of(";]", from) - from);
        for (std::size_t at; (at = name.find("{anonymous}")) != std::string::npos;) {
            name.replace(at, 11, "(anonymous namespace)");
        }
        return name;
    } else {
        constexpr std::pair<const char*, bool> names[] = {
            {"bool", std::is_same_v<B, bool>},
            {"char", std::is_same_v<B, char>},
            {"signed char", std::is_same_v<B, signed char>},
            {"unsigned char", std::is_same_v<B, unsigned char>},
            {"wchar_t", std::is_same_v<B, wchar_t>},
            {"char8_t", std::is_same_v<B, char8_t>},
            {"char16_t", std::is_same_v<B, char16_t>},
            {"char32_t", std::is_same_v<B, char32_t>},
            {"short", std::is_same_v<B, short>},
            {"unsigned short", std::is_same_v<B, unsigned short>},
            {"int", std::is_same_v<B, int>},
            {"unsigned int", std::is_same_v<B, unsigned int>},
            {"long", std::is_same_v<B, long>},
            {"unsigned long", std::is_same_v<B, unsigned long>},
            {"long long", std::is_same_v<B, long long>},
            {"unsigned long long", std::is_same_v<B, unsigned long long>},
            {"float", std::is_same_v<B, float>},
            {"double", std::is_same_v<B, double>},
            {"long double", std::is_same_v<B, long double>},
        };
        for (const auto& [spelled, is] : names) {
            if (is) {
                return spelled;
            }
        }
        return "?";
    }
}

template <typename... Parameters> const char* parameter_list()
{
    static const std::string list = [] {
        std::string joined;
        ((joined += (joined.empty() ? "" : ", ") + type_name<Parameters>()), ...);
        return joined;
    }();
    return list.c_str();
}

// routine(arguments...), ready to be called: each argument converted to its
// parameter's type (an integer that does not fit stops the program).
template <Name name, typename Result, typename... Parameters, typename... Arguments>
Call make_call(Result (*routine)(Parameters...), Arguments... arguments)
{
    static_assert(cannot_pass<name, Result, true>::checked &&
                  (cannot_pass<name, Parameters, false>::checked && ...));
    static_assert(sizeof...(Parameters) <= kMaxArguments, "at most four parameters");
    static_assert(sizeof...(Parameters) == sizeof...(Arguments),
                  "one argument for each parameter");
    constexpr auto at = detail::offsets<detail::Bare<Parameters>...>();
    static_assert(at[sizeof...(Parameters)] <= kArgumentBytes, "the arguments take too much room");
    Call made;
    made.routine = reinterpret_cast<void (*)()>(routine);
    made.invoke = &detail::Invoker<Result(Parameters...),
                                   std::index_sequence_for<Parameters...>>::invoke;
    std::size_t k = 0;
    ((::new (made.arguments + at[k]) detail::Bare<Parameters>(
          detail::convert<name, Parameters>(arguments, k)),
      ++k),
     ...);
    made.parameters = parameter_list<Parameters...>();
    return made;
}

// The routine of as many parameters as there are arguments: one of
// overloads that differ in their number of parameters is picked as a call
// picks it (the form of the pointer deduces for that overload alone).
template <Name name, typename Result> Call call(Result (*routine)())
{
    return make_call<name>(routine);
}

template <Name name, typename Result, typename P1, typename A1>
Call call(Result (*routine)(P1), A1 a1)
{
    return make_call<name>(routine, a1);
}

template <Name name, typename Result, typename P1, typename P2, typename A1, typename A2>
Call call(Result (*routine)(P1, P2), A1 a1, A2 a2)
{
    return make_call<name>(routine, a1, a2);
}

template <Name name, typename Result, typename P1, typename P2, typename P3, typename A1,
          typename A2, typename A3>
Call call(Result (*routine)(P1, P2, P3), A1 a1, A2 a2, A3 a3)
{
    return make_call<name>(routine, a1, a2, a3);
}

template <Name name, typename Result, typename P1, typename P2, typename P3, typename P4,
          typename A1, typename A2, typename A3, typename A4>
Call call(Result (*routine)(P1, P2, P3, P4), A1 a1, A2 a2, A3 a3, A4 a4)
{
    return make_call<name>(routine, a1, a2, a3, a4);
}

}  // namespace costs
