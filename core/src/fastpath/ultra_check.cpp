#include "fastpath/ultra_check.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillet {
namespace {

enum class State : std::uint8_t { Start, Local, LocalDot, AfterAt, Label, LabelDot };

constexpr std::size_t kMinLength = 3;
constexpr std::size_t kMaxLength = 254;

constexpr bool is_alnum(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

constexpr std::array<bool, 256> make_local_set() {
    std::array<bool, 256> set{};
    for (int b = 0; b < 256; ++b) set[b] = is_alnum(static_cast<unsigned char>(b));
    for (unsigned char symbol : std::string_view("!#$%&'*+-/=?^_`{|}~")) set[symbol] = true;
    return set;
}

constexpr std::array<bool, 256> make_label_set() {
    std::array<bool, 256> set{};
    for (int b = 0; b < 256; ++b) set[b] = is_alnum(static_cast<unsigned char>(b));
    set['-'] = true;
    return set;
}

constexpr std::array<bool, 256> kLocalSet = make_local_set();
constexpr std::array<bool, 256> kLabelSet = make_label_set();

}  // namespace

bool ultra_check(std::string_view text) noexcept {
    if (text.size() < kMinLength || text.size() > kMaxLength) return false;

    State state = State::Start;
    std::size_t domain_dots = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (state) {
            // The byte after Start, LocalDot, AfterAt and LabelDot is tested only against the
            // exclusions of its state: any other byte, a space or control byte included, opens
            // the next part.
            case State::Start:
                if (b == '.' || b == '@') return false;
                state = State::Local;
                break;
            case State::Local:
                if (b == '.') {
                    state = State::LocalDot;
                } else if (b == '@') {
                    state = State::AfterAt;
                } else if (!kLocalSet[b]) {
                    return false;
                }
                break;
            case State::LocalDot:
                if (b == '.' || b == '@') return false;
                state = State::Local;
                break;
            case State::AfterAt:
            case State::LabelDot:
                if (b == '-' || b == '.' || b == '@') return false;
                state = State::Label;
                break;
            case State::Label:
                if (b == '.') {
                    state = State::LabelDot;
                    ++domain_dots;
                } else if (!kLabelSet[b]) {
                    return false;  // '@' is not in the label set either
                }
                break;
        }
    }
    return state == State::Label && domain_dots >= 1;
}

}  // namespace quillet
