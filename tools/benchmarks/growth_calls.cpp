// Counts, with the call counter, the activations that one call of a swept
// routine makes at each size of its sweep, or one computation makes (its
// own entries and those of the routines that call it back), how deep the
// program's routines went and the stack their frames took there: the
// program's declaration is built into this program with the counter's
// hooks, at -O0, and each call is the one the harness times.
//
// usage: <program>-calls <sweep family> <size>...   ("<size> <calls> <depth> <stack>
//                                                    [<offset>=<entries>...]" lines)
//        <program>-calls --computation <index>      ("<calls> <depth> <stack>
//                                                    [<offset>=<entries>...]")
//        <program>-calls --anchor                   ("<address>" of costs_calls_anchor)
//
// After a call's own counts come the other routines it entered (those
// outside its recursion: the helpers it calls, and what they call), each as
// its address less the anchor's, in hexadecimal, and its entries: the
// anchor's address in the binary's symbol table, plus the offset, is the
// routine's, whatever the address the program was loaded at. Only the one
// call is counted: its input is built, and put back, before the count
// starts, so that a computation's calls are its own whatever else the
// program's main makes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "call_counter.h"
#include "costs.h"
#include "listing.h"

// A function whose address ties the routines' addresses at run time to
// those of the binary's symbol table.
extern "C" [[gnu::noinline]] void costs_calls_anchor()
{
    asm volatile("");
}

namespace {

constexpr unsigned long kOthers = 64;

// One call, counted: "<calls> <depth> <stack bytes>", the activations of its
// recursion, the most of the program's routines active at once and the
// stack their frames took at the deepest (-1 where not known), then the
// other routines it entered.
void count(const costs::Call& call)
{
    void* routine = reinterpret_cast<void*>(call.routine);
    call_counter::record_recursion();
    costs::make(call);
    std::printf("%ld %ld %ld", call_counter::recursion_calls(routine),
                call_counter::recursion_depth(), call_counter::recursion_stack_bytes());
    void* others[kOthers];
    long counts[kOthers];
    const long found = call_counter::other_entries(routine, others, counts, kOthers);
    const auto anchor = reinterpret_cast<std::intptr_t>(&costs_calls_anchor);
    for (long k = 0; k < found && static_cast<unsigned long>(k) < kOthers; k++) {
        const std::intptr_t offset = reinterpret_cast<std::intptr_t>(others[k]) - anchor;
        std::printf(" %s%llx=%ld", offset < 0 ? "-" : "+",
                    static_cast<unsigned long long>(offset < 0 ? -offset : offset), counts[k]);
    }
    std::printf("\n");
}

int usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s <sweep family> <size>...   (\"<size> <calls> <depth> <stack>\" lines)\n"
                 "       %s --computation <index>     (\"<calls> <depth> <stack>\")\n",
                 self, self);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const costs::Program& program = costs::declared_program();
    if (argc < 2) {
        return usage(argv[0]);
    }
    if (std::string(argv[1]) == "--anchor") {
        std::printf("%p\n", reinterpret_cast<void*>(&costs_calls_anchor));
        return 0;
    }
    if (std::string(argv[1]) == "--computation") {
        char* end = nullptr;
        const long index = argc == 3 ? std::strtol(argv[2], &end, 10) : -1;
        if (index < 0 || *end != '\0' ||
            static_cast<std::size_t>(index) >= program.computations.size()) {
            return usage(argv[0]);
        }
        count(costs::ready_call(program.computations[static_cast<std::size_t>(index)]));
        return 0;
    }
    for (const costs::Sweep& sweep : program.sweeps) {
        if (costs::family(program, sweep) != argv[1]) {
            continue;
        }
        for (int k = 2; k < argc; k++) {
            const std::int64_t n = std::strtoll(argv[k], nullptr, 10);
            const costs::Call call = costs::ready_call(sweep, n);
            std::printf("%lld ", static_cast<long long>(n));
            count(call);
        }
        return 0;
    }
    std::fprintf(stderr, "%s: no sweep named %s\n", argv[0], argv[1]);
    return 2;
}
