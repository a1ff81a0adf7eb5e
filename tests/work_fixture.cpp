// Runs one routine of rekurze or vypocty on a small fixture, so that the
// compiler's line counts (--coverage) of the program's own source show how
// many loop passes, comparisons, exchanges and stores the routine made.
// The expected figures live in tests/e2e/check_work.py.
//
// usage: work_fixture generate <pocet> [<raw draw>...]
//            (one call of generujpole per pocet draws, or one on the
//            unseeded generator when no draws are given)
//        work_fixture bubble <value>...
//        work_fixture shaker <value>...
//        work_fixture root <a> <b>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scripted_rand.h"

#define rand scripted_rand
#define main rekurze_main
#include "rekurze/main.cpp"
#undef main
#undef rand

// vypocty's root, compiled from its own source in work_fixture_vypocty.cpp.
int odmocneni(int a, int b);

namespace {

std::vector<int> numbers(int count, char** text)
{
    std::vector<int> values;
    for (int k = 0; k < count; k++) {
        values.push_back(std::atoi(text[k]));
    }
    return values;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: work_fixture generate|bubble|shaker|root ...\n");
        return 2;
    }
    std::vector<int> values = numbers(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "generate") == 0 && !values.empty() && values[0] <= kapacita) {
        pocet = values[0];
        scripted_draws.assign(values.begin() + 1, values.end());
        do {
            generujpole();
        } while (!scripted_draws.empty());
    } else if (std::strcmp(argv[1], "bubble") == 0) {
        bubbleSort(values.data(), static_cast<int>(values.size()));
    } else if (std::strcmp(argv[1], "shaker") == 0) {
        bubbleSortShakerSort(values.data(), static_cast<int>(values.size()));
    } else if (std::strcmp(argv[1], "root") == 0 && values.size() == 2) {
        std::printf("%d\n", odmocneni(values[0], values[1]));
    } else {
        std::fprintf(stderr, "work_fixture: unknown fixture %s\n", argv[1]);
        return 2;
    }
    return 0;
}
