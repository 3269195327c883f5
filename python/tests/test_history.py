"""The history family from Python: values fed without loss, read back
lazily in time order by point and time, and the dated backups listed and
restored."""

import datetime
import itertools
import time

import pytest

import quillapi
from test_archive import eventually, plant, run_directly  # noqa: F401 (the fixture)

pytestmark = pytest.mark.skipif(
    not __import__("os").environ.get("QUILLAPI_LIBRARY"), reason="needs the library of a tree with its programs"
)


def test_values_fed_are_read_back_and_backups_restored(plant, tuned):  # noqa: F811
    process = run_directly(plant)
    t0 = time.time_ns() // 1000 - 10_000_000
    values = [(1 + k % 3, t0 + k * 1000, k * 0.25, k % 256) for k in range(2000)]  # more than the queue
    values[10] = (0, t0, 1.0, 0)  # no such point
    result = quillapi.feed_values(plant, values, timeout=20)
    assert (result.accepted, result.refused, result.not_taken) == (1999, [10], [])
    eventually(lambda: quillapi.queue_summary(plant).written == 1999)

    point_2 = list(quillapi.read_values(plant, points=[2], start=t0 + 100_000, end=t0 + 200_000, page=7))
    want = [quillapi.Value(p, t, v, s) for p, t, v, s in values if p == 2 and t0 + 100_000 <= t <= t0 + 200_000]
    assert point_2 == want
    # The same range as aware datetimes, in another zone: the same values.
    zone = datetime.timezone(datetime.timedelta(hours=-5))
    as_dates = (quillapi.history.utc_from_microseconds(t).astimezone(zone) for t in (t0 + 100_000, t0 + 200_000))
    assert list(quillapi.read_values(plant, points=[2], start=next(as_dates), end=next(as_dates))) == want
    assert point_2[0].time == quillapi.history.utc_from_microseconds(point_2[0].time_us)
    first = next(iter(quillapi.read_values(plant)))  # lazy: one page read
    assert first == quillapi.Value(1, t0, 0.0, 0)

    quillapi.set_backup_path(plant, tuned / "saved")
    quillapi.start_backup(plant)
    eventually(lambda: quillapi.backup_progress(plant).state != quillapi.BackupState.RUNNING)
    (backup,) = quillapi.list_backups(plant)
    assert backup.complete and backup.filesets == 1
    with pytest.raises(quillapi.QuillError) as running:
        quillapi.restore_backup(plant, backup.name)
    assert running.value.status == -2163
    quillapi.stop_archive(plant)
    assert process.wait(timeout=10) == 0
    assert quillapi.restore_backup(plant, backup.name) == [quillapi.RestoredFileSet(1, 1)]
    assert sum(1 for _ in itertools.islice(quillapi.read_values(plant), 5000)) == 1999
