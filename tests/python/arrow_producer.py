"""A column stream written in Python over the Arrow C Stream Interface, for tests.

pyarrow exports the schema and each chunk into the structures the consumer passes; the
stream's own callbacks count what the consumer calls, and can fail at a given chunk."""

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


class ColumnStream:
    """Exports `chunks` (pyarrow arrays, or lists of str or None made into arrays of `type`
    only when asked for) as one column; get_next reports EIO at chunk `fail_at`."""

    ERROR = b"chunk source went away"

    def __init__(self, chunks, type=None, fail_at=None):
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
        return _capsule_new(ctypes.addressof(self._stream), b"arrow_array_stream", None)

    def _get_schema(self, stream, out):
        pa.field("email", self.type)._export_to_c(out)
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
        chunk._export_to_c(out)
        self.chunks_given += 1
        return 0

    def _get_last_error(self, stream):
        return ctypes.addressof(self._error)

    def _release(self, stream):
        self.released += 1
        self._stream.release = _RELEASE()  # null: released
