"""File sets from Python on a real home and real directories: added one by
one and in numbered runs, listed, changed, deleted and restored, the sizes
of real data files, and the calls the library refuses."""

import pytest

import quillapi


@pytest.fixture
def repository(tuned):
    """Repository plant1 whose directory exists under the home."""
    (tuned / "plant1").mkdir()
    return quillapi.add_repository("plant1", tuned / "plant1", filesize=64, threshold=80.0, timespan=86400)


def dir_of(home, name):
    return f"{home / 'plant1' / name}/"


def test_filesets_from_adding_to_restoring(tuned, repository):
    (tuned / "plant1" / "first").mkdir()
    assert quillapi.add_fileset(repository, tuned / "plant1" / "first") == 1
    assert quillapi.add_fileset(repository, tuned / "plant1" / "made", create_dir=True) == 2
    quillapi.add_filesets(
        repository, tuned / "plant1" / "fs007", 3, create_dirs=True, size=10, threshold=2.5, timespan=3600
    )
    names = ["first", "made", "fs007", "fs008", "fs009"]
    assert all((tuned / "plant1" / name).is_dir() for name in names)
    listed = quillapi.list_filesets(repository)
    assert [(f.number, f.path, f.record_status_text) for f in listed] == [
        (k + 1, dir_of(tuned, name), "added") for k, name in enumerate(names)
    ]
    assert quillapi.count_filesets(repository) == 5
    assert quillapi.has_active_filesets(repository)
    assert quillapi.current_fileset(repository) is None  # no archive writes

    # The repository's values (stored flag 0) beside values of its own (1).
    taken = quillapi.get_fileset_parameters(repository, 1)
    assert (taken.size, taken.threshold, taken.timespan, taken.use_global_flag) == (64, 80.0, 86400, 0)
    own = quillapi.get_fileset_parameters(repository, 4)
    assert (own.size, own.threshold, own.timespan, own.use_global_flag) == (10, 2.5, 3600, 1)

    quillapi.set_fileset_parameters(repository, 4, path=tuned / "plant1" / "moved", size=20, record_status=1)
    changed = quillapi.get_fileset_parameters(repository, 4)
    assert (changed.path, changed.size, changed.threshold) == (dir_of(tuned, "moved"), 20, 2.5)
    assert quillapi.get_fileset_parameters(repository, 4, current=True).size == 10  # not in effect yet

    # A file set never used is removed: the later ones move down (the
    # listing names the paths in effect).
    quillapi.delete_fileset(repository, 2)
    assert [f.path for f in quillapi.list_filesets(repository)] == [
        dir_of(tuned, name) for name in ["first", "fs007", "fs008", "fs009"]
    ]
    # One in use is marked deleted, keeps its number and comes back.
    quillapi.delete_fileset(repository, 3)
    assert quillapi.get_fileset_parameter(repository, 3, "record_status") == 2
    quillapi.restore_fileset(repository, 3)
    assert quillapi.list_filesets(repository)[2].record_status_text == "in use"


# One value of every field that can be set, in the units of
# get_fileset_parameters.
SINGLE = [
    ("path", "/data/plant1/other/"),
    ("size", 128),
    ("threshold", 12.5),
    ("timespan", 7200),
    ("use_global_flag", 1),
    ("status", 5),
    ("record_status", 2),
]


@pytest.mark.parametrize("field,value", SINGLE)
def test_single_field(tuned, repository, field, value):
    quillapi.add_fileset(repository, "/data/plant1/fs1")
    before = quillapi.get_fileset_parameter(repository, 1, field)
    quillapi.set_fileset_parameter(repository, 1, field, value)
    after = quillapi.get_fileset_parameter(repository, 1, field)
    if isinstance(before, tuple):  # (configured, in effect): only the first changes
        assert after == (value, before[1])
    else:
        assert after == value
    assert getattr(quillapi.get_fileset_parameters(repository, 1), field) == value


def test_sizes_of_real_data_files(tuned, repository):
    directory = tuned / "plant1" / "fs1"
    quillapi.add_fileset(repository, directory, create_dir=True)
    for name, size in [("arc.dat", 1000), ("arc.byte", 7), ("arc.key", 0)]:
        (directory / name).write_bytes(b"x" * size)
    assert quillapi.fileset_sizes(repository, 1) == quillapi.FileSizes(dat=1000, byte=7, key=0)
    (directory / "arc.key").unlink()
    with pytest.raises(quillapi.QuillError) as raised:
        quillapi.fileset_sizes(repository, 1)
    assert (raised.value.status, raised.value.name) == (-2042, "TEV_E_PROBE")


# Calls the library refuses, with the status it gives; each leaves the one
# file set there is.
REFUSED = [
    ("path of 300 bytes", lambda r, h: quillapi.add_fileset(r, "/" + "x" * 299), -10),
    ("parent missing", lambda r, h: quillapi.add_fileset(r, h / "no" / "fs", create_dir=True), -2043),
    ("template without number", lambda r, h: quillapi.add_filesets(r, h / "fs", 2, create_dirs=True), -2042),
    ("run directory missing", lambda r, h: quillapi.add_filesets(r, h / "fs001", 2), -2042),
    (
        "size above its limit",
        lambda r, h: quillapi.add_fileset(r, h, size=4096, threshold=1, timespan=60),
        -2049,
    ),
    ("no such repository", lambda r, h: quillapi.add_fileset(99, h), -3),
    ("no such file set", lambda r, h: quillapi.delete_fileset(r, 9), -3),
    ("no such file set", lambda r, h: quillapi.get_fileset_parameters(r, 9), -3),
]


@pytest.mark.parametrize("label,call,status", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_calls_raise_with_code_and_text(tuned, repository, label, call, status):
    quillapi.add_fileset(repository, tuned / "plant1" / "kept")
    with pytest.raises(quillapi.QuillError) as raised:
        call(repository, tuned / "plant1")
    assert raised.value.status == status, label
    assert raised.value.text == quillapi.status_text(status)
    assert quillapi.status_name(status) in str(raised.value)
    assert [f.path for f in quillapi.list_filesets(repository)] == [dir_of(tuned, "kept")]


# Mistakes that Python answers before the library is called.
MISTAKES = [
    (ValueError, lambda r: quillapi.add_fileset(r + 65536, "/data/fs1")),  # would name repository r
    (ValueError, lambda r: quillapi.set_fileset_parameter(r, 1, "size", 2**31)),
    (KeyError, lambda r: quillapi.get_fileset_parameter(r, 1, "colour")),
    (KeyError, lambda r: quillapi.set_fileset_parameter(r, 1, "status_value", 1.0)),
]


@pytest.mark.parametrize("error,call", MISTAKES)
def test_python_mistakes_are_python_errors(tuned, repository, error, call):
    quillapi.add_fileset(repository, "/data/plant1/fs1")
    before = quillapi.get_fileset_parameters(repository, 1)
    with pytest.raises(error):
        call(repository)
    assert quillapi.count_filesets(repository) == 1
    assert quillapi.get_fileset_parameters(repository, 1) == before


def test_one_own_value_takes_the_repositorys_others(tuned, repository):
    configured = quillapi.get_parameters(repository)
    number = quillapi.add_fileset(repository, "/data/plant1/fs1", size=10)
    own = quillapi.get_fileset_parameters(repository, number)
    assert (own.use_global_flag, own.size) == (1, 10)
    assert (own.threshold, own.timespan) == (configured.threshold, configured.timespan)
