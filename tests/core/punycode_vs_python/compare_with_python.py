"""Our Punycode (through punycode_filter) against Python's "punycode" codec.

Encodes random texts and decodes random digit strings, the overflowing and invalid ones
included, and requires the same answers. Where RFC 3492 and the codec part, ours follows the
RFC: it refuses a decoded surrogate (no Unicode scalar value) and a leading hyphen that no
basic code point precedes (a character that is no digit), both of which the codec accepts.
"""

import random
import subprocess
import sys

REFUSED = "!"
DIGITS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
# Code point pools: basic, small deltas, large deltas, the top of the range.
POOLS = [(0x20, 0x7E), (0x80, 0x7FF), (0x4E00, 0x9FFF), (0x10000, 0x10FFFF)]


def random_text(rng):
    text = []
    for _ in range(rng.randint(0, 40)):
        low, high = rng.choice(POOLS)
        c = rng.randint(low, high)
        if not 0xD800 <= c <= 0xDFFF:
            text.append(chr(c))
    return "".join(text)


def expected_decoding(encoded):
    if encoded.rfind("-") == 0:
        return REFUSED
    try:
        decoded = encoded.encode("ascii").decode("punycode")
    except UnicodeError:
        return REFUSED
    if any(0xD800 <= ord(c) <= 0xDFFF for c in decoded):
        return REFUSED
    return "".join(f"{ord(c):X} " for c in decoded)


def cases(rng):
    for _ in range(5000):
        text = random_text(rng)
        encoded = text.encode("punycode").decode("ascii")
        yield "E " + " ".join(f"{ord(c):X}" for c in text), encoded
        yield "D " + encoded, expected_decoding(encoded)
    for _ in range(20000):
        # Short strings of digits: many are cut short, overflow, or decode to surrogates.
        encoded = "".join(rng.choice(DIGITS) for _ in range(rng.randint(0, 12)))
        yield "D " + encoded, expected_decoding(encoded)
    for _ in range(2000):
        # Basic code points, then digits: hyphens, a digit run past U+10FFFF, or an
        # invalid character among the digits.
        basic = "".join(rng.choice("ab-") for _ in range(rng.randint(0, 300)))
        tail = "".join(rng.choice(DIGITS + "9999+_") for _ in range(rng.randint(0, 16)))
        encoded = basic + rng.choice(["-", ""]) + tail
        yield "D " + encoded, expected_decoding(encoded)


def main():
    filter_path = sys.argv[1]
    rng = random.Random(20261215)
    inputs, expected = zip(*cases(rng))
    run = subprocess.run(
        [filter_path], input="\n".join(inputs) + "\n", capture_output=True, text=True, check=True
    )
    answers = run.stdout.split("\n")
    failures = [
        (line, want, got) for line, want, got in zip(inputs, expected, answers) if want != got
    ]
    for line, want, got in failures[:20]:
        print(f"{line[:80]!r}: Python {want[:60]!r}, ours {got[:60]!r}")
    print(f"{len(inputs)} cases, {len(failures)} differ")
    return 1 if failures or len(answers) < len(inputs) else 0


if __name__ == "__main__":
    sys.exit(main())
