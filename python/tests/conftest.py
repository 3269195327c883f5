"""A fresh home for every test, attached with wide tuning limits."""

import dataclasses
import os

import pytest

import quillapi

# A sanitizer runtime preloaded into this interpreter (a sanitized build)
# is for it alone: the programs the tests start carry their own.
os.environ.pop("LD_PRELOAD", None)

# Limits wide enough for every value the tests use, in the units of the
# version-4 exports.
WIDE = dict(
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


@pytest.fixture
def home(tmp_path, monkeypatch):
    """An attached home without tuning limits (as tev_initialize makes it)."""
    monkeypatch.setenv("QUILL_HOME", str(tmp_path))
    with quillapi.session():
        yield tmp_path


@pytest.fixture
def tuned(home):
    """An attached home with the WIDE limits."""
    quillapi.set_tuning(dataclasses.replace(quillapi.get_tuning(), **WIDE))
    return home
