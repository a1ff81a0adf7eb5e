// Declarations the tools refuse: the build fails, and for each the
// compiler's error names costs::cannot_pass (a type the tools do not pass)
// or costs::cannot_take (an argument a container or an object cannot take)
// with the routine and the type, and says what to do instead; a function
// template named without its instance is refused with the advice to name it
// (tests/e2e/check_refused.py holds what each must name).

#include <string>
#include <vector>

#include "costs.h"

struct Point {
    int x;
    int y;
};

struct Counter {
    int total = 0;
    int add(int value)
    {
        total += value;
        return total;
    }
    int add_five(int a, int b, int c, int d, int e)
    {
        total += a + b + c + d + e;
        return total;
    }
    template <typename T> int add_twice(T value)
    {
        total += 2 * static_cast<int>(value);
        return total;
    }
};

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

int by_point(Point point)
{
    return point.x + point.y;
}

int five_parameters(int a, int b, int c, int d, int e)
{
    return a + b + c + d + e;
}

std::vector<int> vector_result(int count)
{
    return std::vector<int>(static_cast<std::size_t>(count), 0);
}

int visit_points(void (*visit)(Point))
{
    visit(Point{1, 2});
    return 0;
}

int read_vector(const std::vector<int>& values)
{
    return static_cast<int>(values.size());
}

int read_temporary(const std::vector<int>& values)
{
    return static_cast<int>(values.size());
}

void change_vector(std::vector<int>& values)
{
    values.push_back(1);
}

template <typename T> T sum_of(const T* values, int count)
{
    T total{};
    for (int k = 0; k < count; k++) {
        total += values[k];
    }
    return total;
}

int kValue = 1;
int* kPointer = &kValue;
int kValues[] = {1, 2, 3};
std::vector<long> kLongs{1, 2};
const std::vector<int> kFixed{1, 2};
const Counter kConstCounter;
Counter kCounter;

void declare()
{
    static_cast<void>(costs::call<"by_reference">(by_reference, kValue));
    static_cast<void>(costs::call<"text_result">(text_result, 1));
    static_cast<void>(costs::call<"pointer_to_pointer">(pointer_to_pointer, &kPointer));
    static_cast<void>(costs::call<"by_point">(by_point, Point{1, 2}));
    static_cast<void>(costs::call<"five_parameters">(five_parameters, 1, 2, 3, 4, 5));
    static_cast<void>(costs::call<"vector_result">(vector_result, 1));
    static_cast<void>(costs::call<"visit_points">(visit_points, nullptr));
    // A container's argument: another type, a temporary, a const object
    // for a routine that changes it.
    static_cast<void>(costs::call<"read_vector">(read_vector, kLongs));
    static_cast<void>(costs::call<"read_temporary">(read_temporary, std::vector<int>{1, 2}));
    static_cast<void>(costs::call<"change_vector">(change_vector, kFixed));
    // A member function that changes its object, of a const object; one of
    // more than four parameters.
    static_cast<void>(COSTS_MEMBER(kConstCounter, add, 1));
    static_cast<void>(COSTS_MEMBER(kCounter, add_five, 1, 2, 3, 4, 5));
    // Function templates named without their instance.
    static_cast<void>(COSTS_COMPUTATION(sum_of, kValues, 3));
    static_cast<void>(COSTS_MEMBER(kCounter, add_twice, 1));
}
