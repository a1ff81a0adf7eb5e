// The hooks run inside every instrumented call and so call nothing
// themselves but the probe they are given: a fixed table and a plain loop.

#include "call_counter.h"

#include <cstddef>

namespace {

constexpr std::size_t kSlots = 12;

struct Slot {
    void* routine;
    long calls;
    long at_first_entry;
};

Slot slots[kSlots];
long (*probe)() = nullptr;

}  // namespace

namespace call_counter {

[[gnu::no_instrument_function]] void watch(std::initializer_list<void*> routines)
{
    std::size_t k = 0;
    for (void* routine : routines) {
        if (k < kSlots) {
            slots[k++] = Slot{routine, 0, -1};
        }
    }
    for (; k < kSlots; k++) {
        slots[k] = Slot{nullptr, 0, -1};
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

[[gnu::no_instrument_function]] void record_at_first_entry(long (*recorder)())
{
    probe = recorder;
}

[[gnu::no_instrument_function]] long at_first_entry(void* routine)
{
    for (const Slot& slot : slots) {
        if (slot.routine == routine) {
            return slot.at_first_entry;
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
            if (slot.calls == 0 && probe != nullptr) {
                slot.at_first_entry = probe();
            }
            slot.calls++;
        }
    }
}

[[gnu::no_instrument_function]] void __cyg_profile_func_exit(void*, void*)
{
}
}
