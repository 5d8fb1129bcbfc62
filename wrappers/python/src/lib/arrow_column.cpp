#include "lib/arrow_column.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>

#include "lib/batch_check.h"

namespace quillet {
namespace {

using Values = ArrowStringColumn::Values;

struct NamedFormat {
    std::string_view format;
    std::string_view name;
};

// Names of the formats a caller is likely to pass by mistake; the rest are named by prefix
// or shown as the format string itself.
constexpr NamedFormat kExactNames[] = {
    {"n", "null"},
    {"b", "bool"},
    {"c", "int8"},
    {"C", "uint8"},
    {"s", "int16"},
    {"S", "uint16"},
    {"i", "int32"},
    {"I", "uint32"},
    {"l", "int64"},
    {"L", "uint64"},
    {"e", "float16"},
    {"f", "float32"},
    {"g", "float64"},
    {"z", "binary"},
    {"Z", "large_binary"},
    {"vz", "binary_view"},
    {"u", "utf8"},
    {"U", "large_utf8"},
    {"vu", "string_view"},
    {"tdD", "date32"},
    {"tdm", "date64"},
    {"+l", "list"},
    {"+L", "large_list"},
    {"+vl", "list_view"},
    {"+vL", "large_list_view"},
    {"+s", "struct"},
    {"+m", "map"},
    {"+r", "run_end_encoded"},
};
constexpr NamedFormat kPrefixNames[] = {
    {"w:", "fixed_size_binary"}, {"d:", "decimal"},  {"ts", "timestamp"},        {"tt", "time"},
    {"tD", "duration"},          {"ti", "interval"}, {"+w:", "fixed_size_list"}, {"+u", "union"},
};

std::string type_name(std::string_view format) {
    for (const NamedFormat& named : kExactNames) {
        if (format == named.format) return std::string(named.name);
    }
    for (const NamedFormat& named : kPrefixNames) {
        if (format.starts_with(named.format)) return std::string(named.name);
    }
    return "with format '" + std::string(format) + "'";
}

std::optional<Values> string_values(std::string_view format) {
    if (format == "u") return Values::utf8;
    if (format == "U") return Values::large_utf8;
    if (format == "vu") return Values::string_view;
    if (format == "n") return Values::null;
    return std::nullopt;
}

// Width in bytes and signedness of a dictionary's index type; 0 for any other format.
std::pair<int, bool> index_type(std::string_view format) {
    if (format.size() != 1) return {0, false};
    switch (format[0]) {
        case 'c': return {1, true};
        case 'C': return {1, false};
        case 's': return {2, true};
        case 'S': return {2, false};
        case 'i': return {4, true};
        case 'I': return {4, false};
        case 'l': return {8, true};
        case 'L': return {8, false};
        default: return {0, false};
    }
}

std::string_view format_of(const ArrowSchema& schema) {
    return schema.format != nullptr ? std::string_view(schema.format) : std::string_view();
}

constexpr std::string_view kWanted =
    " is not a column of strings; pass a column of type utf8, large_utf8 or string_view, "
    "or a dictionary of one of them";

template <class T>
T load(const void* base, std::int64_t index) {
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + index * std::int64_t{sizeof(T)},
                sizeof(T));
    return value;
}

// How far ahead of the item being located its column's offsets or views and its characters
// are asked for, in bytes: about two blocks of items, enough for the lines to arrive from
// memory before the loop reaches them.
constexpr std::uintptr_t kOffsetsAhead = 1024;
constexpr std::uintptr_t kViewsAhead = 2048;
constexpr std::uintptr_t kCharactersAhead = 2048;

// Asks for the cache line `distance` bytes past `address`. A hint: it never faults, so the
// line may lie past the end of the buffer.
void prefetch_ahead(const void* address, std::uintptr_t distance) noexcept {
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(address) + distance));
}

bool fail(std::string& fault, std::string text) {
    fault = std::move(text);
    return false;
}

// Bytes per item of the buffer a layout addresses by item (offsets, views), 0 for none.
std::int64_t item_bytes(Values values) {
    switch (values) {
        case Values::utf8: return sizeof(std::int32_t);
        case Values::large_utf8: return sizeof(std::int64_t);
        case Values::string_view: return 16;
        case Values::null: return 0;
    }
    return 0;
}

// Sane length and offset, within what a buffer of `bytes_per_item` bytes per item could hold:
// offset + length + 1 items (the 1 for a closing offset) must fit the address space, so that
// the position of every item in the buffer can be computed without overflow.
bool check_extent(const ArrowArray& array, std::int64_t bytes_per_item, std::string& fault) {
    if (array.length < 0 || array.offset < 0) {
        return fail(fault, "negative length or offset");
    }
    if (array.length > std::numeric_limits<std::int64_t>::max() - array.offset - 1) {
        return fail(fault, "length and offset overflow");
    }
    if (bytes_per_item > 0 && array.offset + array.length + 1 >
                                  std::numeric_limits<std::ptrdiff_t>::max() / bytes_per_item) {
        return fail(fault, "length or offset out of range");
    }
    return true;
}

// The checks every layout shares: sane length and offset, the buffer count its format
// fixes, and a buffer array to read them from.
bool check_frame(const ArrowArray& array, std::int64_t n_buffers, bool at_least,
                 std::int64_t bytes_per_item, std::span<std::uint8_t> out, std::string& fault) {
    if (!check_extent(array, bytes_per_item, fault)) return false;
    if (static_cast<std::uint64_t>(array.length) != out.size()) {
        return fail(fault, "length differs from the room given for its verdicts");
    }
    if (at_least ? array.n_buffers < n_buffers : array.n_buffers != n_buffers) {
        return fail(fault, "has " + std::to_string(array.n_buffers) + " buffers, its type needs " +
                               (at_least ? "at least " : "") + std::to_string(n_buffers));
    }
    if (array.n_buffers > 0 && array.buffers == nullptr) return fail(fault, "no buffer array");
    return true;
}

// True when item i (counted from the array's offset) is not null.
struct Validity {
    const std::uint8_t* bits;
    std::int64_t offset;

    bool present(std::int64_t i) const {
        if (bits == nullptr) return true;
        const std::int64_t bit = offset + i;
        return ((bits[bit >> 3] >> (bit & 7)) & 1) != 0;
    }
};

Validity validity_of(const ArrowArray& array) {
    return {static_cast<const std::uint8_t*>(array.buffers[0]), array.offset};
}

template <class Offset>
bool check_offset_strings(const ArrowArray& array, bool allow_smtputf8, std::span<std::uint8_t> out,
                          std::string& fault) {
    if (!check_frame(array, 3, false, sizeof(Offset), out, fault)) return false;
    if (array.length == 0) return true;
    const void* offsets = array.buffers[1];
    const char* data = static_cast<const char*>(array.buffers[2]);
    if (offsets == nullptr) return fail(fault, "no offsets buffer");
    const Validity validity = validity_of(array);
    // Every string must lie between the first offset and the final one, which closes the
    // character data.
    const auto first = static_cast<std::int64_t>(load<Offset>(offsets, array.offset));
    const auto last = static_cast<std::int64_t>(load<Offset>(offsets, array.offset + array.length));
    if (first < 0 || last < first) return fail(fault, "offsets out of order");
    if (data == nullptr && last > first) return fail(fault, "no character data buffer");
    // Texts are addressed from the first offset. Without a character buffer every text is
    // empty and starts there, so they all point at one empty string: a null pointer may not
    // be moved even by the offset of an empty text.
    const char* const characters = data != nullptr ? data + first : "";
    std::int64_t bad_item = -1;
    // Captured by value: the loop's stores of verdict bytes may alias any memory, so fields
    // read through a reference would be loaded again for every item.
    const Offset* const items = static_cast<const Offset*>(offsets) + array.offset;
    const bool read = batch_check_each(
        out, allow_smtputf8, [=, &bad_item](std::size_t k, std::string_view& text) {
            const auto i = static_cast<std::int64_t>(k);
            // A column of a million items streams its offsets and characters from memory.
            // Left to the hardware prefetcher, how early their lines arrive depends on the
            // timing of the code around this loop: a different register allocation of the
            // same instructions is enough to leave the offsets loads waiting on memory, at a
            // fifth more per item.
            prefetch_ahead(items + i, kOffsetsAhead);
            if (!validity.present(i)) return Item::missing;
            const auto start = static_cast<std::int64_t>(load<Offset>(items, i));
            const auto end = static_cast<std::int64_t>(load<Offset>(items, i + 1));
            if (start < first || end < start || end > last) {
                bad_item = i;
                return Item::failed;
            }
            const char* const text_start = characters + (start - first);
            prefetch_ahead(text_start, kCharactersAhead);
            text = std::string_view(text_start, static_cast<std::size_t>(end - start));
            return Item::text;
        });
    if (!read) return fail(fault, "offsets of item " + std::to_string(bad_item) + " out of range");
    return true;
}

// Buffers: validity, views, the variadic character buffers, then their sizes (int64 each).
bool check_string_views(const ArrowArray& array, bool allow_smtputf8, std::span<std::uint8_t> out,
                        std::string& fault) {
    if (!check_frame(array, 3, true, item_bytes(Values::string_view), out, fault)) return false;
    if (array.length == 0) return true;
    const void* views = array.buffers[1];
    if (views == nullptr) return fail(fault, "no views buffer");
    const std::int64_t data_buffers = array.n_buffers - 3;
    const void* sizes = array.buffers[array.n_buffers - 1];
    if (data_buffers > 0 && sizes == nullptr) return fail(fault, "no buffer sizes");
    const Validity validity = validity_of(array);
    std::int64_t bad_item = -1;
    // Captured by value, as for offsets above.
    const char* const first_view = static_cast<const char*>(views) + array.offset * 16;
    const char* const* const data = reinterpret_cast<const char* const*>(array.buffers) + 2;
    const bool read = batch_check_each(
        out, allow_smtputf8, [=, &bad_item](std::size_t k, std::string_view& text) {
            const auto i = static_cast<std::int64_t>(k);
            const char* view = first_view + i * 16;
            // Streamed from memory like offsets and characters above.
            prefetch_ahead(view, kViewsAhead);
            if (!validity.present(i)) return Item::missing;
            const auto length = load<std::int32_t>(view, 0);
            if (length >= 0 && length <= 12) {
                text = std::string_view(view + 4, static_cast<std::size_t>(length));
                return Item::text;
            }
            const auto buffer = load<std::int32_t>(view, 2);
            const auto start = load<std::int32_t>(view, 3);
            const char* characters = buffer >= 0 && buffer < data_buffers ? data[buffer] : nullptr;
            if (length < 0 || characters == nullptr || start < 0 ||
                std::int64_t{start} + length > load<std::int64_t>(sizes, buffer)) {
                bad_item = i;
                return Item::failed;
            }
            prefetch_ahead(characters + start, kCharactersAhead);
            text = std::string_view(characters + start, static_cast<std::size_t>(length));
            return Item::text;
        });
    if (!read) return fail(fault, "view of item " + std::to_string(bad_item) + " out of range");
    return true;
}

bool check_all_null(const ArrowArray& array, std::span<std::uint8_t> out, std::string& fault) {
    if (!check_frame(array, 0, true, item_bytes(Values::null), out, fault)) return false;
    std::fill(out.begin(), out.end(), kMissing);
    return true;
}

bool check_values(Values values, const ArrowArray& array, bool allow_smtputf8,
                  std::span<std::uint8_t> out, std::string& fault) {
    switch (values) {
        case Values::utf8:
            return check_offset_strings<std::int32_t>(array, allow_smtputf8, out, fault);
        case Values::large_utf8:
            return check_offset_strings<std::int64_t>(array, allow_smtputf8, out, fault);
        case Values::string_view: return check_string_views(array, allow_smtputf8, out, fault);
        case Values::null: return check_all_null(array, out, fault);
    }
    return fail(fault, "unknown layout");
}

template <class Index>
bool spread_dictionary(const ArrowArray& array, const std::vector<std::uint8_t>& dictionary,
                       std::span<std::uint8_t> out, std::string& fault) {
    const void* indices = array.buffers[1];
    if (indices == nullptr) return fail(fault, "no indices buffer");
    const Validity validity = validity_of(array);
    const auto size = static_cast<std::uint64_t>(dictionary.size());
    for (std::int64_t i = 0; i < array.length; ++i) {
        if (!validity.present(i)) {
            out[static_cast<std::size_t>(i)] = kMissing;
            continue;
        }
        const Index index = load<Index>(indices, array.offset + i);
        // A negative signed index converts to a huge unsigned one, out of range like any other.
        if (static_cast<std::uint64_t>(index) >= size) {
            return fail(fault, "dictionary index of item " + std::to_string(i) + " out of range");
        }
        out[static_cast<std::size_t>(i)] = dictionary[static_cast<std::size_t>(index)];
    }
    return true;
}

bool check_dictionary_chunk(const ArrowStringColumn& column, const ArrowArray& array,
                            bool allow_smtputf8, std::span<std::uint8_t> out, std::string& fault) {
    if (!check_frame(array, 2, false, column.index_bytes, out, fault)) return false;
    if (array.dictionary == nullptr) return fail(fault, "dictionary column without a dictionary");
    const ArrowArray& values = *array.dictionary;
    // The room for the dictionary's verdicts is sized by its length, which only the producer
    // vouches for: a length no buffer could have is a fault, and room that cannot be had
    // is std::bad_alloc for the caller.
    if (!check_extent(values, item_bytes(column.values), fault)) {
        return fail(fault, "dictionary: " + fault);
    }
    // Each dictionary value is checked once; the indices then only look its verdict up.
    std::vector<std::uint8_t> dictionary(static_cast<std::size_t>(values.length));
    if (!check_values(column.values, values, allow_smtputf8, dictionary, fault)) {
        fault = "dictionary: " + fault;
        return false;
    }
    if (array.length == 0) return true;
    switch (column.index_bytes * (column.index_signed ? 1 : -1)) {
        case 1: return spread_dictionary<std::int8_t>(array, dictionary, out, fault);
        case -1: return spread_dictionary<std::uint8_t>(array, dictionary, out, fault);
        case 2: return spread_dictionary<std::int16_t>(array, dictionary, out, fault);
        case -2: return spread_dictionary<std::uint16_t>(array, dictionary, out, fault);
        case 4: return spread_dictionary<std::int32_t>(array, dictionary, out, fault);
        case -4: return spread_dictionary<std::uint32_t>(array, dictionary, out, fault);
        case 8: return spread_dictionary<std::int64_t>(array, dictionary, out, fault);
        case -8: return spread_dictionary<std::uint64_t>(array, dictionary, out, fault);
    }
    return fail(fault, "unknown index type");
}

}  // namespace

std::optional<ArrowStringColumn> read_string_column(const ArrowSchema& schema,
                                                    std::string& refusal) {
    const std::string_view format = format_of(schema);
    if (format.empty()) {
        refusal = "an Arrow schema without a format cannot be read";
        return std::nullopt;
    }
    if (schema.dictionary == nullptr) {
        if (const std::optional<Values> values = string_values(format)) {
            return ArrowStringColumn{*values};
        }
        if (format == "+s") {
            refusal =
                "an Arrow struct (a table or record batch) holds several columns; choose "
                "the one column of addresses and pass it alone";
        } else {
            refusal = "an Arrow column of type " + type_name(format) + std::string(kWanted);
        }
        return std::nullopt;
    }
    const std::string_view value_format = format_of(*schema.dictionary);
    const std::optional<Values> values =
        schema.dictionary->dictionary == nullptr ? string_values(value_format) : std::nullopt;
    const auto [index_bytes, index_signed] = index_type(format);
    if (!values || index_bytes == 0) {
        refusal = "an Arrow dictionary of " +
                  (schema.dictionary->dictionary != nullptr ? std::string("dictionary")
                                                            : type_name(value_format)) +
                  " values" + std::string(kWanted);
        return std::nullopt;
    }
    return ArrowStringColumn{*values, index_bytes, index_signed};
}

bool check_arrow_chunk(const ArrowStringColumn& column, const ArrowArray& array,
                       bool allow_smtputf8, std::span<std::uint8_t> out, std::string& fault) {
    if (column.index_bytes != 0) {
        return check_dictionary_chunk(column, array, allow_smtputf8, out, fault);
    }
    return check_values(column.values, array, allow_smtputf8, out, fault);
}

}  // namespace quillet
