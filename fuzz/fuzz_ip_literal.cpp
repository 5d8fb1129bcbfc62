// The IPv4 and IPv6 literal parsers on arbitrary bytes (they are byte parsers with no
// UTF-8 precondition), compared with the C library's inet_pton as an independent reference.
//
// glibc's inet_pton implements the same two grammars: four decimal numbers of at most three
// digits and at most 255 with no leading zero on a number of two or three digits (glibc
// refuses "01" too, unlike the classic BSD parser), and the IPv6 text form with at most one
// "::" standing for at least one zero group and a dotted quad only as the last 32 bits.
// Neither accepts a zone, brackets, spaces, signs or hexadecimal IPv4.
//
// The one difference in interface: inet_pton reads a NUL-terminated string, so it sees a
// text with a NUL byte only up to that byte. A NUL is in neither grammar, so our parsers
// must refuse such a text whatever inet_pton makes of its prefix.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/ip_literal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool ipv4 = quillet::is_ipv4_address(text);
    const bool ipv6 = quillet::is_ipv6_address(text);

    if (text.find('\0') != std::string_view::npos) {
        FUZZ_CHECK(!ipv4);
        FUZZ_CHECK(!ipv6);
        return 0;
    }
    const std::string terminated(text);
    unsigned char address[16];
    const bool reference_ipv4 = inet_pton(AF_INET, terminated.c_str(), address) == 1;
    const bool reference_ipv6 = inet_pton(AF_INET6, terminated.c_str(), address) == 1;
    FUZZ_CHECK(ipv4 == reference_ipv4);
    FUZZ_CHECK(ipv6 == reference_ipv6);
    if (ipv4) FUZZ_CHECK(size >= 7 && size <= 15);
    if (ipv6) FUZZ_CHECK(size >= 2 && size <= 45);
    return 0;
}
