"""Starting the archive process of a repository and the archive check of
a file set.

start_archive waits until the archive answers (unless wait=False);
check_fileset returns as soon as the check program runs.
The programs are found through the runtime library's logical names
("$rul/bin/rul_detach", "$tev/bin/tevarchive", "$tev/bin/tevarcmanlck"):
from the build tree, the programs built beside the library.
"""

from __future__ import annotations

import time
from ctypes import c_int32

from ._native import Exports, QuillError, value_of
from .archive import archive_status

TEV_E_ARCHIVE = -70

_lib = Exports(
    {
        "tev_start": (c_int32, [c_int32]),
        "tev_check": (c_int32, [c_int32, c_int32, c_int32]),
    }
)


def start_archive(repository: int, *, wait: bool = True, timeout: float = 10.0) -> None:
    """Starts the repository's archive, detached, on the configured
    processor and with the configured priority.  With wait (the default)
    it returns once the archive answers (archive.archive_status), and
    raises ArchiveNotRunningError when it does not within `timeout`
    seconds; without, as soon as the program runs.  Needs the
    configuration rights.  Raises QuillError (NotFoundError -3 no such
    repository, ArchiveNotRunningError -70 the program cannot be run)."""
    _lib.check("tev_start", value_of(c_int32, repository))
    if not wait:
        return
    deadline = time.monotonic() + timeout
    while archive_status(repository) is None:
        if time.monotonic() >= deadline:
            error = QuillError("tev_start", TEV_E_ARCHIVE)
            error.args = (f"tev_start: the archive of repository {repository} did not answer within {timeout} s",)
            raise error
        time.sleep(0.05)


def check_fileset(repository: int, fileset: int, *, content: bool = False) -> None:
    """Starts the archive check of the file set's data files; with content
    it also checks every value against its batch's checksum.  The check
    records its results in the file set's entry
    (filesets.check_status).  Needs the configuration rights.  Raises
    QuillError (-70 the program cannot be run)."""
    _lib.check(
        "tev_check", value_of(c_int32, repository), value_of(c_int32, fileset), 1 if content else 0
    )
