"""quillapi for Python: the configuration and control library of the disk
history, through ctypes over libquillapi.

    import quillapi
    quillapi.init_home("/data/quill")          # as quillctl init: stores, default limits
    with quillapi.session(home="/data/quill"):
        number = quillapi.add_repository("plant1", "/data/plant1", numpts=50000)
        quillapi.set_parameters(number, queue_size=2000)
        for repository in quillapi.list_repositories():
            print(repository.number, repository.name, repository.status_text)

Each family of exports is one module (lifecycle, tuning, repositories,
filesets, archive, launch, synchronization, history); their functions are also here.  Optional
values are keyword arguments (None or absent leaves a value as it is, or
takes its default); every refused call raises QuillError with the status,
its name and its text (status_name() and status_text() give them for any
code), as the subclass of its kind: NotFoundError, PermissionDeniedError,
OutOfRangeError, ArchiveNotRunningError.  Times are datetimes in UTC.
Every public function has type hints (the package carries py.typed).

A new family of exports is one module: its table of exports bound with
_native.Exports({name: (restype, [argtypes...])}) and a function for each
call (keyword arguments for optional values, path_buffer() for paths the
library normalises, check() to raise QuillError); its functions are
imported below, and its tests go under python/tests.
"""

from ._native import (
    ArchiveNotRunningError,
    NotFoundError,
    OutOfRangeError,
    PermissionDeniedError,
    QuillError,
    status_description,
    status_name,
    status_text,
)
from .archive import (
    ArchiveState,
    ArchiveStatus,
    BackupInfo,
    BackupProgress,
    BackupState,
    FileSetState,
    QueueSummary,
    Summary,
    SummaryEntry,
    archive_status,
    backup_info,
    backup_progress,
    clear_backup,
    clear_change_flags,
    dismount_fileset,
    fileset_summary,
    get_backup_path,
    mount_fileset,
    pause_archive,
    queue_summary,
    resume_archive,
    save_cache,
    set_backup_path,
    shift_fileset,
    shift_flag,
    start_backup,
    stop_archive,
    stop_backup,
)
from .filesets import (
    CheckStatus,
    FileSet,
    FileSetParameters,
    FileSizes,
    add_fileset,
    add_filesets,
    check_status,
    count_filesets,
    current_fileset,
    delete_fileset,
    fileset_sizes,
    fileset_times,
    get_fileset_parameter,
    get_fileset_parameters,
    has_active_filesets,
    list_filesets,
    restore_fileset,
    set_fileset_parameter,
    set_fileset_parameters,
)
from .history import (
    BackupSet,
    FeedResult,
    RestoredFileSet,
    Value,
    feed_values,
    list_backups,
    read_values,
    restore_backup,
)
from .launch import check_fileset, start_archive
from .lifecycle import (
    history_status,
    history_version,
    init_home,
    initialize,
    library_version,
    reload_configuration,
    save_configuration,
    session,
    uninitialize,
)
from .repositories import (
    Parameters,
    Repository,
    add_repository,
    count_repositories,
    delete_repository,
    find_repository,
    get_parameter,
    get_parameters,
    list_repositories,
    rename_repository,
    repository_name,
    repository_status,
    restore_repository,
    set_parameter,
    set_parameters,
)
from .synchronization import create_from_record, load_in_effect, send_limits
from .tuning import DEFAULT_LIMITS, Tuning, get_tuning, set_tuning, tuning_is_set
