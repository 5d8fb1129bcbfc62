#include "validator/local_characters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

#include "bytes.h"
#include "rules/character_sets.h"
#include "rules/limits.h"
#include "simd/kernel_table.h"
#include "unicode/generated/char_class_data.h"
#include "unicode/nfc.h"
#include "unicode/properties.h"
#include "unicode/utf8.h"
#include "validator/local_part_rules_by_mask.h"
#include "validator/trim_whitespace.h"

namespace quillet {

namespace {

// How the character pass treats each byte of a local part.
enum LocalByte : std::uint8_t {
    kAccepted,  // letters, digits and the nineteen punctuation characters
    kDot,       // subject to the dot rules
    kNonAscii,  // judged by allow_smtputf8 here, by the forbidden code points afterwards
    kRefused,   // every other ASCII byte
};

constexpr std::array<std::uint8_t, 256> make_local_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        const std::uint8_t classes = kByteClass[b];
        table[b] = (classes & kLocalByte) != 0  ? kAccepted
                   : (classes & kDotByte) != 0  ? kDot
                   : (classes & kHighByte) != 0 ? kNonAscii
                                                : kRefused;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kLocalTable = make_local_table();

static_assert(kLocalTable['~'] == kAccepted && kLocalTable['"'] == kRefused &&
              kLocalTable['@'] == kRefused && kLocalTable[0x7F] == kRefused);

// Code points that cannot be seen or are control characters, so an address holding them
// looks the same as one without: the C1 controls, the zero width space and joiners, and
// the byte order mark.
struct CodePointRange {
    char32_t first, last;
};

constexpr std::array<CodePointRange, 3> kForbiddenCodePoints = {
    {{0x80, 0x9F}, {0x200B, 0x200D}, {0xFEFF, 0xFEFF}}};

constexpr bool is_forbidden_code_point(char32_t c) noexcept {
    for (const CodePointRange& range : kForbiddenCodePoints) {
        if (c >= range.first && c <= range.last) return true;
    }
    return false;
}

// Which code points below U+10000 need neither check looked at closely: no forbidden code
// point, and a starter that the NFC quick check answers "yes" for. One bit each, so that the
// characters of most scripts cost one look-up instead of the three of the class record and
// its tests. Gathered from the blocks of the class table rather than code point by code point
// to stay within what compilers evaluate at compile time.
namespace plain {

namespace generated = unicode::generated;

constexpr char32_t kEnd = 0x10000;
constexpr std::size_t kBlockSize = std::size_t{1} << generated::kCharClassIndexShift;
static_assert(kBlockSize % 64 == 0);

using Block = std::array<std::uint64_t, kBlockSize / 64>;

// The bits of one block of the class table, for every code point it serves.
constexpr Block block_bits(std::size_t block) {
    Block bits{};
    for (std::size_t k = 0; k < kBlockSize; ++k) {
        const generated::CharClass& cls =
            generated::kCharClasses[generated::kCharClassIndexStage2[block * kBlockSize + k]];
        if (cls.nfc_quick_check == static_cast<std::uint8_t>(unicode::NfcQuickCheck::yes) &&
            cls.combining_class == 0) {
            bits[k / 64] |= std::uint64_t{1} << (k % 64);
        }
    }
    return bits;
}

// The blocks that the code points below kEnd use: the table numbers them from 0.
constexpr std::size_t block_count() {
    std::size_t count = 0;
    for (char32_t start = 0; start < kEnd; start += kBlockSize) {
        count =
            std::max<std::size_t>(count, generated::kCharClassIndexStage1[start / kBlockSize] + 1);
    }
    return count;
}

// Each block's bits once, then copied wherever the block serves.
constexpr std::array<std::uint64_t, kEnd / 64> make_bits() {
    std::array<Block, block_count()> blocks{};
    for (std::size_t block = 0; block < blocks.size(); ++block) blocks[block] = block_bits(block);
    std::array<std::uint64_t, kEnd / 64> bits{};
    for (char32_t start = 0; start < kEnd; start += kBlockSize) {
        const Block& block = blocks[generated::kCharClassIndexStage1[start / kBlockSize]];
        for (std::size_t w = 0; w < block.size(); ++w) bits[start / 64 + w] = block[w];
    }
    for (const CodePointRange& range : kForbiddenCodePoints) {
        for (char32_t c = range.first; c <= range.last; ++c) {
            bits[c / 64] &= ~(std::uint64_t{1} << (c % 64));
        }
    }
    return bits;
}

constexpr std::array<std::uint64_t, kEnd / 64> kBits = make_bits();

}  // namespace plain

constexpr bool is_plain_character(char32_t c) noexcept {
    return c < plain::kEnd && ((plain::kBits[c / 64] >> (c % 64)) & 1) != 0;
}

static_assert(is_plain_character(0xE9) && is_plain_character(0x4E00) && !is_plain_character(0x85) &&
              !is_plain_character(0x200B) && !is_plain_character(0xFEFF) &&
              !is_plain_character(0x301) && !is_plain_character(0x958));

// A local part as UTF-8: a non-ASCII character is decoded from its bytes.
struct Utf8Characters {
    std::string_view text;

    bool more(std::size_t pos, std::size_t) const noexcept { return pos < text.size(); }
    bool complete(std::size_t, std::size_t) const noexcept { return true; }
    std::uint8_t kind(std::size_t pos) const noexcept { return kLocalTable[byte_at(text, pos)]; }
    bool next(std::size_t& pos, char32_t& c, std::size_t& continuation_bytes) const noexcept {
        const std::size_t start = pos;
        if (!unicode::next_code_point(text, pos, c)) return false;
        continuation_bytes += pos - start - 1;
        return true;
    }
};

// A local part of `bytes` bytes of UTF-8 as the code units of its str, one per code point:
// nothing to decode. Where the part ends among the units is known only from the UTF-8 length
// of each one, so the walk counts them as it goes.
template <class Unit>
struct UnitCharacters {
    std::span<const Unit> units;
    std::size_t bytes;

    bool more(std::size_t pos, std::size_t continuation_bytes) const noexcept {
        return pos + continuation_bytes < bytes && pos < units.size();
    }
    // Whether the units walked were as many as the UTF-8 has code points.
    bool complete(std::size_t pos, std::size_t continuation_bytes) const noexcept {
        return pos + continuation_bytes == bytes;
    }
    std::uint8_t kind(std::size_t pos) const noexcept {
        if constexpr (sizeof(Unit) == 1) return kLocalTable[units[pos]];
        return units[pos] < 0x80 ? kLocalTable[units[pos]] : std::uint8_t{kNonAscii};
    }
    bool next(std::size_t& pos, char32_t& c, std::size_t& continuation_bytes) const noexcept {
        c = units[pos++];
        continuation_bytes += 1 + (c >= 0x800) + (c >= 0x10000);  // c is 0x80 or above
        return true;
    }
};

// A local part given as exactly its code units: the walk ends with them.
template <class Unit>
struct WholeUnitCharacters : UnitCharacters<Unit> {
    bool more(std::size_t pos, std::size_t) const noexcept { return pos < this->units.size(); }
    bool complete(std::size_t, std::size_t) const noexcept { return true; }
};

// The walk, the same over either form; nothing when code units turn out to be too few or
// too many for the UTF-8. Tested in order of how often each kind comes, rather than through
// a jump table: most characters of a local part are accepted ASCII, whatever else it holds.
template <class Characters>
std::optional<LocalScan> walk(const Characters& text, bool allow_smtputf8) noexcept {
    LocalScan scan;
    bool after_dot = false;
    bool forbidden = false;
    std::uint8_t last_class = 0;  // the quick check's combining class so far
    std::size_t pos = 0;
    while (text.more(pos, scan.continuation_bytes)) {
        const std::uint8_t kind = text.kind(pos);
        if (kind == kAccepted) {
            after_dot = false;
            last_class = 0;
            ++pos;
            continue;
        }
        if (kind == kDot) {
            if (after_dot) return LocalScan{ValidationErrorKind::ConsecutiveDots};
            after_dot = true;
            last_class = 0;
            ++pos;
            continue;
        }
        if (kind == kRefused || !allow_smtputf8) {
            return LocalScan{ValidationErrorKind::InvalidCharacter};
        }
        scan.non_ascii = true;
        after_dot = false;
        char32_t c;
        if (!text.next(pos, c, scan.continuation_bytes)) {
            // Not reached with the valid UTF-8 callers give; normalizing then reports it.
            scan.nfc = false;
            ++pos;
            continue;
        }
        if (is_plain_character(c)) {
            last_class = 0;
        } else {
            forbidden |= is_forbidden_code_point(c);
            scan.nfc = scan.nfc && unicode::nfc_quick_check_step(c, last_class);
        }
    }
    if (!text.complete(pos, scan.continuation_bytes)) return std::nullopt;
    if (forbidden) return LocalScan{ValidationErrorKind::InvalidCharacter};
    return scan;
}

// From this many bytes on, an ASCII local part is checked faster through the classes of all
// its bytes at once than byte by byte: classifying costs about as much as walking 16 bytes.
constexpr std::size_t kShortestClassified = 16;
constexpr std::size_t kLongestClassified = kMaskWidth;

// The rules of an ASCII local part of at most kLongestClassified bytes as bit tests on its byte
// classes, bit k for byte k: the lowest offence decides, as the walk's first one would.
LocalScan check_ascii_by_classes(std::string_view local) noexcept {
    const ChunkBits c = active_kernel().classify_short_text(local);
    const std::uint64_t all = bit_range(0, local.size());
    const std::uint64_t refused = all & ~c.local;
    const std::uint64_t doubled = doubled_dots(c.dot);
    const std::uint64_t offences = refused | doubled;
    if (offences == 0) return {};
    const bool dots_first = (doubled & offences & -offences) != 0;
    return {dots_first ? ValidationErrorKind::ConsecutiveDots
                       : ValidationErrorKind::InvalidCharacter};
}

// Whether check_ascii_by_classes takes `local` faster than the walk over its UTF-8. The walk
// over code units, which decodes nothing, does without: on internationalized addresses the
// test for ASCII cost more than the classes saved.
bool worth_classifying(std::string_view local) noexcept {
    return local.size() >= kShortestClassified && local.size() <= kLongestClassified &&
           is_all_ascii(local);
}

}  // namespace

LocalScan check_local_characters(std::string_view local, bool allow_smtputf8) noexcept {
    if (worth_classifying(local)) return check_ascii_by_classes(local);
    return *walk(Utf8Characters{local}, allow_smtputf8);
}

LocalScan check_local_characters(std::string_view local, const unicode::CodeUnitText& units,
                                 bool allow_smtputf8) noexcept {
    const std::optional<LocalScan> scan = std::visit(
        [&](const auto& all) {
            using Unit = typename std::decay_t<decltype(all)>::value_type;
            return walk(UnitCharacters<Unit>{all, local.size()}, allow_smtputf8);
        },
        units);
    return scan ? *scan : check_local_characters(local, allow_smtputf8);
}

namespace {

template <class Unit>
std::optional<LocalScan> check_units_by_classes(std::span<const Unit> local,
                                                const ChunkBits& classes,
                                                bool allow_smtputf8) noexcept {
    if (!local_part_passes_by_mask(classes, 0, local.size(), allow_smtputf8)) return std::nullopt;
    const std::uint64_t high = classes.high & bit_range(0, local.size());
    LocalScan scan;
    scan.non_ascii = high != 0;
    // Only the non-ASCII characters are looked up, most of them with one bit. The quick
    // check's combining class carries over only from the character right before.
    std::uint8_t last_class = 0;
    std::size_t next = 0;
    for (std::uint64_t rest = high; rest != 0; rest &= rest - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(rest));
        const char32_t c = local[k];
        last_class = k == next ? last_class : 0;
        next = k + 1;
        if (is_plain_character(c)) {
            last_class = 0;
        } else if (is_forbidden_code_point(c) || !unicode::nfc_quick_check_step(c, last_class)) {
            return std::nullopt;
        }
        scan.continuation_bytes += 1 + static_cast<std::size_t>(c >= 0x800) + (c >= 0x10000);
    }
    return scan;
}

}  // namespace

std::optional<LocalScan> check_local_characters_by_classes(std::span<const std::uint8_t> local,
                                                           const ChunkBits& classes,
                                                           bool allow_smtputf8) noexcept {
    return check_units_by_classes(local, classes, allow_smtputf8);
}

std::optional<LocalScan> check_local_characters_by_classes(std::span<const std::uint16_t> local,
                                                           const ChunkBits& classes,
                                                           bool allow_smtputf8) noexcept {
    return check_units_by_classes(local, classes, allow_smtputf8);
}

std::optional<LocalScan> check_local_characters_by_classes(std::span<const std::uint32_t> local,
                                                           const ChunkBits& classes,
                                                           bool allow_smtputf8) noexcept {
    return check_units_by_classes(local, classes, allow_smtputf8);
}

LocalScan check_local_characters(std::span<const std::uint8_t> local,
                                 bool allow_smtputf8) noexcept {
    return *walk(WholeUnitCharacters<std::uint8_t>{{local, 0}}, allow_smtputf8);
}

LocalScan check_local_characters(std::span<const std::uint16_t> local,
                                 bool allow_smtputf8) noexcept {
    return *walk(WholeUnitCharacters<std::uint16_t>{{local, 0}}, allow_smtputf8);
}

LocalScan check_local_characters(std::span<const std::uint32_t> local,
                                 bool allow_smtputf8) noexcept {
    return *walk(WholeUnitCharacters<std::uint32_t>{{local, 0}}, allow_smtputf8);
}

std::optional<std::size_t> fast_check_local_part(std::string_view text,
                                                 bool allow_smtputf8) noexcept {
    const std::size_t end = std::min(text.size(), kMaxLocalPartSize + 1);
    // Set at the start too: a leading '.' is refused like a doubled one, and so is an empty
    // local part or one ending in '.', when the '@' follows.
    bool after_dot = true;
    for (std::size_t i = 0; i < end;) {
        const std::uint8_t kind = kLocalTable[byte_at(text, i)];
        if (kind == kAccepted) {
            after_dot = false;
            ++i;
        } else if (kind == kDot) {
            if (after_dot) return std::nullopt;
            after_dot = true;
            ++i;
        } else if (kind == kNonAscii) {
            char32_t code_point;
            if (!allow_smtputf8 || !unicode::next_code_point(text, i, code_point)) {
                return std::nullopt;
            }
            after_dot = false;
        } else {
            if (text[i] == '@' && !after_dot) return i;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace quillet
