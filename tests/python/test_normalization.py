"""The normalized local part that validate_email gives, against unicodedata2's NFC."""

import unicodedata2
from hypothesis import assume, given, settings
from hypothesis import strategies as st
from quillet import validate_email


def from_ranges(*ranges):
    return st.one_of(*(st.integers(first, last) for first, last in ranges)).map(chr)


def either(first, second):
    """Half the time one strategy, half the other (one_of would weigh each of their ranges
    alike)."""
    return st.booleans().flatmap(lambda pick: first if pick else second)


# Composites that hold marks above; a mark below after one must take it apart.
COMPOSITES = from_ranges(
    (0xC0, 0x17F),  # Latin-1 and Latin Extended-A letters
    (0x1E00, 0x1EFF),  # Latin Extended Additional: stacked precomposed letters
    (0x1F00, 0x1FFE),  # Greek Extended, with singletons such as U+1F71
)
# Other bases, from scripts with exclusions, singletons and two-starter compositions. U+037E
# is left out: its NFC is ';', which a local part refuses.
OTHER_BASES = from_ranges(
    (0x41, 0x5A),  # Latin capitals
    (0x386, 0x3FF),  # Greek
    (0x400, 0x4FF),  # Cyrillic
    (0x5D0, 0x5EA),  # Hebrew letters
    (0xFB1D, 0xFB4F),  # Hebrew presentation forms: composition exclusions
    (0x620, 0x64A),  # Arabic letters
    (0x904, 0x939),  # Devanagari letters
    (0x958, 0x95F),  # Devanagari exclusions
    (0xB05, 0xB39),  # Oriya, with two-starter compositions
    (0xB47, 0xB47),
    (0x2126, 0x212B),  # Ohm, Kelvin and Angstrom signs: singletons
    (0xF900, 0xFAD9),  # CJK compatibility ideographs: singletons
    (0x11099, 0x1109B),  # Kaithi, composing outside the BMP
)
HANGUL = from_ranges(
    (0xAC00, 0xD7A3),  # syllables
    (0x1100, 0x1112),  # leading consonants
    (0x1161, 0x1175),  # vowels
    (0x11A7, 0x11C2),  # trailing consonants, and U+11A7 just below them
)
# The marks that Latin, Greek and Vietnamese composites hold, and marks of many classes
# besides, with starters that compose with what precedes them.
FREQUENT_MARKS = st.sampled_from("\u0300\u0301\u0302\u0303\u0308\u031b\u0323\u0313\u0345")
OTHER_MARKS = from_ranges(
    (0x300, 0x36F),  # combining diacritics, classes 202 to 240
    (0x591, 0x5C7),  # Hebrew points and accents
    (0x64B, 0x65F),  # Arabic vowel signs
    (0x93C, 0x93C),  # Devanagari nukta (class 7)
    (0x94D, 0x94D),  # Devanagari virama (class 9)
    (0xB3E, 0xB3E),  # Oriya vowel sign: a starter that composes
    (0xF71, 0xF84),  # Tibetan vowel signs, some decomposed
    (0x1DC0, 0x1DFF),  # combining diacritics supplement
    (0x20D0, 0x20F0),  # combining marks for symbols
    (0x110BA, 0x110BA),  # Kaithi nukta
    (0x1D165, 0x1D169),  # musical symbol stems and flags
)
BASES = either(COMPOSITES, either(OTHER_BASES, HANGUL))
FOLLOWERS = either(either(FREQUENT_MARKS, OTHER_MARKS), HANGUL)
CLUSTERS = st.tuples(BASES, st.lists(FOLLOWERS, max_size=5)).map(lambda c: c[0] + "".join(c[1]))
LOCAL_PARTS = st.lists(CLUSTERS, min_size=1, max_size=6).map("".join)


# The input space is large and each call is cheap: more examples than the default.
@settings(max_examples=1000)
@given(LOCAL_PARTS)
def test_normalized_local_part_is_the_nfc_of_unicodedata2(local):
    expected = unicodedata2.normalize("NFC", local)
    assume(len(local.encode()) <= 64 and len(expected.encode()) <= 64)
    result = validate_email(local + "@example.com")
    assert result.local_part == local
    assert result.normalized == expected + "@example.com"
