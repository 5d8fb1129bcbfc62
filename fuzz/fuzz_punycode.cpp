// The Punycode encoder on arbitrary labels of Unicode scalar values, against RFC 3492's
// procedure as it reads, with the decoder taking every form back to its label. The bytes
// make the label: one below 0x80 is that basic code point, and one from 0x80 starts a
// non-basic one made of it and the next two bytes, folded onto the scalar values from
// U+0080 up, so short labels of either kind, and every mix of them, are a few bytes away.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "punycode_reference.h"
#include "unicode/punycode.h"

namespace {

namespace unicode = quillet::unicode;

constexpr char32_t kSurrogates = 0xD800;
constexpr char32_t kSurrogateCount = 0x800;
constexpr char32_t kNonBasicScalarValues = 0x110000 - 0x80 - kSurrogateCount;
// The most characters of a form per code point: 21 digits for a delta of 64 bits, or a basic
// code point and the delimiter.
constexpr std::size_t kMostPerCodePoint = 22;

std::u32string label_of(const std::uint8_t* data, std::size_t size) {
    std::u32string label;
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t lead = data[i++];
        if (lead < 0x80) {
            label.push_back(lead);
            continue;
        }
        std::uint32_t bits = lead & 0x7FU;
        for (int more = 0; more < 2; ++more) bits = (bits << 8) | (i < size ? data[i++] : 0U);
        char32_t c = 0x80 + bits % kNonBasicScalarValues;
        if (c >= kSurrogates) c += kSurrogateCount;
        label.push_back(c);
    }
    return label;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u32string label = label_of(data, size);

    std::string encoded;
    FUZZ_CHECK(unicode::punycode_encode(label, encoded));
    FUZZ_CHECK(encoded == quillet::reference::rfc3492_encode(label));
    FUZZ_CHECK(unicode::punycode_size(label) == encoded.size());

    const quillet::reference::LabelShape shape = quillet::reference::shape_of(label);
    FUZZ_CHECK(unicode::punycode_size_bound(label.size(), shape.basic, shape.smallest,
                                            shape.largest) >= encoded.size());

    // Into a buffer of exactly its size, one too small, and one with room for the longest
    // form a label this long may have, which short labels take in place.
    std::string room(encoded.size(), '\0');
    FUZZ_CHECK(unicode::punycode_encode(label, std::span<char>(room)) == encoded.size());
    FUZZ_CHECK(room == encoded);
    if (!encoded.empty()) {
        FUZZ_CHECK(unicode::punycode_encode(label, std::span<char>(room).first(room.size() - 1)) ==
                   std::nullopt);
    }
    std::string roomy(label.size() * kMostPerCodePoint + 1, '\0');
    const std::optional<std::size_t> in_roomy =
        unicode::punycode_encode(label, std::span<char>(roomy));
    FUZZ_CHECK(in_roomy == encoded.size());
    FUZZ_CHECK(std::string_view(roomy).substr(0, encoded.size()) == encoded);

    std::u32string decoded;
    FUZZ_CHECK(unicode::punycode_decode(encoded, decoded));
    FUZZ_CHECK(decoded == label);
    return 0;
}
