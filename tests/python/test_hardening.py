"""Hardening: no leaks over a million calls, the same answers from eight threads, and hostile
input of every kind the entry points can be handed."""

import gc
import os
import subprocess
import sys
import textwrap
import threading

import pytest
import quillet
from quillet import EmailValidator, batch_is_valid, is_valid, is_valid_ultra, validate_email

EMPTY = "The email address is empty"
TOO_MANY_AT = "The email address has too many '@' signs"
LOCAL_TOO_LONG = "The local part (before '@') is too long"
DOMAIN_TOO_LONG = "The domain is too long"
INVALID_DOMAIN = "The domain is not valid"
INVALID_CHARACTER = "Invalid character in the email address"

MEGABYTE = 1_000_000

# AddressSanitizer's allocator keeps freed blocks in quarantine, so resident memory grows
# there without any leak; scripts/asan_pytest.sh runs this file too, for its other tests.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def resident_kib() -> int:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS in /proc/self/status")


# ---------------------------------------------------------------------------------------
# A million calls per entry point leave resident memory flat.
# ---------------------------------------------------------------------------------------


class Text(str):
    pass


def fails(function, *args, **kwargs):
    """A call expected to raise one of the errors the entry points raise for bad input."""

    def call():
        try:
            function(*args, **kwargs)
        except (TypeError, ValueError, UnicodeEncodeError, LookupError):
            return
        raise AssertionError(f"{function.__name__}{args} did not raise")

    return call


def read_result(address, **kwargs):
    # Reading every attribute and both string forms exercises the getters and the record's
    # texts, and dropping the result exercises deallocation.
    def call():
        result = validate_email(address, **kwargs)
        (result.original, result.local_part, result.domain, result.normalized, result.ascii_domain)
        (result.smtputf8, str(result), repr(result))

    return call


class BrokenHalfway:
    def __len__(self):
        return 4

    def __getitem__(self, index):
        if index < 2:
            return "user@example.com"
        raise LookupError("broken")


VALIDATOR = EmailValidator()
STRICT_VALIDATOR = EmailValidator(False)
LONG_ASCII = "a" * 300 + "@example.com"
LONG_UNICODE = "ü" * 300 + "@example.com"
LONE_SURROGATE = "user\udc80@example.com"
MIXED_LIST = ["user@example.com", "jörg@bücher.de", "bad", LONG_ASCII, Text("x@y.z"), ""]

# Each entry point with valid, invalid and wrongly typed input. ASCII, Unicode and IDNA
# paths, errors raised by conversion and by validation, and partly converted lists.
LEAK_CALLS = {
    "is_valid_ultra": [
        lambda: is_valid_ultra("user@example.com"),
        lambda: is_valid_ultra("not an address"),
        lambda: is_valid_ultra(LONG_UNICODE),
        lambda: is_valid_ultra(Text("a@b.cd")),
        fails(is_valid_ultra, None),
        fails(is_valid_ultra, b"user@example.com"),
        fails(is_valid_ultra, "a@b.cd", allow_smtputf8=True),
        fails(is_valid_ultra, LONE_SURROGATE),
    ],
    "is_valid": [
        lambda: is_valid("user@example.com"),
        lambda: is_valid("jörg@bücher.de"),
        lambda: is_valid("jörg@bücher.de", allow_smtputf8=False),
        lambda: is_valid(LONG_ASCII),
        lambda: is_valid(LONG_UNICODE),
        fails(is_valid, 42),
        fails(is_valid, "a@b.cd", allow_smtputf8=1),
        fails(is_valid, LONE_SURROGATE),
    ],
    "batch_is_valid": [
        lambda: batch_is_valid(MIXED_LIST),
        lambda: batch_is_valid(tuple(MIXED_LIST), allow_smtputf8=False),
        lambda: batch_is_valid([]),
        fails(batch_is_valid, MIXED_LIST + [5]),
        fails(batch_is_valid, MIXED_LIST + [LONE_SURROGATE]),
        fails(batch_is_valid, MIXED_LIST, allow_smtputf8=None),
        fails(batch_is_valid, "user@example.com"),
        fails(batch_is_valid, BrokenHalfway()),
    ],
    "validate_email": [
        read_result("user@example.com"),
        read_result(" Jo\u0301se@Bücher.DE ", check_deliverability=True),
        read_result("user@[IPv6:2001:DB8::1]"),
        fails(validate_email, "us..er@example.com"),
        fails(validate_email, "jörg@example.com", allow_smtputf8=False),
        fails(validate_email, "user@" + "a" * 300 + ".com"),
        fails(validate_email, None),
        fails(validate_email, LONE_SURROGATE),
    ],
    "EmailValidator": [
        lambda: EmailValidator(False, allow_domain_literal=True),
        lambda: VALIDATOR.validate_email("user@bücher.de").normalized,
        lambda: STRICT_VALIDATOR.validate_email(email="user@example.com").ascii_domain,
        fails(STRICT_VALIDATOR.validate_email, "jörg@example.com"),
        fails(VALIDATOR.validate_email, "no at sign"),
        fails(VALIDATOR.validate_email, 3.5),
        fails(EmailValidator, 1),
        fails(EmailValidator, strict=True),
    ],
}

LEAK_TOTAL_CALLS = 1_000_000
LEAK_TOLERANCE_KIB = 4096  # a leak of even 16 bytes per call would be 16 MB, 8 MB a half


@pytest.mark.skipif(UNDER_ASAN, reason="resident memory is no leak measure under AddressSanitizer")
@pytest.mark.parametrize("entry_point", sorted(LEAK_CALLS))
def test_a_million_calls_leave_resident_memory_flat(entry_point):
    calls = LEAK_CALLS[entry_point]
    rounds = LEAK_TOTAL_CALLS // len(calls)

    def hammer(count):
        for _ in range(count):
            for call in calls:
                call()

    def growth_over(count):
        gc.collect()
        before = resident_kib()
        hammer(count)
        gc.collect()
        return resident_kib() - before

    hammer(rounds // 20)  # warm-up: caches, free lists and pymalloc arenas settle
    # A leak grows resident memory in both halves; the allocator taking one more arena, or
    # a neighbour's pressure on a loaded machine, makes a one-off step in only one of them.
    growths = [growth_over(rounds // 2), growth_over(rounds // 2)]
    assert min(growths) < LEAK_TOLERANCE_KIB // 2, (
        f"{entry_point}: resident memory grew by {growths} KiB in the two halves"
    )


# ---------------------------------------------------------------------------------------
# Eight threads at once give exactly the single-threaded answers.
# ---------------------------------------------------------------------------------------

SHARED_ADDRESSES = [
    "user@example.com",
    " user@Bücher.DE ",
    "Jo\u0301se@example.com",
    "jörg@ab.cd",
    "first..last@example.com",
    "user@[192.0.2.1]",
    "user@[IPv6:2001:DB8::1]",
    "a b\x01cdefgh@ijklm.no",
    "x" * 140 + "@" + "y" * 150 + ".z",
    "ü" * 40 + "@example.com",
    "user@" + "a" * 250 + ".com",
    "\u3000jörg@例え.jp\u00a0",
    "no at sign",
    "",
    Text("x@y.z"),
]


def outcomes(addresses):
    """Every entry point's answer for every address, as comparable values."""

    def full(validate, address):
        try:
            result = validate(address)
        except ValueError as error:
            return ("ValueError", str(error))
        return (
            result.original,
            result.local_part,
            result.domain,
            result.normalized,
            result.ascii_domain,
            result.smtputf8,
            repr(result),
        )

    strict = EmailValidator(False)
    answers = []
    for flag in (True, False):
        answers.append(batch_is_valid(addresses, allow_smtputf8=flag))
    for address in addresses:
        answers.append(
            (
                is_valid_ultra(address),
                is_valid(address),
                is_valid(address, allow_smtputf8=False),
                full(validate_email, address),
                full(lambda a: validate_email(a, allow_smtputf8=False), address),
                full(EmailValidator().validate_email, address),
                full(strict.validate_email, address),
            )
        )
    return answers


def test_eight_threads_get_the_single_threaded_answers():
    expected = outcomes(SHARED_ADDRESSES)
    barrier = threading.Barrier(8)
    mismatches = []
    errors = []

    def worker():
        try:
            barrier.wait()
            for _ in range(1000):
                got = outcomes(SHARED_ADDRESSES)
                if got != expected:
                    mismatches.append(got)
                    return
        except BaseException as error:  # an internal fault derives from BaseException
            errors.append(error)

    old_interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)  # switch threads as often as the interpreter allows
    try:
        threads = [threading.Thread(target=worker) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        sys.setswitchinterval(old_interval)
    assert not errors
    assert not mismatches


# ---------------------------------------------------------------------------------------
# Hostile input.
# ---------------------------------------------------------------------------------------


class Sneaky(str):
    """A str subclass that lies through every Python-level method: the module must read the
    string's own characters, not ask the object."""

    def __str__(self):
        return "evil@example.com"

    def __len__(self):
        return 0

    def __iter__(self):
        raise RuntimeError("iterated")

    def __getitem__(self, index):
        raise RuntimeError("indexed")

    def encode(self, *args, **kwargs):
        raise RuntimeError("encoded")

    def __eq__(self, other):
        return True

    __hash__ = str.__hash__


def fields(result):
    return (
        result.original,
        result.local_part,
        result.domain,
        result.normalized,
        result.ascii_domain,
    )


def test_str_subclasses_are_read_as_their_characters():
    address = Sneaky(" Jörg@Example.COM ")
    assert is_valid_ultra(Sneaky("user@example.com")) is True
    assert is_valid(address) is True
    assert is_valid(address, allow_smtputf8=False) is False
    assert batch_is_valid([address, Sneaky("nope")]) == [True, False]
    result = validate_email(address)
    assert fields(result) == (
        "Jörg@Example.COM",
        "Jörg",
        "Example.COM",
        "Jörg@example.com",
        "example.com",
    )
    assert all(type(value) is str for value in fields(result))
    # Without whitespace to trim, the address is validated from its characters in place.
    in_place = validate_email(Sneaky("Jörg@Bücher.DE"))
    assert fields(in_place) == (
        "Jörg@Bücher.DE",
        "Jörg",
        "Bücher.DE",
        "Jörg@xn--bcher-kva.de",
        "xn--bcher-kva.de",
    )
    assert all(type(value) is str for value in fields(in_place))
    assert EmailValidator().validate_email(address).normalized == "Jörg@example.com"
    with pytest.raises(ValueError, match=f"^{INVALID_CHARACTER}$"):
        EmailValidator(False).validate_email(address)


def outcome_of(call, *args, **kwargs):
    try:
        result = call(*args, **kwargs)
    except ValueError as error:
        return str(error)
    return fields(result) + (result.smtputf8,) if type(result) is not bool else result


@pytest.mark.parametrize(
    "address",
    [
        "user@example.com",
        "first.last+tag@sub.example.co.uk",
        "x" * 40 + "@" + "y" * 40 + ".com",  # settled by the long plain-ASCII tier
        "first..last@example.com",
        "no-at-sign",
        "",
        "a@b.c\0",
        " user@example.com ",
    ],
)
@pytest.mark.parametrize(
    "call", [is_valid, is_valid_ultra, validate_email, VALIDATOR.validate_email]
)
def test_one_plain_argument_gets_the_bound_calls_answer(call, address):
    # A lone plain-ASCII argument skips binding; every bound form of the call agrees with it.
    expected = outcome_of(call, address)
    assert outcome_of(call, email=address) == expected
    assert outcome_of(call, Text(address)) == expected
    if call in (is_valid, validate_email):
        assert outcome_of(call, address, allow_smtputf8=True) == expected


@pytest.mark.parametrize(
    ("address", "ultra", "fast", "outcome"),
    [
        # Megabyte strings: every limit is measured, nothing is cut short.
        # (A text with a non-ASCII character is refused by the fast check above 254 bytes, even
        # when trimming would shorten it.)
        (" " * MEGABYTE + "user@example.com" + "\u3000" * 1000, False, False, "user@example.com"),
        ("\u3000" * MEGABYTE, False, False, EMPTY),
        ("@" * MEGABYTE, False, False, TOO_MANY_AT),
        ("a" * MEGABYTE + "@example.com", False, True, LOCAL_TOO_LONG),
        ("user@" + "a" * MEGABYTE + ".com", False, True, DOMAIN_TOO_LONG),
        ("user@[" + "1" * MEGABYTE + "]", False, False, INVALID_DOMAIN),
        ("user@ex\u00e4mple.com" + "x" * MEGABYTE, False, False, DOMAIN_TOO_LONG),
        ("a@b." + "c" * MEGABYTE + "@", False, False, TOO_MANY_AT),
        # NUL bytes are ordinary characters: a text is never cut at one.
        ("a@b.cd\0@", False, False, TOO_MANY_AT),
        ("user@example.com\0", False, True, INVALID_CHARACTER),
        ("\0user@example.com", True, True, INVALID_CHARACTER),  # any first byte is taken
        ("user\0@example.com", False, True, INVALID_CHARACTER),
        ("jörg@bücher.de\0", False, False, INVALID_CHARACTER),
        ("\0" * MEGABYTE + "@example.com", False, True, LOCAL_TOO_LONG),
    ],
)
def test_long_texts_and_nul_bytes(address, ultra, fast, outcome):
    assert is_valid_ultra(address) is ultra
    assert is_valid(address) is fast
    assert batch_is_valid([address, "user@example.com"]) == [fast, True]
    try:
        result = validate_email(address)
    except ValueError as error:
        assert str(error) == outcome
    else:
        assert result.original == outcome


LONE_SURROGATES = [
    "\ud800@example.com",
    "user@example.com\udfff",
    "a" * MEGABYTE + "\udc00@example.com",
    "user@\ud83d\ude00.com",  # a surrogate pair written as two code points is two lone halves
    "\U0001d49cser@example.com\udbff",  # in a four-byte string, after a four-byte character
    "\U0001d49c" * 254 + "\udc00",  # more characters than the address limit: not encoded
    "\u3042" * 300 + "\ud800",  # measured first: its widest form exceeds the scratch
    "\U0001d49c" * MEGABYTE + "\udfff@example.com",
]


@pytest.mark.parametrize("address", LONE_SURROGATES)
@pytest.mark.parametrize(
    "call",
    [
        validate_email,
        lambda address: EmailValidator().validate_email(address),
        lambda address: batch_is_valid(["user@example.com"] * 3 + [address]),
        is_valid,
        is_valid_ultra,
    ],
    ids=[
        "validate_email",
        "EmailValidator.validate_email",
        "batch_is_valid",
        "is_valid",
        "is_valid_ultra",
    ],
)
def test_lone_surrogates_raise_the_interpreters_unicode_error(call, address):
    with pytest.raises(UnicodeEncodeError) as expected:
        address.encode("utf-8")
    with pytest.raises(UnicodeEncodeError) as raised:
        call(address)
    # The same positions and reason as the interpreter's own encoder gives, and no prefix.
    assert str(raised.value) == str(expected.value)


@pytest.mark.parametrize(
    "call",
    [
        lambda address: is_valid(address, allow_smtputf8=1),
        lambda address: validate_email(address, check_deliverability=1),
        lambda address: validate_email(address, allow_smtputf8=None),
    ],
    ids=["is_valid", "validate_email check_deliverability", "validate_email allow_smtputf8"],
)
@pytest.mark.parametrize("address", ["\ud800@example.com", "\ud800" * 300])
def test_the_texts_encoding_error_comes_before_a_flags(call, address):
    with pytest.raises(UnicodeEncodeError):
        call(address)


class IterationRaises:
    def __len__(self):
        return 2

    def __getitem__(self, index):
        return "user@example.com"

    def __iter__(self):
        raise ZeroDivisionError("no iterator")


class IteratorRaisesLater:
    def __len__(self):
        return 5

    def __getitem__(self, index):
        return "user@example.com"

    def __iter__(self):
        yield "user@example.com"
        yield "other@example.com"
        raise OSError("stream lost")


class LengthRaisesTypeError:
    def __len__(self):
        raise TypeError("no length")

    def __getitem__(self, index):
        if index < 2:
            return "user@example.com"
        raise IndexError


class LengthNegative(LengthRaisesTypeError):
    def __len__(self):
        return -1


class LengthTooSmall:
    """Claims one element and has a thousand: the length is a hint, not a bound."""

    def __len__(self):
        return 1

    def __getitem__(self, index):
        if index < 1000:
            return "user@example.com" if index % 2 else "bad"
        raise IndexError


class LengthTooLarge(LengthTooSmall):
    def __len__(self):
        return 100_000

    def __getitem__(self, index):
        if index < 3:
            return "user@example.com"
        raise IndexError


class ShrinksWhileIndexed:
    """Each lookup removes the last element of the backing list, so the sequence ends
    earlier than its length said."""

    def __init__(self):
        self.items = ["a@b.cd", "bad", "c@d.ef", "x", "y", "z"]

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        value = self.items[index]
        self.items.pop()
        return value


class GrowsWhileIterated(list):
    """A list whose own iterator appends to it while it runs."""

    def __iter__(self):
        index = 0
        while index < len(self):
            if len(self) < 6:
                self.append("grown@example.com")
            yield self[index]
            index += 1


class ClearedWhileIterated(list):
    def __iter__(self):
        yield self[0]
        self.clear()
        yield from list.__iter__(self)


@pytest.mark.parametrize(
    ("emails", "expected"),
    [
        (LengthRaisesTypeError(), [True, True]),
        (LengthNegative(), [True, True]),
        (LengthTooSmall(), [False, True] * 500),
        (LengthTooLarge(), [True, True, True]),
        (ShrinksWhileIndexed(), [True, False, True]),
        (GrowsWhileIterated(["bad"]), [False] + [True] * 5),
        (ClearedWhileIterated(["a@b.cd", "x@y.zz", "bad"]), [True]),
    ],
    ids=lambda value: type(value).__name__,
)
def test_sequences_that_lie_or_change_while_iterated(emails, expected):
    assert batch_is_valid(emails) == expected


@pytest.mark.parametrize(
    ("emails", "error", "message"),
    [
        (IterationRaises(), ZeroDivisionError, "no iterator"),
        (IteratorRaisesLater(), OSError, "stream lost"),
    ],
)
def test_errors_of_iteration_propagate_unchanged(emails, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        batch_is_valid(emails)


@pytest.mark.parametrize("claimed", [10**11, 2**62, sys.maxsize])
def test_an_absurd_length_is_only_a_hint(claimed):
    # In a child process: reserving room for the claimed count would end the process.
    code = f"""
        import quillet

        class Claims:
            def __len__(self):
                return {claimed}

            def __getitem__(self, index):
                if index < 2:
                    return "user@example.com"
                raise IndexError

        print(quillet.batch_is_valid(Claims()))
    """
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=120
    )
    assert (result.returncode, result.stdout.strip()) == (0, "[True, True]"), result.stderr[-2000:]


# Look-alikes of NumPy's boolean scalar. The module recognises that type by its module and
# name alone, so these pass as one and must be read through their truth slot only.
class bool_:
    """No __bool__: the type has no truth slot."""


bool_.__module__ = "numpy"


class RaisingBool:
    def __bool__(self):
        raise ZeroDivisionError("truth failed")


class TypeErrorBool:
    def __bool__(self):
        raise TypeError("truth refused")


class WrongResultBool:
    def __bool__(self):
        return 2


class FalseBool:
    def __bool__(self):
        return False


for imitation, name in [
    (RaisingBool, "bool_"),
    (TypeErrorBool, "bool"),
    (WrongResultBool, "bool_"),
    (FalseBool, "bool"),
]:
    imitation.__name__ = imitation.__qualname__ = name
    imitation.__module__ = "numpy"


class NotNumpy:
    pass


NotNumpy.__name__ = NotNumpy.__qualname__ = "bool_"
NotNumpy.__module__ = "numpy.fake"

NON_ASCII_LOCAL = "jörg@ab.cd"
FLAG_CALLS = {
    "is_valid": ("allow_smtputf8", lambda flag: is_valid(NON_ASCII_LOCAL, allow_smtputf8=flag)),
    "batch_is_valid": (
        "allow_smtputf8",
        lambda flag: batch_is_valid([NON_ASCII_LOCAL], allow_smtputf8=flag),
    ),
    "validate_email": (
        "allow_smtputf8",
        lambda flag: validate_email(NON_ASCII_LOCAL, allow_smtputf8=flag),
    ),
    "validate_email/check_deliverability": (
        "check_deliverability",
        lambda flag: validate_email(NON_ASCII_LOCAL, check_deliverability=flag),
    ),
    "EmailValidator": (
        "allow_smtputf8",
        lambda flag: EmailValidator(flag).validate_email(NON_ASCII_LOCAL),
    ),
    "EmailValidator/check_deliverability": (
        "check_deliverability",
        lambda flag: EmailValidator(check_deliverability=flag).validate_email(NON_ASCII_LOCAL),
    ),
}


def truth_error(value):
    """The interpreter's own words for a failed truth test: they change between versions."""
    try:
        bool(value)
    except TypeError as error:
        return str(error)
    raise AssertionError(f"{value!r} has a truth value")


@pytest.mark.parametrize("entry_point", sorted(FLAG_CALLS))
@pytest.mark.parametrize(
    ("flag", "error", "message"),
    [
        (
            bool_(),
            TypeError,
            "argument '{p}': object of type '<class 'numpy.bool_'>' does not define a '__bool__' conversion",
        ),
        (RaisingBool(), ZeroDivisionError, "truth failed"),
        (TypeErrorBool(), TypeError, "argument '{p}': truth refused"),
        (WrongResultBool(), TypeError, "argument '{p}': " + truth_error(WrongResultBool())),
        (NotNumpy(), TypeError, "argument '{p}': 'bool_' object cannot be converted to"),
        (1, TypeError, "argument '{p}': 'int' object cannot be converted to"),
    ],
    ids=[
        "no-truth-slot",
        "truth-raises",
        "truth-raises-TypeError",
        "truth-not-bool",
        "other-module",
        "int",
    ],
)
def test_flag_look_alikes(entry_point, flag, error, message):
    parameter, call = FLAG_CALLS[entry_point]
    with pytest.raises(error) as raised:
        call(flag)
    assert type(raised.value) is error
    assert str(raised.value).startswith(message.format(p=parameter))


def test_flag_look_alike_with_a_truth_slot_counts_as_that_value():
    numpy = pytest.importorskip("numpy")
    assert is_valid(NON_ASCII_LOCAL, allow_smtputf8=FalseBool()) is False
    assert batch_is_valid([NON_ASCII_LOCAL] * 2, allow_smtputf8=numpy.False_) == [False, False]
    assert batch_is_valid([NON_ASCII_LOCAL], allow_smtputf8=numpy.True_) == [True]
    with pytest.raises(ValueError, match=f"^{INVALID_CHARACTER}$"):
        validate_email(NON_ASCII_LOCAL, allow_smtputf8=FalseBool())
    assert validate_email(NON_ASCII_LOCAL, check_deliverability=numpy.True_).smtputf8 is True
    with pytest.raises(ValueError, match=f"^{INVALID_CHARACTER}$"):
        EmailValidator(FalseBool()).validate_email(NON_ASCII_LOCAL)


def test_module_still_answers_after_the_hostile_table():
    gc.collect()
    assert quillet.is_valid("user@example.com") is True
    assert validate_email("user@example.com").normalized == "user@example.com"


# ---------------------------------------------------------------------------------------
# Keyword names are shown whole, as written, by every entry point.
# ---------------------------------------------------------------------------------------

KEYWORD_CALLS = {
    "is_valid()": lambda **kwargs: is_valid("user@example.com", **kwargs),
    "is_valid_ultra()": lambda **kwargs: is_valid_ultra("user@example.com", **kwargs),
    "batch_is_valid()": lambda **kwargs: batch_is_valid(["user@example.com"], **kwargs),
    "validate_email()": lambda **kwargs: validate_email("user@example.com", **kwargs),
    "EmailValidator.validate_email()": lambda **kwargs: VALIDATOR.validate_email(
        "user@example.com", **kwargs
    ),
    "EmailValidator.__new__()": lambda **kwargs: EmailValidator(**kwargs),
}


class StrRaises(str):
    def __str__(self):
        raise RuntimeError("str() refused")


@pytest.mark.parametrize("entry_point", sorted(KEYWORD_CALLS))
@pytest.mark.parametrize(
    ("keyword", "shown"),
    [
        # A NUL inside the name does not end it.
        ("x\x00y", "x\x00y"),
        # Nor does one right after a parameter's name, which makes it another name.
        ("allow_smtputf8\x00", "allow_smtputf8\x00"),
        # The name's own characters, never its str(), which may raise or say something else.
        (StrRaises("strict"), "strict"),
        (StrRaises("x\x00y"), "x\x00y"),
        # Non-ASCII names never match a parameter and are shown unescaped.
        ("ållow_smtputf8", "ållow_smtputf8"),
        ("\U0001d49cmail", "\U0001d49cmail"),
        # A lone surrogate has no UTF-8 form; the name is still shown as it is.
        ("\udc80", "\udc80"),
    ],
    ids=[
        "nul",
        "nul-after-parameter",
        "str-raises",
        "str-raises-nul",
        "latin1",
        "astral",
        "surrogate",
    ],
)
def test_unexpected_keyword_names_are_shown_whole(entry_point, keyword, shown):
    with pytest.raises(TypeError) as raised:
        KEYWORD_CALLS[entry_point](**{keyword: True})
    assert type(raised.value) is TypeError
    assert raised.value.args == (f"{entry_point} got an unexpected keyword argument '{shown}'",)


class Name(str):
    pass


def test_a_str_subclass_naming_a_parameter_binds_to_it():
    # Only plain names take the inline binding; a subclass gets the same answers the long way.
    assert is_valid(NON_ASCII_LOCAL, **{Name("allow_smtputf8"): False}) is False
    assert batch_is_valid([NON_ASCII_LOCAL], **{Name("allow_smtputf8"): False}) == [False]
    assert is_valid_ultra(**{Name("email"): "user@example.com"}) is True
    assert validate_email(**{Name("email"): NON_ASCII_LOCAL}).smtputf8 is True
    with pytest.raises(ValueError, match=f"^{INVALID_CHARACTER}$"):
        EmailValidator(**{Name("allow_smtputf8"): False}).validate_email(NON_ASCII_LOCAL)
    with pytest.raises(TypeError) as raised:
        validate_email("a@b.co", **{Name("email"): "a@b.co"})
    assert str(raised.value) == "validate_email() got multiple values for argument 'email'"


# ---------------------------------------------------------------------------------------
# No call leaves anything behind in the caller's strings.
# ---------------------------------------------------------------------------------------


class Sequence:
    """Neither a list nor a tuple: its items are copied one by one."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        return self.items[index]


SIZED_TEXTS = [
    "user@example.com",
    "jörg@bücher.de",  # Latin-1 characters
    "用户@例子.广告",  # two-byte characters
    "\U0001d49cser@example.com",  # a character beyond the BMP
    Text("jörg@example.com"),
    " Jörg@Example.COM\u3000",
    "ü" * 300 + "@example.com",  # refused by the fast check's length alone
    "ö" * 10_000,
]
SIZED_CALLS = [
    is_valid,
    lambda text: is_valid(text, allow_smtputf8=False),
    is_valid_ultra,
    lambda text: batch_is_valid([text, text]),
    lambda text: batch_is_valid((text,)),
    lambda text: batch_is_valid(Sequence([text])),
    validate_email,
    VALIDATOR.validate_email,
    lambda text: is_valid("user@example.com", **{text: True}),
]


@pytest.mark.parametrize("text", SIZED_TEXTS)
def test_strings_keep_their_size(text):
    before = sys.getsizeof(text)
    for call in SIZED_CALLS:
        try:
            call(text)
        except (TypeError, ValueError):
            pass
        assert sys.getsizeof(text) == before, call


# ---------------------------------------------------------------------------------------
# Reading a flag's type for its module and name: only a missing attribute means "not NumPy".
# ---------------------------------------------------------------------------------------


def type_whose_module_raises(error):
    class RaisingModule(type):
        @property
        def __module__(cls):
            raise error

    return RaisingModule("bool_", (), {})


@pytest.mark.parametrize("entry_point", sorted(FLAG_CALLS))
@pytest.mark.parametrize(
    ("raised", "error", "message"),
    [
        (KeyboardInterrupt("interrupted"), KeyboardInterrupt, "^interrupted$"),
        (MemoryError("no room"), MemoryError, "^no room$"),
        (ZeroDivisionError("module refused"), ZeroDivisionError, "^module refused$"),
        (AttributeError("no module"), TypeError, "^argument '{p}': 'bool_' object cannot be"),
    ],
    ids=["KeyboardInterrupt", "MemoryError", "ZeroDivisionError", "AttributeError"],
)
def test_errors_reading_a_flags_type_propagate_except_a_missing_attribute(
    entry_point, raised, error, message
):
    parameter, call = FLAG_CALLS[entry_point]
    flag = type_whose_module_raises(raised)()
    with pytest.raises(error, match=message.format(p=parameter)) as caught:
        call(flag)
    assert type(caught.value) is error
