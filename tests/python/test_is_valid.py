"""is_valid and batch_is_valid as Python sees them: binding, list conversion, agreement."""

import collections
import gc

import pytest
from hypothesis import given
from hypothesis import strategies as st
from quillet import batch_is_valid, is_valid, is_valid_ultra


class Text(str):
    pass


def test_signatures():
    assert is_valid.__text_signature__ == "(email, *, allow_smtputf8=True)"
    assert is_valid.__doc__ == "Check if email is valid (returns bool, no exception)"
    assert batch_is_valid.__text_signature__ == "(emails, *, allow_smtputf8=True)"
    assert batch_is_valid.__doc__ == "Batch validate multiple emails (for high throughput)"


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (
            lambda: is_valid("a@b.c", True),
            "is_valid() takes 1 positional arguments but 2 were given",
        ),
        (
            lambda: is_valid(None),
            "argument 'email': 'NoneType' object cannot be converted to 'str'",
        ),
        (
            lambda: is_valid("a@b.c", allow_smtputf8=None),
            "argument 'allow_smtputf8': 'NoneType' object cannot be converted to 'bool'",
        ),
        (
            lambda: is_valid("a@b.c", allow_smtputf8=0),
            "argument 'allow_smtputf8': 'int' object cannot be converted to 'bool'",
        ),
        (
            lambda: batch_is_valid(),
            "batch_is_valid() missing 1 required positional argument: 'emails'",
        ),
        (
            lambda: batch_is_valid(x for x in ["a@b.c"]),
            "argument 'emails': 'generator' object cannot be converted to 'Sequence'",
        ),
        (
            lambda: batch_is_valid({"a@b.c"}),
            "argument 'emails': 'set' object cannot be converted to 'Sequence'",
        ),
        (
            lambda: batch_is_valid({"a@b.c": 1}),
            "argument 'emails': 'dict' object cannot be converted to 'Sequence'",
        ),
        (
            lambda: batch_is_valid(iter(["a@b.c"])),
            "argument 'emails': 'list_iterator' object cannot be converted to 'Sequence'",
        ),
        (
            lambda: batch_is_valid(5),
            "argument 'emails': 'int' object cannot be converted to 'Sequence'",
        ),
        (
            lambda: batch_is_valid(b"a@b.c"),
            "argument 'emails': 'int' object cannot be converted to 'str'",
        ),
        (
            lambda: batch_is_valid(["a@b.c", 5]),
            "argument 'emails': 'int' object cannot be converted to 'str'",
        ),
        # The element's error comes first: the flag is converted after the whole sequence.
        (
            lambda: batch_is_valid(["a@b.c", 5], allow_smtputf8=1),
            "argument 'emails': 'int' object cannot be converted to 'str'",
        ),
        (
            lambda: batch_is_valid(["a@b.c", "x@y.z"], allow_smtputf8=1),
            "argument 'allow_smtputf8': 'int' object cannot be converted to 'bool'",
        ),
    ],
)
def test_type_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert type(raised.value) is TypeError
    assert str(raised.value) == message


def test_a_single_string_is_refused_as_a_list():
    with pytest.raises(TypeError, match="^argument 'emails': a str cannot be converted to a list"):
        batch_is_valid("user@example.com")
    with pytest.raises(TypeError, match="^argument 'emails': "):
        batch_is_valid(Text("user@example.com"))


def test_lone_surrogate_propagates_unchanged():
    with pytest.raises(UnicodeEncodeError):
        is_valid("\ud800@example.com")
    with pytest.raises(UnicodeEncodeError):
        batch_is_valid(["a@b.c", "\ud800@example.com"])


class FailingSequence:
    """A sequence whose iteration raises after `good` items, and whose length may raise."""

    def __init__(self, good, length_raises=False):
        self.good = good
        self.length_raises = length_raises

    def __len__(self):
        if self.length_raises:
            raise RuntimeError("no length")
        return 10

    def __getitem__(self, index):
        if index < self.good:
            return "user@example.com"
        raise KeyError("broken halfway")


def test_iteration_error_propagates_without_partial_result():
    with pytest.raises(KeyError, match="broken halfway"):
        batch_is_valid(FailingSequence(good=3))


def test_a_failing_length_is_only_a_hint():
    class Bounded(FailingSequence):
        def __getitem__(self, index):
            if index < self.good:
                return "user@example.com"
            raise IndexError

    assert batch_is_valid(Bounded(good=2, length_raises=True)) == [True, True]


@pytest.mark.parametrize(
    ("emails", "expected"),
    [
        ([], []),
        (("user@example.com", "bad"), [True, False]),
        (["a@b.c", "no at sign", Text("x@y.z")], [True, False, True]),
    ],
)
def test_batch_results(emails, expected):
    result = batch_is_valid(emails)
    assert result == expected
    assert all(type(v) is bool for v in result)


# Non-ASCII items are encoded one at a time into a scratch buffer that the next item reuses;
# plain ASCII ones are read in place and judged 64 at a time. Several such blocks, the last
# partial, with every kind of item at every position of a block.
MIXED = ["user@example.com", "jörg@bücher.de", "nope", "x" * 70 + "@example.com", "用户@例え.jp"]


@pytest.mark.parametrize("container", [list, tuple, lambda items: collections.deque(items)])
@pytest.mark.parametrize("flag", [True, False])
def test_batch_of_several_blocks_equals_is_valid_one_by_one(container, flag):
    emails = [MIXED[i % len(MIXED)] + "." * (i % 3 == 0) for i in range(3 * 64 + 5)]
    expected = [is_valid(e, allow_smtputf8=flag) for e in emails]
    assert batch_is_valid(container(emails), allow_smtputf8=flag) == expected


def test_the_flag_applies_to_every_element():
    emails = ["jörg@ab.cd", "jörg@ab.cd"]
    assert batch_is_valid(emails) == [True, True]
    assert batch_is_valid(emails, allow_smtputf8=False) == [False, False]
    assert is_valid("jörg@ab.cd", allow_smtputf8=False) is False


@pytest.mark.parametrize(
    ("email", "expected"),
    [
        # Plain ASCII is judged structurally: spaces and control bytes pass.
        ("a b\x01cdefgh@ijklm.no", True),
        ("a@.", True),
        ("ab", False),
        ("first.last@nodot", False),
        ("x" * 140 + "@" + "y" * 150 + ".z", True),
        ("x" * 140 + "@" + "y" * 150 + ".z\x01", False),
        ("x" * 10 + "\x01" + "x" * 129 + "@" + "y" * 150 + ".z", True),
        # Non-ASCII text goes through the Unicode tier.
        ("jörg@example.com", True),
        ("jö rg@bücher.de", False),
        ("jörg@123.45", False),
        ("\u3000jörg@example.com\u00a0", True),
        ("jörg@exa_mple.com", False),
        ("jörg@[192.0.2.1]", False),
        (".jörg@example.com", False),
        ("user@bücher.de", True),
        ("ü" * 200 + "@example.com", False),
        ("a\0b@example.com", True),
        ("a" * 1_000_000 + "@example.com", True),
        ("ö" * 1_000_000 + "@example.com", False),
    ],
)
def test_verdicts(email, expected):
    assert is_valid(email) is expected
    assert batch_is_valid([email]) == [expected]


def address_of_utf8_size(first: str, size: int) -> str:
    """A valid address starting with `first` (one non-ASCII character) that is `size` bytes
    long in UTF-8: a 63-byte local part and a domain of labels of at most 63 bytes."""
    local = first + "a" * (63 - len(first.encode()))
    domain_tail = size - len(local.encode()) - 1 - (63 + 1 + 63 + 1) - len(".com")
    return local + "@" + "b" * 63 + "." + "c" * 63 + "." + "d" * domain_tail + ".com"


@pytest.mark.parametrize(
    "first",
    [
        "ü",  # a Latin-1 string: two bytes for its one non-ASCII character
        "я",  # a two-byte string
        "\u3042",  # a two-byte string whose character takes three bytes
        "\U0001d49c",  # a four-byte string whose character takes four bytes
    ],
)
def test_non_ascii_length_limit_counts_utf8_bytes(first):
    # The limit is in bytes of UTF-8, whatever the string's own width: a non-ASCII address
    # of 254 bytes passes and one of 255 does not.
    at_limit = address_of_utf8_size(first, 254)
    assert len(at_limit.encode()) == 254
    assert is_valid(at_limit) is True
    assert batch_is_valid([at_limit]) == [True]
    over = address_of_utf8_size(first, 255)
    assert is_valid(over) is False
    assert batch_is_valid([over]) == [False]


safe_text = st.text(
    alphabet=st.characters(exclude_categories=("Cs",)), max_size=40
) | st.from_regex(r"[ a-zA-Z0-9.@\-_ä\u3000]{0,40}", fullmatch=True)


@given(emails=st.lists(safe_text, max_size=20), allow=st.booleans())
def test_batch_equals_one_by_one(emails, allow):
    assert batch_is_valid(emails, allow_smtputf8=allow) == [
        is_valid(e, allow_smtputf8=allow) for e in emails
    ]


@given(email=safe_text)
def test_ultra_implies_is_valid(email):
    if is_valid_ultra(email):
        assert is_valid(email, allow_smtputf8=False)
        assert is_valid(email, allow_smtputf8=True)


def test_numpy_boolean_flags_and_look_alikes():
    numpy = pytest.importorskip("numpy")
    assert is_valid("jörg@ab.cd", allow_smtputf8=numpy.bool_(False)) is False
    assert is_valid("jörg@ab.cd", allow_smtputf8=numpy.True_) is True
    # A list with a NumPy flag takes the batch path that converts the whole list first.
    emails = ["jörg@ab.cd", "user@example.com", "bad"]
    assert batch_is_valid(emails, allow_smtputf8=numpy.bool_(False)) == [False, True, False]
    assert batch_is_valid(tuple(emails), allow_smtputf8=numpy.True_) == [True, True, False]
    with pytest.raises(
        TypeError, match="^argument 'allow_smtputf8': 'int64' object cannot be converted to 'bool'"
    ):
        is_valid("a@b.c", allow_smtputf8=numpy.int64(1))
    with pytest.raises(TypeError):
        is_valid("a@b.c", allow_smtputf8=numpy.array([True]))


def test_numpy_array_of_strings_is_a_sequence():
    numpy = pytest.importorskip("numpy")
    assert batch_is_valid(numpy.array(["a@b.c", "bad"])) == [True, False]
    gc.collect()
