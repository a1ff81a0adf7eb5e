// Declarations the tools refuse: the build fails, and for each the
// compiler's error names costs::cannot_pass with the routine and the type
// (tests/e2e/check_refused.py holds what each must name).

#include <string>

#include "costs.h"

int by_reference(int& value)
{
    return value;
}

std::string text_result(int value)
{
    return std::to_string(value);
}

int pointer_to_pointer(int** values)
{
    return **values;
}

int kValue = 1;
int* kPointer = &kValue;

void declare()
{
    static_cast<void>(costs::call<"by_reference">(by_reference, kValue));
    static_cast<void>(costs::call<"text_result">(text_result, 1));
    static_cast<void>(costs::call<"pointer_to_pointer">(pointer_to_pointer, &kPointer));
}
