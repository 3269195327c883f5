"""The global tuning limits: the largest, smallest and default value of
every repository parameter.

get_tuning() and set_tuning() use the version-4 exports: time values in
the store's unit, file sizes decoded, the empty_filesets limits included.
"""

from __future__ import annotations

import ctypes
import dataclasses
from ctypes import POINTER, c_float, c_int16, c_int32, c_ubyte

from typing import TYPE_CHECKING, Any

from ._native import Exports, decoded, value_of

_TEXT = ctypes.c_char * 256
_TIME = c_ubyte * 8

# The caller-owned record, field for field (684 bytes).
_FIELDS = [
    ("hp_text_1", _TEXT),
    ("hp_time_1", _TIME),
    ("hp_text_2", _TEXT),
    ("hp_time_2", _TIME),
    ("hp_word_1", c_int32),
    ("hp_word_2", c_int32),
    ("hp_value", c_int32 * 6),
    ("max_numpts", c_int32),
    ("min_numpts", c_int32),
    ("default_numpts", c_int32),
    ("max_filesets", c_int16),
    ("bounded_fileset_count", c_int16),
]
for _name, _ctype in [
    ("queue_size", c_int32),
    ("filesize", c_int32),
    ("threshold", c_float),
    ("timespan", c_int32),
    ("future", c_int32),
    ("past", c_int32),
    ("cache", c_int32),
    ("insert_size", c_int32),
    ("empty_filesets", c_int32),
]:
    _FIELDS += [(f"max_{_name}", _ctype), (f"min_{_name}", _ctype), (f"default_{_name}", _ctype)]


class TuningParameters(ctypes.Structure):
    _fields_ = _FIELDS


assert ctypes.sizeof(TuningParameters) == 684


def _python_type(ctype):
    if ctype is _TEXT:
        return str, ""
    if ctype is _TIME:
        return bytes, bytes(8)
    if issubclass(ctype, ctypes.Array):
        return tuple, (0,) * ctype._length_
    return (float, 0.0) if ctype is c_float else (int, 0)


if TYPE_CHECKING:  # the fields are made from the record's layout at run time

    class Tuning:
        """The tuning record as Python values (a dataclass)."""

        def __init__(self, **fields: Any) -> None: ...

        def __getattr__(self, name: str) -> Any: ...

else:
    Tuning = dataclasses.make_dataclass(
        "Tuning",
        [
            (name, _python_type(ctype)[0], dataclasses.field(default=_python_type(ctype)[1]))
            for name, ctype in _FIELDS
        ],
    )
    Tuning.__doc__ = (
        "The tuning record as Python values: texts as str (at most 255 bytes), "
        "time stamps as 8 bytes, hp_value as a tuple of six ints."
    )


def _from_record(record):
    values = {}
    for name, ctype in _FIELDS:
        value = getattr(record, name)
        if ctype is _TEXT:
            value = decoded(value)
        elif ctype is _TIME:
            value = bytes(value)
        elif issubclass(ctype, ctypes.Array):
            value = tuple(value)
        values[name] = value
    return Tuning(**values)


def _to_record(tuning):
    record = TuningParameters()
    for name, ctype in _FIELDS:
        value = getattr(tuning, name)
        if ctype is _TEXT:
            data = value.encode() if isinstance(value, str) else bytes(value)
            if len(data) > 255:
                raise ValueError(f"{name} is longer than 255 bytes")
            setattr(record, name, data)
        elif ctype is _TIME:
            if len(value) != 8:
                raise ValueError(f"{name} must be 8 bytes")
            setattr(record, name, _TIME(*value))
        elif issubclass(ctype, ctypes.Array):
            setattr(record, name, ctype(*(value_of(ctype._type_, v) for v in value)))
        else:
            setattr(record, name, value_of(ctype, value))
    return record


_lib = Exports(
    {
        f"tev_{verb}_tuning_param{suffix}": (c_int32, [POINTER(TuningParameters)])
        for verb in ("get", "set")
        for suffix in ("", "_V2", "_V3", "_V4")
    }
)


def get_tuning() -> Tuning:
    """The tuning limits (a Tuning).  Raises QuillError."""
    record = TuningParameters()
    _lib.check("tev_get_tuning_param_V4", ctypes.byref(record))
    return _from_record(record)


def set_tuning(tuning: Tuning) -> None:
    """Replaces the tuning limits with `tuning` (a Tuning; e.g.
    dataclasses.replace(get_tuning(), max_numpts=...)).  Needs the
    configuration rights.  Raises QuillError."""
    _lib.check("tev_set_tuning_param_V4", ctypes.byref(_to_record(tuning)))


# The tuning limits a new home starts with (init_home), the same as
# `quillctl init` stores: in the units of the version-4 exports.
DEFAULT_LIMITS = dict(
    max_numpts=1000000, min_numpts=1, default_numpts=10000,
    max_filesets=113,
    max_queue_size=100000, min_queue_size=100, default_queue_size=1000,
    max_filesize=2047, min_filesize=1, default_filesize=64,
    max_threshold=100.0, min_threshold=0.0, default_threshold=80.0,
    max_timespan=31536000, min_timespan=60, default_timespan=86400,
    max_future=86400, min_future=0, default_future=600,
    max_past=31536000, min_past=0, default_past=86400,
    max_cache=100000, min_cache=0, default_cache=1000,
    max_insert_size=10000, min_insert_size=1, default_insert_size=100,
    max_empty_filesets=10, min_empty_filesets=0, default_empty_filesets=1,
)  # fmt: skip


def tuning_is_set(tuning: Tuning) -> bool:
    """Whether any limit is stored: a home made by tev_initialize alone has
    none, and refuses every repository until limits are set."""
    return any(getattr(tuning, name) for name in DEFAULT_LIMITS if name.startswith("max_"))
