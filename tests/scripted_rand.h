// rand() routed through a script, so that a test can choose rekurze's
// draws: a file that includes rekurze/main.cpp defines rand as
// scripted_rand around that include. With an empty script it is the C
// library's own generator.

#pragma once

#include <cstdlib>
#include <deque>

namespace {
std::deque<int> scripted_draws;

int scripted_rand()
{
    if (scripted_draws.empty()) {
        return std::rand();
    }
    int draw = scripted_draws.front();
    scripted_draws.pop_front();
    return draw;
}
}  // namespace
