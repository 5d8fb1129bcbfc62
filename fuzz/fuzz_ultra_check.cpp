// ultra_check on arbitrary bytes, with every kernel. It is a byte machine with no UTF-8
// precondition, so every input runs through it (it must stay inside any buffer). Whatever it
// accepts from well-formed UTF-8 must be a plain-ASCII address that the tiered fast check accepts
// too, with either value of allow_smtputf8.
//
// Only well-formed UTF-8 is held to that: the first byte of a label (or of the local part,
// or after a local '.') is tested only against '.', '@' and '-', so a stray continuation
// byte there is taken, and "a@b.\x96c" is accepted. A non-ASCII character can hide there
// only when it is one byte long, which UTF-8 rules out; the module layer hands the check
// the UTF-8 form of a Python str, so such bytes never reach it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fastpath/ultra_check.h"
#include "fuzz_support.h"
#include "lib/fast_is_valid.h"

using quillet_fuzz::all_ascii;
using quillet_fuzz::count_byte;

namespace {

void check_accepted(std::string_view text) {
    const std::size_t size = text.size();
    if (!quillet::ultra_check(text) || !quillet_fuzz::is_well_formed_utf8(text)) return;

    // What the state machine implies about an accepted text, stated without the machine.
    FUZZ_CHECK(size >= 3 && size <= 254);
    FUZZ_CHECK(all_ascii(text));
    FUZZ_CHECK(count_byte(text, '@') == 1);
    const std::size_t at = text.find('@');
    const std::string_view local = text.substr(0, at);
    const std::string_view domain = text.substr(at + 1);
    FUZZ_CHECK(!local.empty() && local.front() != '.' && local.back() != '.');
    FUZZ_CHECK(local.find("..") == std::string_view::npos);
    FUZZ_CHECK(domain.find('.') != std::string_view::npos);
    FUZZ_CHECK(domain.front() != '.' && domain.front() != '-' && domain.back() != '.');
    FUZZ_CHECK(domain.find("..") == std::string_view::npos);
    FUZZ_CHECK(domain.find(".-") == std::string_view::npos);

    FUZZ_CHECK(quillet::fast_is_valid(text, false));
    FUZZ_CHECK(quillet::fast_is_valid(text, true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quillet_fuzz::for_each_kernel([&] { check_accepted(text); });
    return 0;
}
