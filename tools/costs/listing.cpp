#include "listing.h"

#include <cstdlib>

namespace costs {

namespace {

// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays UTF-8; the input is not checked
// for being valid UTF-8.
std::string json_string(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
            // compare below 0x20 and be escaped as a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

// Ends the process with status 2 after naming the program on standard error, where
// costs::detail::refuse aborts.
[[noreturn]] void refuse(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", program_name(), what.c_str());
    std::exit(2);
}

}  // namespace

std::string benchmark_name(const Computation& computation)
{
    return std::string(program_name()) + "/" + computation.call;
}

namespace {

// The parameter list of the overload a sweep calls, the same at every size.
std::string parameters_of(const Sweep& sweep)
{
    return sweep.at(sweep.sizes.empty() ? 1 : sweep.sizes.front()).parameters;
}

// A label's first word: "n" of "n, acc = 0".
std::string first_word(const std::string& label)
{
    return label.substr(0, label.find_first_of(" ,("));
}

}  // namespace

// A sweep is known by its routine; one of several sweeps of the same name
// by the overload it calls, as the compiler writes its parameters; one of
// several sweeps of one overload by its label's first word, or where that
// is shared, by its whole label ("/" written "_", which a benchmark's name
// keeps for its size). Two sweeps of one overload with one label share a
// name, which the jobs refuse, naming both.
std::string family(const Program& program, const Sweep& sweep)
{
    std::string name = std::string("growth/") + program_name() + "/" + sweep.routine;
    const std::string parameters = parameters_of(sweep);
    bool overloads = false;
    int same_overload = 0;
    int same_word = 0;
    for (const Sweep& other : program.sweeps) {
        if (other.routine != sweep.routine) {
            continue;
        }
        if (parameters_of(other) != parameters) {
            overloads = true;
            continue;
        }
        same_overload++;
        same_word += first_word(other.input) == first_word(sweep.input) ? 1 : 0;
    }
    if (overloads) {
        name += "(" + parameters + ")";
    }
    if (same_overload > 1) {
        std::string label = same_word > 1 ? sweep.input : first_word(sweep.input);
        for (char& c : label) {
            c = c == '/' ? '_' : c;
        }
        name += '/' + label;
    }
    return name;
}

const char* class_name(Class growth)
{
    switch (growth) {
    case Class::constant:
        return "1";
    case Class::logarithmic:
        return "log n";
    case Class::linear:
        return "n";
    case Class::linearithmic:
        return "n log n";
    case Class::quadratic:
        return "n^2";
    case Class::cubic:
        return "n^3";
    case Class::phi_to_the_n:
        return "phi^n";
    case Class::two_to_the_n:
        return "2^n";
    }
    // Reached for a value outside the enumerators; a new class needs its own case above.
    return "?";
}

void print_list(const Program& program, std::FILE* out)
{
    std::fprintf(out, "{\"program\": %s,\n \"description\": %s,\n \"stdin\": %s,\n",
                 json_string(program_name()).c_str(), json_string(program.description).c_str(),
                 json_string(program.standard_input).c_str());
    std::fprintf(out, " \"computations\": [");
    const char* separator = "";
    for (const Computation& c : program.computations) {
        std::fprintf(out,
                     "%s\n  {\"benchmark\": %s, \"routine\": %s, \"call\": %s, \"per_run\": %d, "
                     "\"takes_long\": %s, \"prepared\": %s, \"restored\": %s, "
                     "\"parameters\": %s}",
                     separator, json_string(benchmark_name(c)).c_str(),
                     json_string(c.routine).c_str(), json_string(c.call).c_str(), c.per_run,
                     c.takes_long ? "true" : "false", c.prepare != nullptr ? "true" : "false",
                     c.restore != nullptr ? "true" : "false",
                     json_string(c.make().parameters).c_str());
        separator = ",";
    }
    std::fprintf(out, "],\n \"comparisons\": [");
    separator = "";
    for (const Comparison& c : program.comparisons) {
        std::fprintf(out, "%s\n  {\"call\": %s, \"against\": %s}", separator,
                     json_string(program.computations[c.computation].call).c_str(),
                     json_string(program.computations[c.against].call).c_str());
        separator = ",";
    }
    std::fprintf(out, "],\n \"sweeps\": [");
    separator = "";
    for (const Sweep& s : program.sweeps) {
        std::fprintf(out,
                     "%s\n  {\"family\": %s, \"routine\": %s, \"call\": %s, \"input\": %s, "
                     "\"expected\": %s, \"counted\": %s, \"restored\": %s, \"sizes\": [",
                     separator, json_string(family(program, s)).c_str(),
                     json_string(s.routine).c_str(), json_string(s.call).c_str(),
                     json_string(s.input).c_str(), json_string(class_name(s.expected)).c_str(),
                     s.counted ? "true" : "false", s.restore != nullptr ? "true" : "false");
        const char* comma = "";
        for (std::int64_t n : s.sizes) {
            std::fprintf(out, "%s%lld", comma, static_cast<long long>(n));
            comma = ", ";
        }
        // The overload the sweep calls: its parameters, the same at every size.
        const Call at_first = s.at(s.sizes.empty() ? 1 : s.sizes.front());
        std::fprintf(out, "], \"parameters\": %s", json_string(at_first.parameters).c_str());
        if (s.predicted > 0) {
            std::fprintf(out, ", \"predict\": %lld}", static_cast<long long>(s.predicted));
        } else {
            std::fprintf(out, ", \"predict\": null}");
        }
        separator = ",";
    }
    std::fprintf(out, "]}\n");
}

Call ready_call(const Computation& computation)
{
    if (computation.prepare != nullptr) {
        computation.prepare();
    }
    // Restore comes before make(), since the arguments may read what it puts back.
    if (computation.restore != nullptr) {
        computation.restore();
    }
    return computation.make();
}

Call ready_call(const Sweep& sweep, std::int64_t n)
{
    if (sweep.prepare != nullptr) {
        sweep.prepare(n);
    }
    // Here the arguments are evaluated before restore, unlike a computation's: they see the input
    // as prepare(n) left it.
    const Call call = sweep.at(n);
    if (sweep.restore != nullptr) {
        sweep.restore();
    }
    return call;
}

const Program& declared_program()
{
    // Built on the first call and kept until the program ends, so the returned reference, and
    // references to its computations and sweeps, stay valid.
    static const Program program = [] {
        Program declared;
        declare(declared);
        if (declared.computations.empty() && declared.sweeps.empty()) {
            refuse("the declaration measures nothing");
        }
        for (std::size_t i = 0; i < declared.computations.size(); ++i) {
            // With j below i each pair is compared once. The call's text is what benchmark_name()
            // and the listed comparisons identify a computation by, so two equal ones could not be
            // told apart.
            for (std::size_t j = 0; j < i; ++j) {
                if (declared.computations[i].call == declared.computations[j].call) {
                    refuse("the computation " + declared.computations[i].call +
                           " is declared twice");
                }
            }
        }
        for (const Comparison& c : declared.comparisons) {
            if (c.computation == c.against) {
                refuse("a computation compared with itself: " +
                       declared.computations[c.computation].call);
            }
        }
        // A sweep's faults (too few sizes, a size below 1, two of one name)
        // are left to the jobs that measure sweeps, which refuse them: the
        // computations stay measurable meanwhile.
        return declared;
    }();
    return program;
}

}  // namespace costs
