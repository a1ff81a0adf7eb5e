// Exits with the status its first argument gives (0 without one): a
// program's failure, to see that its status reaches whoever started it.

#include <cstdlib>

int main(int argc, char** argv)
{
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
