"""History repositories: adding, reading and changing their parameters
(all at once or one at a time), listing, naming, deleting and restoring.

The newest version of each export is used: future, past and timespan in
the store's time unit, file sizes decoded (MiB), empty_filesets included.
A repository is named by its number (1-based); find_repository() gives the
number of a name.
"""

from __future__ import annotations

import ctypes
import dataclasses
from ctypes import POINTER, c_char_p, c_float, c_int16, c_int32
from typing import Any, Dict, List, Optional, Tuple

from ._native import (
    PathLike,
    Number,
    NAME_BUFFER_SIZE,
    PATH_BUFFER_SIZE,
    Exports,
    QuillError,
    decoded,
    optional,
    path_buffer,
    text,
    value_of,
)

# The numeric parameters in the order of the exports' arguments, with the
# C type of each and the version of its single-value accessors.
PARAMETERS: List[Tuple[str, Any, str]] = [
    ("numpts", c_int32, ""),
    ("queue_size", c_int32, ""),
    ("future", c_int32, "_V2"),
    ("past", c_int32, "_V2"),
    ("filesize", c_int32, "_V3"),
    ("threshold", c_float, ""),
    ("timespan", c_int32, "_V2"),
    ("cache", c_int32, ""),
    ("insert_size", c_int32, ""),
    ("empty_filesets", c_int32, ""),
]
_NAMES = [name for name, _, _ in PARAMETERS]

# Every status of a repository (the low 16 bits of repository_status).
STATUS_TEXT = {0: "not in use", 1: "in use", 2: "deleted", 3: "created"}


class RepositoryListEntry(ctypes.Structure):
    _fields_ = [
        ("repository_number", c_int16),
        ("repository_status", c_int16),
        ("name", ctypes.c_char * 16),
    ]


@dataclasses.dataclass(frozen=True)
class Repository:
    """One entry of list_repositories(): the name is cut to 15 bytes."""

    number: int
    status: int
    name: str

    @property
    def status_text(self) -> str:
        return STATUS_TEXT.get(self.status, f"status {self.status}")


@dataclasses.dataclass
class Parameters:
    """One copy of a repository's parameters (get_parameters)."""

    name: str
    path: str
    backup_path: str
    numpts: int
    queue_size: int
    future: int
    past: int
    filesize: int
    threshold: float
    timespan: int
    cache: int
    insert_size: int
    empty_filesets: int


_P = POINTER
_int_args = [_P(ctype) for _, ctype, _ in PARAMETERS]
_TABLE: Dict[str, Tuple[Any, List[Any]]] = {
    "tev_add_repository_V4": (c_int32, [_P(c_int32), c_char_p, c_char_p, c_char_p] + _int_args),
    "tev_get_parameters_V4": (c_int32, [c_int32, c_int32, c_char_p, c_char_p, c_char_p] + _int_args),
    "tev_set_parameters_V4": (c_int32, [c_int32, c_char_p, c_char_p, c_char_p] + _int_args),
    "tev_get_path": (c_int32, [c_int32, c_char_p, c_char_p]),
    "tev_set_path": (c_int32, [c_int32, c_char_p]),
    "tev_numrep": (c_int32, [_P(c_int32)]),
    "tev_get_all_repositories": (c_int32, [_P(c_int16), _P(RepositoryListEntry), _P(c_int16)]),
    "tev_get_num": (c_int32, [_P(c_int32), c_char_p]),
    "tev_get_name": (c_int32, [c_int32, c_char_p]),
    "tev_get_repos_status": (c_int32, [c_int32, _P(c_int16)]),
    "tev_set_name": (c_int32, [c_int32, c_char_p]),
    "tev_delrep": (c_int32, [c_int32]),
    "tev_undelrep": (c_int32, [c_int32]),
}
for _name, _ctype, _version in PARAMETERS:
    _TABLE[f"tev_get_{_name}{_version}"] = (c_int32, [c_int32, _P(_ctype), _P(_ctype)])
    _TABLE[f"tev_set_{_name}{_version}"] = (c_int32, [c_int32, _P(_ctype)])
_lib = Exports(_TABLE)

TOO_MANY_REPOSITORIES = -2041


def _values(values):
    unknown = set(values) - set(_NAMES)
    if unknown:
        raise TypeError(f"unknown parameters: {', '.join(sorted(unknown))}")
    return [optional(ctype, values.get(name)) for name, ctype, _ in PARAMETERS]


def add_repository(
    name: str, path: Optional[PathLike] = None, *, backup_path: Optional[PathLike] = None, **values: Number
) -> int:
    """Creates repository `name` and returns its number.  Every value not
    given (numpts, queue_size, future, past, filesize, threshold,
    timespan, cache, insert_size, empty_filesets) takes its tuning
    default; path and backup_path default to none.  Raises QuillError."""
    number = c_int32(0)
    _lib.check(
        "tev_add_repository_V4",
        ctypes.byref(number),
        text(name),
        path_buffer(path),
        path_buffer(backup_path),
        *_values(values),
    )
    return number.value


def get_parameters(repository: int, *, current: bool = False) -> Parameters:
    """The configured parameters of `repository`, or with current=True
    those in effect in the archive (future, past and filesize have one
    copy).  Raises QuillError."""
    name = ctypes.create_string_buffer(NAME_BUFFER_SIZE)
    path = ctypes.create_string_buffer(PATH_BUFFER_SIZE)
    backup = ctypes.create_string_buffer(PATH_BUFFER_SIZE)
    cells: List[Any] = [ctype(0) for _, ctype, _ in PARAMETERS]
    _lib.check(
        "tev_get_parameters_V4",
        0 if current else 1,
        repository,
        name,
        path,
        backup,
        *[ctypes.byref(cell) for cell in cells],
    )
    return Parameters(
        decoded(name.raw),
        decoded(path.raw),
        decoded(backup.raw),
        *[cell.value for cell in cells],
    )


def set_parameters(
    repository: int,
    *,
    name: Optional[str] = None,
    path: Optional[PathLike] = None,
    backup_path: Optional[PathLike] = None,
    **values: Number,
) -> None:
    """Changes the configured parameters given; the others stay as they
    are.  Raises QuillError (nothing is changed when a value is refused)."""
    _lib.check(
        "tev_set_parameters_V4",
        repository,
        text(name),
        path_buffer(path),
        path_buffer(backup_path),
        *_values(values),
    )


def get_parameter(repository: int, parameter: str) -> Tuple[Any, Any]:
    """(configured, in effect) of one parameter: "path" or one of
    PARAMETERS.  Raises QuillError."""
    if parameter == "path":
        configured = ctypes.create_string_buffer(PATH_BUFFER_SIZE)
        current = ctypes.create_string_buffer(PATH_BUFFER_SIZE)
        _lib.check("tev_get_path", repository, configured, current)
        return decoded(configured.raw), decoded(current.raw)
    name, ctype, version = _parameter(parameter)
    configured, current = ctype(0), ctype(0)
    _lib.check(f"tev_get_{name}{version}", repository, ctypes.byref(configured), ctypes.byref(current))
    return configured.value, current.value


def set_parameter(repository: int, parameter: str, value: Any) -> None:
    """Changes one configured parameter: "path" or one of PARAMETERS.
    Raises QuillError."""
    if parameter == "path":
        _lib.check("tev_set_path", repository, path_buffer(value))
        return
    name, ctype, version = _parameter(parameter)
    _lib.check(f"tev_set_{name}{version}", repository, ctypes.byref(value_of(ctype, value)))


def _parameter(parameter):
    for entry in PARAMETERS:
        if entry[0] == parameter:
            return entry
    raise KeyError(f"no repository parameter {parameter!r}")


def count_repositories() -> int:
    """The number of repositories, deleted ones included."""
    number = c_int32(0)
    _lib.check("tev_numrep", ctypes.byref(number))
    return number.value


def list_repositories() -> List[Repository]:
    """Every repository as a Repository, in the admin store's order."""
    capacity = max(count_repositories(), 1)
    while True:
        entries = (RepositoryListEntry * capacity)()
        listed = c_int16(0)
        status = _lib.tev_get_all_repositories(
            ctypes.byref(c_int16(capacity)), entries, ctypes.byref(listed)
        )
        if status == TOO_MANY_REPOSITORIES and listed.value > capacity:
            capacity = listed.value  # added since the count: ask again
            continue
        if status != 0:
            raise QuillError("tev_get_all_repositories", status)
        return [
            Repository(e.repository_number, e.repository_status, decoded(e.name))
            for e in entries[: listed.value]
        ]


def find_repository(name: str) -> Optional[int]:
    """The number of the repository named `name`, or None."""
    number = c_int32(0)
    _lib.check("tev_get_num", ctypes.byref(number), text(name))
    return number.value or None


def repository_name(repository: int) -> str:
    """The name of the repository numbered `repository`."""
    name = ctypes.create_string_buffer(NAME_BUFFER_SIZE)
    _lib.check("tev_get_name", repository, name)
    return decoded(name.raw)


def repository_status(repository: int) -> int:
    """The repository's status: 0 not in use, 1 in use, 2 deleted, 3 created."""
    status = c_int16(0)
    _lib.check("tev_get_repos_status", repository, ctypes.byref(status))
    return status.value


def rename_repository(repository: int, name: str) -> None:
    """Records `name` as the configured name of the repository's database
    record (tev_set_name: never refused, at most 15 bytes take effect)."""
    _lib.tev_set_name(repository, text(name))


def delete_repository(repository: int) -> None:
    """Deletes the repository; it keeps its number and can be restored."""
    _lib.check("tev_delrep", repository)


def restore_repository(repository: int) -> None:
    """Brings a deleted repository back into use."""
    _lib.check("tev_undelrep", repository)
