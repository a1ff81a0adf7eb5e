// libFuzzer target: vypocty's main, from the program's own source, reading
// its answer from the fuzzer's bytes. Whatever the input, the run writes
// exactly the full test sequence or exactly the question, the full sequence
// only for a first word "a" or "A", and returns 0; the sanitizers watch the
// bounded read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define main vypocty_main
#include "vypocty/main.cpp"
#undef main

namespace {

constexpr std::size_t kQuestionBytes = 22;  // "\nZacit testovat(a/n)?\n"
constexpr std::size_t kFullBytes = 292;     // the question and the whole sequence

bool is_white_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 1: the first word is "a" or "A"; 0: it is another word or there is none;
// -1: it holds a NUL byte, which scanf keeps and the comparison stops at.
int first_word_starts(const std::uint8_t* data, std::size_t size)
{
    std::size_t start = 0;
    while (start < size && is_white_space(data[start])) {
        start++;
    }
    std::size_t end = start;
    while (end < size && !is_white_space(data[end])) {
        if (data[end] == 0) {
            return -1;
        }
        end++;
    }
    return end - start == 1 && (data[start] == 'a' || data[start] == 'A') ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // fmemopen cannot open an empty buffer for reading: keep one unused byte.
    static std::uint8_t empty[1];
    FILE* input = fmemopen(size > 0 ? const_cast<std::uint8_t*>(data) : empty, size > 0 ? size : 1,
                           "r");
    if (size == 0) {
        fgetc(input);
    }
    // A file, not a memory stream: the program makes its output unbuffered,
    // which a glibc memory stream does not survive.
    FILE* output = std::tmpfile();
    FILE* saved_stdin = stdin;
    FILE* saved_stdout = stdout;
    stdin = input;
    stdout = output;
    int status = vypocty_main(0, nullptr);
    stdin = saved_stdin;
    stdout = saved_stdout;
    std::fflush(output);
    auto written_size = static_cast<std::size_t>(std::ftell(output));
    std::fclose(input);
    std::fclose(output);

    int starts = first_word_starts(data, size);
    bool full = written_size == kFullBytes;
    bool question = written_size == kQuestionBytes;
    if (status != 0 || !(full || question) || (starts == 1 && !full) || (starts == 0 && !question)) {
        std::fprintf(stderr, "status %d, %zu bytes written, first word starts: %d\n", status,
                     written_size, starts);
        std::abort();
    }
    return 0;
}
