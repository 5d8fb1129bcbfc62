// The binding-error texts, including forms no entry point of the module reaches (several
// missing names).
#include "lib/parameter_table.h"

#include <gtest/gtest.h>

namespace {

using namespace quillet::python;

constexpr const char* kOne[] = {"email"};
constexpr const char* kFour[] = {"a", "b", "c", "d"};
constexpr const char* kFlag[] = {"allow_smtputf8"};

// In order: function name, class name or null, positional names, how many of those are required,
// and keyword-only names. A null class name leaves out the "EmailValidator." style of prefix.
constexpr ParameterTable kFunction{"is_valid", nullptr, kOne, 1, kFlag};
constexpr ParameterTable kConstructor{"__new__", "EmailValidator", kFour, 0, {}};
constexpr ParameterTable kThreeRequired{"f", nullptr, kFour, 3, {}};

// With fewer required than accepted names the text gives a range, as in "from 0 to 4"; when the
// two counts agree it gives one number. The verb follows the number given: "1 was", "2 were".
TEST(BindingMessages, TooManyPositional) {
    EXPECT_EQ(too_many_positional_message(kFunction, 2),
              "is_valid() takes 1 positional arguments but 2 were given");
    EXPECT_EQ(too_many_positional_message(kConstructor, 5),
              "EmailValidator.__new__() takes from 0 to 4 positional arguments but 5 were given");
    EXPECT_EQ(too_many_positional_message(ParameterTable{"g", nullptr, {}, 0, {}}, 1),
              "g() takes 0 positional arguments but 1 was given");
}

TEST(BindingMessages, KeywordErrors) {
    // The keyword itself goes in through %U, whole, whatever characters it holds.
    EXPECT_EQ(unexpected_keyword_format(kConstructor),
              "EmailValidator.__new__() got an unexpected keyword argument '%U'");
    EXPECT_EQ(multiple_values_message(kFunction, "email"),
              "is_valid() got multiple values for argument 'email'");
}

// Two names are joined by "and" alone; from three on there are commas, including one before "and".
// The singular "argument" is kept for a count of one.
TEST(BindingMessages, MissingNamesAreListedInEnglish) {
    struct Case {
        std::size_t count;
        const char* expected;
    };
    for (const Case& c : {
             Case{1, "f() missing 1 required positional argument: 'a'"},
             Case{2, "f() missing 2 required positional arguments: 'a' and 'b'"},
             Case{3, "f() missing 3 required positional arguments: 'a', 'b', and 'c'"},
             Case{4, "f() missing 4 required positional arguments: 'a', 'b', 'c', and 'd'"},
         }) {
        // The span holds the first c.count names. The last case passes four although the table
        // requires three, so the wording has to follow the span and not the table's count.
        EXPECT_EQ(
            missing_arguments_message(kThreeRequired, std::span<const char* const>(kFour, c.count)),
            c.expected);
    }
}

}  // namespace
