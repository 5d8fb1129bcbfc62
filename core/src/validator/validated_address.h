// The record of a successful full validation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet {

// Six fields: five texts and a flag. The texts share one owned buffer laid out as
//   original | normalized | ascii_domain
// where `original` is `local_part` "@" `domain`, so a record costs one allocation at most
// (none when it fits the small-string buffer). Every accessor returns a view into the
// record, valid while the record lives and is not moved from.
class ValidatedAddress {
public:
    ValidatedAddress() = default;

    // Builds the record from its parts; `local_part` "@" `domain` is the trimmed address.
    ValidatedAddress(std::string_view local_part, std::string_view domain,
                     std::string_view normalized, std::string_view ascii_domain, bool smtputf8);

    std::string_view original() const noexcept { return view(0, original_size_); }
    std::string_view local_part() const noexcept { return view(0, local_size_); }
    std::string_view domain() const noexcept {
        return view(local_size_ + 1, original_size_ - local_size_ - 1);
    }
    std::string_view normalized() const noexcept { return view(original_size_, normalized_size_); }
    std::string_view ascii_domain() const noexcept {
        const std::size_t start = original_size_ + normalized_size_;
        return view(start, buffer_.size() - start);
    }
    bool smtputf8() const noexcept { return smtputf8_; }

private:
    std::string_view view(std::size_t start, std::size_t size) const noexcept {
        return std::string_view(buffer_).substr(start, size);
    }

    std::string buffer_;
    std::size_t original_size_ = 0;
    std::size_t local_size_ = 0;
    std::size_t normalized_size_ = 0;
    bool smtputf8_ = false;
};

}  // namespace quillet
