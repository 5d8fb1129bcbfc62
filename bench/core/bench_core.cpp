// Time per call of the core operations on small pools of realistic addresses.
//
// Each benchmark walks its pool round-robin instead of repeating one text: with a single
// text the branch predictor learns the exact path and the figure flatters every loop that
// branches per byte.
#include <benchmark/benchmark.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/validate_domain.h"
#include "fastpath/fast_check.h"
#include "fastpath/ultra_check.h"
#include "icu_reference.h"
#include "lib/batch_check.h"
#include "lib/fast_is_valid.h"
#include "reference/idna.h"
#include "simd/kernel_table.h"
#include "simd/scan.h"
#include "unicode/punycode.h"
#include "validator/normalize.h"
#include "validator/validate_address.h"

namespace {

using namespace std::string_view_literals;

// Valid plain-ASCII addresses of 15 to 40 bytes, the bulk of real traffic.
constexpr std::array kTypical = {
    "james.smith@gmail.com"sv,   "mary42@yahoo.co.uk"sv,
    "jbrown@outlook.com"sv,      "linda_garcia7@hotmail.com"sv,
    "support@acme.io"sv,         "david+news@proton.me"sv,
    "s.taylor@uni-bonn.de"sv,    "kevin-lee@mail.company.com"sv,
    "ana.k@ox.ac.uk"sv,          "robert.wilson@icloud.com"sv,
    "hello@startup.ai"sv,        "emily99@gmx.de"sv,
    "thomas.martin@orange.fr"sv, "nancy.young@libero.it"sv,
    "billing@bank.ch"sv,         "matthew_clark3@web.de"sv,
};

// Valid plain-ASCII addresses of 64 bytes and more: at least one whole chunk of every kernel.
constexpr std::array kLong = {
    "sarah.hill.william.barbara.baker@asjclma4x8.kkgvi352tc79.lkrfkge.co.uk"sv,
    "lewis_kim_billing_michael_sandra_admin@h4e0ltu1kqgnep.dyxtudbsrazqe22i.org"sv,
    "amanda-martin-lee-lisa-martin-smith@xovm2pzsjg1sl.gp4kdwsd8723g8x1.zpux.io"sv,
    "first.middle.last.department.team@subdomain.region.corporate-example.com"sv,
    "noreply+transactional-notifications@mailer.eu-west-1.service.example.net"sv,
    "christopher.alexander.johnson@research.computer-science.university.edu"sv,
    "orders.processing.department@fulfillment.warehouse.logistics.shop.com"sv,
    "a.very.long.local.part.that.keeps.going.on@and.on.with.labels.example.org"sv,
};

// Addresses with a non-ASCII byte: the tier that trims and checks byte by byte, and calls
// the domain check for a non-ASCII domain.
constexpr std::array kNonAscii = {
    "jörg@bücher.de"sv,        "иван@пример.рф"sv,  "δοκιμή@acme.io"sv,       "用户@例子.中国"sv,
    "josé.garcia@gmail.com"sv, "राम@उदाहरण.भारत"sv, "mary.smith@straße.de"sv, "たろう@テスト.jp"sv,
};

// Internationalized domains alone, and plain ASCII ones, for the domain check.
constexpr std::array kAsciiDomains = {
    "gmail.com"sv, "yahoo.co.uk"sv, "mail.company.com"sv,    "uni-bonn.de"sv,
    "ox.ac.uk"sv,  "startup.ai"sv,  "eu.example-corp.com"sv, "dept.school.edu"sv,
};
constexpr std::array kIdnDomains = {
    "bücher.de"sv,     "пример.рф"sv,   "例子.中国"sv, "straße.de"sv,
    "παράδειγμα.ελ"sv, "उदाहरण.भारत"sv, "テスト.jp"sv, "münchen.example.com"sv,
};
constexpr std::array kIdnAddresses = {
    "user@bücher.de"sv,      "info@пример.рф"sv,  "admin@例子.中国"sv, "mary@straße.de"sv,
    "nikos@παράδειγμα.ελ"sv, "ram@उदाहरण.भारत"sv, "taro@テスト.jp"sv,  "jo@münchen.example.com"sv,
};

// 64 bytes of plain ASCII with one '@': the width of a long address.
constexpr std::string_view kText64 =
    "first.middle.last.department@subdomain.region.corporate-exam.com"sv;
static_assert(kText64.size() == 64);

template <std::size_t N>
std::size_t total_bytes(const std::array<std::string_view, N>& pool) {
    std::size_t bytes = 0;
    for (auto text : pool) bytes += text.size();
    return bytes;
}

// Calls `op` on every text of `pool` in turn and reports bytes per second over the pool.
template <std::size_t N, class Op>
void walk(benchmark::State& state, const std::array<std::string_view, N>& pool, Op op) {
    std::size_t i = 0;
    for (auto _ : state) {
        auto result = op(pool[i]);
        benchmark::DoNotOptimize(result);
        i = (i + 1 == N) ? 0 : i + 1;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(total_bytes(pool)) /
                            static_cast<std::int64_t>(N));
}

template <std::size_t N>
void validate_address_on(benchmark::State& state, const std::array<std::string_view, N>& pool) {
    // The record is built and destroyed inside the loop, as each Python call does.
    walk(state, pool, [](std::string_view t) {
        auto outcome = quillet::validate_address(t, true);
        return outcome.index();
    });
}
BENCHMARK_CAPTURE(validate_address_on, ascii, kTypical)->Name("validate_address/ascii");
BENCHMARK_CAPTURE(validate_address_on, idn, kIdnAddresses)->Name("validate_address/idn");
BENCHMARK_CAPTURE(validate_address_on, non_ascii, kNonAscii)->Name("validate_address/non_ascii");

template <std::size_t N>
void validate_domain_on(benchmark::State& state, const std::array<std::string_view, N>& pool) {
    walk(state, pool, [](std::string_view t) {
        auto outcome = quillet::validate_domain(t);
        return outcome.index();
    });
}
BENCHMARK_CAPTURE(validate_domain_on, ascii, kAsciiDomains)->Name("validate_domain/ascii");
BENCHMARK_CAPTURE(validate_domain_on, idn, kIdnDomains)->Name("validate_domain/idn");

// The same names through the yes-or-no check of the fast path, which builds no ASCII form.
template <std::size_t N>
void non_ascii_verdict_on(benchmark::State& state, const std::array<std::string_view, N>& pool) {
    walk(state, pool, [](std::string_view t) { return quillet::is_valid_non_ascii_domain(t); });
}
BENCHMARK_CAPTURE(non_ascii_verdict_on, idn, kIdnDomains)->Name("is_valid_non_ascii_domain/idn");

// Names whose Punycode sizes the cheap bound cannot settle: labels bounded over 63 bytes,
// measured by the encoder without output, and a name of many encoded labels whose bounds
// add up to more than 253 bytes, converted a second time. Beside them, full validation of
// the same names.
constexpr std::array kMeasuredDomains = {
    "ταχυδρομείο.ελ"sv,
    "例子测试汉字中国网.de"sv,
    "bücher.bücher.bücher.bücher.bücher.bücher.bücher.bücher.bücher.bücher.bücher.bücher."
    "bücher.bücher.bücher.bücher.bücher.abcdefghijkl.de"sv,
    "παράδειγμα.ταχυδρομείο.εταιρεία.ελ"sv,
};
BENCHMARK_CAPTURE(non_ascii_verdict_on, measured, kMeasuredDomains)
    ->Name("is_valid_non_ascii_domain/measured");
BENCHMARK_CAPTURE(validate_domain_on, measured, kMeasuredDomains)->Name("validate_domain/measured");

// ToASCII alone, our engine beside ICU on the same names. The ICU row runs the reference the
// oracle tests use, which is how the domain check called ICU before it had its own engine.
template <std::size_t N>
void to_ascii_engine_on(benchmark::State& state, const std::array<std::string_view, N>& pool) {
    walk(state, pool, [](std::string_view t) { return quillet::idna_to_ascii(t).has_value(); });
}
template <std::size_t N>
void to_ascii_icu_on(benchmark::State& state, const std::array<std::string_view, N>& pool) {
    walk(state, pool,
         [](std::string_view t) { return quillet::icu_reference::to_ascii(t).has_value(); });
}
BENCHMARK_CAPTURE(to_ascii_engine_on, idn, kIdnDomains)->Name("to_ascii/engine/idn");
BENCHMARK_CAPTURE(to_ascii_icu_on, idn, kIdnDomains)->Name("to_ascii/icu/idn");

// Punycode alone, on the non-ASCII labels of real names (2 to 11 code points), each written
// into a domain's room as the domain check writes it.
constexpr std::array kPunycodeLabels = {
    U"москва"sv, U"españa"sv, U"ταχυδρομείο"sv, U"उदाहरण"sv,
    U"例子"sv,   U"bücher"sv, U"παράδειγμα"sv,  U"ตัวอย่าง"sv,
};
void punycode_encode_labels(benchmark::State& state) {
    std::array<char, 253> room;
    std::size_t i = 0;
    for (auto _ : state) {
        auto size = quillet::unicode::punycode_encode(kPunycodeLabels[i], std::span<char>(room));
        benchmark::DoNotOptimize(size);
        benchmark::DoNotOptimize(room.data());
        i = (i + 1 == kPunycodeLabels.size()) ? 0 : i + 1;
    }
}
BENCHMARK(punycode_encode_labels)->Name("punycode/encode/labels");

// Non-ASCII local parts already in NFC: the quick check answers for them.
constexpr std::array kNfcLocalParts = {
    "jörg"sv, "иван"sv, "δοκιμή"sv, "用户"sv, "josé.garcia"sv, "राम"sv, "たろう"sv, "정민"sv,
};
// Local parts that NFC changes: decomposed accents, stacked marks out of order, conjoining
// Hangul jamo, a composition exclusion.
constexpr std::array kDecomposedLocalParts = {
    "jo\u0308rg"sv,   "jose\u0301.garcia"sv,  "a\u0302\u0323b"sv,     "\u1100\u1161\u11A8"sv,
    "\u0958\u0915"sv, "nguye\u0302\u0303n"sv, "\u212Bngstr\u00F6m"sv, "\u03B1\u0313\u0301"sv,
};

template <std::size_t N>
void nfc_engine_on(benchmark::State& state, const std::array<std::string_view, N>& pool) {
    walk(state, pool, [](std::string_view t) { return quillet::to_nfc(t).size(); });
}
BENCHMARK_CAPTURE(nfc_engine_on, nfc, kNfcLocalParts)->Name("nfc/engine/already_nfc");
BENCHMARK_CAPTURE(nfc_engine_on, decomposed, kDecomposedLocalParts)->Name("nfc/engine/decomposed");

// The same job by ICU: UTF-8 in, a new UTF-8 string out. Straight to ICU rather than through
// the oracle's reference, whose own UTF-8 check would be counted against ICU.
template <std::size_t N>
void nfc_icu_on(benchmark::State& state, const std::array<std::string_view, N>& pool) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU's NFC normalizer is unavailable");
        return;
    }
    walk(state, pool, [nfc](std::string_view t) {
        UErrorCode error = U_ZERO_ERROR;
        std::string out;
        out.reserve(t.size());
        icu::StringByteSink<std::string> sink(&out);
        nfc->normalizeUTF8(0, icu::StringPiece(t.data(), static_cast<int32_t>(t.size())), sink,
                           nullptr, error);
        return out.size();
    });
}
BENCHMARK_CAPTURE(nfc_icu_on, nfc, kNfcLocalParts)->Name("nfc/icu/already_nfc");
BENCHMARK_CAPTURE(nfc_icu_on, decomposed, kDecomposedLocalParts)->Name("nfc/icu/decomposed");

// The batch loop without Python: 1,024 typical addresses per call, reported per address.
void BM_batch_check(benchmark::State& state) {
    std::vector<std::string_view> texts;
    texts.reserve(1024);
    for (std::size_t i = 0; i < 1024; ++i) texts.push_back(kTypical[i % kTypical.size()]);
    for (auto _ : state) {
        auto verdicts = quillet::batch_check(std::span<const std::string_view>(texts), true);
        benchmark::DoNotOptimize(verdicts.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_batch_check)->Name("batch_check/typical_x1024");

// Calls `op` on kText64 over and over: the cost of one scan of a long text.
template <class Op>
void on_text64(benchmark::State& state, Op op) {
    for (auto _ : state) {
        std::string_view text = kText64;
        benchmark::DoNotOptimize(text);  // keep the compiler from folding the constant
        benchmark::DoNotOptimize(op(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kText64.size()));
}

// The operations that run in a kernel, once per kernel the machine supports
// ("ultra_check/typical/avx2"). Each goes through the public entry, as the module calls it.
void register_kernel_rows() {
    for (const quillet::Kernel* kernel : quillet::supported_kernels()) {
        auto add = [kernel](const std::string& name, auto body) {
            const std::string full = name + "/" + std::string(kernel->name);
            benchmark::RegisterBenchmark(full.c_str(), [kernel, body](benchmark::State& state) {
                quillet::use_kernel(*kernel);
                body(state);
                quillet::use_kernel(*quillet::supported_kernels().front());
            });
        };
        const auto ultra = [](std::string_view t) { return quillet::ultra_check(t); };
        const auto fast_check = [](std::string_view t) { return quillet::fast_check(t); };
        const auto fast_is_valid = [](std::string_view t) {
            return quillet::fast_is_valid(t, true);
        };
        add("ultra_check/typical", [=](benchmark::State& s) { walk(s, kTypical, ultra); });
        add("ultra_check/long", [=](benchmark::State& s) { walk(s, kLong, ultra); });
        add("fast_check/typical", [=](benchmark::State& s) { walk(s, kTypical, fast_check); });
        // The batch entry, blocks of 64 texts in one call, reported per text.
        add("fast_tiers_each/typical_x64", [](benchmark::State& s) {
            std::array<std::string_view, quillet::kTiersBlockSize> block;
            for (std::size_t k = 0; k < block.size(); ++k) block[k] = kTypical[k % kTypical.size()];
            std::array<std::uint8_t, quillet::kTiersBlockSize> verdicts;
            for (auto _ : s) {
                benchmark::DoNotOptimize(quillet::fast_tiers_each(block, verdicts.data()));
                benchmark::DoNotOptimize(verdicts.data());
            }
            s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) *
                                static_cast<std::int64_t>(block.size()));
        });
        add("fast_is_valid/typical",
            [=](benchmark::State& s) { walk(s, kTypical, fast_is_valid); });
        add("fast_is_valid/long", [=](benchmark::State& s) { walk(s, kLong, fast_is_valid); });
        add("fast_is_valid/non_ascii",
            [=](benchmark::State& s) { walk(s, kNonAscii, fast_is_valid); });
        add("count_at_signs/64B", [](benchmark::State& s) {
            on_text64(s, [](std::string_view t) { return quillet::count_at_signs(t); });
        });
        add("ascii_prescan/64B", [](benchmark::State& s) {
            on_text64(s, [](std::string_view t) { return quillet::ascii_prescan(t); });
        });
        add("long_ascii_check/64B", [](benchmark::State& s) {
            on_text64(s, [](std::string_view t) { return quillet::long_ascii_check(t); });
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_kernel_rows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
