"""What Python users expect of the package: a home made ready from
Python, session(home=...), exceptions by kind, times as datetimes in UTC."""

import dataclasses
import datetime
import os
import pathlib
import struct

import pytest

import quillapi
from quillapi import _native

UTC = datetime.timezone.utc


@pytest.mark.parametrize(
    "status, kind, builtin",
    [
        (-3, quillapi.NotFoundError, LookupError),
        (-81, quillapi.PermissionDeniedError, None),
        (-70, quillapi.ArchiveNotRunningError, None),
        (-1, quillapi.ArchiveNotRunningError, None),
        (-16, quillapi.OutOfRangeError, ValueError),
        (-2044, quillapi.OutOfRangeError, ValueError),
        (-2046, quillapi.OutOfRangeError, ValueError),
        (-2054, quillapi.OutOfRangeError, ValueError),
        (-10, quillapi.QuillError, None),
        (-2043, quillapi.QuillError, None),
        (-2055, quillapi.QuillError, None),
    ],
)
def test_a_status_raises_the_error_of_its_kind(status, kind, builtin):
    error = quillapi.QuillError("tev_x", status)
    assert type(error) is kind and error.status == status and error.function == "tev_x"
    assert isinstance(error, quillapi.QuillError)
    if builtin:
        assert isinstance(error, builtin)


def test_refused_calls_raise_their_kind(tuned):
    with pytest.raises(quillapi.NotFoundError) as missing:
        quillapi.get_parameters(99)
    assert missing.value.name == "TEV_E_NOT_FOUND"
    with pytest.raises(quillapi.OutOfRangeError) as out_of_range:
        quillapi.add_repository("small", tuned / "small", queue_size=5)
    assert out_of_range.value.status == -2046
    number = quillapi.add_repository("idle", tuned / "idle")
    with pytest.raises(quillapi.ArchiveNotRunningError):
        quillapi.pause_archive(number)


def test_init_home_stores_the_default_limits_once(tmp_path, monkeypatch):
    monkeypatch.delenv("QUILL_HOME", raising=False)
    home = tmp_path / "new" / "home"
    # A home that only tev_initialize made has no limits: it refuses
    # every value.
    bare = tmp_path / "bare"
    bare.mkdir()
    with quillapi.session(home=bare):
        with pytest.raises(quillapi.OutOfRangeError):
            quillapi.add_repository("plant1", bare / "plant1", queue_size=1000)

    assert quillapi.init_home(home) is True
    assert "QUILL_HOME" not in os.environ, "the session's home is the block's alone"
    with quillapi.session(home=home):
        tuning = quillapi.get_tuning()
        assert {name: getattr(tuning, name) for name in quillapi.DEFAULT_LIMITS} == quillapi.DEFAULT_LIMITS
        assert quillapi.add_repository("plant1", home / "plant1", queue_size=1000) == 1
        assert quillapi.get_parameters(1).numpts == 10000  # the default limit's default
        quillapi.set_tuning(dataclasses.replace(tuning, max_numpts=5000000))
    assert quillapi.init_home(home) is False  # limits kept as they are
    with quillapi.session(home=home):
        assert quillapi.get_tuning().max_numpts == 5000000


def test_session_home_is_restored(tmp_path, monkeypatch):
    monkeypatch.setenv("QUILL_HOME", str(tmp_path / "outer"))
    (tmp_path / "inner").mkdir()
    with quillapi.session(home=tmp_path / "inner"):
        assert os.environ["QUILL_HOME"] == str(tmp_path / "inner")
    assert os.environ["QUILL_HOME"] == str(tmp_path / "outer")


@pytest.mark.parametrize(
    "seconds, microseconds, expected",
    [
        (0, 0, None),  # no time yet
        (0, 1, datetime.datetime(1970, 1, 1, 0, 0, 0, 1, tzinfo=UTC)),
        (1767225600, 250000, datetime.datetime(2026, 1, 1, 0, 0, 0, 250000, tzinfo=UTC)),
        (-1, 0, datetime.datetime(1969, 12, 31, 23, 59, 59, tzinfo=UTC)),
        (5, 1000000, None),  # names no instant
        (5, -1, None),
    ],
)
def test_store_times_are_utc_datetimes(seconds, microseconds, expected):
    assert _native.utc_from_store_time(struct.pack("<ii", seconds, microseconds)) == expected


def test_a_new_file_sets_times_are_none(tuned):
    number = quillapi.add_repository("plant1", tuned / "plant1")
    fileset = quillapi.add_fileset(number, tuned / "fs1", create_dir=True)
    assert quillapi.fileset_times(number, fileset) == (None, None)
    listed = quillapi.list_filesets(number)[0]
    assert (listed.start_time, listed.end_time) == (None, None)


def test_every_public_function_has_type_hints():
    import inspect

    bare = []
    for name in dir(quillapi):
        function = getattr(quillapi, name)
        if name.startswith("_") or not inspect.isfunction(function):
            continue
        signature = inspect.signature(function)
        if signature.return_annotation is inspect.Signature.empty or any(
            p.annotation is inspect.Parameter.empty for p in signature.parameters.values()
        ):
            bare.append(name)
    assert bare == []
    assert (pathlib.Path(quillapi.__file__).parent / "py.typed").is_file()


@pytest.mark.skipif(not os.environ.get("QUILL_PROGRAM_DIR"), reason="needs the quillctl of the build")
def test_init_home_stores_what_quillctl_init_stores(tmp_path):
    import json
    import subprocess

    quillctl = pathlib.Path(os.environ["QUILL_PROGRAM_DIR"]) / "quillctl"
    done = subprocess.run(
        [str(quillctl), "--home", str(tmp_path), "init", "--json"], capture_output=True, check=True, text=True
    )
    tuning = json.loads(done.stdout)["tuning"]
    stored = {"max_filesets": tuning["max_filesets"]}
    for parameter, limits in tuning["limits"].items():
        for bound in ("max", "min", "default"):
            stored[f"{bound}_{parameter}"] = limits[bound]
    assert stored == quillapi.DEFAULT_LIMITS
