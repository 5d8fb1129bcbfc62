// The Arrow column reader (read_string_column, check_arrow_chunk) on chunks built from the
// fuzz bytes: utf8, large_utf8, string_view and null columns, plain or dictionary-encoded,
// with any slice offset, validity bitmap, offsets, views, variadic buffers and indices.
//
// What the interface leaves unchecked is built to match (the bitmap, offsets, views and
// indices are as long as length and offset say, and the character data as long as the final
// offset or a view buffer's declared size say); everything the reader must check is taken
// from the bytes as they come. Every buffer is allocated at exactly that size, so a read past
// it is an AddressSanitizer report. The target keeps its own model of each row (null, or the
// byte range it names) and holds the reader to it:
//   - a chunk is either refused with a fault or given one verdict per row;
//   - a chunk that is well-formed by the Arrow format is never refused;
//   - a null row is kMissing, any other row the verdict fast_is_valid gives its bytes alone;
//   - a chunk is accepted only when every non-null row lies inside its buffer.
//
// Input layout (a byte past the end reads as 0):
//   byte 0: bits 0-1 value type (u, U, vu, n), bit 2 dictionary-encoded, bits 3-5 index
//           type (c C s S i I l L), bit 6 allow_smtputf8, bit 7 one buffer too few or too many
//           (where the count can show it)
//   values array: length % 41, offset % 13, flags (bit 0 a validity bitmap, bit 1 a null
//           character buffer), the bitmap's bytes, then by type:
//     u, U: the first offset (int8), then each further offset as a delta (int8) from the one
//           before, then the character data (as many bytes as the final offset, at most 4096)
//     vu:   the count of data buffers % 4, each one's size (one byte) and bytes, then 16 bytes per
//           view, as they come
//   dictionary indices (when encoded): length % 41, offset % 13, flags, bitmap, then each
//           index in its own width, as it comes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "lib/arrow_column.h"
#include "lib/batch_check.h"
#include "lib/fast_is_valid.h"

namespace {

using quillet::ArrowStringColumn;
using Values = ArrowStringColumn::Values;

constexpr std::int64_t kMaxCharacterData = 4096;

// Reads the fuzz bytes front to back; past the end every byte is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    template <class T>
    T take() {
        std::uint8_t raw[sizeof(T)];
        for (std::uint8_t& b : raw) b = byte();
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }

    void fill(std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = byte();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What one row of a chunk is, by the target's own reading of the buffers it built.
struct Row {
    bool null = false;
    bool inside = true;  // its bytes lie within the buffer they name
    std::string_view text;
};

// One array and everything it points to, each buffer at exactly its declared size.
struct Chunk {
    std::vector<std::unique_ptr<std::uint8_t[]>> owned;
    std::vector<const void*> buffers;
    ArrowArray array{};
    std::vector<Row> rows;
    bool well_formed = true;
    const std::uint8_t* validity = nullptr;

    std::uint8_t* allocate(std::size_t size) {
        owned.push_back(std::make_unique<std::uint8_t[]>(size));
        return owned.back().get();
    }
    std::uint8_t* filled(Input& in, std::size_t size) {
        std::uint8_t* buffer = allocate(size);
        in.fill(buffer, size);
        return buffer;
    }
    bool present(std::int64_t i) const {
        if (validity == nullptr) return true;
        const std::int64_t bit = array.offset + i;
        return ((validity[bit / 8] >> (bit % 8)) & 1) != 0;
    }
    // Frame fields and the validity bitmap; returns the flags byte for the layout to read.
    std::uint8_t start(Input& in) {
        array.length = in.byte() % 41;
        array.offset = in.byte() % 13;
        array.null_count = -1;  // unknown, as the interface allows
        const std::uint8_t flags = in.byte();
        if (flags & 1) {
            validity = filled(in, static_cast<std::size_t>(array.offset + array.length + 7) / 8);
        }
        buffers.push_back(validity);
        rows.resize(static_cast<std::size_t>(array.length));
        for (std::int64_t i = 0; i < array.length; ++i) rows[i].null = !present(i);
        return flags;
    }
    // The buffer array as the producer hands it over, with its count off by one when asked.
    void finish(bool wrong_count, Input& in) {
        if (wrong_count) {
            well_formed = false;
            if (in.byte() & 1 || buffers.empty()) {
                buffers.push_back(nullptr);
            } else {
                buffers.pop_back();
            }
        }
        array.n_buffers = static_cast<std::int64_t>(buffers.size());
        array.buffers = buffers.empty() ? nullptr : buffers.data();
    }
};

template <class Offset>
bool build_offsets(Chunk& chunk, std::uint8_t flags, Input& in) {
    const std::int64_t entries = chunk.array.offset + chunk.array.length + 1;
    auto* offsets = reinterpret_cast<Offset*>(chunk.allocate(entries * sizeof(Offset)));
    std::int64_t value = static_cast<std::int8_t>(in.byte());
    for (std::int64_t e = 0; e < entries; ++e) {
        if (e > 0) {
            const auto delta = static_cast<std::int8_t>(in.byte());
            chunk.well_formed = chunk.well_formed && delta >= 0;
            value += delta;
        }
        offsets[e] = static_cast<Offset>(value);
    }
    const std::int64_t last = value;
    if (last > kMaxCharacterData) return false;
    const auto size = static_cast<std::size_t>(last > 0 ? last : 0);
    const std::uint8_t* characters = chunk.filled(in, size);
    if (flags & 2) characters = nullptr;
    chunk.buffers.push_back(offsets);
    chunk.buffers.push_back(characters);

    const std::int64_t first = offsets[chunk.array.offset];
    chunk.well_formed = chunk.well_formed && first >= 0 && (characters != nullptr || last == first);
    for (std::int64_t i = 0; i < chunk.array.length; ++i) {
        Row& row = chunk.rows[i];
        const std::int64_t begin = offsets[chunk.array.offset + i];
        const std::int64_t end = offsets[chunk.array.offset + i + 1];
        row.inside = begin >= 0 && begin <= end && end <= static_cast<std::int64_t>(size) &&
                     (characters != nullptr || begin == end);
        if (row.inside && characters != nullptr) {
            row.text = std::string_view(reinterpret_cast<const char*>(characters) + begin,
                                        static_cast<std::size_t>(end - begin));
        }
    }
    return true;
}

void build_views(Chunk& chunk, std::uint8_t flags, Input& in) {
    const int data_buffers = in.byte() % 4;
    std::vector<const std::uint8_t*> data;
    auto* sizes =
        reinterpret_cast<std::int64_t*>(chunk.allocate(data_buffers * sizeof(std::int64_t)));
    for (int b = 0; b < data_buffers; ++b) {
        sizes[b] = in.byte();
        data.push_back(chunk.filled(in, static_cast<std::size_t>(sizes[b])));
    }
    if (flags & 2 && data_buffers > 0) data[0] = nullptr;
    const std::int64_t views = chunk.array.offset + chunk.array.length;
    const std::uint8_t* view_bytes = chunk.filled(in, static_cast<std::size_t>(views) * 16);
    chunk.buffers.push_back(view_bytes);
    for (const std::uint8_t* buffer : data) chunk.buffers.push_back(buffer);
    chunk.buffers.push_back(sizes);

    for (std::int64_t i = 0; i < chunk.array.length; ++i) {
        Row& row = chunk.rows[i];
        const std::uint8_t* view = view_bytes + (chunk.array.offset + i) * 16;
        std::int32_t fields[4];
        std::memcpy(fields, view, 16);
        const std::int32_t length = fields[0];
        if (length >= 0 && length <= 12) {
            row.text = std::string_view(reinterpret_cast<const char*>(view) + 4,
                                        static_cast<std::size_t>(length));
            continue;
        }
        const std::int32_t buffer = fields[2];
        const std::int32_t begin = fields[3];
        row.inside = length >= 0 && buffer >= 0 && buffer < data_buffers &&
                     data[buffer] != nullptr && begin >= 0 &&
                     std::int64_t{begin} + length <= sizes[buffer];
        if (row.inside) {
            row.text = std::string_view(reinterpret_cast<const char*>(data[buffer]) + begin,
                                        static_cast<std::size_t>(length));
        }
        // A null slot's view may hold anything.
        chunk.well_formed = chunk.well_formed && (row.inside || row.null);
    }
}

// Builds the values of a column of the given type; false when the bytes ask for more
// character data than the target allocates.
bool build_values(Chunk& chunk, Values values, bool wrong_count, Input& in) {
    const std::uint8_t flags = chunk.start(in);
    switch (values) {
        case Values::utf8:
            if (!build_offsets<std::int32_t>(chunk, flags, in)) return false;
            break;
        case Values::large_utf8:
            if (!build_offsets<std::int64_t>(chunk, flags, in)) return false;
            break;
        case Values::string_view: build_views(chunk, flags, in); break;
        case Values::null:
            // No buffers at all, not even a bitmap: every row is null.
            chunk.buffers.clear();
            for (Row& row : chunk.rows) row.null = true;
            break;
    }
    for (const Row& row : chunk.rows) {
        chunk.well_formed = chunk.well_formed && (row.inside || row.null);
    }
    // Only the buffer count tells how many data buffers a string view array has, so a
    // buffer more or less is detectable only with none: one less leaves no sizes buffer,
    // one more a null one. With data buffers the reader would take the last one for the
    // sizes, and no count check can tell.
    const bool spoil = wrong_count && values != Values::null &&
                       (values != Values::string_view || chunk.buffers.size() == 3);
    chunk.finish(spoil, in);
    return true;
}

template <class Index>
void build_indices(Chunk& indices, const Chunk& dictionary, bool wrong_count, Input& in) {
    indices.start(in);
    const std::int64_t entries = indices.array.offset + indices.array.length;
    auto* codes = reinterpret_cast<Index*>(indices.allocate(entries * sizeof(Index)));
    for (std::int64_t e = 0; e < entries; ++e) codes[e] = in.take<Index>();
    indices.buffers.push_back(codes);
    indices.finish(wrong_count, in);
    indices.well_formed = indices.well_formed && dictionary.well_formed;
    for (std::int64_t i = 0; i < indices.array.length; ++i) {
        Row& row = indices.rows[i];
        if (row.null) continue;
        const Index code = codes[indices.array.offset + i];
        // Out of range: marked outside, so that a chunk accepting it is a finding.
        if (code < 0 || static_cast<std::uint64_t>(code) >= dictionary.rows.size()) {
            row.inside = false;
            indices.well_formed = false;
            continue;
        }
        row = dictionary.rows[static_cast<std::size_t>(code)];
    }
}

constexpr const char* kValueFormats[] = {"u", "U", "vu", "n"};
constexpr const char* kIndexFormats[] = {"c", "C", "s", "S", "i", "I", "l", "L"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t head = in.byte();
    const int value_type = head & 3;
    const bool encoded = (head & 4) != 0;
    const int index_type = (head >> 3) & 7;
    const bool allow_smtputf8 = (head & 0x40) != 0;
    const bool wrong_count = (head & 0x80) != 0;

    // The schema goes through the reader like any producer's.
    ArrowSchema values_schema{};
    values_schema.format = kValueFormats[value_type];
    ArrowSchema schema{};
    schema.format = encoded ? kIndexFormats[index_type] : kValueFormats[value_type];
    schema.dictionary = encoded ? &values_schema : nullptr;
    std::string refusal;
    const std::optional<ArrowStringColumn> column = quillet::read_string_column(schema, refusal);
    FUZZ_CHECK(column.has_value());
    FUZZ_CHECK(column->index_bytes == (encoded ? 1 << (index_type / 2) : 0));

    // A dictionary's own buffer count is never spoiled, so a refusal names one cause.
    Chunk values;
    if (!build_values(values, column->values, wrong_count && !encoded, in)) return 0;
    Chunk indices;
    if (encoded) {
        switch (index_type) {
            case 0: build_indices<std::int8_t>(indices, values, wrong_count, in); break;
            case 1: build_indices<std::uint8_t>(indices, values, wrong_count, in); break;
            case 2: build_indices<std::int16_t>(indices, values, wrong_count, in); break;
            case 3: build_indices<std::uint16_t>(indices, values, wrong_count, in); break;
            case 4: build_indices<std::int32_t>(indices, values, wrong_count, in); break;
            case 5: build_indices<std::uint32_t>(indices, values, wrong_count, in); break;
            case 6: build_indices<std::int64_t>(indices, values, wrong_count, in); break;
            case 7: build_indices<std::uint64_t>(indices, values, wrong_count, in); break;
        }
        indices.array.dictionary = &values.array;
    }
    const Chunk& chunk = encoded ? indices : values;

    std::vector<std::uint8_t> out(static_cast<std::size_t>(chunk.array.length), 0xEE);
    std::string fault;
    const bool ok = quillet::check_arrow_chunk(*column, chunk.array, allow_smtputf8, out, fault);
    if (!ok) {
        FUZZ_CHECK(!fault.empty());
        FUZZ_CHECK(!chunk.well_formed);
        return 0;
    }
    FUZZ_CHECK(fault.empty());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Row& row = chunk.rows[i];
        if (row.null) {
            FUZZ_CHECK(out[i] == quillet::kMissing);
            continue;
        }
        FUZZ_CHECK(row.inside);
        const bool valid = quillet::fast_is_valid(row.text, allow_smtputf8);
        FUZZ_CHECK(out[i] == (valid ? quillet::kValid : quillet::kInvalid));
    }
    return 0;
}
