// Makes one of a program's compared computations once, so that a profile of
// this process (built with -pg) counts exactly the calls of that
// computation: the program's declaration is built into it at the level
// under study (-O0 or -O2), and the computation is made through its
// routine's address with arguments held in memory, so that the compiler
// can neither fold it nor inline the routine into this file.
//
// usage: <driver> <computation index>                 build its input, make it once
//        <driver> <computation index> --prepare-only  build its input alone
//
// The index is the computation's place in the declaration (--list of the
// harness). Building the input may call routines of the program too (a
// sort's input comes from the program's generator); a run with
// --prepare-only counts those calls, to be taken off.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "costs.h"
#include "listing.h"

namespace {

volatile long sink;

[[gnu::noinline]] void make(const costs::Call& call)
{
    costs::visit(call, [](auto routine, auto... arguments) {
        using Result = decltype(routine(arguments...));
        if constexpr (std::is_void_v<Result>) {
            routine(arguments...);
        } else {
            sink = static_cast<long>(routine(arguments...));
        }
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const costs::Program& program = costs::declared_program();
    const bool prepare_only = argc == 3 && std::strcmp(argv[2], "--prepare-only") == 0;
    if (argc < 2 || (argc == 3 && !prepare_only) || argc > 3) {
        std::fprintf(stderr, "usage: %s <computation index> [--prepare-only]\n", argv[0]);
        return 2;
    }
    const long index = std::strtol(argv[1], nullptr, 10);
    if (index < 0 || static_cast<std::size_t>(index) >= program.computations.size()) {
        std::fprintf(stderr, "%s: no computation %s\n", argv[0], argv[1]);
        return 2;
    }
    const costs::Computation& computation = program.computations[static_cast<std::size_t>(index)];
    if (computation.prepare != nullptr) {
        computation.prepare();
    }
    if (computation.restore != nullptr) {
        computation.restore();
    }
    const costs::Call call = computation.make();
    if (!prepare_only) {
        make(call);
    }
    return 0;
}
