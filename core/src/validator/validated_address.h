// The record of a successful full validation.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // Texts of up to this many bytes in all are stored inline: room for an address of
    // about 60 bytes with its normalized form and ASCII domain.
    static constexpr std::size_t kInlineCapacity = 144;

    // An empty record. Not defaulted: value-initialisation (a record made in place) would
    // then zero the whole inline buffer, which nothing reads before writing.
    ValidatedAddress() noexcept {}  // NOLINT(modernize-use-equals-default)

    // Builds the record from its parts; `local_part` "@" `domain` is the trimmed address.
    ValidatedAddress(std::string_view local_part, std::string_view domain,
                     std::string_view normalized, std::string_view ascii_domain, bool smtputf8);

    ValidatedAddress(const ValidatedAddress& other);
    ValidatedAddress(ValidatedAddress&& other) noexcept;
    ValidatedAddress& operator=(const ValidatedAddress& other);
    ValidatedAddress& operator=(ValidatedAddress&& other) noexcept;
    ~ValidatedAddress() = default;

    std::string_view original() const noexcept { return view(0, layout_.original); }
    std::string_view local_part() const noexcept { return view(0, layout_.local_part); }
    std::string_view domain() const noexcept {
        return view(layout_.local_part + 1, layout_.domain);
    }
    std::string_view normalized() const noexcept {
        return view(layout_.original, layout_.normalized);
    }
    std::string_view ascii_domain() const noexcept {
        return view(layout_.total - layout_.ascii_domain, layout_.ascii_domain);
    }
    bool smtputf8() const noexcept { return layout_.smtputf8; }

    // Bytes the five texts take in all, the '@' of the original included.
    std::size_t total_size() const noexcept { return layout_.total; }

    // The byte counts of the parts, for a record whose texts are written in place.
    struct Sizes {
        std::size_t local_part;
        std::size_t domain;
        std::size_t normalized;
        std::size_t ascii_domain;
    };

private:
    // Full validation writes its record's texts straight into the buffer of a record it
    // constructs in the caller's storage, so that the record is never copied or moved;
    // nothing else can write into a record.
    friend class RecordWriter;

    // Gives an empty record room for texts of these sizes, left unwritten, and returns the
    // buffer. The caller fills all total_size() bytes (original with its '@', normalized,
    // then ascii_domain) before any field is read.
    // Inline: it is most of the work of recording a short address.
    char* make_room(const Sizes& sizes, bool smtputf8) {
        const auto size = [](std::size_t bytes) { return static_cast<std::uint32_t>(bytes); };
        const std::size_t original = sizes.local_part + 1 + sizes.domain;
        layout_ = Layout{size(original + sizes.normalized + sizes.ascii_domain),
                         size(original),
                         size(sizes.local_part),
                         size(sizes.domain),
                         size(sizes.normalized),
                         size(sizes.ascii_domain),
                         smtputf8};
        // Default-initialised: every byte is written by the caller before it is read.
        heap_.reset(layout_.total > kInlineCapacity ? new char[layout_.total] : nullptr);
        return buffer();
    }

    char* buffer() noexcept { return heap_ ? heap_.get() : inline_; }
    const char* data() const noexcept { return heap_ ? heap_.get() : inline_; }
    std::string_view view(std::size_t start, std::size_t size) const noexcept {
        return std::string_view(data() + start, size);
    }
    // The layout of `other` and a buffer of its size, contents unwritten.
    void take_layout_and_allocate(const ValidatedAddress& other);

    // Where each text lies in the buffer; all zero for an empty record. No text comes near
    // 4 GiB: the local part has at most 64 bytes and the domain is bounded by its own rules.
    struct Layout {
        std::uint32_t total = 0;
        std::uint32_t original = 0;
        std::uint32_t local_part = 0;
        std::uint32_t domain = 0;
        std::uint32_t normalized = 0;
        std::uint32_t ascii_domain = 0;
        bool smtputf8 = false;
    };

    std::unique_ptr<char[]> heap_;
    Layout layout_;
    char inline_[kInlineCapacity];
};

}  // namespace quillet
