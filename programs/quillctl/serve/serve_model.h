// serve_model.h - what `quillctl serve` shows, read through the library's
// exports and the archive user library, as JSON documents that the pages,
// the JSON interface and the metrics all draw from.  Every function only
// reads; a repository whose parts cannot be read is shown with what could
// be read and the reason in "error".
#ifndef QUILLCTL_SERVE_MODEL_H
#define QUILLCTL_SERVE_MODEL_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../commands.h"

namespace quillctl::serve {

// Whether the stores agree, read at most once per `max_age_seconds`: the
// comparison costs time in proportion to the stores.  {"agree": bool,
// "differences": N, "checked": time} or {"error": text}.
Json store_agreement(int max_age_seconds);

// The home: {"pending_changes": N, "agreement": {...}, "repositories":
// [summary...]} where each summary is that of repository_json without its
// parameters and with its file sets only when `filesets` is true.
Json overview_json(bool filesets);

// One repository: number, name, status, archive (running, answer, state,
// pid, current_fileset), queue (when running: size, count, high_water,
// received, written, refused), last_backup (RFC 3339 or null), filesets
// (number, status, path, start, end, bytes_used, capacity_bytes), and
// with `parameters` its parameters configured beside in effect.
// Nothing when no repository has this name or number.
std::optional<Json> repository_json(const std::string &which, bool parameters);

// The values of `points` (all when empty) from `from_us` to `to_us`:
// {"repository", "points", "from", "to", "values": [{point, time, time_us,
// value, status}], "truncated": bool}, at most `limit` values.
Json history_json(int32_t repository, const std::vector<uint32_t> &points, int64_t from_us, int64_t to_us,
                  size_t limit);

// The newest `limit` entries of the event log, newest first.
Json events_json(int32_t limit);

// The Prometheus text exposition of `overview` (overview_json(true)),
// plus the server's own request count.
std::string metrics_text(const Json &overview, uint64_t requests);

}  // namespace quillctl::serve

#endif  // QUILLCTL_SERVE_MODEL_H
