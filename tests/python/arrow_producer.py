"""A column stream written in Python over the Arrow C Stream Interface, for tests, and
capsules of the kind ctypes- and cffi-based producers make.

pyarrow exports the schema and each chunk into the structures the consumer passes; the
stream's own callbacks count what the consumer calls, and can fail at a given chunk. With a
`Releases`, every structure is handed over inside a wrapper whose release callback is Python
code that counts its calls, and every capsule has a destructor written in Python that
releases what nobody took, as the PyCapsule interface asks of a producer."""

from __future__ import annotations

import ctypes
import errno

import pyarrow as pa

_GET_SCHEMA = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_GET_NEXT = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A text pointer as a plain address: ctypes cannot keep a returned bytes object alive.
_GET_LAST_ERROR = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p)
_RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)

# The size of struct ArrowArray: five int64 fields and five pointers.
_ARRAY_SIZE = 80
# struct ArrowSchema: three pointers, two int64 fields and four pointers.
_SCHEMA_SIZE = 72
# Where the release callback lies in each structure, by capsule name; private_data follows it.
_RELEASE_AT = {b"arrow_schema": 56, b"arrow_array": 64, b"arrow_array_stream": 24}


class _Stream(ctypes.Structure):
    _fields_ = [
        ("get_schema", _GET_SCHEMA),
        ("get_next", _GET_NEXT),
        ("get_last_error", _GET_LAST_ERROR),
        ("release", _RELEASE),
        ("private_data", ctypes.c_void_p),
    ]


_capsule_new = ctypes.pythonapi.PyCapsule_New
_capsule_new.restype = ctypes.py_object
_capsule_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
# For a destructor, whose capsule is passed as a plain address: it is being freed, and a
# py_object argument would take a new reference to it.
_capsule_name = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p)(
    ("PyCapsule_GetName", ctypes.pythonapi)
)
_capsule_pointer = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)(
    ("PyCapsule_GetPointer", ctypes.pythonapi)
)
_DESTRUCTOR = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


def _pointer_at(address):
    return ctypes.c_void_p.from_address(address)


class Releases:
    """Structures exported by pyarrow, each handed over in a wrapper whose release callback
    counts its calls before it releases pyarrow's structure, and capsules whose destructor,
    Python code that calls builtins, releases a structure nobody took. `counts` holds how
    often each structure was released, `destroyed` how many capsules went."""

    def __init__(self):
        self.counts = []
        self.destroyed = 0
        self._inner = {}  # pyarrow's structure inside each wrapper, by its private_data
        self._kept = []  # the structures handed over in capsules
        self._release_callbacks = {
            at: _RELEASE(lambda address, at=at: self._release(address, at))
            for at in (_RELEASE_AT[b"arrow_schema"], _RELEASE_AT[b"arrow_array"])
        }
        self._destructor = _DESTRUCTOR(self._destroy)

    def schema(self, type, out=None):
        """Exports `type` as a wrapped ArrowSchema into `out` (an address), or into a
        structure of its own; returns the address."""
        return self._wrap(_SCHEMA_SIZE, _RELEASE_AT[b"arrow_schema"], type._export_to_c, out)

    def array(self, array, out=None):
        return self._wrap(_ARRAY_SIZE, _RELEASE_AT[b"arrow_array"], array._export_to_c, out)

    def capsule(self, address, name):
        return _capsule_new(address, name, ctypes.cast(self._destructor, ctypes.c_void_p))

    def schema_capsule(self, type):
        return self.capsule(self.schema(type), b"arrow_schema")

    def array_capsule(self, array):
        return self.capsule(self.array(array), b"arrow_array")

    def released_capsule(self, name):
        """A capsule of a structure that was released already: its release is null."""
        released = ctypes.create_string_buffer(_ARRAY_SIZE)
        self._kept.append(released)
        return self.capsule(ctypes.addressof(released), name)

    def _wrap(self, size, release_at, export, out):
        inner = ctypes.create_string_buffer(size)
        export(ctypes.addressof(inner))
        if out is None:
            wrapper = ctypes.create_string_buffer(size)
            self._kept.append(wrapper)
            out = ctypes.addressof(wrapper)
        ctypes.memmove(out, inner, size)
        callback = self._release_callbacks[release_at]
        _pointer_at(out + release_at).value = ctypes.cast(callback, ctypes.c_void_p).value
        # private_data: which structure this is, counted from 1 (0 would read as None).
        self.counts.append(0)
        self._inner[len(self.counts)] = inner
        _pointer_at(out + release_at + 8).value = len(self.counts)
        return out

    def _release(self, address, release_at):
        key = _pointer_at(address + release_at + 8).value
        inner = ctypes.addressof(self._inner[key])
        if self.counts[key - 1] == 0:  # a second release is counted, not passed on
            _RELEASE(_pointer_at(inner + release_at).value)(inner)
        self.counts[key - 1] += 1
        _pointer_at(address + release_at).value = None  # released

    def _destroy(self, capsule):
        self.destroyed += len([capsule])
        name = ctypes.string_at(_capsule_name(capsule))
        address = _capsule_pointer(capsule, _capsule_name(capsule))
        release = _pointer_at(address + _RELEASE_AT[name]).value
        if release is not None:
            _RELEASE(release)(address)


class ColumnStream:
    """Exports `chunks` (pyarrow arrays, or lists of str or None made into arrays of `type`
    only when asked for) as one column; get_next reports EIO at chunk `fail_at`. With
    `releases`, the schema and chunks are wrapped and the capsule has its destructor."""

    ERROR = b"chunk source went away"

    def __init__(self, chunks, type=None, fail_at=None, releases=None):
        self.releases = releases
        self.chunks = chunks
        self.type = pa.string() if type is None else type
        self.fail_at = fail_at
        self.chunks_given = 0
        self.released = 0
        self.exports = 0
        self._error = ctypes.create_string_buffer(self.ERROR)

    def __arrow_c_stream__(self, requested_schema=None):
        self.exports += 1
        # Kept on self: the callbacks and the structure must outlive the consumer's use.
        self._callbacks = (
            _GET_SCHEMA(self._get_schema),
            _GET_NEXT(self._get_next),
            _GET_LAST_ERROR(self._get_last_error),
            _RELEASE(self._release),
        )
        self._stream = _Stream(*self._callbacks, None)
        if self.releases is not None:
            return self.releases.capsule(ctypes.addressof(self._stream), b"arrow_array_stream")
        return _capsule_new(ctypes.addressof(self._stream), b"arrow_array_stream", None)

    def _get_schema(self, stream, out):
        field = pa.field("email", self.type)
        if self.releases is not None:
            self.releases.schema(field, out)
        else:
            field._export_to_c(out)
        return 0

    def _get_next(self, stream, out):
        index = self.chunks_given
        if index == self.fail_at:
            return errno.EIO
        if index == len(self.chunks):
            ctypes.memset(out, 0, _ARRAY_SIZE)  # end of stream: a released array
            return 0
        chunk = self.chunks[index]
        if not isinstance(chunk, pa.Array):
            chunk = pa.array(chunk, self.type)
        if self.releases is not None:
            self.releases.array(chunk, out)
        else:
            chunk._export_to_c(out)
        self.chunks_given += 1
        return 0

    def _get_last_error(self, stream):
        return ctypes.addressof(self._error)

    def _release(self, stream):
        self.released += 1
        self._stream.release = _RELEASE()  # null: released
