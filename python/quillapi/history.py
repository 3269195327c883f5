"""The history of a repository: feeding values to its archive without
losing any, reading the stored values back from the data files (no archive
needed), and the dated backup sets with their restoration.

Times go in as aware datetimes or as microseconds since 1970 UTC; the
records keep the microseconds (`time_us`) beside a `time` property in UTC.
Points are 1-based.  Reading and
listing need the read right, feeding and restoring the configuration
rights; every refused call raises QuillError.
"""

import ctypes
import dataclasses
from datetime import datetime, timedelta, timezone
from typing import Iterable, Iterator, List, Optional, Sequence, Union
from ctypes import POINTER, c_char, c_double, c_int32, c_int64, c_uint8, c_uint32

from ._native import Exports, QuillError, utc_from_microseconds, value_of

INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1
MAX_POINTS = 65536
MAX_FEED = 65536
READ_PAGE = 65536  # values asked for per call while iterating

TAKEN, REFUSED, NOT_TAKEN = 0, 1, 2  # what became of each fed value
E_REFUSED = -2161  # some values refused for their content, the others taken
E_QUEUE_FULL = -2162  # the queue stayed full until the timeout
E_CAPACITY = -2041


class TevHistoryValue(ctypes.Structure):
    _fields_ = [("time_us", c_int64), ("value", c_double), ("point", c_uint32), ("status", c_uint32)]


class TevHistoryRange(ctypes.Structure):
    _fields_ = [
        ("from_us", c_int64),
        ("to_us", c_int64),
        ("points", POINTER(c_uint32)),
        ("point_count", c_int32),
        ("reserved", c_int32),
    ]


class TevHistoryCursor(ctypes.Structure):
    _fields_ = [("next_us", c_int64), ("skip", c_int64), ("started", c_int32), ("done", c_int32)]


class TevBackupSet(ctypes.Structure):
    _fields_ = [
        ("name", c_char * 32),
        ("time_us", c_int64),
        ("bytes", c_int64),
        ("filesets", c_int32),
        ("complete", c_int32),
    ]


class TevRestoredFileset(ctypes.Structure):
    _fields_ = [("fileset", c_int32), ("check_status", c_int32)]


assert ctypes.sizeof(TevHistoryValue) == 24 and ctypes.sizeof(TevBackupSet) == 56

_lib = Exports(
    {
        "tev_history_read": (
            c_int32,
            [
                c_int32,
                POINTER(TevHistoryRange),
                POINTER(TevHistoryCursor),
                POINTER(TevHistoryValue),
                c_int32,
                POINTER(c_int32),
            ],
        ),
        "tev_history_feed": (
            c_int32,
            [c_int32, POINTER(TevHistoryValue), c_int32, c_int32, POINTER(c_int32), POINTER(c_uint8)],
        ),
        "tev_history_list_backups": (c_int32, [c_int32, POINTER(TevBackupSet), c_int32, POINTER(c_int32)]),
        "tev_history_restore": (
            c_int32,
            [c_int32, ctypes.c_char_p, POINTER(TevRestoredFileset), c_int32, POINTER(c_int32)],
        ),
    }
)


@dataclasses.dataclass(frozen=True)
class Value:
    point: int
    time_us: int
    value: float
    status: int  # the quality byte, 0 to 255

    @property
    def time(self) -> Optional[datetime]:
        return utc_from_microseconds(self.time_us)


@dataclasses.dataclass(frozen=True)
class BackupSet:
    name: str  # the set's directory, its UTC start time: "20270102T031500Z"
    time_us: int
    bytes: int
    filesets: int
    complete: bool  # the backup ended done

    @property
    def time(self) -> Optional[datetime]:
        return utc_from_microseconds(self.time_us)


@dataclasses.dataclass(frozen=True)
class RestoredFileSet:
    fileset: int
    check_status: int  # 1 passed, a negative finding, 0 the check did not run


@dataclasses.dataclass(frozen=True)
class FeedResult:
    accepted: int
    refused: List[int]  # positions of the values refused for their point or time
    not_taken: List[int]  # positions not taken: the queue stayed full until the timeout


Time = Union[datetime, int]


def _microseconds(t: Time) -> int:
    """An aware datetime, or microseconds since 1970 UTC, as microseconds."""
    if isinstance(t, datetime):
        if t.tzinfo is None:
            raise ValueError("a time needs its zone (a datetime with tzinfo)")
        return (t - datetime(1970, 1, 1, tzinfo=timezone.utc)) // timedelta(microseconds=1)
    return int(t)


def read_values(
    repository: int,
    points: Optional[Iterable[int]] = None,
    start: Optional[Time] = None,
    end: Optional[Time] = None,
    *,
    page: int = READ_PAGE,
) -> Iterator[Value]:
    """Iterates over the stored values of the repository in time order:
    Value records of the given points (all when None) between start and end
    (aware datetimes or microseconds since 1970, both included; None leaves
    a side open).
    Reads `page` values per call of the library, lazily.  Raises QuillError
    (-81 without the read right, -3 for no such repository)."""
    wanted = list(points) if points is not None else []
    if len(wanted) > MAX_POINTS:
        raise ValueError(f"at most {MAX_POINTS} points")
    point_array = (c_uint32 * max(len(wanted), 1))(*wanted)
    span = TevHistoryRange(
        INT64_MIN if start is None else _microseconds(start),
        INT64_MAX if end is None else _microseconds(end),
        point_array if wanted else None,
        len(wanted),
        0,
    )
    cursor = TevHistoryCursor()
    buffer = (TevHistoryValue * page)()
    count = c_int32(0)
    while not cursor.done:
        _lib.check(
            "tev_history_read",
            value_of(c_int32, repository),
            ctypes.byref(span),
            ctypes.byref(cursor),
            buffer,
            page,
            ctypes.byref(count),
        )
        for k in range(count.value):
            v = buffer[k]
            yield Value(v.point, v.time_us, v.value, v.status)


def feed_values(
    repository: int, values: Iterable[Sequence[Union[int, float, datetime]]], *, timeout: float = 60.0
) -> FeedResult:
    """Feeds (point, time_us, value[, status]) tuples to the running
    archive, in order, waiting while its queue is full until it has taken
    nothing for `timeout` seconds.  Returns a FeedResult naming the positions that were
    refused for their content or not taken; raises QuillError when no
    archive takes values (-70) or the caller lacks the rights (-81)."""
    items = list(values)
    accepted_total, refused, not_taken = 0, [], []
    for first in range(0, len(items), MAX_FEED):
        chunk = items[first : first + MAX_FEED]
        array = (TevHistoryValue * len(chunk))()
        for k, item in enumerate(chunk):
            point, when, value = item[0], item[1], item[2]
            quality = item[3] if len(item) > 3 else 0
            if isinstance(point, datetime) or isinstance(value, datetime) or isinstance(quality, datetime):
                raise TypeError(f"value {first + k}: only its time may be a datetime")
            array[k] = TevHistoryValue(_microseconds(when if isinstance(when, datetime) else int(when)),
                                       float(value), int(point), int(quality))
        outcomes = (c_uint8 * len(chunk))()
        accepted = c_int32(0)
        status = _lib.tev_history_feed(
            value_of(c_int32, repository),
            array,
            len(chunk),
            int(timeout * 1000),
            ctypes.byref(accepted),
            outcomes,
        )
        if status not in (0, E_REFUSED, E_QUEUE_FULL):
            raise QuillError("tev_history_feed", status)
        accepted_total += accepted.value
        refused += [first + k for k in range(len(chunk)) if outcomes[k] == REFUSED]
        not_taken += [first + k for k in range(len(chunk)) if outcomes[k] == NOT_TAKEN]
        if status == E_QUEUE_FULL:
            not_taken += list(range(first + len(chunk), len(items)))
            break
    return FeedResult(accepted_total, refused, not_taken)


def list_backups(repository: int) -> List[BackupSet]:
    """The dated backup sets under the repository's backup path, oldest
    first, as BackupSet records."""
    count = c_int32(0)
    status = _lib.tev_history_list_backups(value_of(c_int32, repository), None, 0, ctypes.byref(count))
    if status not in (0, E_CAPACITY):
        raise QuillError("tev_history_list_backups", status)
    sets = (TevBackupSet * max(count.value, 1))()
    _lib.check("tev_history_list_backups", value_of(c_int32, repository), sets, count.value, ctypes.byref(count))
    return [
        BackupSet(s.name.decode(), s.time_us, s.bytes, s.filesets, bool(s.complete)) for s in sets[: count.value]
    ]


def restore_backup(repository: int, name: str) -> List[RestoredFileSet]:
    """Restores backup set `name` into the file sets (the archive must not
    run) and returns a RestoredFileSet for each, with the result of its
    check.  Raises QuillError (-2163 the archive runs, -2164 the set did
    not end done, -2165 a check found something)."""
    results = (TevRestoredFileset * 4096)()
    count = c_int32(0)
    _lib.check(
        "tev_history_restore", value_of(c_int32, repository), name.encode(), results, 4096, ctypes.byref(count)
    )
    return [RestoredFileSet(r.fileset, r.check_status) for r in results[: count.value]]
