"""batch_is_valid on Arrow columns: pyarrow arrays, pandas and polars series, and any other
object that exports the Arrow PyCapsule interface."""

import collections
import gc
import itertools
import signal
import sys
import threading

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

pa = pytest.importorskip("pyarrow")
pd = pytest.importorskip("pandas")
pl = pytest.importorskip("polars")

import arrow_producer
from arrow_producer import ColumnStream
from quillet import batch_is_valid, is_valid

# Long plain ASCII (out of line in a string view), short, invalid, non-ASCII in the local part
# and in the domain, empty; repeats make dictionaries share entries.
SAMPLES = [
    "user@example.com",
    "a@b.c",
    "first.last+tag@mail.example.org",
    "x" * 40 + "@example.com",
    "nope",
    "a@@b.c",
    "jörg@bücher.de",
    "用户@例え.jp",
    "user@例え",
    "",
]
items = st.lists(st.one_of(st.none(), st.sampled_from(SAMPLES), st.text(max_size=30)))


def expected(values, flag):
    return [None if v is None else is_valid(v, allow_smtputf8=flag) for v in values]


class ArrayOnly:
    """Speaks only the single-array half of the interface."""

    def __init__(self, array):
        self.array = array

    def __arrow_c_array__(self, requested_schema=None):
        return self.array.__arrow_c_array__()


def chunked(values, type):
    """Three chunks, one of them empty, cut at a third and two thirds."""
    third = len(values) // 3
    parts = [values[:third], [], values[third : 2 * third], values[2 * third :]]
    return pa.chunked_array([pa.array(p, type) for p in parts], type)


# Every kind of column; each makes one from a list of str or None.
KINDS = {
    "utf8": lambda v: pa.array(v, pa.string()),
    "large_utf8": lambda v: pa.array(v, pa.large_string()),
    "string_view": lambda v: pa.array(v, pa.string_view()),
    "dictionary": lambda v: pa.array(v, pa.string()).dictionary_encode(),
    "dictionary of views": lambda v: pa.array(v, pa.string_view()).dictionary_encode(),
    "chunked utf8": lambda v: chunked(v, pa.string()),
    "chunked large_utf8": lambda v: chunked(v, pa.large_string()),
    "array interface only": lambda v: ArrayOnly(pa.array(v, pa.string())),
    "pandas str": lambda v: pd.Series(v, dtype="str"),
    "pandas object": lambda v: pd.Series(v, dtype=object),
    # Given no string at all, pandas makes float64 categories (refused, see below), so the
    # test adds one.
    "pandas categorical": lambda v: pd.Series(v, dtype="category"),
    "pandas pyarrow string": lambda v: pd.Series(v, dtype="string[pyarrow]"),
    "polars": lambda v: pl.Series(v, dtype=pl.String),
    "polars categorical": lambda v: pl.Series(v, dtype=pl.Categorical),
}


@pytest.mark.parametrize("kind", KINDS)
@settings(max_examples=40, deadline=None)
@given(values=items, flag=st.booleans())
def test_every_kind_of_column_equals_is_valid_one_by_one(kind, values, flag):
    if kind == "pandas categorical":
        values = [*values, "a@b.c"]
    assert batch_is_valid(KINDS[kind](values), allow_smtputf8=flag) == expected(values, flag)


# More items than the 64 that the kernel judges in one call, the last block partial, with
# nulls and every sample at every position of a block.
SEVERAL_BLOCKS = [None if i % 7 == 3 else SAMPLES[i % len(SAMPLES)] for i in range(3 * 64 + 5)]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("flag", [True, False])
def test_columns_of_several_blocks_equal_is_valid_one_by_one(kind, flag):
    values = [*SEVERAL_BLOCKS, "a@b.c"] if kind == "pandas categorical" else SEVERAL_BLOCKS
    assert batch_is_valid(KINDS[kind](values), allow_smtputf8=flag) == expected(values, flag)


# Pieces of addresses at the edges of the rules, in all three widths a str stores: Latin-1
# (whitespace U+0085 and U+00A0 among them), two-byte and four-byte characters, mapped,
# ignored and joining characters, right-to-left letters, "xn--" labels.
PIECES = st.sampled_from(
    ["a", "Z", "7", ".", "-", "_", " ", "xn--", "bcher-kva", "é", "ü", "ß", "ÿ", "\x85", "\xa0"]
    + ["例", "\u3000", "\u3002", "\uff41", "\u200d", "\u094d", "\u0915", "\u0628", "\u05d0"]
    + ["\u0308", "\u00ad", "\U0001f600", "\U0001d49c"]
) | st.characters(exclude_categories=("Cs",))
# Mostly letters that pass in either part, so that many addresses are valid.
LETTERS = st.sampled_from(["a", "b", "é", "ü", "ß", "ÿ", "例", "\U0001f600", "7"])
WORDS = st.lists(LETTERS | LETTERS | PIECES, min_size=1, max_size=6).map("".join)
ADDRESS_SHAPED = st.builds(
    lambda local, labels, edge: edge + local + "@" + ".".join(labels) + edge,
    WORDS,
    st.lists(WORDS, min_size=2, max_size=4),
    st.sampled_from(["", " ", "\u3000", "\xa0"]),
)


@settings(max_examples=400, deadline=None)
@given(texts=st.lists(ADDRESS_SHAPED | st.text(), min_size=1, max_size=8), flag=st.booleans())
def test_code_units_of_a_str_and_utf8_of_a_column_agree(texts, flag):
    # A str is judged from its code units, an Arrow column from its UTF-8 bytes; a list is
    # read in place, any other sequence copied first.
    column = batch_is_valid(pa.array(texts, pa.string()), allow_smtputf8=flag)
    assert [is_valid(t, allow_smtputf8=flag) for t in texts] == column
    assert batch_is_valid(texts, allow_smtputf8=flag) == column
    assert batch_is_valid(collections.deque(texts), allow_smtputf8=flag) == column
    if flag:
        assert [is_valid(t) for t in texts] == column


@settings(max_examples=60, deadline=None)
@given(values=items, data=st.data())
def test_slices_start_at_their_offset(values, data):
    # Offsets that are not multiples of 8 shift the validity bits against the bytes.
    start = data.draw(st.integers(0, len(values)))
    stop = data.draw(st.integers(start, len(values)))
    for array in (
        pa.array(values, pa.string()),
        pa.array(values, pa.string_view()),
        pa.array(values).dictionary_encode(),
        chunked(values, pa.large_string()),
    ):
        assert batch_is_valid(array[start:stop]) == expected(values[start:stop], True)


def test_a_column_of_nulls_only():
    assert batch_is_valid(pa.nulls(3)) == [None, None, None]
    assert batch_is_valid(pd.Series([None, None], dtype=object)) == [None, None]


@pytest.mark.parametrize(
    ("column", "names"),
    [
        (pa.array([1, 2]), "type int64"),
        (pd.Series([1, 2]), "type int64"),
        (pa.array([b"a@b.c"]), "type binary"),
        (pa.array([["a@b.c"]]), "type list"),
        (pa.array([1.5]).dictionary_encode(), "dictionary of float64 values"),
        (pd.Series([None], dtype="category"), "dictionary of float64 values"),
        (pa.table({"email": ["a@b.c"]}), "choose the one column"),
        (pd.DataFrame({"email": ["a@b.c"], "name": ["A"]}), "choose the one column"),
        (pl.DataFrame({"email": ["a@b.c"]}), "choose the one column"),
        (pa.array([{"email": "a@b.c"}]), "choose the one column"),
    ],
    ids=[
        "int64",
        "pandas int64",
        "binary",
        "list",
        "dictionary of floats",
        "pandas categorical with no string has float64 categories",
        "pyarrow table",
        "pandas DataFrame",
        "polars DataFrame",
        "struct",
    ],
)
def test_columns_of_other_types_are_refused_by_name(column, names):
    with pytest.raises(TypeError, match=f"^argument 'emails': .*{names}"):
        batch_is_valid(column)


def test_an_exact_list_is_read_as_a_list_and_a_sequence_subclass_as_arrow():
    class Both(list):
        def __arrow_c_stream__(self, requested_schema=None):
            return pa.chunked_array([["a@b.c", None]]).__arrow_c_stream__()

    assert batch_is_valid(Both(["nope"])) == [True, None]
    # str and bytes are refused as before, whatever else they look like.
    with pytest.raises(TypeError, match="^argument 'emails': "):
        batch_is_valid(b"a@b.c")


def test_a_wrong_flag_is_refused_before_the_column_is_exported():
    stream = ColumnStream([["a@b.c"]])
    with pytest.raises(TypeError, match="^argument 'allow_smtputf8': 'int' object"):
        batch_is_valid(stream, allow_smtputf8=1)
    assert stream.exports == 0


def test_the_stream_and_every_chunk_are_released_on_success():
    before = pa.total_allocated_bytes()
    stream = ColumnStream([["a@b.c", None], ["nope"] * 500, []])
    assert batch_is_valid(stream) == [True, None] + [False] * 500
    assert (stream.chunks_given, stream.released) == (3, 1)
    assert pa.total_allocated_bytes() == before


@pytest.mark.parametrize(
    ("stream", "error", "message"),
    [
        (
            ColumnStream([["a@b.c"], ["x@y.z"] * 100, ["nope"]], fail_at=2),
            RuntimeError,
            f"failed to give its next chunk .*{ColumnStream.ERROR.decode()}",
        ),
        (ColumnStream([["a@b.c"]], fail_at=0), RuntimeError, "next chunk"),
        (ColumnStream([[1, 2]], type=pa.int64()), TypeError, "type int64"),
    ],
    ids=["get_next fails midway", "get_next fails at once", "schema of numbers"],
)
def test_release_callbacks_run_on_error_paths(stream, error, message):
    before = pa.total_allocated_bytes()
    with pytest.raises(error, match=message):
        batch_is_valid(stream)
    assert stream.released == 1
    # The chunks handed over before the failure hold pyarrow memory until released.
    assert pa.total_allocated_bytes() == before


class Exports:
    """An object whose export method returns whatever it is given."""

    def __init__(self, method, value):
        setattr(self, method, lambda requested_schema=None: value)


@pytest.mark.parametrize(
    ("exporter", "message"),
    [
        (Exports("__arrow_c_stream__", "not a capsule"), "no 'arrow_array_stream' capsule"),
        (
            Exports("__arrow_c_stream__", pa.array(["a@b.c"]).__arrow_c_array__()[1]),
            "no 'arrow_array_stream' capsule",
        ),
        (Exports("__arrow_c_array__", (1, 2, 3)), "no \\(schema, array\\) pair"),
        (Exports("__arrow_c_array__", pa.array(["a@b.c"]).__arrow_c_array__()[::-1]), "capsule"),
    ],
    ids=["stream not a capsule", "array capsule as a stream", "triple", "pair reversed"],
)
def test_exports_of_the_wrong_shape_are_type_errors(exporter, message):
    with pytest.raises(TypeError, match=f"^argument 'emails': .*{message}"):
        batch_is_valid(exporter)


def test_malformed_array_is_a_value_error_not_a_read():
    # from_buffers does not check the offsets: the second item claims bytes the final offset
    # does not cover.
    offsets = pa.py_buffer(memoryview(bytearray(b"\0\0\0\0\x05\0\0\0\x40\0\0\0\x08\0\0\0")))
    data = pa.py_buffer(b"a@b.cxyz")
    broken = pa.Array.from_buffers(pa.string(), 3, [None, offsets, data])
    with pytest.raises(ValueError, match="malformed Arrow array: offsets of item 1 out of range"):
        batch_is_valid(broken)


def utf8_column_of_raw_bytes(texts):
    # A utf8 column must hold UTF-8, but from_buffers does not check it.
    ends = list(itertools.accumulate(map(len, texts), initial=0))
    offsets = pa.py_buffer(b"".join(end.to_bytes(4, "little") for end in ends))
    data = pa.py_buffer(b"".join(texts))
    return pa.Array.from_buffers(pa.string(), len(texts), [None, offsets, data])


def test_ill_formed_utf8_from_a_careless_producer_gets_a_verdict():
    # Cut and stray lead bytes at the end of a text, where a decoder that trusts them would
    # read past it.
    texts = [b"a@b.c\xf0", b"\xe2\x80@x.y", b"j\xc3@ab.cd\xc3", b"\xff", b"\xed\xa0\x80@a.bc"]
    column = utf8_column_of_raw_bytes(texts)
    for flag in (True, False):
        verdicts = batch_is_valid(column, allow_smtputf8=flag)
        assert len(verdicts) == len(texts)
        assert all(type(v) is bool for v in verdicts)


def test_ill_formed_utf8_in_a_local_part_is_not_an_address():
    # Where any character would pass, bytes that are no character do not.
    column = utf8_column_of_raw_bytes([b"j\xc3@ab.cd", b"j\xc3\xa9@ab.cd"])
    assert batch_is_valid(column, allow_smtputf8=True) == [False, True]


class Endless:
    """The same chunk for ever: only an interruption ends a stream of these."""

    def __init__(self, chunk):
        self.chunk = chunk

    def __len__(self):
        return sys.maxsize

    def __getitem__(self, index):
        return self.chunk


def test_keyboard_interrupt_between_chunks_releases_the_stream():
    # The alarm repeats until its handler runs outside the producer's callbacks (where ctypes
    # would swallow the exception), which leaves the check between two chunks: the stream
    # never ends, so nothing else could end the call.
    def interrupt(signum, frame):
        while frame is not None:
            if frame.f_code.co_filename == arrow_producer.__file__:
                signal.setitimer(signal.ITIMER_REAL, 0.001)
                return
            frame = frame.f_back
        raise KeyboardInterrupt

    before = pa.total_allocated_bytes()
    stream = ColumnStream(Endless(pa.array(["user@example.com"] * 100_000)))
    previous = signal.signal(signal.SIGALRM, interrupt)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.02)
        with pytest.raises(KeyboardInterrupt):
            batch_is_valid(stream)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert stream.chunks_given >= 1
    assert stream.released == 1
    # The chunks received hold pyarrow memory until they are released. (The stream and its
    # callbacks form a cycle, hence the collection.)
    del stream
    gc.collect()
    assert pa.total_allocated_bytes() == before


def test_two_threads_checking_two_columns_agree_with_one_thread():
    columns = [
        pa.array(([*SAMPLES, None] * 2_000), pa.string_view()),
        pd.Series(list(reversed(SAMPLES)) * 2_000, dtype="category"),
    ]
    alone = [batch_is_valid(c) for c in columns]
    results = [None, None]
    start = threading.Barrier(2)

    def work(k):
        start.wait()
        for _ in range(20):
            results[k] = batch_is_valid(columns[k])
            assert results[k] == alone[k]

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == alone


class NoneStream:
    __arrow_c_stream__ = None


class NumberArray:
    __arrow_c_array__ = 5


@pytest.mark.parametrize(
    ("exporter", "name"), [(NoneStream(), "NoneType"), (NumberArray(), "int")], ids=["None", "int"]
)
def test_an_export_attribute_that_cannot_be_called_names_the_argument(exporter, name):
    with pytest.raises(TypeError, match=f"^argument 'emails': '{name}' object is not callable$"):
        batch_is_valid(exporter)
