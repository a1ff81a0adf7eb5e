// The hooks run inside every instrumented call and so call nothing
// themselves: a fixed table and a plain loop.

#include "call_counter.h"

#include <cstddef>

namespace {

constexpr std::size_t kSlots = 4;

struct Slot {
    void* routine;
    long calls;
};

Slot slots[kSlots];

}  // namespace

namespace call_counter {

[[gnu::no_instrument_function]] void watch(std::initializer_list<void*> routines)
{
    std::size_t k = 0;
    for (void* routine : routines) {
        if (k < kSlots) {
            slots[k++] = Slot{routine, 0};
        }
    }
    for (; k < kSlots; k++) {
        slots[k] = Slot{nullptr, 0};
    }
}

[[gnu::no_instrument_function]] long calls(void* routine)
{
    for (const Slot& slot : slots) {
        if (slot.routine == routine) {
            return slot.calls;
        }
    }
    return -1;
}

}  // namespace call_counter

extern "C" {

[[gnu::no_instrument_function]] void __cyg_profile_func_enter(void* routine, void*)
{
    for (Slot& slot : slots) {
        if (slot.routine != nullptr && slot.routine == routine) {
            slot.calls++;
        }
    }
}

[[gnu::no_instrument_function]] void __cyg_profile_func_exit(void*, void*)
{
}
}
