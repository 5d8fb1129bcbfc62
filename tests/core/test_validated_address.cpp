#include "validator/validated_address.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

using quillet::ValidatedAddress;

void expect_fields(const ValidatedAddress& record) {
    EXPECT_EQ(record.original(), "J\u00f6rg@B\u00fccher.de");
    EXPECT_EQ(record.local_part(), "J\u00f6rg");
    EXPECT_EQ(record.domain(), "B\u00fccher.de");
    EXPECT_EQ(record.normalized(), "J\u00f6rg@xn--bcher-kva.de");
    EXPECT_EQ(record.ascii_domain(), "xn--bcher-kva.de");
    EXPECT_TRUE(record.smtputf8());
}

TEST(ValidatedAddress, FieldsComeBackFromTheOneBuffer) {
    // The parts live in temporaries: the record must hold copies, not views of its inputs.
    std::string local = "J\u00f6rg";
    std::string domain = "B\u00fccher.de";
    std::string normalized = "J\u00f6rg@xn--bcher-kva.de";
    std::string ascii = "xn--bcher-kva.de";
    const ValidatedAddress record(local, domain, normalized, ascii, true);
    local.assign(local.size(), 'x');
    domain.assign(domain.size(), 'x');
    normalized.assign(normalized.size(), 'x');
    ascii.assign(ascii.size(), 'x');
    expect_fields(record);
}

TEST(ValidatedAddress, CopiesAndMovesCarryTheirOwnText) {
    auto record = std::make_unique<ValidatedAddress>(
        "J\u00f6rg", "B\u00fccher.de", "J\u00f6rg@xn--bcher-kva.de", "xn--bcher-kva.de", true);
    const ValidatedAddress copy = *record;
    ValidatedAddress moved = std::move(*record);
    record.reset();
    expect_fields(copy);
    expect_fields(moved);
}

TEST(ValidatedAddress, ShortRecordFitsTheSmallBuffer) {
    // Small-string storage moves the bytes on a move; the views must follow.
    ValidatedAddress small("a", "b.c", "a@b.c", "b.c", false);
    const ValidatedAddress moved = std::move(small);
    EXPECT_EQ(moved.original(), "a@b.c");
    EXPECT_EQ(moved.local_part(), "a");
    EXPECT_EQ(moved.domain(), "b.c");
    EXPECT_EQ(moved.normalized(), "a@b.c");
    EXPECT_EQ(moved.ascii_domain(), "b.c");
    EXPECT_FALSE(moved.smtputf8());
}

// Records whose texts end just inside, exactly at and just beyond the inline buffer, and
// far beyond it: every copy and move must carry the texts, whichever storage holds them.
class ValidatedAddressStorage : public testing::TestWithParam<std::ptrdiff_t> {};

struct Parts {
    std::string local, domain, normalized, ascii;
};

// Parts whose texts total kInlineCapacity + `excess` bytes, each byte telling its field.
Parts parts_totalling(std::ptrdiff_t excess) {
    const auto total = static_cast<std::size_t>(
        static_cast<std::ptrdiff_t>(ValidatedAddress::kInlineCapacity) + excess);
    Parts parts{"L", "d.", "", "a."};
    const std::size_t fixed = parts.local.size() + 1 + parts.domain.size() + parts.ascii.size();
    parts.normalized = std::string(total - fixed, 'n');
    return parts;
}

void expect_parts(const ValidatedAddress& record, const Parts& parts) {
    EXPECT_EQ(record.original(), parts.local + "@" + parts.domain);
    EXPECT_EQ(record.local_part(), parts.local);
    EXPECT_EQ(record.domain(), parts.domain);
    EXPECT_EQ(record.normalized(), parts.normalized);
    EXPECT_EQ(record.ascii_domain(), parts.ascii);
    EXPECT_TRUE(record.smtputf8());
}

void expect_empty(const ValidatedAddress& record) {
    for (const std::string_view text : {record.original(), record.local_part(), record.domain(),
                                        record.normalized(), record.ascii_domain()}) {
        EXPECT_TRUE(text.empty());
    }
    EXPECT_FALSE(record.smtputf8());
}

TEST_P(ValidatedAddressStorage, CopiesMovesAndAssignmentsKeepTheTexts) {
    const Parts parts = parts_totalling(GetParam());
    ValidatedAddress record(parts.local, parts.domain, parts.normalized, parts.ascii, true);
    expect_parts(record, parts);

    const ValidatedAddress copy(record);
    ValidatedAddress copy_assigned("x", "y.z", "x@y.z", "y.z", false);
    copy_assigned = record;
    ValidatedAddress moved(std::move(record));
    expect_empty(record);  // NOLINT(bugprone-use-after-move): moved-from state is defined
    ValidatedAddress move_assigned;
    move_assigned = std::move(moved);
    expect_empty(moved);  // NOLINT(bugprone-use-after-move)
    expect_parts(copy, parts);
    expect_parts(copy_assigned, parts);
    expect_parts(move_assigned, parts);

    // A long record assigned over a short one, and the other way round.
    ValidatedAddress shrunk = move_assigned;
    shrunk = ValidatedAddress("x", "y.z", "x@y.z", "y.z", false);
    EXPECT_EQ(shrunk.normalized(), "x@y.z");
}

INSTANTIATE_TEST_SUITE_P(AroundTheInlineBuffer, ValidatedAddressStorage,
                         testing::Values(-1, 0, 1, 500), [](const auto& row) {
                             const auto past = row.param;
                             return past < 0 ? "minus_" + std::to_string(-past)
                                             : std::to_string(past);
                         });

TEST(ValidatedAddress, DefaultRecordIsEmpty) { expect_empty(ValidatedAddress()); }

}  // namespace
