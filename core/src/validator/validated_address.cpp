#include "validator/validated_address.h"

namespace quillet {

ValidatedAddress::ValidatedAddress(std::string_view local_part, std::string_view domain,
                                   std::string_view normalized, std::string_view ascii_domain,
                                   bool smtputf8)
    : original_size_(local_part.size() + 1 + domain.size()),
      local_size_(local_part.size()),
      normalized_size_(normalized.size()),
      smtputf8_(smtputf8) {
    buffer_.reserve(original_size_ + normalized_size_ + ascii_domain.size());
    buffer_.append(local_part).append(1, '@').append(domain);
    buffer_.append(normalized).append(ascii_domain);
}

}  // namespace quillet
