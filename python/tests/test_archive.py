"""The reference archive from Python: started through the library (the
logical names resolve to the programs of the library's tree) or directly,
asked for its status, queue and summaries, steered, backed up, checked and
stopped.

This process is made a child subreaper, so that an archive started
detached becomes its child; every child is killed and reaped when a test
ends, and every wait has a deadline.
"""

import ctypes
import datetime
import os
import pathlib
import signal
import subprocess
import time

import pytest

import quillapi
from quillapi import ArchiveState, BackupState, FileSetState, _native

PR_SET_CHILD_SUBREAPER = 36
LIBRARY_DIR = pathlib.Path(os.path.realpath(_native.library._name)).parent
TEVARCHIVE = pathlib.Path(os.environ.get("QUILL_PROGRAM_DIR", LIBRARY_DIR.parent / "bin")) / "tevarchive"

pytestmark = pytest.mark.skipif(
    not os.environ.get("QUILLAPI_LIBRARY"), reason="needs the library of a tree with its programs"
)


def eventually(probe, seconds=10):
    """The first true answer of `probe` within `seconds`; fails the test
    after."""
    deadline = time.monotonic() + seconds
    while True:
        answer = probe()
        if answer:
            return answer
        assert time.monotonic() < deadline, f"no answer from {probe} within {seconds} s"
        time.sleep(0.01)


def children():
    """The process ids whose parent is this process."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = pathlib.Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue  # ended meanwhile
        if int(stat[stat.rindex(")") + 2 :].split()[1]) == os.getpid():
            found.append(int(entry))
    return found


def exit_code(pid):
    """The exit code of `pid` once it ended (it becomes this process's
    child when its detaching parent has ended)."""

    def ended():
        try:
            done, status = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            return None  # not this process's child yet
        return (os.waitstatus_to_exitcode(status),) if done == pid else None

    return eventually(ended)[0]


class TevValue(ctypes.Structure):
    _fields_ = [
        ("time_us", ctypes.c_int64),
        ("value", ctypes.c_double),
        ("point", ctypes.c_uint32),
        ("status", ctypes.c_uint32),
    ]


def feed(repository, count):
    """Feeds `count` values of points 1..count, times now onwards, through
    the archive user library beside quillapi; the number accepted."""
    tevuser = ctypes.CDLL(str(LIBRARY_DIR / "quillapi" / "libtevuser.so.0"))  # its private folder
    now = time.time_ns() // 1000
    values = (TevValue * count)(*(TevValue(now + k, 0.5 * k, k + 1, 0) for k in range(count)))
    accepted = ctypes.c_int32(0)
    assert tevuser.tev_feed_values(repository - 1, values, count, ctypes.byref(accepted)) == 0
    return accepted.value


@pytest.fixture
def plant(tuned, monkeypatch):
    """Repository plant1 with two file sets in real directories; the
    programs found in the library's tree."""
    for name in ("QUILL_ROOT_TEV", "QUILL_ROOT_RUL", "QUILL_ARCHIVE_PROCESSOR", "QUILL_ARCHIVE_PRIORITY"):
        monkeypatch.delenv(name, raising=False)
    libc = ctypes.CDLL(None, use_errno=True)
    assert libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
    (tuned / "plant1").mkdir()
    number = quillapi.add_repository("plant1", tuned / "plant1", queue_size=500)
    quillapi.add_filesets(number, tuned / "plant1" / "fs1", 2, create_dirs=True)
    yield number
    for pid in children():
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)


def run_directly(number):
    """Starts tevarchive -rplant1 as a child and waits until it answers."""
    process = subprocess.Popen(
        [str(TEVARCHIVE), "-rplant1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
    )
    eventually(lambda: quillapi.archive_status(number))
    return process


def test_archive_started_through_the_library(plant):
    assert quillapi.archive_status(plant) is None
    quillapi.start_archive(plant)  # returns once the archive answers
    running = quillapi.archive_status(plant)
    assert running is not None
    assert running.state == ArchiveState.WRITING and running.pid not in (0, os.getpid())
    queue = quillapi.queue_summary(plant)
    assert (queue.size, queue.count, queue.received, queue.state) == (500, 0, 0, ArchiveState.WRITING)
    assert quillapi.current_fileset(plant) == 1
    assert quillapi.fileset_sizes(plant, 1) == quillapi.FileSizes(32, 32, 32)  # the files' heads

    assert feed(plant, 15) == 15
    eventually(lambda: quillapi.queue_summary(plant).written == 15)
    summary = quillapi.fileset_summary(plant, 1, count=15)
    assert [entry.point for entry in summary.entries] == list(range(15, 0, -1))  # newest first, 10 + 5
    assert (summary.repository, summary.fileset, summary.value_count) == (plant, 1, 15)
    assert FileSetState.CURRENT in summary.fs_state
    newest = summary.entries[0].time
    assert newest.tzinfo == datetime.timezone.utc and newest == summary.last_time
    assert abs((datetime.datetime.now(datetime.timezone.utc) - newest).total_seconds()) < 600
    assert quillapi.fileset_sizes(plant, 1) == quillapi.FileSizes(32 + 24 * 15, 32 + 15, 32 + 32)

    quillapi.stop_archive(plant)
    assert exit_code(running.pid) == 0
    assert quillapi.archive_status(plant) is None
    with pytest.raises(quillapi.ArchiveNotRunningError) as raised:
        quillapi.stop_archive(plant)
    assert (raised.value.status, raised.value.name) == (-70, "TEV_E_ARCHIVE")
    assert raised.value.text == quillapi.status_text(-70)

    # The check program of this tree records that it found nothing (1).
    quillapi.check_fileset(plant, 1, content=True)
    checked = eventually(lambda: quillapi.check_status(plant, 1).status_2 != 0)
    checked = quillapi.check_status(plant, 1)
    assert (checked.status_1, checked.status_2) == (1, 1)
    assert checked.time_2.endswith(" UTC") and not checked.time_2.startswith("1970")
    assert checked.checked_2.tzinfo == datetime.timezone.utc
    assert checked.checked_2.strftime("%Y-%m-%d %H:%M:%S UTC") == checked.time_2


def test_steering_an_archive_started_directly(plant):
    process = run_directly(plant)
    quillapi.pause_archive(plant)
    assert quillapi.archive_status(plant).state == ArchiveState.PAUSED
    assert feed(plant, 5) == 5
    assert quillapi.save_cache(plant, queue=True) == 5  # the queue is written while paused
    quillapi.resume_archive(plant)
    assert quillapi.archive_status(plant).state == ArchiveState.WRITING

    assert not quillapi.shift_flag(plant)
    quillapi.shift_fileset(plant)
    assert quillapi.current_fileset(plant) == 2
    assert quillapi.shift_flag(plant)
    quillapi.clear_change_flags(plant)
    assert not quillapi.shift_flag(plant)

    quillapi.dismount_fileset(plant, 1)
    assert quillapi.mount_fileset(plant, 1, read_only=True) == FileSetState.MOUNTED | FileSetState.READ_ONLY
    with pytest.raises(quillapi.QuillError):
        quillapi.dismount_fileset(plant, 2)  # the current one, without force
    quillapi.dismount_fileset(plant, 2, force=True)

    quillapi.stop_archive(plant)
    assert process.wait(timeout=10) == 0


def test_backup_of_a_running_archive(plant, tuned):
    target = tuned / "saved"
    quillapi.set_backup_path(plant, target)
    assert quillapi.get_backup_path(plant) == (f"{target}/", "")  # the archive takes it at its backup
    process = run_directly(plant)
    assert feed(plant, 5) == 5
    eventually(lambda: quillapi.queue_summary(plant).written == 5)

    quillapi.start_backup(plant)
    eventually(lambda: quillapi.backup_progress(plant).state != BackupState.RUNNING)
    assert quillapi.backup_progress(plant) == quillapi.BackupProgress(100, BackupState.DONE)
    info = quillapi.backup_info(plant)
    assert (info.state, info.path, info.filesets_done) == (BackupState.DONE, f"{target}/", 1)
    assert info.bytes_done == info.bytes_total > 0
    (dated,) = [d for d in target.iterdir() if d.is_dir()]
    assert (dated / "1" / "arc.dat").stat().st_size == 32 + 24 * 5
    quillapi.clear_backup(plant)
    assert quillapi.backup_info(plant).state == BackupState.IDLE

    quillapi.stop_archive(plant)
    assert process.wait(timeout=10) == 0


# Requests with no archive running: the status each raises.
WITHOUT_ARCHIVE = [
    ("stop", lambda r: quillapi.stop_archive(r), -70),
    ("queue summary", lambda r: quillapi.queue_summary(r), -70),
    ("file set summary", lambda r: quillapi.fileset_summary(r, 1), -70),
    ("mount", lambda r: quillapi.mount_fileset(r, 1), -70),
    ("backup progress", lambda r: quillapi.backup_progress(r), -70),
    ("shift flag", lambda r: quillapi.shift_flag(r), -68),
    ("backup information", lambda r: quillapi.backup_info(r), -68),
    ("start of no repository", lambda r: quillapi.start_archive(r + 1), -3),
]


@pytest.mark.parametrize("label,call,status", WITHOUT_ARCHIVE, ids=[w[0] for w in WITHOUT_ARCHIVE])
def test_requests_without_an_archive(plant, label, call, status):
    with pytest.raises(quillapi.QuillError) as raised:
        call(plant)
    assert raised.value.status == status, label
    assert raised.value.text == quillapi.status_text(status)


def test_values_in_effect_loaded_and_limits_sent(plant):
    with pytest.raises(quillapi.QuillError) as refused:
        quillapi.load_in_effect(plant)
    assert refused.value.status == -1  # TEVUSER_E_NOT_RUNNING
    quillapi.set_parameters(plant, queue_size=700, past=3600)
    process = run_directly(plant)
    before = quillapi.get_parameters(plant, current=True)
    assert before.queue_size == 500  # the copy in effect is not loaded yet
    quillapi.load_in_effect()
    assert quillapi.get_parameters(plant, current=True).queue_size == 700
    quillapi.send_limits()
    quillapi.stop_archive(plant)
    process.wait(timeout=10)


def test_repository_from_an_unknown_record_is_refused(tuned):
    for version_1 in (False, True):
        with pytest.raises(quillapi.QuillError) as refused:
            quillapi.create_from_record("nosuch", version_1=version_1)
        assert refused.value.status == -3
