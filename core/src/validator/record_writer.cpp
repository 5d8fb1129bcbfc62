#include "validator/record_writer.h"

#include <cstring>

#include "bytes.h"
#include "domain/ascii_name.h"

namespace quillet {

namespace {

constexpr std::string_view kIpv6LiteralStart = "[IPv6:";

// The domain as it appears in `normalized`, written to `out`: ASCII letters lower-cased,
// except the tag of an IPv6 literal, whose exact case is what makes it a literal at all.
void put_normalized_domain(char* out, std::string_view ascii_domain) noexcept {
    if (ascii_domain.starts_with(kIpv6LiteralStart)) {
        out = put(out, kIpv6LiteralStart);
        ascii_domain.remove_prefix(kIpv6LiteralStart.size());
    }
    copy_ascii_lower(out, ascii_domain);
}

}  // namespace

void RecordWriter::write_normalized(char* out, std::string_view normalized_local,
                                    std::string_view domain, const DomainForm& form) noexcept {
    using Source = DomainForm::Source;
    const std::size_t ascii_size = form.size(domain);
    out = put(out, normalized_local);
    *out++ = '@';
    char* const ascii_out = out + ascii_size;
    switch (form.source) {
        case Source::LowerCaseName:
            put(out, domain);
            put(ascii_out, domain);
            break;
        case Source::MixedCaseName:
            copy_ascii_lower(out, domain);
            std::memcpy(ascii_out, out, ascii_size);
            break;
        case Source::Literal:
            put_normalized_domain(out, domain);
            put(ascii_out, domain);
            break;
        case Source::Converted:
            // IDNA output is lower-case already: mapping lowers A to Z, and Punycode digits
            // are written in lower case.
            put(out, form.converted.view());
            put(ascii_out, form.converted.view());
            break;
    }
}

}  // namespace quillet
