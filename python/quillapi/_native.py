"""The loaded libquillapi, the binding of its exports, and QuillError with
its subclasses by kind.

The library is found, in this order: the file named by $QUILLAPI_LIBRARY;
the library of the tree this package was installed with (_layout.py, the
path from this package's folder to it, written by the library's own
install, so that a moved tree still finds it); libquillapi.so.0 through
the system's loader.
"""

from __future__ import annotations

import ctypes
import os
import struct
from datetime import datetime, timedelta, timezone
from typing import Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple, Type, Union

# A path as the functions take it: str or any os.PathLike.
PathLike = Union[str, "os.PathLike[str]"]
# A numeric value of a repository or of the tuning limits.
Number = Union[int, float]

SONAME = "libquillapi.so.0"
PATH_BUFFER_SIZE = 256  # the library normalises paths in buffers of this size
NAME_BUFFER_SIZE = 32


def _candidates() -> List[str]:
    named = os.environ.get("QUILLAPI_LIBRARY")
    if named:
        return [named]
    candidates = []
    try:
        from ._layout import LIBRARY  # pylint: disable=import-outside-toplevel

        here = os.path.dirname(os.path.abspath(__file__))
        candidates.append(os.path.normpath(os.path.join(here, LIBRARY)))
    except ImportError:
        pass
    candidates.append(SONAME)
    return candidates


def _load() -> ctypes.CDLL:
    errors = []
    for candidate in _candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            errors.append(str(error))
    raise ImportError(
        "quillapi: libquillapi cannot be loaded (" + "; ".join(errors) + "); "
        "install it or name it with QUILLAPI_LIBRARY"
    )


library = _load()


class QuillError(Exception):
    """A call that the library refused: `status` is its code (negative),
    `name` the code's name and `text` its sentence when the library has a
    status table, else None and "status N".

    QuillError(function, status) gives the subclass of the status's kind:
    NotFoundError, PermissionDeniedError, OutOfRangeError,
    ArchiveNotRunningError, or QuillError itself for any other status."""

    function: str
    status: int
    name: Optional[str]
    text: str

    def __new__(cls, function: str = "", status: int = 0, *_args: Any) -> "QuillError":
        if cls is QuillError:
            cls = _KINDS.get(status, QuillError)
        return super().__new__(cls)

    def __init__(self, function: str, status: int) -> None:
        self.function = function
        self.status = status
        self.name, self.text = status_description(status)
        if self.name:
            super().__init__(f"{function}: status {status} {self.name}: {self.text}")
        else:
            super().__init__(f"{function}: {self.text}")

    def __reduce__(self) -> Tuple[Any, ...]:
        return (QuillError, (self.function, self.status))


class NotFoundError(QuillError, LookupError):
    """-3: no such repository, file set or database record."""


class PermissionDeniedError(QuillError):
    """-81: the caller lacks the rights the call needs (the record database
    logged the refusal)."""


class OutOfRangeError(QuillError, ValueError):
    """A value outside its tuning limits or range: -16, -2044 (no room for
    more file sets) and -2045 to -2054 (numpts to empty_filesets)."""


class ArchiveNotRunningError(QuillError):
    """-70: the archive does not run or does not answer, or could not be
    started."""


_KINDS: Dict[int, Type[QuillError]] = {
    -3: NotFoundError,
    -81: PermissionDeniedError,
    -70: ArchiveNotRunningError,
    -1: ArchiveNotRunningError,  # the archive library: no archive runs
    -16: OutOfRangeError,
    **{status: OutOfRangeError for status in range(-2054, -2043)},
}


def _status_function(name: str) -> Any:
    function = getattr(library, name, None)
    if function is not None:
        function.restype = ctypes.c_char_p
        function.argtypes = [ctypes.c_int32]
    return function


_status_name = _status_function("tev_status_name")
_status_text = _status_function("tev_status_text")


def status_description(status: int) -> Tuple[Optional[str], str]:
    """(name, text) of a status code, from the library's own table when it
    has one; (None, "status N") otherwise or for a code it does not know."""
    name = _status_name(status) if _status_name else None
    text = _status_text(status) if _status_text else None
    return (
        name.decode() if name else None,
        text.decode() if text else f"status {status}",
    )


def status_name(status: int) -> str:
    """The name of a status code as a constant of the library or of the
    store that gave it ("TEV_E_QUEUE_SIZE_RANGE"), "UNKNOWN" for any other."""
    if _status_name is None:
        raise NotImplementedError("tev_status_name is not exported by the loaded libquillapi")
    return _status_name(status).decode()


def status_text(status: int) -> str:
    """The sentence that says what a status code means."""
    if _status_text is None:
        raise NotImplementedError("tev_status_text is not exported by the loaded libquillapi")
    return _status_text(status).decode()


def _missing(name: str) -> Callable[..., Any]:
    def call(*_args: Any) -> Any:
        raise NotImplementedError(f"{name} is not exported by the loaded libquillapi")

    return call


class Exports:
    """The exports of one family, bound from a table
    {name: (restype, [argtypes...])}; an export that the loaded library
    lacks raises NotImplementedError when called."""

    def __init__(self, table: Mapping[str, Tuple[Any, Sequence[Any]]]) -> None:
        for name, (restype, argtypes) in table.items():
            function = getattr(library, name, None)
            if function is None:
                setattr(self, name, _missing(name))
                continue
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)

    def __getattr__(self, name: str) -> Any:
        # Only for names the table did not bind: to type checkers every
        # export is an attribute.
        raise AttributeError(name)

    def check(self, name: str, *args: Any) -> None:
        """Calls export `name` and raises QuillError unless it returns 0."""
        status = getattr(self, name)(*args)
        if status != 0:
            raise QuillError(name, status)


def path_buffer(path: Optional[PathLike]) -> Optional[ctypes.Array[ctypes.c_char]]:
    """A writable buffer holding `path` (str or os.PathLike) for the
    library to normalise in place, or None for None.  Never shorter than
    the library's 256 bytes; a longer path is passed whole, so that the
    library's own length check answers."""
    if path is None:
        return None
    data = os.fsencode(path)
    return ctypes.create_string_buffer(data, max(PATH_BUFFER_SIZE, len(data) + 1))


def text(value: Optional[str]) -> Optional[bytes]:
    """A str as the library's NUL-terminated bytes, or None."""
    return None if value is None else os.fsencode(value)


def decoded(data: bytes) -> str:
    """Bytes up to their NUL as str (undecodable bytes kept as escapes)."""
    return os.fsdecode(data.split(b"\0", 1)[0])


def value_of(ctype: Any, value: Any) -> Any:
    """`value` as a `ctype`; raises ValueError for an integer that the C
    type cannot hold (ctypes would silently keep its low bits)."""
    if issubclass(ctype, (ctypes.c_float, ctypes.c_double)):
        return ctype(float(value))
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{value!r} is not a whole number")
    bits = 8 * ctypes.sizeof(ctype)
    low, high = (0, 2**bits - 1) if ctype(-1).value > 0 else (-(2 ** (bits - 1)), 2 ** (bits - 1) - 1)
    if not low <= value <= high:
        raise ValueError(f"{value} does not fit in {bits} bits ({low} to {high})")
    return ctype(value)


def optional(ctype: Any, value: Any) -> Any:
    """A pointer to `value` as `ctype` (see value_of), or None for None."""
    return None if value is None else ctypes.byref(value_of(ctype, value))


def out(ctype: Any) -> Any:
    """A zeroed output cell of `ctype`."""
    return ctype(0)


_EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)


def utc_from_microseconds(microseconds: int) -> Optional[datetime]:
    """Microseconds since 1970 UTC as an aware datetime in UTC; None for 0
    (no time yet)."""
    if microseconds == 0:
        return None
    return _EPOCH + timedelta(microseconds=microseconds)


def utc_from_store_time(stamp: bytes) -> Optional[datetime]:
    """The admin store's 8-byte time (int32 seconds since 1970 UTC, then
    int32 microseconds, little-endian) as an aware datetime in UTC; None
    for the all-zero stamp (no time yet) and for microseconds outside
    0..999999, which name no instant."""
    seconds, microseconds = struct.unpack("<ii", bytes(stamp[:8]))
    if (seconds == 0 and microseconds == 0) or not 0 <= microseconds <= 999999:
        return None
    return _EPOCH + timedelta(seconds=seconds, microseconds=microseconds)
