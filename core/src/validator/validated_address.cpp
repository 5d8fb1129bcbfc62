/*
 * Fills and copies the single buffer behind a record, keeping one invariant: the heap holds the
 * texts exactly when their total exceeds kInlineCapacity, otherwise they lie in inline_.
 */
#include "validator/validated_address.h"

#include <utility>

#include "bytes.h"

namespace quillet {

ValidatedAddress::ValidatedAddress(std::string_view local_part, std::string_view domain,
                                   std::string_view normalized, std::string_view ascii_domain,
                                   bool smtputf8) {
    // make_room must run first, as it sets the layout and picks the buffer. A 4-byte local part
    // with an 11-byte domain, already normalized and ASCII, takes 16 + 16 + 11 = 43 bytes, so it
    // stays inline.
    char* out = put(
        make_room(Sizes{local_part.size(), domain.size(), normalized.size(), ascii_domain.size()},
                  smtputf8),
        local_part);
    *out++ = '@';
    out = put(out, domain);
    out = put(out, normalized);
    put(out, ascii_domain);
}

void ValidatedAddress::take_layout_and_allocate(const ValidatedAddress& other) {
    // Allocating before touching layout_ means a throwing new leaves the record as it was.
    heap_.reset(other.layout_.total > kInlineCapacity ? new char[other.layout_.total] : nullptr);
    layout_ = other.layout_;
}

ValidatedAddress::ValidatedAddress(const ValidatedAddress& other) {
    take_layout_and_allocate(other);
    put(buffer(), std::string_view(other.data(), other.layout_.total));
}

ValidatedAddress::ValidatedAddress(ValidatedAddress&& other) noexcept { *this = std::move(other); }

ValidatedAddress& ValidatedAddress::operator=(const ValidatedAddress& other) {
    // Self-assignment would free the heap buffer about to be copied.
    if (this != &other) {
        take_layout_and_allocate(other);
        put(buffer(), std::string_view(other.data(), other.layout_.total));
    }
    return *this;
}

ValidatedAddress& ValidatedAddress::operator=(ValidatedAddress&& other) noexcept {
    if (this == &other) return *this;
    heap_ = std::move(other.heap_);
    // The source becomes an empty record, so its accessors give empty views.
    layout_ = std::exchange(other.layout_, Layout{});
    // A heap buffer changed hands with the pointer; inline texts are copied.
    if (!heap_) put(inline_, std::string_view(other.inline_, layout_.total));
    return *this;
}

}  // namespace quillet
