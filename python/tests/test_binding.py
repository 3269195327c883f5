"""The binding on a real home: repositories created, changed, listed,
deleted and restored from Python, the tuning record both ways, and the
errors the library raises."""

import dataclasses
import pathlib
import re

import pytest

import quillapi
from quillapi import _native

HEADER = pathlib.Path(__file__).parents[2] / "include" / "quillapi" / "version.h"


def test_versions():
    header = re.search(r'QUILLAPI_VERSION_STRING "(.*)"', HEADER.read_text()).group(1)
    assert quillapi.library_version() == header
    assert quillapi.history_version() == 0


def test_repository_from_creation_to_restore(tuned):
    path = tuned / "plant1"
    stored = str(path) + "/"  # paths are stored normalised, with a final separator
    number = quillapi.add_repository("plant1", path, numpts=500, threshold=5.5, empty_filesets=3)
    assert quillapi.find_repository("plant1") == number
    assert quillapi.repository_name(number) == "plant1"
    configured = quillapi.get_parameters(number)
    assert (configured.path, configured.numpts, configured.threshold) == (stored, 500, 5.5)
    assert (configured.queue_size, configured.empty_filesets) == (1000, 3)  # default, given
    assert quillapi.get_parameters(number, current=True) == configured  # as created

    quillapi.set_parameters(number, queue_size=2000, past=3600, backup_path=tuned / "b")
    changed = quillapi.get_parameters(number)
    assert (changed.queue_size, changed.past, changed.backup_path) == (2000, 3600, str(tuned / "b") + "/")
    assert changed.numpts == 500  # not given: unchanged
    assert quillapi.get_parameters(number, current=True).queue_size == 1000  # not in effect yet

    second = quillapi.add_repository("plant2")
    assert [(r.number, r.name, r.status_text) for r in quillapi.list_repositories()] == [
        (number, "plant1", "created"),
        (second, "plant2", "created"),
    ]
    quillapi.delete_repository(second)
    assert quillapi.repository_status(second) == 2
    assert quillapi.count_repositories() == 2  # a deleted repository keeps its number
    quillapi.restore_repository(second)
    assert quillapi.repository_status(second) == 1
    assert quillapi.find_repository("nothing") is None


# One value of every single-value accessor, in the units of get_parameters.
SINGLE = [
    ("path", "/data/plant1/"),
    ("numpts", 777),
    ("queue_size", 333),
    ("future", 120),
    ("past", 7200),
    ("filesize", 128),
    ("threshold", 2.5),
    ("timespan", 3600),
    ("cache", 10),
    ("insert_size", 50),
    ("empty_filesets", 2),
]


@pytest.mark.parametrize("parameter,value", SINGLE)
def test_single_parameter(tuned, parameter, value):
    number = quillapi.add_repository("plant1")
    before = quillapi.get_parameter(number, parameter)
    quillapi.set_parameter(number, parameter, value)
    configured, in_effect = quillapi.get_parameter(number, parameter)
    assert configured == value
    assert getattr(quillapi.get_parameters(number), parameter) == value
    if parameter not in ("future", "past", "filesize"):  # these have one copy
        assert in_effect == before[1]


def test_tuning_round_trip(tuned):
    tuning = dataclasses.replace(
        quillapi.get_tuning(),
        hp_text_1="first text",
        hp_value=(1, 2, 3, 4, 5, 6),
        max_numpts=2000000,
        default_threshold=12.5,
    )
    quillapi.set_tuning(tuning)
    assert quillapi.get_tuning() == tuning
    with pytest.raises(ValueError):
        quillapi.set_tuning(dataclasses.replace(tuning, hp_text_1="x" * 256))


def status_text(status):
    """What the exception must carry: the library's own text when it has
    a status table, else the generic one."""
    if hasattr(_native.library, "tev_status_text"):
        return _native.library.tev_status_text(status).decode()
    return f"status {status}"


# Calls the library refuses, with the status it gives.
REFUSED = [
    ("name taken", lambda: quillapi.add_repository("plant1"), -7),
    ("queue size below its limit", lambda: quillapi.add_repository("p", queue_size=50), -2046),
    ("threshold not a number", lambda: quillapi.add_repository("p", threshold=float("nan")), -2050),
    ("path of 300 bytes", lambda: quillapi.add_repository("p", "/" + "x" * 299), -10),
    ("no such repository", lambda: quillapi.set_parameters(99, numpts=500), -3),
    ("no such repository", lambda: quillapi.get_parameter(99, "numpts"), -3),
    ("restore of nothing", lambda: quillapi.restore_repository(99), -3),
]


@pytest.mark.parametrize("label,call,status", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_calls_raise_with_code_and_text(tuned, label, call, status):
    quillapi.add_repository("plant1")
    with pytest.raises(quillapi.QuillError) as raised:
        call()
    assert raised.value.status == status, label
    assert raised.value.text == status_text(status)
    assert str(status) in str(raised.value)
    assert [r.name for r in quillapi.list_repositories()] == ["plant1"]  # nothing added


# Mistakes that Python answers before the library is called: an unknown
# name, or a number the C type cannot hold (which ctypes would wrap).
MISTAKES = [
    (TypeError, lambda: quillapi.add_repository("plant1", numbpts=5)),
    (KeyError, lambda: quillapi.get_parameter(1, "colour")),
    (ValueError, lambda: quillapi.add_repository("plant1", numpts=2**32 + 500)),
    (ValueError, lambda: quillapi.set_parameter(1, "queue_size", -(2**31) - 1)),
    (TypeError, lambda: quillapi.add_repository("plant1", cache=1.5)),
    (
        ValueError,
        lambda: quillapi.set_tuning(dataclasses.replace(quillapi.get_tuning(), max_filesets=40000)),
    ),
]


@pytest.mark.parametrize("error,call", MISTAKES)
def test_python_mistakes_are_python_errors(tuned, error, call):
    before = quillapi.get_tuning()
    with pytest.raises(error):
        call()
    assert quillapi.count_repositories() == 0
    assert quillapi.get_tuning() == before


def test_configuration_saved_and_reloaded(tuned):
    quillapi.add_repository("plant1")
    quillapi.save_configuration()
    quillapi.add_repository("plant2")
    quillapi.reload_configuration()
    assert [r.name for r in quillapi.list_repositories()] == ["plant1"]
    assert isinstance(quillapi.history_status(), int)
