"""batch_is_valid on a producer whose capsule destructors and release callbacks are Python code,
as ctypes- and cffi-based producers write them: on every path the call's own error reaches
the caller, and every structure handed over is released exactly once, whether the module
took it or left it in its capsule."""

import ctypes

import pytest

pa = pytest.importorskip("pyarrow")

from arrow_producer import ColumnStream, Releases
from quillet import batch_is_valid

STRINGS = pa.array(["a@b.c", None, "nope"])
# from_buffers does not check the offsets: the second item claims bytes the final offset
# does not cover.
MALFORMED = pa.Array.from_buffers(
    pa.string(),
    3,
    [None, pa.py_buffer(bytes((ctypes.c_int32 * 4)(0, 5, 64, 8))), pa.py_buffer(b"a@b.cxyz")],
)


class Exporter:
    """Exports what `make` builds from its own Releases, through the method its subclass
    names (an object with both would be read as a stream)."""

    def __init__(self, make):
        self.make = make
        self.releases = Releases()

    def export(self, requested_schema=None):
        return self.make(self.releases)


class ArrayExporter(Exporter):
    __arrow_c_array__ = Exporter.export


class StreamExporter(Exporter):
    __arrow_c_stream__ = Exporter.export


def pair(r, array=STRINGS):
    return r.schema_capsule(array.type), r.array_capsule(array)


ARRAY_PATHS = {
    "pair reversed": (lambda r: pair(r)[::-1], TypeError, "no 'arrow_schema' capsule"),
    "list instead of tuple": (lambda r: list(pair(r)), TypeError, r"no \(schema, array\) pair"),
    "three items": (
        lambda r: (*pair(r), r.schema_capsule(pa.string())),
        TypeError,
        r"no \(schema, array\) pair",
    ),
    "released schema": (
        lambda r: (r.released_capsule(b"arrow_schema"), r.array_capsule(STRINGS)),
        ValueError,
        "already released 'arrow_schema'",
    ),
    "released array": (
        lambda r: (r.schema_capsule(pa.string()), r.released_capsule(b"arrow_array")),
        ValueError,
        "already released 'arrow_array'",
    ),
    "int64 column": (lambda r: pair(r, pa.array([1, 2])), TypeError, "type int64"),
    "schema twice": (
        lambda r: (r.schema_capsule(pa.string()), r.schema_capsule(pa.string())),
        TypeError,
        "no 'arrow_array' capsule",
    ),
    "malformed offsets": (
        lambda r: pair(r, MALFORMED),
        ValueError,
        "malformed Arrow array: offsets of item 1",
    ),
}


@pytest.mark.parametrize("path", ARRAY_PATHS)
def test_array_error_paths_keep_their_error_and_release_everything_once(path):
    make, error, message = ARRAY_PATHS[path]
    before = pa.total_allocated_bytes()
    exporter = ArrayExporter(make)
    with pytest.raises(error, match=f"^argument 'emails': .*{message}"):
        batch_is_valid(exporter)
    releases = exporter.releases
    assert releases.counts == [1] * len(releases.counts)
    assert releases.destroyed == (3 if path == "three items" else 2)
    assert pa.total_allocated_bytes() == before


def test_array_of_such_a_producer_is_checked_and_released_once():
    exporter = ArrayExporter(pair)
    assert batch_is_valid(exporter) == [True, None, False]
    assert (exporter.releases.counts, exporter.releases.destroyed) == ([1, 1], 2)


@pytest.mark.parametrize(
    ("make", "error", "message", "capsules"),
    [
        (
            lambda r: r.released_capsule(b"arrow_array_stream"),
            ValueError,
            "already released 'arrow_array_stream'",
            1,
        ),
        (lambda r: r.array_capsule(STRINGS), TypeError, "no 'arrow_array_stream' capsule", 1),
        (lambda r: pair(r), TypeError, "no 'arrow_array_stream' capsule", 2),
    ],
    ids=["released stream", "array capsule as a stream", "pair as a stream"],
)
def test_stream_capsules_refused_keep_their_error_and_are_released(make, error, message, capsules):
    exporter = StreamExporter(make)
    with pytest.raises(error, match=f"^argument 'emails': .*{message}"):
        batch_is_valid(exporter)
    releases = exporter.releases
    assert releases.counts == [1] * len(releases.counts)
    assert releases.destroyed == capsules


@pytest.mark.parametrize(
    ("chunks", "type", "fail_at", "error", "message"),
    [
        ([["a@b.c"], ["x@y.z"] * 100, ["nope"]], None, 2, RuntimeError, "next chunk"),
        ([["a@b.c"]], None, 0, RuntimeError, "next chunk"),
        ([[1, 2]], pa.int64(), None, TypeError, "type int64"),
        ([STRINGS, MALFORMED], None, None, ValueError, "offsets of item 1"),
    ],
    ids=["get_next fails midway", "get_next fails at once", "schema of numbers", "malformed"],
)
def test_stream_error_paths_keep_their_error_and_release_everything_once(
    chunks, type, fail_at, error, message
):
    before = pa.total_allocated_bytes()
    releases = Releases()
    stream = ColumnStream(chunks, type=type, fail_at=fail_at, releases=releases)
    with pytest.raises(error, match=message):
        batch_is_valid(stream)
    assert stream.released == 1
    assert releases.counts == [1] * (1 + stream.chunks_given)  # the schema and each chunk
    assert releases.destroyed == 1
    assert pa.total_allocated_bytes() == before


def test_stream_of_such_a_producer_is_checked_and_released_once():
    releases = Releases()
    stream = ColumnStream([["a@b.c", None], [], ["nope"]], releases=releases)
    assert batch_is_valid(stream) == [True, None, False]
    assert (stream.released, releases.counts, releases.destroyed) == (1, [1, 1, 1, 1], 1)
