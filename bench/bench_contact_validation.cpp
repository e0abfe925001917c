// Contact validation on 100,000-character adversarial inputs: each must be judged in well under
// 5 ms, which a linear-time engine gives by construction.
#include "app/contact_utilities.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t kLength = 100'000;

std::string Repeat(const std::string& unit, std::size_t length) {
    std::string out;
    while (out.size() + unit.size() <= length) out += unit;
    return out;
}

std::string Adversarial(int kind) {
    switch (kind) {
        case 0:  // a long run of dots between atoms: never valid, classic backtracking bait
            return "a" + std::string(kLength - 2, '.') + "a";
        case 1:  // atoms and single dots, then no "@"
            return Repeat("a.", kLength - 1) + "a";
        case 2:  // a quoted local part of backslashes that never closes
            return "\"" + std::string(kLength - 1, '\\');
        case 3:  // quotes and folding white space, almost closed
            return "\"" + Repeat(" \r\n \\\"", kLength - 10) + "@ex.org";
        case 4:  // many labels and a last label ending in a digit
            return "kid@" + Repeat("a-b.", kLength - 10) + "org1";
        case 5:  // one giant label of middles that never ends in a letter
            return "kid@a" + std::string(kLength - 7, '-') + ".1";
        case 6:  // a valid address of full length, for comparison
            return "kid@" + Repeat("ab.", kLength - 7) + "org";
        default:  // wide characters (U+4E00, three bytes each) across the local part and labels
            return Repeat("\xE4\xB8\x80", kLength / 2) + "@" + Repeat("\xE4\xB8\x80.", kLength / 2 - 8) +
                   "org1";
    }
}

const char* kNames[] = {"DotRun",
                        "DottedAtomsNoAt",
                        "UnclosedBackslashes",
                        "QuotesAndFoldingSpace",
                        "LabelsLastEndsInDigit",
                        "HyphenLabel",
                        "ValidLongAddress",
                        "WideCharacters"};

void BM_EmailValidation(benchmark::State& state) {
    const std::string input = Adversarial(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    bool valid = false;
    Vantor::Utilities::IsEmailValid("warm@up.org");  // the pattern is compiled at first use
    for (auto _ : state) {
        valid = Vantor::Utilities::IsEmailValid(input);
        benchmark::DoNotOptimize(valid);
    }
    state.counters["valid"] = valid ? 1 : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_EmailValidation)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_PhoneValidation(benchmark::State& state) {
    const std::string input =
        state.range(0) == 0 ? std::string(kLength - 1, '-') + "x" : "+" + std::string(kLength - 1, '1');
    bool valid = false;
    for (auto _ : state) {
        valid = Vantor::Utilities::IsPhoneNumberValid(input);
        benchmark::DoNotOptimize(valid);
    }
    state.counters["valid"] = valid ? 1 : 0;
}
BENCHMARK(BM_PhoneValidation)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
