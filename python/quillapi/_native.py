"""The loaded libquillapi, the binding of its exports, and QuillError.

The library is found, in this order: the file named by $QUILLAPI_LIBRARY;
the library of the tree this package was installed with (_install.py,
written at install time); libquillapi.so.0 through the system's loader.
"""

import ctypes
import os

SONAME = "libquillapi.so.0"
PATH_BUFFER_SIZE = 256  # the library normalises paths in buffers of this size
NAME_BUFFER_SIZE = 32


def _candidates():
    named = os.environ.get("QUILLAPI_LIBRARY")
    if named:
        return [named]
    candidates = []
    try:
        from ._install import LIBRARY  # pylint: disable=import-outside-toplevel

        candidates.append(LIBRARY)
    except ImportError:
        pass
    candidates.append(SONAME)
    return candidates


def _load():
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
    status table, else None and "status N"."""

    def __init__(self, function, status):
        self.function = function
        self.status = status
        self.name, self.text = status_description(status)
        if self.name:
            super().__init__(f"{function}: status {status} {self.name}: {self.text}")
        else:
            super().__init__(f"{function}: {self.text}")


def _status_function(name):
    function = getattr(library, name, None)
    if function is not None:
        function.restype = ctypes.c_char_p
        function.argtypes = [ctypes.c_int32]
    return function


_status_name = _status_function("tev_status_name")
_status_text = _status_function("tev_status_text")


def status_description(status):
    """(name, text) of a status code, from the library's own table when it
    has one; (None, "status N") otherwise or for a code it does not know."""
    name = _status_name(status) if _status_name else None
    text = _status_text(status) if _status_text else None
    return (
        name.decode() if name else None,
        text.decode() if text else f"status {status}",
    )


def status_name(status):
    """The name of a status code as a constant of the library or of the
    store that gave it ("TEV_E_QUEUE_SIZE_RANGE"), "UNKNOWN" for any other."""
    if _status_name is None:
        raise NotImplementedError("tev_status_name is not exported by the loaded libquillapi")
    return _status_name(status).decode()


def status_text(status):
    """The sentence that says what a status code means."""
    if _status_text is None:
        raise NotImplementedError("tev_status_text is not exported by the loaded libquillapi")
    return _status_text(status).decode()


def _missing(name):
    def call(*_args):
        raise NotImplementedError(f"{name} is not exported by the loaded libquillapi")

    return call


class Exports:
    """The exports of one family, bound from a table
    {name: (restype, [argtypes...])}; an export that the loaded library
    lacks raises NotImplementedError when called."""

    def __init__(self, table):
        for name, (restype, argtypes) in table.items():
            function = getattr(library, name, None)
            if function is None:
                setattr(self, name, _missing(name))
                continue
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)

    def check(self, name, *args):
        """Calls export `name` and raises QuillError unless it returns 0."""
        status = getattr(self, name)(*args)
        if status != 0:
            raise QuillError(name, status)


def path_buffer(path):
    """A writable buffer holding `path` (str or os.PathLike) for the
    library to normalise in place, or None for None.  Never shorter than
    the library's 256 bytes; a longer path is passed whole, so that the
    library's own length check answers."""
    if path is None:
        return None
    data = os.fsencode(path)
    return ctypes.create_string_buffer(data, max(PATH_BUFFER_SIZE, len(data) + 1))


def text(value):
    """A str as the library's NUL-terminated bytes, or None."""
    return None if value is None else os.fsencode(value)


def decoded(data):
    """Bytes up to their NUL as str (undecodable bytes kept as escapes)."""
    return os.fsdecode(data.split(b"\0", 1)[0])


def value_of(ctype, value):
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


def optional(ctype, value):
    """A pointer to `value` as `ctype` (see value_of), or None for None."""
    return None if value is None else ctypes.byref(value_of(ctype, value))


def out(ctype):
    """A zeroed output cell of `ctype`."""
    return ctype(0)
