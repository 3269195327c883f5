"""The file sets of a repository: adding them (one, one with its
directory created, numbered runs), reading and changing their fields (all
at once or one at a time), deleting, restoring, counting, listing, and
what the archive and its check report about them.

The newest version of each export is used: sizes decoded (MiB), time spans
in the store's time unit.  A repository and a file set are named by their
numbers (1-based, 16 bits: a larger number raises ValueError rather than
naming another one).
"""

from __future__ import annotations

import ctypes
import dataclasses
from ctypes import POINTER, c_char, c_char_p, c_float, c_int16, c_int32, c_int64, c_ubyte
from datetime import datetime, timezone
from typing import Any, Dict, List, Optional, Tuple

from ._native import (
    PATH_BUFFER_SIZE,
    Exports,
    PathLike,
    QuillError,
    decoded,
    optional,
    path_buffer,
    utc_from_store_time,
    value_of,
)
from .repositories import get_parameters

# The buffer a check time text needs: 23 characters and a terminator.
CHECK_TIME_TEXT_SIZE = 24

# Every record status of a file set (the low 16 bits).
RECORD_STATUS_TEXT = {0: "free", 1: "in use", 2: "deleted", 3: "added"}

TOO_MANY_FILESETS = -2041


class FileSetSummary(ctypes.Structure):
    _fields_ = [
        ("fileset_number", c_int16),
        ("fs_status", c_int16),
        ("start_time_text", c_char * 32),
        ("end_time_text", c_char * 32),
        ("fs_status_value", c_float),
        ("current_fs_path", c_char * 256),
        ("fs_start_time", c_ubyte * 8),
        ("fs_end_time", c_ubyte * 8),
        ("fs_record_status", c_int16),
        ("padding", c_int16),
    ]


assert ctypes.sizeof(FileSetSummary) == 348


@dataclasses.dataclass(frozen=True)
class FileSet:
    """One entry of list_filesets(): the path and times in effect; the
    times as text ("?" for each character when the store's time cannot be
    converted) and as datetimes in UTC (None: no time yet)."""

    number: int
    status: int
    record_status: int
    path: str
    status_value: float
    start_time_text: str
    end_time_text: str
    start_time: Optional[datetime]
    end_time: Optional[datetime]

    @property
    def record_status_text(self) -> str:
        return RECORD_STATUS_TEXT.get(self.record_status, f"status {self.record_status}")


@dataclasses.dataclass
class FileSetParameters:
    """One copy of a file set's fields (get_fileset_parameters).  The path,
    size, threshold and time span have a configured copy and one in effect;
    the others have one.  use_global_flag is 0 when the file set takes the
    repository's values, 1 when it has values of its own."""

    status: int
    record_status: int
    path: str
    use_global_flag: int
    size: int
    threshold: float
    timespan: int
    status_value: float


@dataclasses.dataclass(frozen=True)
class CheckStatus:
    """The two statuses of the archive check and when each was recorded,
    as the library's text "YYYY-MM-DD hh:mm:ss UTC" and as datetimes in
    UTC (checked_1, checked_2; None for a text that names no time)."""

    status_1: int
    time_1: str
    status_2: int
    time_2: str

    @property
    def checked_1(self) -> Optional[datetime]:
        return _check_time(self.time_1)

    @property
    def checked_2(self) -> Optional[datetime]:
        return _check_time(self.time_2)


def _check_time(text: str) -> Optional[datetime]:
    try:
        return datetime.strptime(text, "%Y-%m-%d %H:%M:%S UTC").replace(tzinfo=timezone.utc)
    except ValueError:
        return None


@dataclasses.dataclass(frozen=True)
class FileSizes:
    """The sizes in bytes of a file set's data files arc.dat, arc.byte and
    arc.key."""

    dat: int
    byte: int
    key: int


_P = POINTER
_I16, _I32, _F = _P(c_int16), _P(c_int32), _P(c_float)
_ADD = [c_int16, _I16, c_char_p, c_int16, c_int32, c_float, c_int32]
_lib = Exports(
    {
        "tev_addfs_V3": (c_int32, _ADD),
        "tev_addfs_with_auto_create_dir_V3": (c_int32, _ADD),
        "tev_addfs_multiple_V3": (
            c_int32,
            [c_int16, c_char_p, c_int16, c_int16, c_int16, c_int32, c_float, c_int32],
        ),
        "tev_get_fs_parameters_V3": (
            c_int32,
            [c_int32, c_int16, c_int16, _I16, _I16, c_char_p, _I16, _I32, _F, _I32, _F],
        ),
        "tev_set_fs_parameters_V3": (c_int32, [c_int16, c_int16, _I16, c_char_p, _I16, _I32, _F, _I32]),
        "tev_get_fs_status": (c_int32, [c_int16, c_int16, _I16, _I16, _F]),
        "tev_set_fs_status": (c_int32, [c_int16, c_int16, _I16]),
        "tev_set_fs_record_status": (c_int32, [c_int16, c_int16, _I16]),
        "tev_get_fs_path": (c_int32, [c_int16, c_int16, c_char_p, c_char_p]),
        "tev_set_fs_path": (c_int32, [c_int16, c_int16, c_char_p]),
        "tev_get_fs_use_global_flag": (c_int32, [c_int16, c_int16, _I16]),
        "tev_set_fs_use_global_flag": (c_int32, [c_int16, c_int16, _I16]),
        "tev_get_fs_size_V3": (c_int32, [c_int16, c_int16, _I32, _I32]),
        "tev_set_fs_size_V3": (c_int32, [c_int16, c_int16, _I32]),
        "tev_get_fs_threshold": (c_int32, [c_int16, c_int16, _F, _F]),
        "tev_set_fs_threshold": (c_int32, [c_int16, c_int16, _F]),
        "tev_get_fs_timespan_V2": (c_int32, [c_int16, c_int16, _I32, _I32]),
        "tev_set_fs_timespan_V2": (c_int32, [c_int16, c_int16, _I32]),
        "tev_get_fs_start_end_time": (c_int32, [c_int16, c_int16, _P(c_ubyte), _P(c_ubyte)]),
        "tev_delfs": (c_int32, [c_int16, c_int16]),
        "tev_undelfs": (c_int32, [c_int16, c_int16]),
        "tev_get_fsnum": (c_int32, [c_int16, _I16]),
        "tev_get_all_filesets": (c_int32, [c_int16, _I16, _P(FileSetSummary), _I16]),
        "tev_check_active_filesets": (c_int32, [c_int16]),
        "tev_get_current_fileset": (c_int16, [c_int16]),
        "tev_get_archive_ck_status": (c_int32, [c_int16, c_int16, _I16, c_char_p, _I16, c_char_p]),
        "tev_get_actual_file_sizes": (c_int32, [c_int16, c_int16, _P(c_int64), _P(c_int64), _P(c_int64)]),
    }
)


def _number(value):
    """A repository or file set number, checked to fit the 16 bits the
    exports take."""
    return value_of(c_int16, value).value


def _own_values(repository, size, threshold, timespan):
    """(use_global, size, threshold, timespan) for the add exports: the
    repository's values when none is given, else values of the file set's
    own, each one not given being the repository's configured value."""
    if size is None and threshold is None and timespan is None:
        return 1, c_int32(0), c_float(0.0), c_int32(0)
    if size is None or threshold is None or timespan is None:
        configured = get_parameters(repository)
        size = configured.filesize if size is None else size
        threshold = configured.threshold if threshold is None else threshold
        timespan = configured.timespan if timespan is None else timespan
    return 0, value_of(c_int32, size), value_of(c_float, threshold), value_of(c_int32, timespan)


def add_fileset(
    repository: int,
    path: PathLike,
    *,
    create_dir: bool = False,
    size: Optional[int] = None,
    threshold: Optional[float] = None,
    timespan: Optional[int] = None,
) -> int:
    """Adds a file set whose directory is `path` and returns its number.
    With create_dir the directory is created when missing (only its last
    level); without, the disk is not looked at.  Without size (MiB),
    threshold and timespan (store unit) the file set takes the
    repository's values; with any of them, values of its own (the
    repository's configured value for each one not given), each checked
    against the tuning limits.  Raises QuillError."""
    export = "tev_addfs_with_auto_create_dir_V3" if create_dir else "tev_addfs_V3"
    number = c_int16(0)
    _lib.check(
        export,
        _number(repository),
        ctypes.byref(number),
        path_buffer(path),
        *_own_values(repository, size, threshold, timespan),
    )
    return number.value


def add_filesets(
    repository: int,
    template: PathLike,
    count: int,
    *,
    create_dirs: bool = False,
    size: Optional[int] = None,
    threshold: Optional[float] = None,
    timespan: Optional[int] = None,
) -> None:
    """Adds `count` file sets whose directories are numbered from
    `template`, which ends in a number (fs007 gives fs007/, fs008/, ...).
    With create_dirs missing directories are created, without they are
    refused.  Values as for add_fileset.  A run refused part-way keeps what
    it added.  Raises QuillError."""
    _lib.check(
        "tev_addfs_multiple_V3",
        _number(repository),
        path_buffer(template),
        value_of(c_int16, count),
        1 if create_dirs else 0,
        *_own_values(repository, size, threshold, timespan),
    )


def get_fileset_parameters(repository: int, fileset: int, *, current: bool = False) -> FileSetParameters:
    """The configured fields of the file set, or with current=True those in
    effect (status, record status, flag and status value have one copy).
    Raises QuillError."""
    status, record_status, flag = c_int16(0), c_int16(0), c_int16(0)
    size, timespan = c_int32(0), c_int32(0)
    threshold, status_value = c_float(0.0), c_float(0.0)
    path = ctypes.create_string_buffer(PATH_BUFFER_SIZE)
    _lib.check(
        "tev_get_fs_parameters_V3",
        0 if current else 1,
        _number(repository),
        _number(fileset),
        *(ctypes.byref(cell) for cell in (status, record_status)),
        path,
        *(ctypes.byref(cell) for cell in (flag, size, threshold, timespan, status_value)),  # type: ignore[arg-type]
    )
    return FileSetParameters(
        status.value,
        record_status.value,
        decoded(path.raw),
        flag.value,
        size.value,
        threshold.value,
        timespan.value,
        status_value.value,
    )


def set_fileset_parameters(
    repository: int,
    fileset: int,
    *,
    record_status: Optional[int] = None,
    path: Optional[PathLike] = None,
    use_global_flag: Optional[int] = None,
    size: Optional[int] = None,
    threshold: Optional[float] = None,
    timespan: Optional[int] = None,
) -> None:
    """Changes the configured fields given (None or absent: left as it is).
    No range check is made.  Raises QuillError."""
    _lib.check(
        "tev_set_fs_parameters_V3",
        _number(repository),
        _number(fileset),
        optional(c_int16, record_status),
        path_buffer(path),
        optional(c_int16, use_global_flag),
        optional(c_int32, size),
        optional(c_float, threshold),
        optional(c_int32, timespan),
    )


# The fields with a configured copy and one in effect: getter, setter, type.
_PAIRS: Dict[str, Tuple[str, str, Any]] = {
    "size": ("tev_get_fs_size_V3", "tev_set_fs_size_V3", c_int32),
    "threshold": ("tev_get_fs_threshold", "tev_set_fs_threshold", c_float),
    "timespan": ("tev_get_fs_timespan_V2", "tev_set_fs_timespan_V2", c_int32),
}
# The fields with one copy: their setter (None: read only).
_SINGLES: Dict[str, Optional[str]] = {
    "status": "tev_set_fs_status",
    "record_status": "tev_set_fs_record_status",
    "status_value": None,
    "use_global_flag": "tev_set_fs_use_global_flag",
}
FIELDS = ["path", *_PAIRS, *_SINGLES]


def get_fileset_parameter(repository: int, fileset: int, parameter: str) -> Any:
    """One field of FIELDS: (configured, in effect) for path, size,
    threshold and timespan, the one value for the others.  Raises
    QuillError."""
    repository, fileset = _number(repository), _number(fileset)
    if parameter == "path":
        in_effect = ctypes.create_string_buffer(PATH_BUFFER_SIZE)
        configured = ctypes.create_string_buffer(PATH_BUFFER_SIZE)
        _lib.check("tev_get_fs_path", repository, fileset, in_effect, configured)
        return decoded(configured.raw), decoded(in_effect.raw)
    if parameter in _PAIRS:
        getter, _, ctype = _PAIRS[parameter]
        cell_in_effect, cell_configured = ctype(0), ctype(0)
        _lib.check(getter, repository, fileset, ctypes.byref(cell_in_effect), ctypes.byref(cell_configured))
        return cell_configured.value, cell_in_effect.value
    if parameter == "use_global_flag":
        flag = c_int16(0)
        _lib.check("tev_get_fs_use_global_flag", repository, fileset, ctypes.byref(flag))
        return flag.value
    if parameter in _SINGLES:
        cells: Dict[str, Any] = {"status": c_int16(0), "record_status": c_int16(0), "status_value": c_float(0.0)}
        _lib.check("tev_get_fs_status", repository, fileset, *(ctypes.byref(c) for c in cells.values()))
        return cells[parameter].value
    raise KeyError(f"no file set field {parameter!r}")


def set_fileset_parameter(repository: int, fileset: int, parameter: str, value: Any) -> None:
    """Changes one configured field of FIELDS (status_value is read only).
    Raises QuillError."""
    repository, fileset = _number(repository), _number(fileset)
    if parameter == "path":
        _lib.check("tev_set_fs_path", repository, fileset, path_buffer(value))
    elif parameter in _PAIRS:
        _, setter, ctype = _PAIRS[parameter]
        _lib.check(setter, repository, fileset, ctypes.byref(value_of(ctype, value)))
    elif _SINGLES.get(parameter):
        _lib.check(str(_SINGLES[parameter]), repository, fileset, ctypes.byref(value_of(c_int16, value)))
    elif parameter in _SINGLES:
        raise KeyError(f"the file set field {parameter!r} cannot be set")
    else:
        raise KeyError(f"no file set field {parameter!r}")


def fileset_times(repository: int, fileset: int) -> Tuple[Optional[datetime], Optional[datetime]]:
    """(start, end) of the file set as the archive reports them, as
    datetimes in UTC (None: no time yet).  Raises QuillError."""
    start, end = (c_ubyte * 8)(), (c_ubyte * 8)()
    _lib.check("tev_get_fs_start_end_time", _number(repository), _number(fileset), start, end)
    return utc_from_store_time(bytes(start)), utc_from_store_time(bytes(end))


def delete_fileset(repository: int, fileset: int) -> None:
    """Deletes the file set: one never used (record status 3) is removed
    and the later ones move down one number; any other is marked deleted
    and can be restored.  Raises QuillError."""
    _lib.check("tev_delfs", _number(repository), _number(fileset))


def restore_fileset(repository: int, fileset: int) -> None:
    """Brings a deleted file set back into use.  Raises QuillError."""
    _lib.check("tev_undelfs", _number(repository), _number(fileset))


def count_filesets(repository: int) -> int:
    """The repository's number of file sets.  Raises QuillError."""
    count = c_int16(0)
    _lib.check("tev_get_fsnum", _number(repository), ctypes.byref(count))
    return count.value


def list_filesets(repository: int) -> List[FileSet]:
    """Every file set of the repository as a FileSet, in number order.
    Raises QuillError."""
    repository = _number(repository)
    capacity = max(count_filesets(repository), 1)
    while True:
        entries = (FileSetSummary * capacity)()
        listed = c_int16(0)
        status = _lib.tev_get_all_filesets(
            repository, ctypes.byref(c_int16(capacity)), entries, ctypes.byref(listed)
        )
        if status == TOO_MANY_FILESETS and listed.value > capacity:
            capacity = listed.value  # added since the count: ask again
            continue
        if status != 0:
            raise QuillError("tev_get_all_filesets", status)
        return [
            FileSet(
                e.fileset_number,
                e.fs_status,
                e.fs_record_status,
                decoded(e.current_fs_path),
                e.fs_status_value,
                decoded(e.start_time_text),
                decoded(e.end_time_text),
                utc_from_store_time(bytes(e.fs_start_time)),
                utc_from_store_time(bytes(e.fs_end_time)),
            )
            for e in entries[: listed.value]
        ]


def has_active_filesets(repository: int) -> bool:
    """Whether the repository has a file set neither free nor deleted
    (False also for a repository that cannot be found)."""
    return _lib.tev_check_active_filesets(_number(repository)) == 1


def current_fileset(repository: int) -> Optional[int]:
    """The number of the file set the archive is writing, or None."""
    return _lib.tev_get_current_fileset(_number(repository)) or None


def check_status(repository: int, fileset: int) -> CheckStatus:
    """What the archive check recorded for the file set, a CheckStatus.
    Raises QuillError."""
    status_1, status_2 = c_int16(0), c_int16(0)
    time_1 = ctypes.create_string_buffer(CHECK_TIME_TEXT_SIZE)
    time_2 = ctypes.create_string_buffer(CHECK_TIME_TEXT_SIZE)
    _lib.check(
        "tev_get_archive_ck_status",
        _number(repository),
        _number(fileset),
        ctypes.byref(status_1),
        time_1,
        ctypes.byref(status_2),
        time_2,
    )
    return CheckStatus(status_1.value, decoded(time_1.raw), status_2.value, decoded(time_2.raw))


def fileset_sizes(repository: int, fileset: int) -> FileSizes:
    """The sizes on disk of the file set's three data files, a FileSizes.
    Raises QuillError (-2042 when a file is missing)."""
    sizes = [c_int64(0) for _ in range(3)]
    _lib.check(
        "tev_get_actual_file_sizes",
        _number(repository),
        _number(fileset),
        *(ctypes.byref(size) for size in sizes),
    )
    return FileSizes(*(size.value for size in sizes))
