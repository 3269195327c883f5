"""Requests to the running archive of a repository (stop, pause, resume,
shift, mount, dismount, save cache, change flags), its queue and file set
summaries, its backups, and the repository's backup path.

Every request waits a bounded time for the archive: one that does not run
or does not answer raises QuillError (-70 unless said), except
archive_status(), which returns None.  The library takes the low 16 bits
of repository and file set numbers.  The records the archive fills are
handed out as dataclasses; times are microseconds since 1970 UTC (the
fields ending in _us) and datetimes in UTC (the properties without it).
"""

from __future__ import annotations

import ctypes
import dataclasses
import enum
from ctypes import POINTER, c_char, c_char_p, c_float, c_int32, c_int64
from datetime import datetime
from typing import Any, Dict, List, Optional, Tuple

from ._native import (
    PATH_BUFFER_SIZE,
    Exports,
    PathLike,
    QuillError,
    decoded,
    path_buffer,
    utc_from_microseconds,
    value_of,
)

NO_ARCHIVE = -3  # tev_get_archive_running_status: no archive answers


class ArchiveState(enum.IntEnum):
    WRITING = 1  # takes values from its queue into the files
    PAUSED = 2  # the queue fills, nothing is written
    STOPPING = 3  # a stop was received; the queue is being written


class BackupState(enum.IntEnum):
    IDLE = 0  # none since the start or since clear_backup
    RUNNING = 1
    DONE = 2  # the last backup copied everything
    FAILED = 3  # the last backup could not copy a file
    STOPPED = 4  # the last backup was stopped before the end


class FileSetState(enum.IntFlag):
    MOUNTED = 0x1  # the archive uses the file set
    CURRENT = 0x2  # the file set being written
    READ_ONLY = 0x4  # mounted for reading: never written
    CHANGED = 0x8  # written since the change flags were cleared


MOUNT_READ_ONLY = 0x1
DISMOUNT_FORCE = 0x1
SAVE_CACHE_QUEUE = 0x1
SUMMARY_MAX_COUNT = 1000  # a larger count is taken as this


def _state(kind, value):
    """`value` as a member of `kind`, or the plain number when it names
    none (a newer archive may report more)."""
    try:
        return kind(value)
    except ValueError:
        return value


class TevSummaryEntry(ctypes.Structure):
    _fields_ = [("point", c_int32), ("value", c_float), ("time_us", c_int64)]


class TevSummaryMore(ctypes.Structure):
    _fields_ = [("count", c_int32), ("reserved", c_int32), ("entries", TevSummaryEntry * 1)]


class TevSummaryRecord(ctypes.Structure):
    _fields_ = [
        ("repository", c_int32),
        ("fileset", c_int32),
        ("fs_state", c_int32),
        ("entry_count", c_int32),
        ("value_count", c_int64),
        ("first_time_us", c_int64),
        ("last_time_us", c_int64),
        ("data_bytes", c_int64),
        ("entries", TevSummaryEntry * 10),
        ("more", POINTER(TevSummaryMore)),
    ]


class TevQueueSummary(ctypes.Structure):
    _fields_ = [
        ("size", c_int32),
        ("count", c_int32),
        ("high_water", c_int32),
        ("state", c_int32),
        ("received", c_int64),
        ("written", c_int64),
        ("refused", c_int64),
        ("cached", c_int32),
        ("insert_size", c_int32),
    ]


class TevBackupInfo(ctypes.Structure):
    _fields_ = [
        ("state", c_int32),
        ("percent", c_int32),
        ("filesets_total", c_int32),
        ("filesets_done", c_int32),
        ("bytes_total", c_int64),
        ("bytes_done", c_int64),
        ("started_us", c_int64),
        ("finished_us", c_int64),
        ("path", c_char * 256),
    ]


assert ctypes.sizeof(TevSummaryRecord) == 216
assert ctypes.sizeof(TevQueueSummary) == 48
assert ctypes.sizeof(TevBackupInfo) == 304


@dataclasses.dataclass(frozen=True)
class ArchiveStatus:
    """A running archive: its state and process id."""

    state: ArchiveState
    pid: int


@dataclasses.dataclass(frozen=True)
class QueueSummary:
    """The archive's queue: size is its capacity, count the values waiting,
    high_water the most at once; received, written and refused count since
    the start, cached the values written but not yet synced."""

    size: int
    count: int
    high_water: int
    state: ArchiveState
    received: int
    written: int
    refused: int
    cached: int
    insert_size: int


@dataclasses.dataclass(frozen=True)
class SummaryEntry:
    point: int
    value: float
    time_us: int

    @property
    def time(self) -> Optional[datetime]:
        return utc_from_microseconds(self.time_us)


@dataclasses.dataclass(frozen=True)
class Summary:
    """A file set as the archive holds it, with its newest values, newest
    first (all that were asked for and exist, not only the record's ten)."""

    repository: int
    fileset: int
    fs_state: FileSetState
    value_count: int
    first_time_us: int
    last_time_us: int
    data_bytes: int
    entries: List[SummaryEntry]

    @property
    def first_time(self) -> Optional[datetime]:
        return utc_from_microseconds(self.first_time_us)

    @property
    def last_time(self) -> Optional[datetime]:
        return utc_from_microseconds(self.last_time_us)


@dataclasses.dataclass(frozen=True)
class BackupProgress:
    percent: int
    state: BackupState


@dataclasses.dataclass(frozen=True)
class BackupInfo:
    """The current or last backup: path is the backup path in effect."""

    state: BackupState
    percent: int
    filesets_total: int
    filesets_done: int
    bytes_total: int
    bytes_done: int
    started_us: int
    finished_us: int
    path: str

    @property
    def started(self) -> Optional[datetime]:
        return utc_from_microseconds(self.started_us)

    @property
    def finished(self) -> Optional[datetime]:
        return utc_from_microseconds(self.finished_us)


# intptr_t: the pass-through arguments, plain numbers or addresses.
_ARG = ctypes.c_ssize_t
assert ctypes.sizeof(_ARG) == ctypes.sizeof(ctypes.c_void_p)

# The requests that take only the repository.
_REQUESTS = [
    "tev_stop",
    "tev_pause",
    "tev_process",
    "tev_shift",
    "tev_bclear",
    "tev_start_backup",
    "tev_stop_backup",
    "tev_clear_change_flags",
]
_TABLE: Dict[str, Tuple[Any, List[Any]]] = {export: (c_int32, [c_int32]) for export in _REQUESTS}
_TABLE.update(
    {
        "tev_dismount": (c_int32, [c_int32, c_int32, _ARG]),
        "tev_mount": (c_int32, [c_int32, c_int32, _ARG, _ARG]),
        "tev_save_cache": (c_int32, [c_int32, _ARG, _ARG]),
        "tev_backup_progress": (c_int32, [c_int32, _ARG, _ARG]),
        "tev_get_archive_running_status": (c_int32, [c_int32, _ARG, _ARG]),
        "tev_get_queue_summary": (c_int32, [c_int32, _ARG]),
        "tev_get_summary": (c_int32, [c_int32, c_int32, c_int32, POINTER(TevSummaryRecord)]),
        "tev_free_summary": (c_int32, [_ARG]),
        "tev_get_shift_flag": (c_int32, [c_int32, POINTER(c_int32)]),
        "tev_get_backup_info": (c_int32, [c_int32, _ARG, _ARG]),
        "tev_get_backup_path": (c_int32, [c_int32, c_char_p, c_char_p]),
        "tev_set_backup_path": (c_int32, [c_int32, c_char_p]),
    }
)
_lib = Exports(_TABLE)


# Each request that takes only the repository needs the configuration
# rights and raises QuillError.


def stop_archive(repository: int) -> None:
    """Stops the archive: it writes its whole queue, removes its socket and
    exits."""
    _lib.check("tev_stop", value_of(c_int32, repository))


def pause_archive(repository: int) -> None:
    """Stops writing; the queue goes on filling."""
    _lib.check("tev_pause", value_of(c_int32, repository))


def resume_archive(repository: int) -> None:
    """Resumes writing after pause_archive()."""
    _lib.check("tev_process", value_of(c_int32, repository))


def shift_fileset(repository: int) -> None:
    """Moves the archive on to its next mounted, writable file set, which
    loses its old values (-70 also when there is none)."""
    _lib.check("tev_shift", value_of(c_int32, repository))


def clear_backup(repository: int) -> None:
    """Forgets the last backup's information (-70 while a backup runs)."""
    _lib.check("tev_bclear", value_of(c_int32, repository))


def start_backup(repository: int) -> None:
    """Starts copying the data files of every mounted file set that holds
    values into a new dated set "<backup path>/<UTC time>/<file set
    number>/"; backup_progress() and backup_info() follow it, and
    list_backups() and restore_backup() list and restore the sets."""
    _lib.check("tev_start_backup", value_of(c_int32, repository))


def stop_backup(repository: int) -> None:
    """Stops a running backup (none running is no error)."""
    _lib.check("tev_stop_backup", value_of(c_int32, repository))


def clear_change_flags(repository: int) -> None:
    """Clears the shift flag and the CHANGED bit of every file set."""
    _lib.check("tev_clear_change_flags", value_of(c_int32, repository))


def _address(cell):
    return ctypes.addressof(cell)


def mount_fileset(repository: int, fileset: int, *, read_only: bool = False) -> None:
    """Mounts the file set (read_only: never written) and returns its
    FileSetState afterwards.  Needs the configuration rights.  Raises
    QuillError."""
    state = c_int32(0)
    flags = MOUNT_READ_ONLY if read_only else 0
    _lib.check("tev_mount", value_of(c_int32, repository), value_of(c_int32, fileset), flags, _address(state))
    return _state(FileSetState, state.value)


def dismount_fileset(repository: int, fileset: int, *, force: bool = False) -> None:
    """Dismounts the file set; the current one only with force (the
    archive moves on first).  Needs the configuration rights.  Raises
    QuillError."""
    flags = DISMOUNT_FORCE if force else 0
    _lib.check("tev_dismount", value_of(c_int32, repository), value_of(c_int32, fileset), flags)


def save_cache(repository: int, *, queue: bool = False) -> int:
    """Writes the archive's write cache (with queue, its whole queue first,
    also while paused) and syncs the data files; the number of values this
    call wrote.  Needs the configuration rights.  Raises QuillError."""
    written = c_int32(0)
    flags = SAVE_CACHE_QUEUE if queue else 0
    _lib.check("tev_save_cache", value_of(c_int32, repository), flags, _address(written))
    return written.value


def backup_progress(repository: int) -> BackupProgress:
    """The backup's percent copied and state, a BackupProgress.  Needs the
    read right.  Raises QuillError."""
    percent, state = c_int32(0), c_int32(0)
    _lib.check("tev_backup_progress", value_of(c_int32, repository), _address(percent), _address(state))
    return BackupProgress(percent.value, _state(BackupState, state.value))


def archive_status(repository: int) -> Optional[ArchiveStatus]:
    """The repository's running archive as an ArchiveStatus, or None when
    no archive answers."""
    state, pid = c_int32(0), c_int32(0)
    status = _lib.tev_get_archive_running_status(
        value_of(c_int32, repository), _address(state), _address(pid)
    )
    if status == NO_ARCHIVE:
        return None
    if status != 0:
        raise QuillError("tev_get_archive_running_status", status)
    return ArchiveStatus(_state(ArchiveState, state.value), pid.value)


def _fields(record, kind, **converted):
    values = {field.name: getattr(record, field.name) for field in dataclasses.fields(kind)}
    values.update(converted)
    return kind(**values)


def queue_summary(repository: int) -> QueueSummary:
    """The archive's queue, a QueueSummary.  Raises QuillError."""
    record = TevQueueSummary()
    _lib.check("tev_get_queue_summary", value_of(c_int32, repository), _address(record))
    return _fields(record, QueueSummary, state=_state(ArchiveState, record.state))


def _entries(entries):
    return [SummaryEntry(e.point, e.value, e.time_us) for e in entries]


def fileset_summary(repository: int, fileset: int, count: int = 10) -> Summary:
    """The file set as the archive holds it, with its newest `count`
    values (at most SUMMARY_MAX_COUNT), a Summary.  Raises QuillError."""
    record = TevSummaryRecord()
    _lib.check(
        "tev_get_summary",
        value_of(c_int32, repository),
        value_of(c_int32, fileset),
        value_of(c_int32, count),
        ctypes.byref(record),
    )
    try:
        entries = _entries(record.entries[: record.entry_count])
        if record.more:
            more = record.more.contents
            further = (TevSummaryEntry * more.count).from_address(
                ctypes.addressof(more) + TevSummaryMore.entries.offset
            )
            entries += _entries(further)
    finally:
        _lib.tev_free_summary(_address(record))  # fails only for a null record
    return _fields(record, Summary, fs_state=_state(FileSetState, record.fs_state), entries=entries)


def shift_flag(repository: int) -> int:
    """Whether the archive moved to another file set since the change flags
    were last cleared.  Raises QuillError (-68)."""
    flag = c_int32(0)
    _lib.check("tev_get_shift_flag", value_of(c_int32, repository), ctypes.byref(flag))
    return flag.value == 1


def backup_info(repository: int) -> BackupInfo:
    """The state of the current or last backup, a BackupInfo.  Raises
    QuillError (-68)."""
    record = TevBackupInfo()
    _lib.check(
        "tev_get_backup_info", value_of(c_int32, repository), _address(record), ctypes.sizeof(record)
    )
    return _fields(record, BackupInfo, state=_state(BackupState, record.state), path=decoded(record.path))


def get_backup_path(repository: int) -> Tuple[str, str]:
    """(configured, in effect) backup path of the repository, normalised.
    Raises QuillError."""
    configured = ctypes.create_string_buffer(PATH_BUFFER_SIZE)
    in_effect = ctypes.create_string_buffer(PATH_BUFFER_SIZE)
    _lib.check("tev_get_backup_path", value_of(c_int32, repository), configured, in_effect)
    return decoded(configured.raw), decoded(in_effect.raw)


def set_backup_path(repository: int, path: PathLike) -> None:
    """Sets the configured backup path, taken into effect by the archive's
    next backup.  Needs the configuration rights.  Raises QuillError."""
    _lib.check("tev_set_backup_path", value_of(c_int32, repository), path_buffer(path))
