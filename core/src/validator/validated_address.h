// The record of a successful full validation.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace quillet {

// Six fields: five texts and a flag. The texts share one buffer laid out as
//   original | normalized | ascii_domain
// where `original` is `local_part` "@" `domain`. The buffer lives inside the record when it
// fits, so the record of a typical address needs no allocation of its own; a longer one
// takes exactly one. Every accessor returns a view into the record, valid while the record
// lives and is not moved from or assigned to.
class ValidatedAddress {
public:
    // The byte counts of the parts, for a record whose texts are written in place.
    struct Sizes {
        std::size_t local_part;
        std::size_t domain;
        std::size_t normalized;
        std::size_t ascii_domain;
    };

    // Texts of up to this many bytes in all are stored inline: room for an address of
    // about 60 bytes with its normalized form and ASCII domain.
    static constexpr std::size_t kInlineCapacity = 144;

    ValidatedAddress() noexcept = default;

    // Builds the record from its parts; `local_part` "@" `domain` is the trimmed address.
    ValidatedAddress(std::string_view local_part, std::string_view domain,
                     std::string_view normalized, std::string_view ascii_domain, bool smtputf8);

    // A record with room for texts of these sizes, left unwritten: the caller fills all of
    // text() (original, normalized, then ascii_domain; the '@' of the original included)
    // before reading any field.
    ValidatedAddress(const Sizes& sizes, bool smtputf8);

    ValidatedAddress(const ValidatedAddress& other);
    ValidatedAddress(ValidatedAddress&& other) noexcept;
    ValidatedAddress& operator=(const ValidatedAddress& other);
    ValidatedAddress& operator=(ValidatedAddress&& other) noexcept;
    ~ValidatedAddress() = default;

    std::string_view original() const noexcept { return view(0, original_size_); }
    std::string_view local_part() const noexcept { return view(0, local_size_); }
    std::string_view domain() const noexcept { return view(local_size_ + 1, domain_size_); }
    std::string_view normalized() const noexcept { return view(original_size_, normalized_size_); }
    std::string_view ascii_domain() const noexcept {
        return view(total_size_ - ascii_size_, ascii_size_);
    }
    bool smtputf8() const noexcept { return smtputf8_; }

    // The whole buffer, writable: total_size() bytes.
    char* text() noexcept { return heap_ ? heap_.get() : inline_; }
    std::size_t total_size() const noexcept { return total_size_; }

private:
    const char* data() const noexcept { return heap_ ? heap_.get() : inline_; }
    std::string_view view(std::size_t start, std::size_t size) const noexcept {
        return std::string_view(data() + start, size);
    }
    // Sizes taken from `other` and a buffer of that size, contents unwritten.
    void take_sizes_and_allocate(const ValidatedAddress& other);
    void clear() noexcept;

    std::unique_ptr<char[]> heap_;
    std::size_t total_size_ = 0;
    std::size_t original_size_ = 0;
    std::size_t local_size_ = 0;
    std::size_t domain_size_ = 0;
    std::size_t normalized_size_ = 0;
    std::size_t ascii_size_ = 0;
    bool smtputf8_ = false;
    char inline_[kInlineCapacity];
};

}  // namespace quillet
