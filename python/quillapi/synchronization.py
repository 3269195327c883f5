"""Bringing the stores and the running archives into step: the values each
archive has in effect loaded as the current copies of both stores, the
configured past and future limits sent to the archives, and a repository
made from a repository record of the record database.

All of them need the configuration rights.
"""

from __future__ import annotations

import ctypes
from ctypes import POINTER, c_char_p, c_int32
from typing import Optional

from ._native import Exports, text, value_of

_lib = Exports(
    {
        "loadAllReposCurrentNew": (c_int32, []),
        "loadOneReposCurrentNew": (c_int32, [c_int32]),
        "loadAllReposCurrent": (c_int32, []),
        "loadOneReposCurrent": (c_int32, [c_int32]),
        "writeAllReposCurrentNew": (c_int32, []),
        "writeAllReposCurrent": (c_int32, []),
        "writeOneReposCurrent": (c_int32, [c_int32, c_int32]),
        "tev_create_repository_from_obx_record": (c_int32, [c_char_p, POINTER(c_int32)]),
        "tev_create_repository_from_obx_record_V3": (c_int32, [c_char_p, POINTER(c_int32)]),
    }
)


def load_in_effect(repository: Optional[int] = None) -> None:
    """Stores the values in effect of the repository's archive (every
    repository's without one) as the current copies of the admin store and
    of the repository's record.  For every repository, one whose archive
    does not run keeps its values; for one, its failure raises QuillError
    (TEVUSER_E_NOT_RUNNING -1 when its archive does not run)."""
    if repository is None:
        _lib.check("loadAllReposCurrentNew")
        return
    _lib.check("loadOneReposCurrentNew", value_of(c_int32, repository))
    _lib.check("loadOneReposCurrent", value_of(c_int32, repository))


def send_limits() -> None:
    """Sends the configured past and future limits of every repository to
    its archive, which takes them over; repositories whose archive does not
    run are skipped."""
    _lib.check("writeAllReposCurrentNew")


def create_from_record(record_name: str, *, version_1: bool = False) -> int:
    """Makes the repository and its file sets that repository record
    `record_name` describes (the repository takes the record's name);
    returns its number.  version_1 replays the record through the
    version-1 creation.  Raises QuillError (-3 no such record, -10 a path
    with no room for its backup path, -101 a size version 1 cannot shift,
    or the status of the refused creation: the repository and the file
    sets made before it remain)."""
    number = c_int32(0)
    name = "tev_create_repository_from_obx_record" + ("" if version_1 else "_V3")
    _lib.check(name, text(record_name), ctypes.byref(number))
    return number.value
