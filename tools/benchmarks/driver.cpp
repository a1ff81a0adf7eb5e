// Makes one of a program's computations, or a sweep's calls, once each, so
// that a profile of this process counts exactly their work: the program's
// declaration is built into it at the level under study (-O0 or -O2), and
// every call is made through its routine's address with arguments held in
// memory, so that the compiler can neither fold it nor inline the routine
// into this file. Built with -pg, gprof counts the calls; built without,
// valgrind counts the instructions.
//
// usage: <driver> <computation index>                 build its input, make it once
//        <driver> <computation index> --prepare-make  the same
//        <driver> <computation index> --prepare-only  build its input alone
//        <driver> <computation index> --stack         make it once and print the
//                                                     stack it took, in bytes
//        <driver> <computation index> --twice         build its input and make it
//                                                     twice, its restore (where it
//                                                     has one) between the two
//        <driver> --sweep <family> <size>...          each size of the sweep in turn:
//                                                     build its input, make the call
//        <driver> --sweep-stack <family> <size>...    the same, printing "<size>
//                                                     <stack bytes>" for each
//        <driver> --sweep-twice <family> <size>       build the input of that size
//                                                     and make the call twice,
//                                                     restored between
//
// The index is the computation's place in the declaration (--list of the
// harness). Building the input may call routines of the program too (a
// sort's input comes from the program's generator); a run with
// --prepare-only counts those calls, to be taken off.
//
// Every call is made inside costs_made_computation, through the routine's
// invoker, and nothing else is: a counter that sees functions (callgrind's
// --toggle-collect and --dump-after) counts exactly the call's work there,
// in the calls from the invoker. A run with --prepare-only enters that
// function too and returns from it at once, and reads its arguments
// without the C library; given --prepare-make, of the same length, a run
// that makes the computation starts with the same bytes of arguments on its
// stack, where the C library's start-up reads them at the same alignment.
// Outside main, that function and the invoker, the two runs then execute
// the same instructions but the computation's, so that a counter that sees
// only each function's own instructions (cachegrind) gets the
// computation's as the difference.
//
// --twice and --sweep-twice make the same call a second time on the same
// prepared input (restored before it, as every timed call is): a counter
// that dumps each call of costs_made_computation apart tells whether the
// routine's calls are alike, or whether a state it keeps between calls (a
// static counter) makes each differ.

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "costs.h"
#include "listing.h"

// One call (unless made is false), through the routine's invoker: this
// function's and the invoker's own instructions are the only ones around
// the routine's.
extern "C" [[gnu::noinline]] void costs_made_computation(const costs::Call* call, bool made)
{
    if (!made) {
        return;
    }
    call->invoke(*call);
}

namespace {

// ---------------------------------------------------------------------------
// The stack a call takes, measured: the stack below this driver's frame is
// painted with a pattern, the call is made, and the lowest word it wrote
// is found. That is the stack the call touched, exactly what runs out
// against the process's stack limit, the same on every run.

constexpr std::uintptr_t kPaint = static_cast<std::uintptr_t>(0xa5a5a5a5a5a5a5a5ULL);

// The stack below the caller's frame to paint: all the limit allows, less
// a margin for what lies above (the environment, main), at most 64 MiB.
std::size_t paint_words()
{
    rlimit limit{};
    std::size_t bytes = std::size_t{64} << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < bytes) {
        bytes = static_cast<std::size_t>(limit.rlim_cur);
    }
    const std::size_t margin = std::size_t{1} << 20;
    return bytes > 2 * margin ? (bytes - margin) / sizeof(std::uintptr_t) : 0;
}

// Paints words of stack right below its own frame and returns their
// lowest address; they stay painted once it has returned.
[[gnu::noinline]] std::uintptr_t paint(std::size_t words)
{
    auto* region = static_cast<std::uintptr_t*>(__builtin_alloca(words * sizeof(std::uintptr_t)));
    for (std::size_t k = 0; k < words; k++) {
        region[k] = kPaint;
    }
    asm volatile("" : : "r"(region) : "memory");
    return reinterpret_cast<std::uintptr_t>(region);
}

// The lowest address the call wrote, and where this frame lies.
[[gnu::noinline]] std::uintptr_t lowest_written(const costs::Call& call, std::size_t words,
                                                std::uintptr_t& frame)
{
    frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t low = paint(words);
    call.invoke(call);
    const auto* region = reinterpret_cast<const volatile std::uintptr_t*>(low);
    std::size_t k = 0;
    while (k < words && region[k] == kPaint) {
        k++;
    }
    return low + k * sizeof(std::uintptr_t);
}

[[gnu::noinline]] void nothing()
{
    asm volatile("");
}

// The bytes the call took, from its routine's return address down: the
// same measure of a routine that only returns, whose whole stack is its
// return address, is taken off, less that one word.
long stack_bytes(const costs::Call& call)
{
    const std::size_t words = paint_words();
    if (words == 0) {
        return -1;
    }
    std::uintptr_t empty_frame = 0;
    std::uintptr_t frame = 0;
    const std::uintptr_t empty = lowest_written(costs::call<"nothing">(nothing), words, empty_frame);
    const std::uintptr_t low = lowest_written(call, words, frame);
    return static_cast<long>((frame - low) - (empty_frame - empty) + sizeof(void*));
}

int usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s <computation index> [--prepare-make | --prepare-only | --stack |"
                 " --twice]\n"
                 "       %s --sweep | --sweep-stack <family> <size>...\n"
                 "       %s --sweep-twice <family> <size>\n",
                 self, self, self);
    return 2;
}

// Whether two strings are equal, compared here rather than by the C
// library, whose instructions would depend on the strings.
[[gnu::always_inline]] inline bool same(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// A non-negative number, or -1.
[[gnu::always_inline]] inline long number(const char* text)
{
    long value = 0;
    if (*text == '\0') {
        return -1;
    }
    for (; *text != '\0'; text++) {
        if (*text < '0' || *text > '9' || value > 100000000) {
            return -1;
        }
        value = value * 10 + (*text - '0');
    }
    return value;
}

int make_computation(const costs::Program& program, long index, bool prepare_only,
                     bool stack = false, bool twice = false)
{
    const costs::Computation& computation = program.computations[static_cast<std::size_t>(index)];
    const costs::Call call = costs::ready_call(computation);
    if (stack) {
        std::printf("%ld\n", stack_bytes(call));
        return 0;
    }
    costs_made_computation(&call, !prepare_only);
    if (twice) {
        if (computation.restore != nullptr) {
            computation.restore();
        }
        costs_made_computation(&call, true);
    }
    return 0;
}

int make_sweep(const costs::Program& program, const char* self, int count, char** sizes,
               bool stack = false, bool twice = false)
{
    const std::string family = sizes[0];
    for (const costs::Sweep& sweep : program.sweeps) {
        if (costs::family(program, sweep) != family) {
            continue;
        }
        for (int k = 1; k < count; k++) {
            char* end = nullptr;
            const std::int64_t n = std::strtoll(sizes[k], &end, 10);
            if (*end != '\0' || n < 0) {
                std::fprintf(stderr, "%s: not a size: %s\n", self, sizes[k]);
                return 2;
            }
            const costs::Call call = costs::ready_call(sweep, n);
            if (stack) {
                std::printf("%lld %ld\n", static_cast<long long>(n), stack_bytes(call));
                continue;
            }
            costs_made_computation(&call, true);
            if (twice) {
                if (sweep.restore != nullptr) {
                    sweep.restore();
                }
                costs_made_computation(&call, true);
            }
        }
        return 0;
    }
    std::fprintf(stderr, "%s: no sweep named %s\n", self, family.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const costs::Program& program = costs::declared_program();
    if (argc >= 3 && same(argv[1], "--sweep")) {
        return make_sweep(program, argv[0], argc - 2, argv + 2);
    }
    if (argc >= 3 && same(argv[1], "--sweep-stack")) {
        return make_sweep(program, argv[0], argc - 2, argv + 2, true);
    }
    if (argc == 4 && same(argv[1], "--sweep-twice")) {
        return make_sweep(program, argv[0], argc - 2, argv + 2, false, true);
    }
    if (argc == 3 && (same(argv[2], "--stack") || same(argv[2], "--twice"))) {
        const long index = number(argv[1]);
        if (index < 0 || static_cast<std::size_t>(index) >= program.computations.size()) {
            return usage(argv[0]);
        }
        const bool stack = same(argv[2], "--stack");
        return make_computation(program, index, false, stack, !stack);
    }
    const bool prepare_only = argc == 3 && same(argv[2], "--prepare-only");
    const bool prepare_make = argc == 2 || (argc == 3 && same(argv[2], "--prepare-make"));
    if (argc < 2 || argc > 3 || (!prepare_only && !prepare_make)) {
        return usage(argv[0]);
    }
    const long index = number(argv[1]);
    if (index < 0 || static_cast<std::size_t>(index) >= program.computations.size()) {
        std::fprintf(stderr, "%s: no computation %s\n", argv[0], argv[1]);
        return 2;
    }
    return make_computation(program, index, prepare_only);
}
