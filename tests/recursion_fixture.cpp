// Routines for the call counter's test, in a file of their own: the hooks
// of -finstrument-functions leave out every function of a *_test.cpp file.

int recursion_tally = 0;

void helper(int n)
{
    recursion_tally += n;
}

bool odd(int n);

// even calls odd, which calls even back: one recursion of n + 1
// activations; each of even's calls the helper once.
bool even(int n)
{
    helper(n);
    return n == 0 ? true : odd(n - 1);
}

bool odd(int n)
{
    return n == 0 ? false : even(n - 1);
}

int self(int n)
{
    return n <= 1 ? n : self(n - 1) + self(n - 2);
}
