"""Attaching to the stores, versions, the database status, and saving or
reloading the admin store's configuration."""

from __future__ import annotations

import contextlib
import ctypes
import dataclasses
import os
from ctypes import POINTER, c_int16, c_int32
from typing import Iterator, Optional

from ._native import Exports, PathLike
from .tuning import DEFAULT_LIMITS, get_tuning, set_tuning, tuning_is_set

_lib = Exports(
    {
        "tev_initialize": (c_int32, []),
        "tev_initialize_new": (c_int32, []),
        "tev_uninitialize": (c_int32, []),
        "tev_uninitialize_new": (c_int32, []),
        "tev_history_version": (c_int32, []),
        "tev_history_status": (c_int32, [POINTER(c_int16)]),
        "tev_save_configuration": (c_int32, []),
        "tev_reload_configuration": (c_int32, []),
        "tev_library_version": (ctypes.c_char_p, []),
    }
)


def initialize(check_permission: bool = True) -> None:
    """Attaches the admin store of $QUILL_HOME.  With check_permission (the
    default) the caller's configuration rights are checked first
    (tev_initialize); without, the store is attached for reading
    (tev_initialize_new).  Raises QuillError."""
    _lib.check("tev_initialize" if check_permission else "tev_initialize_new")


def uninitialize() -> None:
    """Detaches the admin store."""
    _lib.tev_uninitialize()


@contextlib.contextmanager
def _home(home: Optional[PathLike]) -> Iterator[None]:
    """$QUILL_HOME is `home` for the block (unchanged for None), and as it
    was afterwards."""
    if home is None:
        yield
        return
    before = os.environ.get("QUILL_HOME")
    os.environ["QUILL_HOME"] = os.fspath(home)
    try:
        yield
    finally:
        if before is None:
            del os.environ["QUILL_HOME"]
        else:
            os.environ["QUILL_HOME"] = before


@contextlib.contextmanager
def session(check_permission: bool = True, *, home: Optional[PathLike] = None) -> Iterator[None]:
    """`with quillapi.session():` attaches for the block and detaches after.
    `home` names the data directory for the block instead of $QUILL_HOME
    (else $XDG_DATA_HOME/quill, else ~/.local/share/quill)."""
    with _home(home):
        initialize(check_permission)
        try:
            yield
        finally:
            uninitialize()


def init_home(home: Optional[PathLike] = None) -> bool:
    """Makes the data directory `home` ($QUILL_HOME, ... for None) ready as
    `quillctl init` does: the directory (with its parents), both stores,
    and the default tuning limits (tuning.DEFAULT_LIMITS), which every
    repository is checked against.  A home that has limits keeps them.
    Returns whether limits were stored.  Needs the configuration rights.
    Raises QuillError, or OSError when the directory cannot be made."""
    if home is not None:
        os.makedirs(home, exist_ok=True)
    with session(home=home):
        tuning = get_tuning()
        if tuning_is_set(tuning):
            return False
        set_tuning(dataclasses.replace(tuning, **DEFAULT_LIMITS))
        return True


def library_version() -> str:
    """The version of the loaded library, "MAJOR.MINOR.PATCH"."""
    return _lib.tev_library_version().decode()


def history_version() -> int:
    """tev_history_version(): always 0."""
    return _lib.tev_history_version()


def history_status() -> int:
    """The record database's 16-bit status word."""
    word = c_int16(0)
    _lib.tev_history_status(ctypes.byref(word))
    return word.value


def save_configuration() -> None:
    """Writes the admin store's configuration to its file.  Raises QuillError."""
    _lib.check("tev_save_configuration")


def reload_configuration() -> None:
    """Replaces the admin store's content with its configuration file.
    Raises QuillError."""
    _lib.check("tev_reload_configuration")
