// The domain check without materialising its ASCII form, for callers that copy the form
// straight into a buffer of their own (the record of full validation).
#pragma once

#include <optional>
#include <string_view>

#include "domain/idna_name_rules.h"
#include "unicode/str_units.h"

namespace quillet {

// Where the ASCII form of an accepted domain is found.
struct DomainForm {
    enum class Source : unsigned char {
        Literal,        // the domain text itself, brackets included, case as written
        LowerCaseName,  // the domain text itself, which holds no A-Z
        MixedCaseName,  // the domain text with A-Z turned into a-z
        Converted,      // `converted`, the output of the IDNA conversion
    };
    Source source = Source::Literal;
    ConvertedName converted;  // empty unless source is Converted

    // The size of the ASCII form of `domain`, the text this form was resolved from.
    std::size_t size(std::string_view domain) const noexcept {
        return source == Source::Converted ? converted.view().size() : domain.size();
    }
};

// Exactly the decisions of validate_domain, in its order, with the same kinds; the ASCII
// form is described rather than built whenever it is the domain text or its lower-casing.
// Fills `form` when the domain is accepted. `units`, when not null, are the code points of
// `domain` as a str holds them, which the IDNA conversion then reads instead of decoding it.
std::optional<ValidationErrorKind> resolve_domain(std::string_view domain, DomainForm& form,
                                                  const unicode::CodeUnitText* units = nullptr);

}  // namespace quillet
