"""A fresh home for every test, attached with wide tuning limits."""

import dataclasses
import os

import pytest

import quillapi

# A sanitizer runtime preloaded into this interpreter (a sanitized build)
# is for it alone: the programs the tests start carry their own.
os.environ.pop("LD_PRELOAD", None)

# Limits wide enough for every value the tests use, in the units of the
# version-4 exports: those a new home starts with.
WIDE = quillapi.DEFAULT_LIMITS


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
