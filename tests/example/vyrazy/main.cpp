// Vyrazy: arithmetic expressions of digits, + and * and parentheses, worth
// the same two ways. A recursive descent, whose three routines call one
// another (an expression is terms, a term factors, a factor a digit or an
// expression in parentheses), against a loop that keeps its operators and
// values on two stacks of its own. Both ask the same helper whether a
// character is a digit; main evaluates a short expression, then a deeply
// nested one.

#include <cstdio>

const int kHloubka = 512;       // the loop's stacks hold this many entries

const char vstup[] = "2*(3+4)+5*(1+1)";
const int delka = sizeof vstup - 1;
const char vnoreny[] = "((((1+2)*(3+4))+((5*6)+(7*8)))*(((9+1)*(2+3))+((4*5)+(6*7))))";
const int delka_vnoreneho = sizeof vnoreny - 1;

int pozice;     // where the recursive descent reads next

bool je_cislice(char znak)
{
    return znak >= '0' && znak <= '9';
}

void na_zacatek()
{
    pozice = 0;
}

int vyraz(const char* s, int n);

int cinitel(const char* s, int n)
{
    if (pozice < n && je_cislice(s[pozice])) {
        return s[pozice++] - '0';
    }
    pozice++;                   // (
    const int hodnota = vyraz(s, n);
    pozice++;                   // )
    return hodnota;
}

int clen(const char* s, int n)
{
    int hodnota = cinitel(s, n);
    while (pozice < n && s[pozice] == '*') {
        pozice++;
        hodnota *= cinitel(s, n);
    }
    return hodnota;
}

int vyraz(const char* s, int n)
{
    int hodnota = clen(s, n);
    while (pozice < n && s[pozice] == '+') {
        pozice++;
        hodnota += clen(s, n);
    }
    return hodnota;
}

// Applies the operator on top of the stack to the two values on top.
void proved(char* operatory, int& pocet_operatoru, int* hodnoty, int& pocet_hodnot)
{
    const char op = operatory[--pocet_operatoru];
    const int b = hodnoty[--pocet_hodnot];
    const int a = hodnoty[--pocet_hodnot];
    hodnoty[pocet_hodnot++] = op == '+' ? a + b : a * b;
}

int zasobnikem(const char* s, int n)
{
    char operatory[kHloubka];
    int hodnoty[kHloubka];
    int pocet_operatoru = 0;
    int pocet_hodnot = 0;
    for (int k = 0; k < n; k++) {
        const char znak = s[k];
        if (je_cislice(znak)) {
            hodnoty[pocet_hodnot++] = znak - '0';
        } else if (znak == '(') {
            operatory[pocet_operatoru++] = znak;
        } else if (znak == ')') {
            while (operatory[pocet_operatoru - 1] != '(') {
                proved(operatory, pocet_operatoru, hodnoty, pocet_hodnot);
            }
            pocet_operatoru--;
        } else {
            // * before +: a new + first applies every operator above the
            // last parenthesis, a new * only the * ones.
            while (pocet_operatoru > 0 && operatory[pocet_operatoru - 1] != '(' &&
                   (znak == '+' || operatory[pocet_operatoru - 1] == '*')) {
                proved(operatory, pocet_operatoru, hodnoty, pocet_hodnot);
            }
            operatory[pocet_operatoru++] = znak;
        }
    }
    while (pocet_operatoru > 0) {
        proved(operatory, pocet_operatoru, hodnoty, pocet_hodnot);
    }
    return hodnoty[0];
}

// How many times the character occurs in the text.
int pocet_znaku(const char* s, int n, char znak)
{
    int pocet = 0;
    for (int k = 0; k < n; k++) {
        if (s[k] == znak) {
            pocet++;
        }
    }
    return pocet;
}

int main()
{
    na_zacatek();
    std::printf("%s = %d rekurzi\n", vstup, vyraz(vstup, delka));
    std::printf("%s = %d zasobnikem\n", vstup, zasobnikem(vstup, delka));
    na_zacatek();
    std::printf("vnoreny vyraz = %d rekurzi\n", vyraz(vnoreny, delka_vnoreneho));
    std::printf("vnoreny vyraz = %d zasobnikem\n", zasobnikem(vnoreny, delka_vnoreneho));
    std::printf("%d nasobeni v kratkem vyrazu\n", pocet_znaku(vstup, delka, '*'));
    return 0;
}
