/*
 * Pins down the numbers and texts of ValidationErrorKind. A table pairs each listed kind with its
 * integer value and message, and a parameterised test checks the cast, message() and the stream
 * operator against each row. Two plain tests cover the enum's size, the makeup of Outcome, and the
 * fault thrown for values past the table.
 */
#include "error_kind.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string_view>
#include <type_traits>
#include <variant>

#include "case_name.h"
#include "internal_fault.h"
#include "outcome.h"

namespace {

using quillet::ValidationErrorKind;

struct KindCase {
    ValidationErrorKind kind;
    int value;
    std::string_view message;
};

class ErrorKindTable : public testing::TestWithParam<KindCase> {};

TEST_P(ErrorKindTable, MessageAndDisplay) {
    const KindCase& c = GetParam();
    // Checks the number itself, so reordering the enumerators fails here even if every message
    // still matches its kind.
    EXPECT_EQ(static_cast<int>(c.kind), c.value);
    EXPECT_EQ(quillet::message(c.kind), c.message);
    std::ostringstream out;
    out << c.kind;
    EXPECT_EQ(out.str(), c.message) << "display form is the bare message";
}

// The rows are written by hand: a new kind is covered only once it has its own row here.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ErrorKindTable,
    testing::Values(
        KindCase{ValidationErrorKind::Empty, 0, "The email address is empty"},
        KindCase{ValidationErrorKind::MissingAt, 1, "The email address is missing an '@' sign"},
        KindCase{ValidationErrorKind::TooManyAt, 2, "The email address has too many '@' signs"},
        KindCase{ValidationErrorKind::LeadingDot, 3,
                 "The email address cannot start with a period"},
        KindCase{ValidationErrorKind::TrailingDot, 4, "The email address cannot end with a period"},
        KindCase{ValidationErrorKind::ConsecutiveDots, 5,
                 "The email address cannot have two periods in a row"},
        KindCase{ValidationErrorKind::LocalTooLong, 6, "The local part (before '@') is too long"},
        KindCase{ValidationErrorKind::DomainTooLong, 7, "The domain is too long"},
        KindCase{ValidationErrorKind::InvalidDomain, 8, "The domain is not valid"},
        KindCase{ValidationErrorKind::InvalidCharacter, 9,
                 "Invalid character in the email address"},
        KindCase{ValidationErrorKind::Invalid, 10, "The email address is not valid"}),
    quillet::testing_support::named_by<&KindCase::message>);

// Both checks run at compile time, so a break stops the build instead of failing a test.
TEST(ErrorKind, StoredInOneByte) {
    static_assert(sizeof(ValidationErrorKind) == 1);
    static_assert(std::is_same_v<quillet::Outcome<int>, std::variant<int, ValidationErrorKind>>);
}

TEST(ErrorKind, ValueOutsideTheEnumerationIsAnInternalFault) {
    // 11 is the first value after Invalid, which is 10; 255 is the largest an unsigned byte holds.
    EXPECT_THROW(quillet::message(static_cast<ValidationErrorKind>(11)), quillet::InternalFault);
    EXPECT_THROW(quillet::message(static_cast<ValidationErrorKind>(255)), quillet::InternalFault);
}

}  // namespace
