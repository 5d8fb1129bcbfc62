#include "validator/validated_address.h"

#include <cstring>
#include <utility>

namespace quillet {

namespace {

char* put(char* out, std::string_view text) noexcept {
    // memcpy with a null source is undefined even for zero bytes; an empty view may be one.
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

ValidatedAddress::ValidatedAddress(const Sizes& sizes, bool smtputf8)
    : total_size_(sizes.local_part + 1 + sizes.domain + sizes.normalized + sizes.ascii_domain),
      original_size_(sizes.local_part + 1 + sizes.domain),
      local_size_(sizes.local_part),
      domain_size_(sizes.domain),
      normalized_size_(sizes.normalized),
      ascii_size_(sizes.ascii_domain),
      smtputf8_(smtputf8) {
    // Default-initialised: every byte is written by the builder before it is read.
    if (total_size_ > kInlineCapacity) heap_.reset(new char[total_size_]);
}

ValidatedAddress::ValidatedAddress(std::string_view local_part, std::string_view domain,
                                   std::string_view normalized, std::string_view ascii_domain,
                                   bool smtputf8)
    : ValidatedAddress(Sizes{local_part.size(), domain.size(), normalized.size(),
                             ascii_domain.size()},
                       smtputf8) {
    char* out = put(text(), local_part);
    *out++ = '@';
    out = put(out, domain);
    out = put(out, normalized);
    put(out, ascii_domain);
}

void ValidatedAddress::take_sizes_and_allocate(const ValidatedAddress& other) {
    heap_.reset(other.total_size_ > kInlineCapacity ? new char[other.total_size_] : nullptr);
    total_size_ = other.total_size_;
    original_size_ = other.original_size_;
    local_size_ = other.local_size_;
    domain_size_ = other.domain_size_;
    normalized_size_ = other.normalized_size_;
    ascii_size_ = other.ascii_size_;
    smtputf8_ = other.smtputf8_;
}

void ValidatedAddress::clear() noexcept {
    heap_.reset();
    total_size_ = original_size_ = local_size_ = domain_size_ = normalized_size_ = ascii_size_ = 0;
    smtputf8_ = false;
}

ValidatedAddress::ValidatedAddress(const ValidatedAddress& other) {
    take_sizes_and_allocate(other);
    put(text(), std::string_view(other.data(), other.total_size_));
}

ValidatedAddress::ValidatedAddress(ValidatedAddress&& other) noexcept { *this = std::move(other); }

ValidatedAddress& ValidatedAddress::operator=(const ValidatedAddress& other) {
    if (this != &other) {
        take_sizes_and_allocate(other);
        put(text(), std::string_view(other.data(), other.total_size_));
    }
    return *this;
}

ValidatedAddress& ValidatedAddress::operator=(ValidatedAddress&& other) noexcept {
    if (this == &other) return *this;
    heap_ = std::move(other.heap_);
    total_size_ = other.total_size_;
    original_size_ = other.original_size_;
    local_size_ = other.local_size_;
    domain_size_ = other.domain_size_;
    normalized_size_ = other.normalized_size_;
    ascii_size_ = other.ascii_size_;
    smtputf8_ = other.smtputf8_;
    // A heap buffer changed hands with the pointer; inline texts are copied.
    if (!heap_) put(inline_, std::string_view(other.inline_, total_size_));
    other.clear();
    return *this;
}

}  // namespace quillet
