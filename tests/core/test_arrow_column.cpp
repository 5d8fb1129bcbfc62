/*
 * Builds Arrow arrays and schemas by hand and checks how they are read and judged as columns of
 * addresses. The builders turn a list of optional texts into offset, view or dictionary-indexed
 * buffers; check runs check_arrow_chunk on them, and the verdicts are compared with expected,
 * which puts the same texts to fast_is_valid one at a time. The tables of malformed arrays start
 * from a well-formed one and spoil one thing in it, so a fault can be tied to that change. The
 * Arrow structs hold raw pointers, so the objects that own the buffers must stay alive and in
 * place during the call.
 */
#include "lib/arrow_column.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guard_page.h"
#include "lib/batch_check.h"
#include "lib/fast_is_valid.h"

namespace {

using quillet::ArrowStringColumn;
using quillet::check_arrow_chunk;
using quillet::fast_is_valid;
using quillet::read_string_column;
using Values = ArrowStringColumn::Values;
using Items = std::vector<std::optional<std::string_view>>;
using namespace std::string_view_literals;

// Plain ASCII of each tier and verdict, non-ASCII, an empty text and a long one (out of line
// in a string view array), with nulls between them.
const Items kItems = {
    "user@example.com"sv,  std::nullopt, "not-an-address"sv,
    "jos\xc3\xa9@ab.cd"sv, ""sv,         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@example.com"sv,
    std::nullopt,          "a@b.c"sv,    "user@m\xc3\xbcnchen.de"sv,
};

// Verdicts come from fast_is_valid, so these tests show that two paths agree, not which addresses
// are right. A null is tested for first because it has no text to dereference; an empty text is
// not a null and is judged like the others.
std::vector<std::uint8_t> expected(const Items& items, bool allow_smtputf8) {
    std::vector<std::uint8_t> verdicts;
    for (const auto& item : items) {
        verdicts.push_back(!item                                  ? quillet::kMissing
                           : fast_is_valid(*item, allow_smtputf8) ? quillet::kValid
                                                                  : quillet::kInvalid);
    }
    return verdicts;
}

// Owns the buffers of one array built by hand, as a producer would export it.
struct TestArray {
    std::vector<std::uint8_t> validity;
    std::vector<char> values;  // offsets, views or indices
    std::vector<std::string> data;
    std::vector<std::int64_t> sizes;
    std::vector<const void*> buffers;
    ArrowArray array{};

    // One bit an item, lowest bit first, set when the item is present; the size rounds up to whole
    // bytes. The nine kItems need (9 + 7) / 8 = 2 bytes: the nulls at 1 and 6 leave 0xBD in the
    // first, and item 8 sets bit 0 of the second.
    void set_validity(const Items& items) {
        validity.assign((items.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i]) validity[i / 8] |= static_cast<std::uint8_t>(1U << (i % 8));
        }
    }
    // Copies the value's bytes to the end, so one char vector serves offsets and indices of
    // different widths. Growth can move the storage, so finish must come after the last append.
    template <class T>
    void append_value(T value) {
        const auto at = values.size();
        values.resize(at + sizeof(T));
        std::memcpy(values.data() + at, &value, sizeof(T));
    }
    // The index counts elements of T, not items: as int32, element 4 is byte 16, the start of the
    // second 16-byte view. Overwriting in place leaves the pointers already given to the array
    // intact.
    template <class T>
    T* value_at(std::size_t index) {
        return reinterpret_cast<T*>(values.data()) + index;
    }
    // Keeps the pointer list here and points array.buffers at it, so a test that later sets
    // buffers[i] changes what the array shows. A copy of this object would still point into the
    // original's storage.
    ArrowArray& finish(std::vector<const void*> with_buffers) {
        buffers = std::move(with_buffers);
        array.n_buffers = static_cast<std::int64_t>(buffers.size());
        array.buffers = buffers.data();
        return array;
    }
};

// Writes one offset more than there are items; item i spans offsets i to i + 1. A null adds no
// characters and repeats the last offset, so kItems begins 0, 16, 16, 30.
template <class Offset>
void build_offsets(TestArray& built, const Items& items) {
    built.set_validity(items);
    built.data.emplace_back();
    built.append_value<Offset>(0);
    for (const auto& item : items) {
        if (item) built.data[0] += *item;
        built.append_value<Offset>(static_cast<Offset>(built.data[0].size()));
    }
    built.array.length = static_cast<std::int64_t>(items.size());
    // Pointers are taken only now, since appending may have moved the offsets and the characters.
    built.finish({built.validity.data(), built.values.data(), built.data[0].data()});
}

// Long texts alternate between two data buffers, so the buffer index of a view matters.
void build_views(TestArray& built, const Items& items) {
    built.set_validity(items);
    built.data.assign(2, std::string());
    built.values.reserve(items.size() * 16);
    std::size_t long_texts = 0;
    for (const auto& item : items) {
        // A null still needs a view, or later items would shift; it gets one of length 0, and only
        // its validity bit tells it from an empty text.
        const std::string_view text = item.value_or(""sv);
        const auto length = static_cast<std::int32_t>(text.size());
        char view[16] = {};
        std::memcpy(view, &length, 4);
        // Up to 12 bytes fit in the view itself, after the 4-byte length. A longer text leaves
        // only its first 4 bytes there, followed by its buffer index and its start in that buffer.
        if (text.size() <= 12) {
            std::memcpy(view + 4, text.data(), text.size());
        } else {
            // The start is the buffer's size before the text is appended. The four long texts of
            // kItems land in buffer 0 at 0, buffer 1 at 0, buffer 0 at 16 and buffer 1 at 14.
            const auto buffer = static_cast<std::int32_t>(long_texts++ % 2);
            const auto start = static_cast<std::int32_t>(built.data[buffer].size());
            built.data[buffer] += text;
            std::memcpy(view + 4, text.data(), 4);
            std::memcpy(view + 8, &buffer, 4);
            std::memcpy(view + 12, &start, 4);
        }
        built.values.insert(built.values.end(), view, view + 16);
    }
    for (const std::string& buffer : built.data) {
        built.sizes.push_back(static_cast<std::int64_t>(buffer.size()));
    }
    built.array.length = static_cast<std::int64_t>(items.size());
    built.finish({built.validity.data(), built.values.data(), built.data[0].data(),
                  built.data[1].data(), built.sizes.data()});
}

struct Check {
    bool ok;
    std::vector<std::uint8_t> verdicts;
    std::string fault;
};

Check check(const ArrowStringColumn& column, const ArrowArray& array, bool allow_smtputf8 = true) {
    Check result;
    // One verdict an item. A negative length, which some malformed cases set, gets no room: cast
    // to size_t it would ask for an enormous vector and fail before check_arrow_chunk ran.
    result.verdicts.resize(array.length > 0 ? static_cast<std::size_t>(array.length) : 0);
    result.ok = check_arrow_chunk(column, array, allow_smtputf8, result.verdicts, result.fault);
    return result;
}

// A schema whose dictionary, and that dictionary's own, exist when their formats are given.
struct SchemaChain {
    ArrowSchema inner{};
    ArrowSchema values{};
    ArrowSchema schema{};

    SchemaChain(const char* format, const char* dictionary, const char* inner_dictionary) {
        inner.format = inner_dictionary;
        values.format = dictionary;
        values.dictionary = inner_dictionary != nullptr ? &inner : nullptr;
        schema.format = format;
        schema.dictionary = dictionary != nullptr ? &values : nullptr;
    }
    // The dictionary pointers lead to members of this same object, so a copy would refer to the
    // chain it was copied from.
    SchemaChain(const SchemaChain&) = delete;
    SchemaChain& operator=(const SchemaChain&) = delete;
};

TEST(ReadStringColumn, AcceptsStringsAndDictionariesOfStrings) {
    struct Row {
        const char* format;
        const char* dictionary;  // format of the dictionary's values, or null
        Values values;
        int index_bytes;
        bool index_signed;
        const char* why;
    };
    // Without a dictionary, index_bytes is 0. With one, the outer format describes the indices and
    // the dictionary's format the values: "c" over "u" means utf8 values behind signed 1-byte
    // indices.
    const Row rows[] = {
        {"u", nullptr, Values::utf8, 0, false, "32-bit offsets"},
        {"U", nullptr, Values::large_utf8, 0, false, "64-bit offsets"},
        {"vu", nullptr, Values::string_view, 0, false, "views"},
        {"n", nullptr, Values::null, 0, false, "a column of nulls only"},
        {"c", "u", Values::utf8, 1, true, "pandas categorical codes are int8"},
        {"I", "U", Values::large_utf8, 4, false, "unsigned indices"},
        {"l", "vu", Values::string_view, 8, true, "widest indices, view values"},
    };
    for (const Row& row : rows) {
        const SchemaChain chain(row.format, row.dictionary, nullptr);
        std::string refusal;
        const auto column = read_string_column(chain.schema, refusal);
        ASSERT_TRUE(column.has_value()) << row.why << ": " << refusal;
        EXPECT_EQ(column->values, row.values) << row.why;
        EXPECT_EQ(column->index_bytes, row.index_bytes) << row.why;
        EXPECT_EQ(column->index_signed, row.index_signed) << row.why;
    }
}

TEST(ReadStringColumn, RefusalNamesTheType) {
    struct Row {
        const char* format;
        const char* dictionary;
        const char* nested;  // format of a dictionary inside the dictionary, or null
        const char* names;
        const char* why;
    };
    // The names field is a fragment the refusal must contain, so the wording around it is free to
    // change. In "c" over "c" over "u" the values are themselves dictionary-encoded, and the
    // refusal must say so instead of calling them int8.
    const Row rows[] = {
        {"l", nullptr, nullptr, "type int64", "numbers"},
        {"z", nullptr, nullptr, "type binary", "bytes are not text"},
        {"vz", nullptr, nullptr, "type binary_view", "bytes as views"},
        {"tsu:UTC", nullptr, nullptr, "type timestamp", "named by prefix"},
        {"+l", nullptr, nullptr, "type list", "nested strings"},
        {"+s", nullptr, nullptr, "choose the one column", "a table arrives as a struct"},
        {"?x", nullptr, nullptr, "format '?x'", "unknown formats shown as they are"},
        {"c", "l", nullptr, "dictionary of int64 values", "categorical of numbers"},
        {"u", "u", nullptr, "dictionary of utf8 values", "indices must be integers"},
        {"c", "c", "u", "dictionary of dictionary values", "nested dictionaries"},
        {"", nullptr, nullptr, "without a format", "empty format"},
    };
    for (const Row& row : rows) {
        const SchemaChain chain(row.format, row.dictionary, row.nested);
        std::string refusal;
        EXPECT_FALSE(read_string_column(chain.schema, refusal).has_value()) << row.why;
        EXPECT_NE(refusal.find(row.names), std::string::npos) << row.why << ": " << refusal;
    }
    // Value-initialised, so its format is a null pointer, a separate case from the empty string in
    // the table.
    ArrowSchema no_format{};
    std::string refusal;
    EXPECT_FALSE(read_string_column(no_format, refusal).has_value());
}

TEST(CheckArrowChunk, OffsetColumnsEqualOneByOne) {
    for (const bool flag : {true, false}) {
        TestArray utf8;
        build_offsets<std::int32_t>(utf8, kItems);
        EXPECT_EQ(check({Values::utf8}, utf8.array, flag).verdicts, expected(kItems, flag));
        TestArray large;
        build_offsets<std::int64_t>(large, kItems);
        EXPECT_EQ(check({Values::large_utf8}, large.array, flag).verdicts, expected(kItems, flag));
    }
}

TEST(CheckArrowChunk, StringViewsEqualOneByOne) {
    for (const bool flag : {true, false}) {
        TestArray views;
        build_views(views, kItems);
        const Check result = check({Values::string_view}, views.array, flag);
        EXPECT_TRUE(result.ok) << result.fault;
        EXPECT_EQ(result.verdicts, expected(kItems, flag));
    }
}

TEST(CheckArrowChunk, SliceStartsAtTheArrayOffset) {
    // The offset applies to the validity bits and to the offsets or views alike; 3 is not a
    // multiple of 8, so a bitmap read without it would be shifted.
    const Items tail(kItems.begin() + 3, kItems.end());
    TestArray utf8;
    build_offsets<std::int32_t>(utf8, kItems);
    // The length counts items from the offset on, so it shrinks too: 9 - 3 leaves items 3 to 8,
    // whose validity bits run over into the second byte.
    utf8.array.offset = 3;
    utf8.array.length -= 3;
    EXPECT_EQ(check({Values::utf8}, utf8.array).verdicts, expected(tail, true));
    TestArray views;
    build_views(views, kItems);
    views.array.offset = 3;
    views.array.length -= 3;
    EXPECT_EQ(check({Values::string_view}, views.array).verdicts, expected(tail, true));
}

TEST(CheckArrowChunk, AbsentBitmapMeansNoNulls) {
    const Items items = {"a@b.c"sv, "nope"sv};
    TestArray utf8;
    build_offsets<std::int32_t>(utf8, items);
    // array.buffers points at this vector, so clearing the entry takes the bitmap away from the
    // finished array.
    utf8.buffers[0] = nullptr;
    EXPECT_EQ(check({Values::utf8}, utf8.array).verdicts, expected(items, true));
}

TEST(CheckArrowChunk, EmptyChunkNeedsNoBuffers) {
    ArrowArray empty{};
    const void* none[3] = {nullptr, nullptr, nullptr};
    empty.n_buffers = 3;
    empty.buffers = none;
    const Check result = check({Values::utf8}, empty);
    EXPECT_TRUE(result.ok) << result.fault;
    EXPECT_TRUE(result.verdicts.empty());
}

TEST(CheckArrowChunk, EmptyTextsNeedNoCharacterBuffer) {
    // A slice of empty strings whose offsets do not start at 0, from a producer that left
    // out the character buffer: no text is read, and none may be located off a null pointer
    // (UBSan builds report that).
    const std::int64_t offsets[] = {0, 13, 13, 13};
    const void* buffers[] = {nullptr, offsets, nullptr};
    ArrowArray array{};
    // The two items use offsets 1 to 3, so both span 13 to 13. They are present but empty, hence
    // invalid and not missing.
    array.length = 2;
    array.offset = 1;
    array.n_buffers = 3;
    array.buffers = buffers;
    const Check result = check({Values::large_utf8}, array);
    EXPECT_TRUE(result.ok) << result.fault;
    EXPECT_EQ(result.verdicts, (std::vector<std::uint8_t>(2, quillet::kInvalid)));
}

TEST(CheckArrowChunk, NullColumnIsAllMissing) {
    ArrowArray nulls{};
    nulls.length = 3;
    EXPECT_EQ(check({Values::null}, nulls).verdicts,
              (std::vector<std::uint8_t>(3, quillet::kMissing)));
}

// Dictionary {valid, null, invalid, non-ASCII} and indices that reuse every entry, with a null
// index between them.
struct DictionaryColumn {
    Items dictionary_items = {"user@example.com"sv, std::nullopt, "nope"sv, "jos\xc3\xa9@ab.cd"sv};
    TestArray dictionary;
    TestArray indices;
    // Two routes lead to a missing verdict: slot 2 has a null index, and slot 3 holds index 1,
    // whose dictionary entry is null.
    std::vector<std::optional<int>> codes = {0, 2, std::nullopt, 1, 3, 0, 3, 2};

    // Call it once an object, since the buffers are appended to. The object must then stay where
    // it is, because the indices array points at its dictionary member.
    template <class Index>
    DictionaryColumn& build() {
        build_offsets<std::int32_t>(dictionary, dictionary_items);
        Items present;
        for (const auto& code : codes) {
            // A null slot gets 99, far past the four entries, so using it in spite of the validity
            // bit would show as a fault. It still fits in int8, the narrowest index type used
            // here.
            indices.append_value<Index>(static_cast<Index>(code.value_or(99)));
            present.push_back(code ? std::optional("x"sv) : std::nullopt);
        }
        indices.set_validity(present);
        indices.array.length = static_cast<std::int64_t>(codes.size());
        indices.finish({indices.validity.data(), indices.values.data()});
        indices.array.dictionary = &dictionary.array;
        return *this;
    }
    // Looks the codes up to rebuild the column as a reader sees it; a null index and a null entry
    // both come out as null.
    Items spread() const {
        Items items;
        for (const auto& code : codes) {
            items.push_back(code ? dictionary_items[static_cast<std::size_t>(*code)]
                                 : std::nullopt);
        }
        return items;
    }
};

TEST(CheckArrowChunk, DictionaryVerdictsSpreadOverIndices) {
    for (const bool flag : {true, false}) {
        DictionaryColumn int8;
        int8.build<std::int8_t>();
        EXPECT_EQ(check({Values::utf8, 1, true}, int8.indices.array, flag).verdicts,
                  expected(int8.spread(), flag));
        DictionaryColumn uint32;
        uint32.build<std::uint32_t>();
        EXPECT_EQ(check({Values::utf8, 4, false}, uint32.indices.array, flag).verdicts,
                  expected(uint32.spread(), flag));
    }
    DictionaryColumn sliced;
    sliced.build<std::int16_t>();
    // The offset moves along the indices and not the dictionary, so index 0 still means the first
    // entry. This slice begins on the null slot.
    sliced.indices.array.offset = 2;
    sliced.indices.array.length -= 2;
    const Items all = sliced.spread();
    EXPECT_EQ(check({Values::utf8, 2, true}, sliced.indices.array).verdicts,
              expected(Items(all.begin() + 2, all.end()), true));
}

// Each row breaks one rule of a well-formed array; the chunk must stop with a fault that says
// what broke, without reading out of bounds (AddressSanitizer builds would report it).
TEST(CheckArrowChunk, MalformedArraysAreFaultsNotReads) {
    struct Row {
        const char* why;
        Values values;
        std::function<void(TestArray&)> spoil;
        const char* fault;
    };
    // Both texts are longer than 12 bytes, so build_views puts item 0 in data buffer 0 and item 1
    // in data buffer 1; spoiling a buffer or view then faults a known item.
    const Items items = {"user@example.com"sv,
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@example.com"sv};
    // The huge offsets hit different limits: INT64_MAX - 1 plus 2 items overflows the sum, while
    // 2^61 does not but makes 2^63 bytes at 4 an offset, as 2^59 does at 16 a view. In the view
    // rows, 4 + 2 and 4 + 3 are the int32 elements with item 1's buffer index and start.
    const Row rows[] = {
        {"negative length", Values::utf8, [](TestArray& a) { a.array.length = -1; }, "negative"},
        {"negative offset", Values::utf8, [](TestArray& a) { a.array.offset = -2; }, "negative"},
        {"offset + length overflows", Values::utf8,
         [](TestArray& a) { a.array.offset = INT64_MAX - 1; }, "overflow"},
        {"offsets beyond the address space", Values::utf8,
         [](TestArray& a) { a.array.offset = std::int64_t{1} << 61; },
         "length or offset out of range"},
        {"views beyond the address space", Values::string_view,
         [](TestArray& a) { a.array.offset = std::int64_t{1} << 59; },
         "length or offset out of range"},
        {"too few buffers for utf8", Values::utf8, [](TestArray& a) { a.array.n_buffers = 2; },
         "buffers"},
        {"no buffer array", Values::utf8, [](TestArray& a) { a.array.buffers = nullptr; },
         "no buffer array"},
        {"offsets buffer missing", Values::utf8, [](TestArray& a) { a.buffers[1] = nullptr; },
         "no offsets"},
        {"character data missing", Values::utf8, [](TestArray& a) { a.buffers[2] = nullptr; },
         "no character data"},
        {"first offset negative", Values::utf8,
         [](TestArray& a) { *a.value_at<std::int32_t>(0) = -4; }, "out of order"},
        {"final offset before the first", Values::utf8,
         [](TestArray& a) { *a.value_at<std::int32_t>(2) = -1; }, "out of order"},
        {"an item ends past the final offset", Values::utf8,
         [](TestArray& a) { *a.value_at<std::int32_t>(1) = 1000; }, "item 0 out of range"},
        {"an item ends before it starts", Values::large_utf8,
         [](TestArray& a) {
             *a.value_at<std::int64_t>(0) = 10;
             *a.value_at<std::int64_t>(1) = 5;
         },
         "item 0 out of range"},
        {"views buffer missing", Values::string_view, [](TestArray& a) { a.buffers[1] = nullptr; },
         "no views"},
        {"sizes buffer missing", Values::string_view, [](TestArray& a) { a.buffers[4] = nullptr; },
         "no buffer sizes"},
        {"view names a buffer that does not exist", Values::string_view,
         [](TestArray& a) { *a.value_at<std::int32_t>(4 + 2) = 2; }, "view of item 1"},
        {"view names a negative buffer", Values::string_view,
         [](TestArray& a) { *a.value_at<std::int32_t>(4 + 2) = -1; }, "view of item 1"},
        {"view runs past its buffer's size", Values::string_view,
         [](TestArray& a) { *a.value_at<std::int32_t>(4 + 3) = 1; }, "view of item 1"},
        {"view with a negative length", Values::string_view,
         [](TestArray& a) { *a.value_at<std::int32_t>(4) = -20; }, "view of item 1"},
        {"view buffer whose pointer is null", Values::string_view,
         [](TestArray& a) { a.buffers[2] = nullptr; }, "view of item 0"},
    };
    for (const Row& row : rows) {
        TestArray built;
        if (row.values == Values::utf8) build_offsets<std::int32_t>(built, items);
        if (row.values == Values::large_utf8) build_offsets<std::int64_t>(built, items);
        if (row.values == Values::string_view) build_views(built, items);
        // Spoiling follows the build, so the edits are seen through the pointers finish has set.
        row.spoil(built);
        const Check result = check({row.values}, built.array);
        EXPECT_FALSE(result.ok) << row.why;
        EXPECT_NE(result.fault.find(row.fault), std::string::npos)
            << row.why << ": " << result.fault;
    }
}

TEST(CheckArrowChunk, MalformedDictionariesAreFaults) {
    struct Row {
        const char* why;
        std::function<void(DictionaryColumn&)> spoil;
        const char* fault;
    };
    // The indices are int8, and 4 is the first index past the four entries. Faults in the values
    // carry a "dictionary: " prefix, which tells a bad dictionary length from a bad length of the
    // indices.
    const Row rows[] = {
        {"index past the dictionary",
         [](DictionaryColumn& d) { *d.indices.value_at<std::int8_t>(1) = 4; }, "index of item 1"},
        {"negative index", [](DictionaryColumn& d) { *d.indices.value_at<std::int8_t>(0) = -1; },
         "index of item 0"},
        {"no dictionary", [](DictionaryColumn& d) { d.indices.array.dictionary = nullptr; },
         "without a dictionary"},
        {"no indices buffer", [](DictionaryColumn& d) { d.indices.buffers[1] = nullptr; },
         "no indices"},
        {"broken dictionary values", [](DictionaryColumn& d) { d.dictionary.buffers[1] = nullptr; },
         "dictionary: no offsets"},
        {"dictionary of negative length",
         [](DictionaryColumn& d) { d.dictionary.array.length = -1; }, "dictionary: negative"},
        // Refused before room for its verdicts is asked for: none could be had.
        {"dictionary longer than any offsets buffer",
         [](DictionaryColumn& d) { d.dictionary.array.length = std::int64_t{1} << 62; },
         "dictionary: length or offset out of range"},
    };
    for (const Row& row : rows) {
        DictionaryColumn column;
        column.build<std::int8_t>();
        row.spoil(column);
        const Check result = check({Values::utf8, 1, true}, column.indices.array);
        EXPECT_FALSE(result.ok) << row.why;
        EXPECT_NE(result.fault.find(row.fault), std::string::npos)
            << row.why << ": " << result.fault;
    }
    // An index under a null slot is never read: producers leave garbage there.
    DictionaryColumn column;
    // The build left 99 in slot 2, an index with no entry, and the chunk must still pass.
    column.build<std::int8_t>();
    EXPECT_TRUE(check({Values::utf8, 1, true}, column.indices.array).ok);
}

TEST(CheckArrowChunk, CharacterDataEndingAtAGuardPageIsNeverOverread) {
    quillet::testing_support::GuardPage page;
    ASSERT_TRUE(page.ready());
    // The final offset says the data holds 16 bytes; an item claiming 40 must be refused
    // before its bytes are read, or the read runs into the inaccessible page.
    const std::string_view data = page.place("user@example.com");
    // Item 1 spans 16 to 40 although the final offset is 16. Item 2, from 40 back to 16, is broken
    // as well, but the fault must name item 1.
    const std::int32_t offsets[] = {0, 16, 40, 16};
    const void* buffers[] = {nullptr, offsets, data.data()};
    ArrowArray array{};
    array.length = 3;
    array.n_buffers = 3;
    array.buffers = buffers;
    const Check result = check({Values::utf8}, array);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.fault.find("item 1"), std::string::npos) << result.fault;

    // A view within its buffer's declared size is read up to that size and no further.
    const std::string_view long_text =
        page.place("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@example.com");
    const std::int64_t sizes[] = {static_cast<std::int64_t>(long_text.size())};
    // Zero bytes for the buffer index and start name the beginning of the first data buffer. The
    // 4-byte prefix stays zero too and does not match the text, so a valid verdict has to come
    // from the buffer.
    char view[16] = {};
    const auto length = static_cast<std::int32_t>(long_text.size());
    std::memcpy(view, &length, 4);
    const void* view_buffers[] = {nullptr, view, long_text.data(), sizes};
    ArrowArray views{};
    views.length = 1;
    views.n_buffers = 4;
    views.buffers = view_buffers;
    EXPECT_EQ(check({Values::string_view}, views).verdicts,
              (std::vector<std::uint8_t>{quillet::kValid}));
    // Starting one byte later with the same length puts the end one byte past the declared size.
    const std::int32_t past_end = 1;
    std::memcpy(view + 12, &past_end, 4);
    EXPECT_FALSE(check({Values::string_view}, views).ok);
}

}  // namespace
