// A program's declaration, for a build without Google Benchmark: the list
// alone (--list), which the report reads to run the program; nothing timed.

#include <cstdio>
#include <cstring>

#include "listing.h"

int main(int argc, char** argv)
{
    const costs::Program& program = costs::declared_program();
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        costs::print_list(program, stdout);
        return 0;
    }
    std::fprintf(stderr, "%s: built without Google Benchmark, this harness only lists (--list)\n",
                 argv[0]);
    return 2;
}
