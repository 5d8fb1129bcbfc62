"""Writes the core's Unicode tables from pinned data packages.

Run through tools/unicode/generate.sh, which installs the pinned packages side by side and
passes their folders here. Inputs:
  --idna          idna 3.20: the UTS #46 mapping table and the joining types (Unicode 18.0)
  --idna-baseline idna 3.4: the same tables for Unicode 15.0
  --unicodedata2  unicodedata2 18.0.0: general category, bidi class, combining class,
                  decompositions and NFC
The interpreter's own unicodedata must be Unicode 15.0 (Python 3.12): it is the baseline for
the set of code points whose data changed since 15.0.
"""

from __future__ import annotations

import argparse
import itertools
import runpy
import sys
import unicodedata
from pathlib import Path
from types import ModuleType, SimpleNamespace

MAX_CODE_POINT = 0x10FFFF
CODE_POINTS = range(MAX_CODE_POINT + 1)
SURROGATES = range(0xD800, 0xE000)
BASELINE_UNICODE = "15.0.0"
TARGET_UNICODE = "18.0.0"

# Order of the enumerations in core/src/unicode/properties.h.
IDNA_STATUSES = ["valid", "mapped", "deviation", "ignored", "disallowed"]
BIDI_CLASSES = [
    "L",
    "R",
    "AL",
    "EN",
    "ES",
    "ET",
    "AN",
    "CS",
    "NSM",
    "BN",
    "B",
    "S",
    "WS",
    "ON",
    "LRE",
    "LRO",
    "RLE",
    "RLO",
    "PDF",
    "LRI",
    "RLI",
    "FSI",
    "PDI",
]
JOINING_TYPES = ["U", "L", "R", "D", "C", "T"]

# Hangul syllables compose and decompose by arithmetic, so the tables leave them out.
HANGUL_S_BASE, HANGUL_S_COUNT = 0xAC00, 11172
HANGUL_V_FIRST, HANGUL_V_LAST = 0x1161, 0x1175
HANGUL_T_FIRST, HANGUL_T_LAST = 0x11A8, 0x11C2

NFC_QC_YES, NFC_QC_MAYBE, NFC_QC_NO = 0, 1, 2


def load_module(path: Path) -> SimpleNamespace:
    """Runs one data file of a package by path, so two versions of it can be read side by
    side, and gives its top-level names as attributes."""
    return SimpleNamespace(**runpy.run_path(str(path)))


def load_unicodedata2(folder: Path) -> ModuleType:
    sys.path.insert(0, str(folder))
    import unicodedata2

    if unicodedata2.unidata_version != TARGET_UNICODE:
        sys.exit(
            f"error: unicodedata2 has Unicode {unicodedata2.unidata_version}, "
            f"expected {TARGET_UNICODE}"
        )
    return unicodedata2


# --- UTS #46 mapping table -------------------------------------------------------------------


def uts46_rows(folder: Path) -> list[tuple[int, str, str | None]]:
    """The table as (first code point, status letter, replacement) rows, in either layout."""
    module = load_module(folder / "idna" / "uts46data.py")
    if hasattr(module, "uts46_starts"):
        return [
            (start, chr(status), replacement)
            for start, status, replacement in zip(
                module.uts46_starts, module.uts46_statuses, module.uts46_replacements
            )
        ]
    return [(row[0], row[1], row[2] if len(row) > 2 else None) for row in module.uts46data]


def idna_per_code_point(rows: list[tuple[int, str, str | None]]) -> list[tuple[str, str]]:
    """(status, replacement) of every code point under nontransitional processing without STD3
    rules: a disallowed_STD3 row ("3") is valid without a replacement and mapped with one."""
    letters = {"V": "valid", "M": "mapped", "D": "deviation", "I": "ignored", "X": "disallowed"}
    result: list[tuple[str, str]] = []
    bounds = [row[0] for row in rows[1:]] + [MAX_CODE_POINT + 1]
    for (start, letter, replacement), end in zip(rows, bounds):
        if letter == "3":
            status = "mapped" if replacement is not None else "valid"
        else:
            status = letters[letter]
        if status not in ("mapped", "deviation"):
            replacement = None
        result.extend([(status, replacement or "")] * (end - start))
    assert len(result) == MAX_CODE_POINT + 1
    return result


def joining_types(folder: Path) -> list[str]:
    module = load_module(folder / "idna" / "idnadata.py")
    result = ["U"] * (MAX_CODE_POINT + 1)
    for key, value in module.joining_types.items():
        if isinstance(key, int):
            # Older layout: code point -> ord(letter), only what ArabicShaping.txt lists. The
            # newer one also has the derived types (Mn, Me and Cf are transparent unless
            # listed); derive them here so both layouts say the same for unchanged data.
            result[key] = chr(value)
            continue
        for packed in value:  # newer layout: letter -> ranges packed as start << 32 | end
            for cp in range(packed >> 32, packed & 0xFFFFFFFF):
                result[cp] = key
    if any(isinstance(key, int) for key in module.joining_types):
        for cp in CODE_POINTS:
            if cp not in module.joining_types and unicodedata.category(chr(cp)) in (
                "Mn",
                "Me",
                "Cf",
            ):
                result[cp] = "T"
    return result


# --- Normalization data ----------------------------------------------------------------------


def canonical_decomposition(ud: ModuleType, cp: int) -> list[int] | None:
    text = ud.decomposition(chr(cp))
    if not text or text.startswith("<"):
        return None
    return [int(part, 16) for part in text.split()]


def full_decomposition(ud: ModuleType, cp: int) -> list[int]:
    parts = canonical_decomposition(ud, cp)
    if parts is None:
        return [cp]
    return [c for part in parts for c in full_decomposition(ud, part)]


def is_hangul_syllable(cp: int) -> bool:
    return HANGUL_S_BASE <= cp < HANGUL_S_BASE + HANGUL_S_COUNT


def nfc_of(ud: ModuleType, cp: int) -> str:
    return ud.normalize("NFC", chr(cp))


class NormalizationData:
    def __init__(self, ud: ModuleType):
        self.decompositions: dict[int, list[int]] = {}
        self.compositions: list[tuple[int, int, int]] = []
        for cp in CODE_POINTS:
            if cp in SURROGATES or is_hangul_syllable(cp):
                continue
            parts = canonical_decomposition(ud, cp)
            if parts is None:
                continue
            self.decompositions[cp] = full_decomposition(ud, cp)
            # A primary composite is one that NFC gives back for itself; the rest (exclusions,
            # singletons, decompositions starting with a non-starter) never compose.
            if len(parts) == 2 and nfc_of(ud, cp) == chr(cp):
                self.compositions.append((parts[0], parts[1], cp))
        self.compositions.sort()
        self.quick_check = [NFC_QC_YES] * (MAX_CODE_POINT + 1)
        for _, second, _ in self.compositions:
            self.quick_check[second] = NFC_QC_MAYBE
        for cp in itertools.chain(
            range(HANGUL_V_FIRST, HANGUL_V_LAST + 1), range(HANGUL_T_FIRST, HANGUL_T_LAST + 1)
        ):
            self.quick_check[cp] = NFC_QC_MAYBE
        for cp in self.decompositions:
            if nfc_of(ud, cp) != chr(cp):
                self.quick_check[cp] = NFC_QC_NO


# --- C++ output ------------------------------------------------------------------------------

HEADER = """\
// Generated by tools/unicode/generate.sh from idna==3.20 and unicodedata2==18.0.0 (Unicode 18.0.0).
// Do not edit: change the generator and run it again.
"""


def c_type(values: list[int]) -> str:
    top = max(values, default=0)
    for bits in (8, 16, 32):
        if top < (1 << bits):
            return f"std::uint{bits}_t"
    raise ValueError("value does not fit 32 bits")


def c_array(name: str, type_name: str, values: list, per_line: int = 24) -> str:
    lines = [f"inline constexpr {type_name} {name}[] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i : i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def two_stage(name: str, values: list[int]) -> str:
    """A two-stage table over every code point: stage 1 picks a block by the high bits, stage 2
    holds the distinct blocks. The block size is the one that gives the fewest bytes."""
    best = None
    value_type = c_type(values)
    value_size = int(value_type[len("std::uint") : -2]) // 8
    for shift in range(4, 11):
        size = 1 << shift
        blocks: dict[tuple[int, ...], int] = {}
        stage1 = []
        for start in range(0, len(values), size):
            block = tuple(values[start : start + size])
            stage1.append(blocks.setdefault(block, len(blocks)))
        index_size = 1 if len(blocks) <= 256 else 2
        total = len(stage1) * index_size + len(blocks) * size * value_size
        if best is None or total < best[0]:
            best = (total, shift, stage1, list(blocks))
    _, shift, stage1, blocks = best
    stage2 = [v for block in blocks for v in block]
    return (
        f"inline constexpr int {name}Shift = {shift};\n"
        + c_array(f"{name}Stage1", c_type(stage1), stage1)
        + c_array(f"{name}Stage2", value_type, stage2)
    )


def write(path: Path, body: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(HEADER + body)


GENERATED_PREAMBLE = (
    "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n"
    '#include "unicode/table_types.h"\n\n'
    "namespace quillet::unicode::generated {\n\n"
)
GENERATED_END = "\n}  // namespace quillet::unicode::generated\n"


def bidi_class_of(ud: ModuleType, ch: str) -> str:
    # Unassigned code points have no bidi class here; L is the default for most of them.
    return ud.bidirectional(ch) or "L"


# Flags of an IdnaRow's `output_flags`, as table_types.h names them.
OUTPUT_NFC_QUICK, OUTPUT_RIGHT_TO_LEFT, OUTPUT_JOINER = 1, 2, 4
RIGHT_TO_LEFT_CLASSES = ("R", "AL", "AN")
JOINERS = (0x200C, 0x200D)


def output_facts(ud: ModuleType, nfc: NormalizationData, output: list[int]) -> tuple[int, ...]:
    """What the code points a row puts into the mapped name tell the mapping pass: the
    combining classes of the first and the last, and flags for: every one passes the NFC quick
    check and their combining classes are in order among themselves; one is right-to-left
    (R, AL or AN); one is a joiner. Zero for a row that puts nothing there."""
    if not output:
        return (0, 0, 0)
    classes = [ud.combining(chr(cp)) for cp in output]
    quick = all(nfc.quick_check[cp] == NFC_QC_YES for cp in output) and all(
        current == 0 or previous <= current for previous, current in zip(classes, classes[1:])
    )
    flags = (
        (OUTPUT_NFC_QUICK if quick else 0)
        | (
            OUTPUT_RIGHT_TO_LEFT
            if any(bidi_class_of(ud, chr(cp)) in RIGHT_TO_LEFT_CLASSES for cp in output)
            else 0
        )
        | (OUTPUT_JOINER if any(cp in JOINERS for cp in output) else 0)
    )
    return (classes[0], classes[-1], flags)


def idna_header(idna: list[tuple[str, str]], ud: ModuleType, nfc: NormalizationData) -> str:
    """Distinct rows of (status, replacement, facts of the output); the replacements share one
    pool. The output is the code point itself when it is valid or a deviation (which
    nontransitional processing keeps), its replacement when it is mapped."""
    pool: list[int] = []
    pool_offsets: dict[str, int] = {}
    rows: dict[tuple[str, str, tuple[int, ...]], int] = {}
    index = []
    for cp, (status, replacement) in enumerate(idna):
        if status in ("valid", "deviation"):
            output = [cp]
        elif status == "mapped":
            assert replacement, f"U+{cp:04X} is mapped to nothing"
            output = [ord(c) for c in replacement]
        else:
            output = []
        key = (status, replacement, output_facts(ud, nfc, output))
        if key not in rows:
            if replacement not in pool_offsets:
                pool_offsets[replacement] = len(pool)
                pool.extend(ord(c) for c in replacement)
            rows[key] = len(rows)
        index.append(rows[key])
    row_text = [
        f"{{{IDNA_STATUSES.index(s)}, {pool_offsets[r]}, {len(r)}, {first}, {last}, {flags}}}"
        for s, r, (first, last, flags) in rows
    ]
    return (
        GENERATED_PREAMBLE
        + "// Each code point's UTS #46 row: status, where its replacement sits in the pool, and\n"
        + "// the facts of what it puts into the mapped name.\n"
        + c_array("kIdnaReplacementPool", "char32_t", pool, 16)
        + c_array("kIdnaRows", "IdnaRow", row_text, 6)
        + two_stage("kIdnaRowIndex", index)
        + GENERATED_END
    )


def char_class_header(joining: list[str], ud: ModuleType, nfc: NormalizationData) -> str:
    """Distinct (bidi, joining type, mark, combining class, NFC quick check) tuples."""
    classes: dict[tuple[int, ...], int] = {}
    index = []
    for cp in CODE_POINTS:
        ch = chr(cp)
        key = (
            BIDI_CLASSES.index(bidi_class_of(ud, ch)),
            JOINING_TYPES.index(joining[cp]),
            int(ud.category(ch) in ("Mn", "Mc", "Me")),
            ud.combining(ch),
            nfc.quick_check[cp],
        )
        index.append(classes.setdefault(key, len(classes)))
    class_text = [f"{{{b}, {j}, {m}, {c}, {q}}}" for b, j, m, c, q in classes]
    return (
        GENERATED_PREAMBLE
        + "// Each code point's class: bidi, joining type, mark, combining class, NFC quick check.\n"
        + c_array("kCharClasses", "CharClass", class_text, 8)
        + two_stage("kCharClassIndex", index)
        + GENERATED_END
    )


def nfc_header(nfc: NormalizationData) -> str:
    pool: list[int] = []
    index = [0] * (MAX_CODE_POINT + 1)
    entries = [(0, 0)]  # entry 0: no decomposition
    for cp, parts in sorted(nfc.decompositions.items()):
        index[cp] = len(entries)
        entries.append((len(pool), len(parts)))
        pool.extend(parts)
    entry_text = [f"{{{offset}, {length}}}" for offset, length in entries]
    max_length = max(length for _, length in entries)
    pair_text = [f"{{{a}, {b}, {c}}}" for a, b, c in nfc.compositions]
    return (
        GENERATED_PREAMBLE
        + "// Full canonical decompositions (Hangul syllables excepted), already in canonical order.\n"
        + c_array("kDecompositionPool", "char32_t", pool, 16)
        + f"inline constexpr std::size_t kMaxDecompositionLength = {max_length};\n"
        + c_array("kDecompositions", "Decomposition", entry_text, 8)
        + two_stage("kDecompositionIndex", index)
        + "\n// Primary composites by their two code points, sorted for binary search.\n"
        + c_array("kCompositions", "Composition", pair_text, 6)
        + GENERATED_END
    )


# --- Test data ------------------------------------------------------------------------------


def u32_literal(text: str) -> str:
    """A U"" literal of `text`: printable ASCII as it is, the rest as universal character names
    (which take a fixed number of digits, so a letter after one cannot join it)."""
    parts = []
    for ch in text:
        cp = ord(ch)
        if 0x20 <= cp < 0x7F and ch not in '\\"?':
            parts.append(ch)
        elif cp < 0x10000:
            parts.append(f"\\u{cp:04X}")
        else:
            parts.append(f"\\U{cp:08X}")
    return 'U"' + "".join(parts) + '"'


def nfc_vectors(ud: ModuleType, nfc: NormalizationData) -> list[tuple[str, str]]:
    """Inputs with their NFC by unicodedata2: every code point whose NFC differs from itself,
    every canonical decomposition with its non-starters in every distinct order, and every
    composite followed by a mark below, which sorts before marks above. Hangul syllables are
    covered by every LV syllable and every T after one LV syllable."""
    inputs: dict[str, None] = {}
    for cp in CODE_POINTS:
        if cp not in SURROGATES and nfc_of(ud, cp) != chr(cp):
            inputs[chr(cp)] = None
    for parts in nfc.decompositions.values():
        starters = len(list(itertools.takewhile(lambda p: ud.combining(chr(p)) == 0, parts)))
        head, marks = parts[:starters], parts[starters:]
        if any(ud.combining(chr(p)) == 0 for p in marks):  # a starter after a mark
            inputs["".join(map(chr, parts))] = None
            continue
        for order in sorted(set(itertools.permutations(marks))):
            inputs["".join(map(chr, head + list(order)))] = None
    # U+0323 DOT BELOW (class 220) after a composite must move in front of the composite's
    # marks above, which takes the composite apart first, and often composes in their place.
    for cp in nfc.decompositions:
        inputs[chr(cp) + "\u0323"] = None
    for index in range(HANGUL_S_COUNT):
        if index % 28 == 0 or index < 28 * 21:
            inputs[ud.normalize("NFD", chr(HANGUL_S_BASE + index))] = None
    return [(text, ud.normalize("NFC", text)) for text in inputs]


def nfc_vectors_header(vectors: list[tuple[str, str]]) -> str:
    lines = [f"    {{{u32_literal(source)}, {u32_literal(nfc)}}}," for source, nfc in vectors]
    return (
        "#pragma once\n\n#include <string_view>\n\nnamespace quillet::testing_data {\n\n"
        "struct NfcVector {\n    std::u32string_view input;\n    std::u32string_view nfc;\n};\n\n"
        "// NFC by unicodedata2 of every code point that NFC changes, of every canonical\n"
        "// decomposition with its marks in every order, and of every composite followed by\n"
        "// U+0323 DOT BELOW.\n"
        "inline constexpr NfcVector kNfcVectors[] = {\n" + "\n".join(lines) + "\n};\n\n"
        "}  // namespace quillet::testing_data\n"
    )


def changed_since_baseline(
    ud: ModuleType,
    idna: list[tuple[str, str]],
    idna_baseline: list[tuple[str, str]],
    joining: list[str],
    joining_baseline: list[str],
) -> list[tuple[int, int]]:
    """Code points whose data differs between Unicode 15.0 and 18.0 in anything the core uses,
    as sorted ranges: UTS #46 status or mapping, bidi class, general category, combining class
    or joining type, or unassigned in 15.0."""
    changed = []
    for cp in CODE_POINTS:
        old, new = chr(cp), chr(cp)
        if (
            unicodedata.category(old) == "Cn"
            or idna[cp] != idna_baseline[cp]
            or joining[cp] != joining_baseline[cp]
            or unicodedata.bidirectional(old) != ud.bidirectional(new)
            or unicodedata.category(old) != ud.category(new)
            or unicodedata.combining(old) != ud.combining(new)
        ):
            changed.append(cp)
    ranges: list[tuple[int, int]] = []
    for cp in changed:
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1] = (ranges[-1][0], cp)
        else:
            ranges.append((cp, cp))
    return ranges


def changed_header(ranges: list[tuple[int, int]]) -> str:
    rows = [f"{{0x{first:X}, 0x{last:X}}}" for first, last in ranges]
    return (
        "#pragma once\n\nnamespace quillet::testing_data {\n\n"
        "struct CodePointRange {\n    char32_t first;\n    char32_t last;\n};\n\n"
        "// Code points whose UTS #46 status or mapping, bidi class, general category, combining\n"
        "// class or joining type differs between Unicode 15.0 and 18.0, or that 15.0 leaves\n"
        "// unassigned: where an oracle on Unicode 15.0 may rightly disagree. Sorted ranges.\n"
        + c_array("kChangedSince15_0", "CodePointRange", rows, 6)
        + "\n}  // namespace quillet::testing_data\n"
    )


def main() -> None:
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--idna", type=Path, required=True)
    parser.add_argument("--idna-baseline", type=Path, required=True)
    parser.add_argument("--unicodedata2", type=Path, required=True)
    parser.add_argument("--out", type=Path, required=True, help="root of the tree to write into")
    args = parser.parse_args()
    if unicodedata.unidata_version != BASELINE_UNICODE:
        sys.exit(
            f"error: this interpreter's unicodedata has Unicode {unicodedata.unidata_version};"
            f" the baseline needs {BASELINE_UNICODE} (Python 3.12)"
        )
    ud = load_unicodedata2(args.unicodedata2)
    idna = idna_per_code_point(uts46_rows(args.idna))
    joining = joining_types(args.idna)
    nfc = NormalizationData(ud)

    write(args.out / "core/src/unicode/generated/idna_data.h", idna_header(idna, ud, nfc))
    write(
        args.out / "core/src/unicode/generated/char_class_data.h",
        char_class_header(joining, ud, nfc),
    )
    write(args.out / "core/src/unicode/generated/nfc_data.h", nfc_header(nfc))
    write(args.out / "tests/core/data/nfc_vectors.h", nfc_vectors_header(nfc_vectors(ud, nfc)))
    ranges = changed_since_baseline(
        ud,
        idna,
        idna_per_code_point(uts46_rows(args.idna_baseline)),
        joining,
        joining_types(args.idna_baseline),
    )
    write(args.out / "tests/core/data/unicode_changed_since_15_0.h", changed_header(ranges))


if __name__ == "__main__":
    main()
