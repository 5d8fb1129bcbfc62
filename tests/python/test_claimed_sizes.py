"""Sizes that only a caller's object vouches for: the length of an Arrow array or of its
dictionary, the items of a sequence. However absurd the claim, batch_is_valid answers with
MemoryError, or with the ValueError of a malformed array when no buffer could be that large;
it never ends the process. Each case runs in a child process, which such an end would kill."""

import os
import subprocess
import sys
import textwrap

import pytest

pytest.importorskip("pyarrow")
pytest.importorskip("numpy")

UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
UNENFORCED = "the address-space limit does not hold here"

# The child finds the test helpers beside this file.
PRELUDE = (
    f"import sys\nsys.path.insert(0, {os.path.dirname(__file__)!r})\n"
    f"UNENFORCED = {UNENFORCED!r}\n"
    + """
import ctypes
import resource

import numpy
import pyarrow as pa
import quillet
from arrow_producer import ColumnStream

get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
get_pointer.restype, get_pointer.argtypes = ctypes.c_void_p, [ctypes.py_object, ctypes.c_char_p]
# Where ArrowArray.offset, .dictionary and .release lie.
OFFSET_AT, DICTIONARY_AT, RELEASE_AT = 16, 56, 64


class Claims:
    '''Exports `array` with the length of the exported ArrowArray, or of its dictionary,
    replaced by `length` (or its offset, with field=OFFSET_AT).'''

    def __init__(self, array, length, in_dictionary=False, field=0):
        self.array, self.length, self.in_dictionary = array, length, in_dictionary
        self.field = field

    def __arrow_c_array__(self, requested_schema=None):
        schema, array = self.array.__arrow_c_array__()
        address = get_pointer(array, b"arrow_array")
        if self.in_dictionary:
            address = ctypes.c_void_p.from_address(address + DICTIONARY_AT).value
        ctypes.c_int64.from_address(address + self.field).value = self.length
        return schema, array


def limit_memory(headroom):
    '''Lets the process map only `headroom` more bytes, so that a claim fails fast. Where
    the limit does not hold (qemu-user ignores it), the case cannot be run: the process says
    so and ends before making its claim.'''
    with open("/proc/self/status") as status:
        mapped = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
    limit = mapped * 1024 + headroom
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    try:
        bytearray(2 * headroom)
    except MemoryError:
        return
    print(UNENFORCED)
    sys.exit(0)


class StreamClaims(ColumnStream):
    '''A stream whose chunks claim `length` items each.'''

    def __init__(self, chunks, length):
        super().__init__(chunks)
        self.length = length

    def _get_next(self, stream, out):
        code = super()._get_next(stream, out)
        if ctypes.c_void_p.from_address(out + RELEASE_AT).value is not None:  # not the end
            ctypes.c_int64.from_address(out).value = self.length
        return code


class Endless:
    '''Claims one item and gives them for ever.'''

    def __len__(self):
        return 1

    def __getitem__(self, index):
        return "user@example.com"


def outcome(emails, **kwargs):
    try:
        quillet.batch_is_valid(emails, **kwargs)
    except (MemoryError, ValueError) as error:
        print(type(error).__name__, error)
    else:
        print("no error")
"""
)

# Each case: the call, the outcome it prints, and whether the allocation it makes fails in
# C++ (AddressSanitizer's operator new ends the process on a failure instead of throwing).
CASES = {
    "array length": (
        "outcome(Claims(pa.array(['a@b.c']), 2**50))",
        "MemoryError",
        False,
    ),
    "array length beyond any list": (
        "outcome(Claims(pa.array(['a@b.c']), 2**61))",
        "ValueError argument 'emails': malformed Arrow array: length out of range",
        False,
    ),
    "array offset beyond the address space": (
        "outcome(Claims(pa.array(['a@b.c']), 2**61, field=OFFSET_AT))",
        "ValueError argument 'emails': malformed Arrow array: length or offset out of range",
        False,
    ),
    "length of a chunk of a stream": (
        "outcome(StreamClaims([pa.array(['a@b.c'])], 2**50))",
        "MemoryError",
        False,
    ),
    "dictionary length": (
        "outcome(Claims(pa.array(['a@b.c']).dictionary_encode(), 2**50, in_dictionary=True))",
        "MemoryError",
        True,
    ),
    "dictionary length beyond the address space": (
        "outcome(Claims(pa.array(['a@b.c']).dictionary_encode(), 2**62, in_dictionary=True))",
        "ValueError argument 'emails': malformed Arrow array: dictionary: length or offset out of range",
        False,
    ),
    "dictionary of nulls, which no buffer bounds": (
        "outcome(Claims(pa.nulls(1).dictionary_encode(), 2**62, in_dictionary=True))",
        "MemoryError",
        True,
    ),
    "copies of a list": (
        # A flag that is no plain bool sends a list to the copies.
        "emails = ['user@example.com'] * 20_000_000\n"
        "limit_memory(256 << 20)\n"
        "outcome(emails, allow_smtputf8=numpy.True_)",
        "MemoryError",
        True,
    ),
    "copies of an endless sequence": (
        "limit_memory(256 << 20)\noutcome(Endless())",
        "MemoryError",
        True,
    ),
}


@pytest.mark.parametrize("case", CASES)
def test_a_claimed_size_is_an_error_not_the_end_of_the_process(case):
    call, printed, fails_in_cxx = CASES[case]
    if UNDER_ASAN and fails_in_cxx:
        pytest.skip("AddressSanitizer ends the process where operator new would throw")
    environment = dict(os.environ)
    # Under AddressSanitizer a failed malloc must return null, as it does without it.
    options = [environment.get("ASAN_OPTIONS", ""), "allocator_may_return_null=1"]
    environment["ASAN_OPTIONS"] = ":".join(filter(None, options))
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(PRELUDE) + call],
        capture_output=True,
        text=True,
        timeout=300,
        env=environment,
    )
    if result.stdout.strip() == UNENFORCED:
        pytest.skip(UNENFORCED)
    assert (result.returncode, result.stdout.strip()) == (0, printed), result.stderr[-2000:]
