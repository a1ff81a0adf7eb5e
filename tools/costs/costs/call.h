// The call machinery of a declaration: a routine with its arguments, held
// at their own types, and the invoker that calls it through its address.
// Included by costs.h.

#pragma once

#include <cxxabi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace costs {

// ---------------------------------------------------------------------------
// A routine with its arguments, ready to be called.
//
// A routine is declared from the program's folder alone where each of its
// parameters is
//   - a scalar: an integer of any width and signedness, bool, a character
//     type, float, double, long double, an enumeration, or a pointer to one
//     of those (an array with its length), each argument held at its own
//     type, so that a 64-bit argument stays whole on a 32-bit target;
//   - a function whose own parameters and result are such (a comparator,
//     bool (*)(int, int)), held and passed as a pointer;
//   - a container: std::vector<T>, std::string or std::array<T, N> of such
//     elements (or of containers), by value, by const& or by &. Its argument
//     is an object the program keeps alive (a global): the call holds its
//     address and passes the object itself, or a copy of it to a parameter
//     by value, made, and destroyed after the call, as the program's own
//     call makes and destroys it (the copy is part of the call);
// and its result anything the invoker drops without calling anything:
// void, a scalar, a reference, a class without a destructor (a std::array
// of numbers). A member function of one of the program's objects is
// declared the same way (costs::member).
//
// A routine is called through its own invoker, made where it is declared
// (so that it knows the routine's signature) and built with optimisation
// and without any profiling hooks, whatever the program's options: it reads
// the arguments from memory and calls the routine through its address, so
// that the compiler, which sees neither, can fold nothing away. That costs
// one indirect call more than the program's own unoptimised driver makes,
// and a few instructions of the invoker's own, which the instruction counts
// leave out (it is named costs::Invoker). It calls nothing but the routine,
// and a by-value container's copy constructor and destructor.
//
// A parameter or a result of another type (a reference to a scalar, another
// class, a pointer to a pointer, a result to destroy) or more than four
// parameters are refused where the routine is declared: the compiler's error
// names costs::cannot_pass with the routine and the type, and says what to
// do instead (a wrapper in costs.cpp of a signature the tools pass). An
// argument a container parameter cannot take (a temporary, an object of
// another type) names costs::cannot_take.

constexpr std::size_t kMaxArguments = 4;
// Four arguments of the widest scalar (long double, 16 bytes on x86-64),
// after a member function's object and member pointer.
constexpr std::size_t kArgumentBytes = 96;

struct Call {
    void (*routine)() = nullptr;   // the routine's code: the invoker calls it (a member
                                   // function through its member pointer), the counters
                                   // know the routine by it
    void (*invoke)(const Call&) = nullptr;  // calls the routine with the arguments
    alignas(16) unsigned char arguments[kArgumentBytes] = {};  // each at its own type
    const char* parameters = "";   // its parameter list as the demangler names it: "int*, int"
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

// A type as nm and gprof write it in a routine's name: "unsigned int",
// "std::vector<int, std::allocator<int> > const&", "bool (*)(int, int)".
template <typename T> std::string type_name();

namespace detail {

template <typename T> using Bare = std::remove_cv_t<T>;

template <typename T>
constexpr bool is_value = std::is_arithmetic_v<Bare<T>> || std::is_enum_v<Bare<T>>;

template <typename T>
constexpr bool is_scalar = is_value<T> || (std::is_pointer_v<T> && is_value<std::remove_pointer_t<T>>);

// The containers the tools pass, with their elements.
template <typename T> struct Container : std::false_type {};
template <typename T> struct Container<std::vector<T, std::allocator<T>>> : std::true_type {
    using Element = T;
};
template <>
struct Container<std::basic_string<char, std::char_traits<char>, std::allocator<char>>>
    : std::true_type {
    using Element = char;
};
template <typename T, std::size_t N> struct Container<std::array<T, N>> : std::true_type {
    using Element = T;
};

template <typename T> constexpr bool is_container = Container<Bare<T>>::value;

// A pointer to a function, with its signature.
template <typename T> struct FunctionPointer : std::false_type {};
template <typename R, typename... P> struct FunctionPointer<R (*)(P...)> : std::true_type {
    using Result = R;
    using Parameters = std::tuple<P...>;
    static constexpr bool is_noexcept = false;
};
template <typename R, typename... P>
struct FunctionPointer<R (*)(P...) noexcept> : FunctionPointer<R (*)(P...)> {
    static constexpr bool is_noexcept = true;
};

template <typename T> constexpr bool is_function_pointer = FunctionPointer<Bare<T>>::value;

template <typename T> constexpr bool passable_value();

// What may be a parameter: a value, or a container by reference.
template <typename T> constexpr bool passable_parameter()
{
    if constexpr (std::is_lvalue_reference_v<T>) {
        using Referee = std::remove_reference_t<T>;
        return !std::is_volatile_v<Referee> && is_container<Referee> && passable_value<Referee>();
    } else {
        return passable_value<T>();
    }
}

// What a function passed as an argument may take and give.
template <typename Tuple> struct PassableParameters;
template <typename... P> struct PassableParameters<std::tuple<P...>> {
    static constexpr bool value = (passable_parameter<P>() && ...);
};

template <typename T> constexpr bool passable_function()
{
    using Signature = FunctionPointer<Bare<T>>;
    return (std::is_void_v<typename Signature::Result> || is_scalar<typename Signature::Result>) &&
           PassableParameters<typename Signature::Parameters>::value;
}

// What may be held by value: in a Call, in a container, as a result.
template <typename T> constexpr bool passable_value()
{
    if constexpr (std::is_reference_v<T> || std::is_volatile_v<T>) {
        return false;
    } else if constexpr (is_scalar<T>) {
        return true;
    } else if constexpr (is_function_pointer<T>) {
        return passable_function<T>();
    } else if constexpr (is_container<T>) {
        return passable_value<typename Container<Bare<T>>::Element>();
    } else {
        return false;
    }
}

// A result is dropped by the invoker: it may be anything that calls nothing
// when it is (a reference, a scalar, a class without a destructor, such as a
// std::array of numbers), which a container that owns memory is not.
template <typename T> constexpr bool passable_result()
{
    return std::is_void_v<T> || std::is_reference_v<T> || std::is_trivially_destructible_v<T>;
}

// Why a type cannot be passed, for the message that says what to do.
enum class Refusal {
    none,
    parameters,        // a signature of more than four parameters
    class_result,      // a result the invoker would have to destroy
    scalar_reference,  // a reference to a number or a pointer
    pointer,           // a pointer to a pointer, to a class or to a function
    function,          // a function whose own signature is not passable
    class_type,        // a class other than the containers, or of other elements
    other,
};

template <typename T, bool is_result> constexpr Refusal refusal()
{
    using Referee = std::remove_cvref_t<T>;
    if constexpr (std::is_function_v<T>) {
        return Refusal::parameters;
    } else if constexpr (is_result ? passable_result<T>() : passable_parameter<T>()) {
        return Refusal::none;
    } else if constexpr (is_result && std::is_class_v<T>) {
        return Refusal::class_result;
    } else if constexpr (std::is_reference_v<T> && is_scalar<Referee>) {
        return Refusal::scalar_reference;
    } else if constexpr (is_function_pointer<Referee>) {
        return Refusal::function;
    } else if constexpr (std::is_pointer_v<Referee>) {
        return Refusal::pointer;
    } else if constexpr (std::is_class_v<Referee> || std::is_union_v<Referee>) {
        return Refusal::class_type;
    } else {
        return Refusal::other;
    }
}

}  // namespace detail

// Fails to compile, naming the routine and the type, for a parameter or a
// result the tools cannot pass (or, as the type, the routine's whole
// signature where it has more than four parameters); the message says
// what to do instead.
template <Name routine, typename Type, bool is_result> struct cannot_pass {
    static constexpr detail::Refusal why = detail::refusal<Type, is_result>();
    static_assert(why != detail::Refusal::parameters,
                  "a routine of more than four parameters: declare a wrapper in costs.cpp of "
                  "four or fewer that makes the call, as `int f_wrapper(int n) { return f(1, 2, "
                  "3, 4, n); }`, and measure that");
    static_assert(why != detail::Refusal::class_result,
                  "a result with a destructor (a std::vector, a std::string): the invoker would "
                  "destroy it, calling more than the routine. Declare a wrapper in costs.cpp "
                  "that returns what is needed of it, as `std::size_t f_wrapper(int n) { return "
                  "f(n).size(); }`, and measure that, or let the routine fill a std::vector it "
                  "is given by &");
    static_assert(why != detail::Refusal::scalar_reference,
                  "a reference to a number or to a pointer: declare a wrapper in costs.cpp that "
                  "takes it by value and makes the call, as `int f_wrapper(int n) { int kept = "
                  "n; return f(kept); }`, and measure that");
    static_assert(why != detail::Refusal::pointer,
                  "a pointer to a pointer or to an object: declare a wrapper in costs.cpp that "
                  "makes the call with an object it keeps, as `int f_wrapper(int n) { return "
                  "f(&kept, n); }` with kept a global, and measure that");
    static_assert(why != detail::Refusal::function,
                  "a function whose own parameters or result the tools do not pass: declare a "
                  "wrapper in costs.cpp that passes it itself, as `int f_wrapper(int n) { return "
                  "f(compare, n); }`, and measure that");
    static_assert(why != detail::Refusal::class_type,
                  "a class the tools do not pass (they pass std::vector, std::string and "
                  "std::array of scalars, of functions or of such containers, by value, const& "
                  "or &): declare a wrapper in costs.cpp that makes the call with an object it "
                  "keeps, as `int f_wrapper(int n) { return f(kept, n); }` with kept a global, "
                  "and measure that");
    static_assert(why != detail::Refusal::other,
                  "a type the tools do not pass: declare a wrapper in costs.cpp of a signature "
                  "they pass that makes the call, as `int f_wrapper(int n) { return f(kept, n); "
                  "}`, and measure that");
    static constexpr bool checked = why == detail::Refusal::none;
};

// Fails to compile, naming the routine, the parameter and the argument's
// type, for an argument a container parameter cannot take: the call holds
// the argument's address, and passes the object itself (to a reference) or
// copies it (to a value), as the program's call does, converting nothing.
// A member function's object is checked the same way (Parameter Class& or
// const Class&).
template <Name routine, typename Parameter, typename Argument> struct cannot_take {
    using Object = std::remove_reference_t<Parameter>;
    static constexpr bool applies = detail::is_container<Object> || std::is_class_v<Object>;
    static constexpr bool same_type =
        !applies || std::is_same_v<std::remove_cvref_t<Argument>, detail::Bare<Object>> ||
        (!detail::is_container<Object> &&
         std::is_base_of_v<detail::Bare<Object>, std::remove_cvref_t<Argument>>);
    static constexpr bool kept = !applies || std::is_lvalue_reference_v<Argument>;
    static constexpr bool changeable = !applies || !std::is_lvalue_reference_v<Parameter> ||
                                       std::is_const_v<Object> ||
                                       !std::is_const_v<std::remove_reference_t<Argument>>;
    static_assert(same_type,
                  "a container's argument is an object of the parameter's own type "
                  "(a std::vector<int> for a std::vector<int>): the call passes the program's "
                  "object itself, as the program's call does, and converts nothing");
    static_assert(kept,
                  "a container's (or a member function's) object is one the program keeps "
                  "alive, named as the argument: a global, or a static of the declaration or of "
                  "a prepare routine. The call holds its address; a temporary would be gone "
                  "before it is made");
    static_assert(changeable,
                  "a routine that may change its object (a & parameter, a member function that "
                  "is not const) takes one that is not const");
    static constexpr bool checked = same_type && kept && changeable;
};

// What a bare function template's name is refused with: the compiler
// cannot pick one of its instances, and lists this overload of
// costs::call among those it tried, naming the advice. Write the instance:
// COSTS_COMPUTATION(sum<int>, values, kCount).
struct name_the_instance_of_a_template_as_in_f_int {
    name_the_instance_of_a_template_as_in_f_int() = delete;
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

// How an argument is held in Call::arguments, as the member `value` that
// the invoker passes: a scalar or a function by its value; a container, or
// a member function's object, by a reference to the program's object, which
// the invoker passes to a reference parameter and copies into one by value.
template <typename P, bool = is_container<P>> struct Held {
    Bare<P> value;
};
template <typename P> struct Held<P, true> {
    const P& value;
};
template <typename Object> struct Held<Object&, false> {
    Object& value;
};

// Where each of the held arguments lies in Call::arguments.
template <typename... Slots> constexpr auto offsets()
{
    std::array<std::size_t, sizeof...(Slots) + 1> at{};
    std::size_t next = 0;
    std::size_t k = 0;
    static_cast<void>(((next = (next + alignof(Slots) - 1) / alignof(Slots) * alignof(Slots),
                        at[k++] = next, next += sizeof(Slots), true) && ...));
    at[k] = next;   // the bytes they take
    return at;
}

// A member function's signature: its class, the object it is called on
// (const for a const member function) and its parameters.
template <typename Member> struct MemberOf;
template <typename R, typename C, typename... P> struct MemberOf<R (C::*)(P...)> {
    using Result = R;
    using Class = C;
    using Self = C&;
    using Parameters = std::tuple<P...>;
};
template <typename R, typename C, typename... P> struct MemberOf<R (C::*)(P...) const> {
    using Result = R;
    using Class = C;
    using Self = const C&;
    using Parameters = std::tuple<P...>;
};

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

// Everything the invokers do is a built-in or a constant, so that nothing
// is called but the routine (the invoker's callees would be built as the
// program is, unoptimised and with its hooks): each argument is the member
// of its held slot, laundered, read from memory.
template <typename Result, typename... Parameters, std::size_t... I>
struct detail::Invoker<Result(Parameters...), std::index_sequence<I...>> {
    static constexpr auto at = offsets<Held<Parameters>...>();

    COSTS_INVOKER static void invoke(const Call& call)
    {
        auto routine = reinterpret_cast<Result (*)(Parameters...)>(call.routine);
        routine(__builtin_launder(reinterpret_cast<const Held<Parameters>*>(
                    call.arguments + std::integral_constant<std::size_t, at[I]>::value))
                    ->value...);
    }
};

// A member function: its object and the member pointer come first, then
// its arguments; the call through the member pointer is the language's own
// (a virtual one reads the object's table).
template <typename Member, std::size_t... I>
    requires std::is_member_function_pointer_v<Member>
struct detail::Invoker<Member, std::index_sequence<I...>> {
    using Self = typename MemberOf<Member>::Self;
    using Parameters = typename MemberOf<Member>::Parameters;
    static constexpr auto at =
        offsets<Held<Self>, Held<Member>, Held<std::tuple_element_t<I, Parameters>>...>();

    COSTS_INVOKER static void invoke(const Call& call)
    {
        (__builtin_launder(reinterpret_cast<const Held<Self>*>(
             call.arguments + std::integral_constant<std::size_t, at[0]>::value))
             ->value.*
         __builtin_launder(reinterpret_cast<const Held<Member>*>(
             call.arguments + std::integral_constant<std::size_t, at[1]>::value))
             ->value)(
            __builtin_launder(reinterpret_cast<const Held<std::tuple_element_t<I, Parameters>>*>(
                                  call.arguments +
                                  std::integral_constant<std::size_t, at[I + 2]>::value))
                ->value...);
    }
};

#undef COSTS_INVOKER

namespace detail {

// A class or an enumeration as the demangler spells it (the compiler alone
// knows its namespaces and template arguments, and its own spelling of them
// in __PRETTY_FUNCTION__ is not the demangler's: "Ring<4>" for "Ring<4u>").
template <typename T> std::string demangled()
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(typeid(T).name());
}

template <typename... Types> std::string joined()
{
    std::string list;
    ((list += (list.empty() ? "" : ", ") + type_name<Types>()), ...);
    return list;
}

template <typename Tuple> struct Joined;
template <typename... P> struct Joined<std::tuple<P...>> {
    static std::string text() { return joined<P...>(); }
};

}  // namespace detail

template <typename T> std::string type_name()
{
    using B = std::remove_cv_t<T>;
    std::string name;
    if constexpr (std::is_reference_v<T>) {
        using Referee = std::remove_reference_t<T>;
        name = type_name<std::remove_cv_t<Referee>>();
        if constexpr (std::is_const_v<Referee>) {
            name += " const";
        }
        if constexpr (std::is_volatile_v<Referee>) {
            name += " volatile";
        }
        return name + (std::is_lvalue_reference_v<T> ? "&" : "&&");
    } else if constexpr (detail::is_function_pointer<B>) {
        // "bool (*)(int, int)", "int* (*)(int) noexcept"
        using Signature = detail::FunctionPointer<B>;
        return type_name<typename Signature::Result>() + " (*)(" +
               detail::Joined<typename Signature::Parameters>::text() + ")" +
               (Signature::is_noexcept ? " noexcept" : "");
    } else if constexpr (std::is_pointer_v<B>) {
        using Pointee = std::remove_pointer_t<B>;
        name = type_name<std::remove_cv_t<Pointee>>();
        if constexpr (std::is_const_v<Pointee>) {
            name += " const";
        }
        if constexpr (std::is_volatile_v<Pointee>) {
            name += " volatile";
        }
        return name + "*";
    } else if constexpr (std::is_enum_v<B> || std::is_class_v<B> || std::is_union_v<B>) {
        return detail::demangled<B>();
    } else {
        constexpr std::pair<const char*, bool> names[] = {
            {"void", std::is_void_v<B>},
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
    static const std::string list = detail::joined<Parameters...>();
    return list.c_str();
}

namespace detail {

// Puts the argument of a parameter in its slot: a container or an object
// by its address, anything else converted to the parameter's type (an
// integer that does not fit stops the program).
template <Name name, typename Parameter, typename Argument>
void hold(unsigned char* slot, Argument&& argument, std::size_t position)
{
    if constexpr (std::is_lvalue_reference_v<Parameter> || is_container<Parameter>) {
        ::new (slot) Held<Parameter>{argument};
    } else {
        ::new (slot) Held<Parameter>{convert<name, Parameter>(argument, position)};
    }
}

// The code of a member function, for the counters that know a routine by
// its address: a member pointer holds it (Itanium C++ ABI), or for a
// virtual one its place in the object's table of virtual functions.
template <typename Member>
void (*code_of(Member member, const typename MemberOf<Member>::Class& object))()
{
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(Member) == sizeof(Representation), "an Itanium C++ ABI member pointer");
    Representation held;
    std::memcpy(&held, &member, sizeof held);
#if defined(__arm__) || defined(__aarch64__)
    const bool is_virtual = (held.adjustment & 1) != 0;
    const std::ptrdiff_t adjustment = held.adjustment >> 1;
    const std::uintptr_t entry = held.pointer;
#else
    const bool is_virtual = (held.pointer & 1) != 0;
    const std::ptrdiff_t adjustment = held.adjustment;
    const std::uintptr_t entry = held.pointer - 1;
#endif
    void (*code)() = nullptr;
    if (!is_virtual) {
        std::memcpy(&code, &held.pointer, sizeof code);
        return code;
    }
    const unsigned char* table = nullptr;
    std::memcpy(&table, reinterpret_cast<const unsigned char*>(&object) + adjustment, sizeof table);
    std::memcpy(&code, table + entry, sizeof code);
    return code;
}

// routine(arguments...), ready to be called: each argument held as its
// parameter takes it. Where a type or an argument is refused, the
// static_asserts say why and nothing more is compiled.
template <Name name, typename Result, typename... Parameters, typename... Arguments>
Call make_call(Result (*routine)(Parameters...), Arguments&&... arguments)
{
    constexpr bool signature = cannot_pass<name, Result, true>::checked &&
                               (cannot_pass<name, Parameters, false>::checked && ...);
    static_assert(sizeof...(Parameters) <= kMaxArguments, "at most four parameters");
    static_assert(sizeof...(Parameters) == sizeof...(Arguments), "one argument for each parameter");
    Call made;
    if constexpr (signature) {
        if constexpr ((cannot_take<name, Parameters, Arguments>::checked && ...)) {
            constexpr auto at = offsets<Held<Parameters>...>();
            static_assert(at[sizeof...(Parameters)] <= kArgumentBytes,
                          "the arguments take too much room");
            made.routine = reinterpret_cast<void (*)()>(routine);
            made.invoke =
                &Invoker<Result(Parameters...), std::index_sequence_for<Parameters...>>::invoke;
            std::size_t k = 0;
            ((hold<name, Parameters>(made.arguments + at[k], std::forward<Arguments>(arguments), k),
              ++k),
             ...);
            made.parameters = parameter_list<Parameters...>();
        }
    }
    return made;
}

template <Name name, typename Member, typename Object, typename... Parameters, typename... Arguments>
Call make_member_call(Object&& object, Member member, std::tuple<Parameters...>*,
                      Arguments&&... arguments)
{
    using Self = typename MemberOf<Member>::Self;
    using Result = typename MemberOf<Member>::Result;
    static_assert(sizeof...(Parameters) == sizeof...(Arguments), "one argument for each parameter");
    Call made;
    if constexpr (sizeof...(Parameters) > kMaxArguments) {
        static_cast<void>(cannot_pass<name, Result(Parameters...), false>::why);
    } else if constexpr (cannot_pass<name, Result, true>::checked &&
                         (cannot_pass<name, Parameters, false>::checked && ...)) {
        if constexpr (cannot_take<name, Self, Object>::checked &&
                      (cannot_take<name, Parameters, Arguments>::checked && ...)) {
            constexpr auto at = offsets<Held<Self>, Held<Member>, Held<Parameters>...>();
            static_assert(at[sizeof...(Parameters) + 2] <= kArgumentBytes,
                          "the arguments take too much room");
            Self self = object;
            made.routine = code_of(member, self);
            made.invoke = &Invoker<Member, std::index_sequence_for<Parameters...>>::invoke;
            ::new (made.arguments + at[0]) Held<Self>{self};
            ::new (made.arguments + at[1]) Held<Member>{member};
            std::size_t k = 0;
            ((hold<name, Parameters>(made.arguments + at[k + 2],
                                     std::forward<Arguments>(arguments), k),
              ++k),
             ...);
            made.parameters = parameter_list<Parameters...>();
        }
    }
    return made;
}

}  // namespace detail

// The routine of as many parameters as there are arguments: one of
// overloads that differ in their number of parameters is picked as a call
// picks it (the form of the pointer deduces for that overload alone).
template <Name name, typename Result> Call call(Result (*routine)())
{
    return detail::make_call<name>(routine);
}

template <Name name, typename Result, typename P1, typename A1>
Call call(Result (*routine)(P1), A1&& a1)
{
    return detail::make_call<name>(routine, std::forward<A1>(a1));
}

template <Name name, typename Result, typename P1, typename P2, typename A1, typename A2>
Call call(Result (*routine)(P1, P2), A1&& a1, A2&& a2)
{
    return detail::make_call<name>(routine, std::forward<A1>(a1), std::forward<A2>(a2));
}

template <Name name, typename Result, typename P1, typename P2, typename P3, typename A1,
          typename A2, typename A3>
Call call(Result (*routine)(P1, P2, P3), A1&& a1, A2&& a2, A3&& a3)
{
    return detail::make_call<name>(routine, std::forward<A1>(a1), std::forward<A2>(a2),
                                   std::forward<A3>(a3));
}

template <Name name, typename Result, typename P1, typename P2, typename P3, typename P4,
          typename A1, typename A2, typename A3, typename A4>
Call call(Result (*routine)(P1, P2, P3, P4), A1&& a1, A2&& a2, A3&& a3, A4&& a4)
{
    return detail::make_call<name>(routine, std::forward<A1>(a1), std::forward<A2>(a2),
                                   std::forward<A3>(a3), std::forward<A4>(a4));
}

// A routine of five or more parameters, refused, saying what to do.
template <Name name, typename Result, typename P1, typename P2, typename P3, typename P4,
          typename P5, typename... More, typename... Arguments>
Call call(Result (*)(P1, P2, P3, P4, P5, More...), Arguments&&...)
{
    static_cast<void>(cannot_pass<name, Result(P1, P2, P3, P4, P5, More...), false>::why);
    return {};
}

template <Name name, typename... Arguments>
Call call(name_the_instance_of_a_template_as_in_f_int, Arguments&&...) = delete;

// object.*routine(arguments...): a member function of one of the program's
// objects, which the call holds by its address (a global, kept alive), as
// it holds a container. COSTS_MEMBER(counter, add, 5) writes it.
template <Name name, typename Object, typename Member, typename... Arguments>
    requires std::is_member_function_pointer_v<Member>
Call member(Object&& object, Member routine, Arguments&&... arguments)
{
    return detail::make_member_call<name>(
        std::forward<Object>(object), routine,
        static_cast<typename detail::MemberOf<Member>::Parameters*>(nullptr),
        std::forward<Arguments>(arguments)...);
}

namespace detail {

// The overload of a member function that as many arguments pick, as a
// call picks it; only its type is used (decltype), to name the routine and
// to take its address (one of more than four parameters, to be refused).
template <typename R, typename C> auto pick(R (C::*member)()) -> decltype(member);
template <typename R, typename C> auto pick(R (C::*member)() const) -> decltype(member);
template <typename R, typename C, typename P1, typename A1>
auto pick(R (C::*member)(P1), A1&&) -> decltype(member);
template <typename R, typename C, typename P1, typename A1>
auto pick(R (C::*member)(P1) const, A1&&) -> decltype(member);
template <typename R, typename C, typename P1, typename P2, typename A1, typename A2>
auto pick(R (C::*member)(P1, P2), A1&&, A2&&) -> decltype(member);
template <typename R, typename C, typename P1, typename P2, typename A1, typename A2>
auto pick(R (C::*member)(P1, P2) const, A1&&, A2&&) -> decltype(member);
template <typename R, typename C, typename P1, typename P2, typename P3, typename A1, typename A2,
          typename A3>
auto pick(R (C::*member)(P1, P2, P3), A1&&, A2&&, A3&&) -> decltype(member);
template <typename R, typename C, typename P1, typename P2, typename P3, typename A1, typename A2,
          typename A3>
auto pick(R (C::*member)(P1, P2, P3) const, A1&&, A2&&, A3&&) -> decltype(member);
template <typename R, typename C, typename P1, typename P2, typename P3, typename P4, typename A1,
          typename A2, typename A3, typename A4>
auto pick(R (C::*member)(P1, P2, P3, P4), A1&&, A2&&, A3&&, A4&&) -> decltype(member);
template <typename R, typename C, typename P1, typename P2, typename P3, typename P4, typename A1,
          typename A2, typename A3, typename A4>
auto pick(R (C::*member)(P1, P2, P3, P4) const, A1&&, A2&&, A3&&, A4&&) -> decltype(member);
template <typename R, typename C, typename P1, typename P2, typename P3, typename P4, typename P5,
          typename... More, typename... Arguments>
auto pick(R (C::*member)(P1, P2, P3, P4, P5, More...), Arguments&&...) -> decltype(member);
template <typename R, typename C, typename P1, typename P2, typename P3, typename P4, typename P5,
          typename... More, typename... Arguments>
auto pick(R (C::*member)(P1, P2, P3, P4, P5, More...) const, Arguments&&...) -> decltype(member);
template <typename... Arguments>
void pick(name_the_instance_of_a_template_as_in_f_int, Arguments&&...) = delete;

// "shapes::Counter::add": the member function's name as the demangler
// writes it, less its parameters, qualified by the class it is a member
// of (that of a base class for an inherited one).
template <typename Member> std::string member_name(const char* routine)
{
    return demangled<typename MemberOf<Member>::Class>() + "::" + routine;
}

// A routine's name as the declaration writes it, less the parentheses that
// keep the commas of a template's instance from the macro: "(f<int, 3>)"
// is f<int, 3>.
inline std::string unparenthesised(const char* written)
{
    std::string name = written;
    if (name.size() >= 2 && name.front() == '(' && name.back() == ')') {
        name = name.substr(1, name.size() - 2);
    }
    return name;
}

}  // namespace detail

}  // namespace costs
