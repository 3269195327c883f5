"""Starting the archive process of a repository and the archive check of
a file set.

Both return as soon as the program runs; neither waits for it to end.
The programs are found through the runtime library's logical names
("$rul/bin/rul_detach", "$tev/bin/tevarchive", "$tev/bin/tevarcmanlck"):
from the build tree, the programs built beside the library.
"""

from ctypes import c_int32

from ._native import Exports, value_of

_lib = Exports(
    {
        "tev_start": (c_int32, [c_int32]),
        "tev_check": (c_int32, [c_int32, c_int32, c_int32]),
    }
)


def start_archive(repository):
    """Starts the repository's archive, detached, on the configured
    processor and with the configured priority.  It answers requests a
    moment later (archive.archive_status).  Needs the configuration
    rights.  Raises QuillError (-3 no such repository, -70 the program
    cannot be run)."""
    _lib.check("tev_start", value_of(c_int32, repository))


def check_fileset(repository, fileset, *, content=False):
    """Starts the archive check of the file set's data files; with content
    it also checks every value against its batch's checksum.  The check
    records its results in the file set's entry
    (filesets.check_status).  Needs the configuration rights.  Raises
    QuillError (-70 the program cannot be run)."""
    _lib.check(
        "tev_check", value_of(c_int32, repository), value_of(c_int32, fileset), 1 if content else 0
    )
