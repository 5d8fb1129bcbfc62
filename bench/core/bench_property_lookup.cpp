// Two layouts for the generated property tables, timed on the same lookups: the two-stage
// table the core uses, and sorted ranges searched by binary search. The ranges are built here
// from the two-stage tables, so both give the same answers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "unicode/generated/char_class_data.h"
#include "unicode/generated/idna_data.h"
#include "unicode/table_types.h"
#include "unicode/utf8.h"

namespace {

namespace generated = quillet::unicode::generated;
using namespace std::string_view_literals;

std::uint32_t class_index(char32_t c) {
    return generated::two_stage_lookup(generated::kCharClassIndexStage1,
                                       generated::kCharClassIndexStage2,
                                       generated::kCharClassIndexShift, c);
}

std::uint32_t idna_index(char32_t c) {
    return generated::two_stage_lookup(generated::kIdnaRowIndexStage1,
                                       generated::kIdnaRowIndexStage2,
                                       generated::kIdnaRowIndexShift, c);
}

// Range k covers the code points from starts[k] up to just below starts[k + 1], all with the value
// values[k]; the last range has no upper end. The starts ascend and the two vectors have equal
// length.
struct Ranges {
    std::vector<char32_t> starts;
    std::vector<std::uint32_t> values;

    std::uint32_t find(char32_t c) const {
        // upper_bound gives the first start above `c`, so the entry before it is the range holding
        // `c`. With starts 0, 65, 91, both 65 and 70 give 2 - 1 = 1. The first start must be 0, or
        // a smaller `c` would give -1.
        const auto at = std::upper_bound(starts.begin(), starts.end(), c) - starts.begin() - 1;
        return values[static_cast<std::size_t>(at)];
    }
};

template <class Lookup>
Ranges ranges_of(Lookup lookup) {
    Ranges ranges;
    for (char32_t c = 0; c <= generated::kMaxCodePoint; ++c) {
        const std::uint32_t value = lookup(c);
        // A range opens only where the value changes, so neighbouring ranges differ in value. The
        // empty test opens the first one at code point 0, which find() relies on.
        if (ranges.values.empty() || ranges.values.back() != value) {
            ranges.starts.push_back(c);
            ranges.values.push_back(value);
        }
    }
    return ranges;
}

// Code points of non-ASCII addresses, as the core meets them.
std::vector<char32_t> address_code_points() {
    std::u32string out;
    for (auto text :
         {"jörg@bücher.de"sv, "иван@пример.рф"sv, "δοκιμή@παράδειγμα.ελ"sv, "用户@例子.中国"sv,
          "राम@उदाहरण.भारत"sv, "たろう@テスト.jp"sv, "محمد@مثال.مصر"sv, "정민@예시.한국"sv}) {
        quillet::unicode::decode_utf8(text, out);
    }
    return {out.begin(), out.end()};
}

// Code points drawn evenly from the whole code space: the worst case for caches.
std::vector<char32_t> random_code_points() {
    // The fixed seed repeats the same draws on every run, so both layouts and later runs see the
    // same pool.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::uint32_t> pick(0, generated::kMaxCodePoint);
    std::vector<char32_t> out(4096);
    for (auto& c : out) c = pick(rng);
    return out;
}

// Times one lookup per iteration, round-robin over `pool`, which must not be empty because pool[0]
// is read before any size test.
template <class Lookup>
void walk(benchmark::State& state, const std::vector<char32_t>& pool, Lookup lookup) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup(pool[i]));
        // Wrapping by comparison keeps a division out of the timed loop.
        i = (i + 1 == pool.size()) ? 0 : i + 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Both pools are built on the first call, whichever is asked for, and live until exit, so the
// reference stays valid. Any name but "address" gets the random pool.
const std::vector<char32_t>& pool(std::string_view name) {
    static const std::vector<char32_t> address = address_code_points();
    static const std::vector<char32_t> random = random_code_points();
    return name == "address" ? address : random;
}

void char_class_two_stage(benchmark::State& state, std::string_view name) {
    walk(state, pool(name), class_index);
}
void char_class_ranges(benchmark::State& state, std::string_view name) {
    // Static, so the scan of the whole code space runs once, before the timed loop, even when the
    // library calls this function repeatedly. It also lets the lambda use `ranges` without a
    // capture.
    static const Ranges ranges = ranges_of(class_index);
    state.counters["ranges"] = static_cast<double>(ranges.starts.size());
    walk(state, pool(name), [](char32_t c) { return ranges.find(c); });
}
void idna_two_stage(benchmark::State& state, std::string_view name) {
    walk(state, pool(name), idna_index);
}
void idna_ranges(benchmark::State& state, std::string_view name) {
    static const Ranges ranges = ranges_of(idna_index);
    state.counters["ranges"] = static_cast<double>(ranges.starts.size());
    walk(state, pool(name), [](char32_t c) { return ranges.find(c); });
}

// The second argument only names the row, as in "char_class_two_stage/address"; the third is what
// picks the pool.
BENCHMARK_CAPTURE(char_class_two_stage, address, "address"sv);
BENCHMARK_CAPTURE(char_class_ranges, address, "address"sv);
BENCHMARK_CAPTURE(char_class_two_stage, random, "random"sv);
BENCHMARK_CAPTURE(char_class_ranges, random, "random"sv);
BENCHMARK_CAPTURE(idna_two_stage, address, "address"sv);
BENCHMARK_CAPTURE(idna_ranges, address, "address"sv);
BENCHMARK_CAPTURE(idna_two_stage, random, "random"sv);
BENCHMARK_CAPTURE(idna_ranges, random, "random"sv);

}  // namespace

BENCHMARK_MAIN();
