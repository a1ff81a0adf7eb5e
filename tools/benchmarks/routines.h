// The programs' routines as the benchmark harness calls them. Each program's
// own main.cpp is compiled into the harness with its main renamed
// (<program>_routines.cpp), built exactly as the program builds it but
// without profiling, so that what is timed is the program's code itself.
// Each of those files includes this header before the program's source, so
// that a declaration here that no longer matches fails to compile.

#pragma once

// fibonaci
int Fibonacci_rekurzivne(int to);
int Fibonacci_iteraci(int to);

// vypocty
int faktorial(int f);
int faktorialOpt(int x, int p);
int fib(int n);
int mocnenikladnym(int a, int b);
int mocneni(int a, int b);
int odmocneni(int a, int b);
int gcd(int a, int b);

// rekurze
void generujpole();
void bubbleSort(int* arr, int n);
void bubbleSortShakerSort(int* array, int size);

// rekurze keeps its test array and element count at file scope, out of the
// harness's reach; these give access to them.
namespace rekurze {
int* test_array();
int capacity();
int element_count();
void set_element_count(int count);  // 0 to capacity()
}  // namespace rekurze
