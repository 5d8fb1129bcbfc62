#include "validator/validated_address.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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
    auto record = std::make_unique<ValidatedAddress>("J\u00f6rg", "B\u00fccher.de",
                                                     "J\u00f6rg@xn--bcher-kva.de",
                                                     "xn--bcher-kva.de", true);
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

}  // namespace
