// Counts the activations that one call of a swept routine makes at each size
// of its sweep (its own entries and those of the routines that call it
// back), with the call counter: the program's declaration is built into
// this program with the counter's hooks, and each call is the one the
// harness times at that size.
//
// usage: <program>-calls <sweep family> <size>...   (prints "<size> <calls>" lines)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "call_counter.h"
#include "costs.h"
#include "listing.h"

int main(int argc, char** argv)
{
    const costs::Program& program = costs::declared_program();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <sweep family> <size>...\n", argv[0]);
        return 2;
    }
    for (const costs::Sweep& sweep : program.sweeps) {
        if (costs::family(program, sweep) != argv[1]) {
            continue;
        }
        for (int k = 2; k < argc; k++) {
            const std::int64_t n = std::strtoll(argv[k], nullptr, 10);
            if (sweep.prepare != nullptr) {
                sweep.prepare(n);
            }
            const costs::Call call = sweep.at(n);
            if (sweep.restore != nullptr) {
                sweep.restore();
            }
            // The activations of the recursion: the routine's entries and
            // those of the routines it calls that call it back.
            void* routine = reinterpret_cast<void*>(call.routine);
            call_counter::record_recursion();
            costs::make(call);
            std::printf("%lld %ld\n", static_cast<long long>(n),
                        call_counter::recursion_calls(routine));
        }
        return 0;
    }
    std::fprintf(stderr, "%s: no sweep named %s\n", argv[0], argv[1]);
    return 2;
}
