"""Attaching to the stores, versions, the database status, and saving or
reloading the admin store's configuration."""

import contextlib
import ctypes
from ctypes import POINTER, c_int16, c_int32

from ._native import Exports, library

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


def initialize(check_permission=True):
    """Attaches the admin store of $QUILL_HOME.  With check_permission (the
    default) the caller's configuration rights are checked first
    (tev_initialize); without, the store is attached for reading
    (tev_initialize_new).  Raises QuillError."""
    _lib.check("tev_initialize" if check_permission else "tev_initialize_new")


def uninitialize():
    """Detaches the admin store."""
    _lib.tev_uninitialize()


@contextlib.contextmanager
def session(check_permission=True):
    """`with quillapi.session():` attaches for the block and detaches after."""
    initialize(check_permission)
    try:
        yield
    finally:
        uninitialize()


def library_version():
    """The version of the loaded library, "MAJOR.MINOR.PATCH"."""
    return _lib.tev_library_version().decode()


def history_version():
    """tev_history_version(): always 0."""
    return _lib.tev_history_version()


def history_status():
    """The record database's 16-bit status word."""
    word = c_int16(0)
    _lib.tev_history_status(ctypes.byref(word))
    return word.value


def save_configuration():
    """Writes the admin store's configuration to its file.  Raises QuillError."""
    _lib.check("tev_save_configuration")


def reload_configuration():
    """Replaces the admin store's content with its configuration file.
    Raises QuillError."""
    _lib.check("tev_reload_configuration")
