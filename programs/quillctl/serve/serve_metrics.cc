// serve_metrics.cc - the Prometheus text exposition (version 0.0.4) of
// quillctl serve: one family per quantity, each with # HELP and # TYPE,
// every sample of a repository labelled with its name.
#include <string>

#include "serve_model.h"

namespace quillctl::serve {
namespace {

// A label value: backslash, double quote and line feed escaped.
std::string label(const std::string &v) {
  // Each input character is looked at once and the result goes to a separate string, so an added
  // backslash is never escaped again: a"b becomes a\"b.
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Prometheus sample values are numbers, so a boolean becomes 1 or 0. Anything else is written as
// its JSON text, which is why metrics_text filters out null before it calls this.
std::string number(const Json &v) {
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  return v.dump();
}

// metrics_text tells families apart by the address of these constants, so pass them by pointer or
// reference and not as copies.
struct Family {
  const char *name, *type, *help;
};

// The families in the order they are written.
constexpr Family kUp{"quill_archive_up", "gauge", "1 when the repository's archive runs and answers, else 0."};
constexpr Family kQueue{"quill_queue_length", "gauge", "Values waiting in the archive's queue."};
constexpr Family kQueueSize{"quill_queue_capacity", "gauge", "Values the archive's queue holds at most."};
// Prometheus takes a counter that falls back as a reset, so a count that restarts with the archive
// need not be carried over.
constexpr Family kReceived{"quill_values_received_total", "counter",
                           "Values the archive took into its queue since it started."};
constexpr Family kWritten{"quill_values_written_total", "counter",
                          "Values the archive wrote to its data files since it started."};
constexpr Family kRefused{"quill_values_refused_total", "counter", "Values the archive refused since it started."};
constexpr Family kUsed{"quill_fileset_bytes_used", "gauge", "Bytes of the file set's three data files on disk."};
constexpr Family kCapacity{"quill_fileset_capacity_bytes", "gauge", "The file set's size in effect, in bytes."};
constexpr Family kCurrent{"quill_fileset_current", "gauge", "1 for the file set the archive writes, else 0."};
constexpr Family kBackup{"quill_last_backup_timestamp_seconds", "gauge",
                         "Time of the newest complete backup set, in seconds since 1970 (UTC)."};
constexpr Family kPending{"quill_pending_changes", "gauge",
                          "Changes whose record-database half is still to be carried out."};
constexpr Family kAgree{"quill_stores_agree", "gauge",
                        "1 when the admin store and the record database agree, 0 when not (read at most every 30 s)."};
constexpr Family kRequests{"quill_serve_requests_total", "counter", "HTTP requests this server has answered."};

// Must run once per family, before its samples. The help text goes out unescaped, so it may hold
// neither a line feed nor a backslash.
void head(std::string &out, const Family &f) {
  out += "# HELP ";
  out += f.name;
  out += ' ';
  out += f.help;
  out += "\n# TYPE ";
  out += f.name;
  out += ' ';
  out += f.type;
  out += '\n';
}

// The labels arrive ready-made, with their values already escaped. Empty labels drop the braces as
// well, giving "quill_pending_changes 3" beside quill_queue_length{repository="a"} 5.
void sample(std::string &out, const Family &f, const std::string &labels, const std::string &value) {
  out += f.name;
  if (!labels.empty()) out += "{" + labels + "}";
  out += ' ';
  out += value;
  out += '\n';
}

// Seconds since 1970 of an RFC 3339 UTC time "YYYY-MM-DDThh:mm:ssZ...".
std::string seconds_of(const std::string &t) {
  std::tm tm{};
  // All six fields must be read, otherwise the sample becomes NaN, which the exposition format
  // accepts as a value. Whatever follows the seconds, such as a fraction or the Z, is left unread.
  if (sscanf(t.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
             &tm.tm_sec) != 6)
    return "NaN";
  // struct tm counts years from 1900 and months from 0, so 2024-03 is stored as 124 and 2.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC; mktime would shift the result by the server's time zone.
  return std::to_string(static_cast<long long>(timegm(&tm)));
}

}  // namespace

// Samples of one family have to stand together, so each family loops over all repositories and not
// the other way round. The [] of a const Json adds no missing key, so the keys read that way must
// be present; optional ones go through contains or value.
std::string metrics_text(const Json &overview, uint64_t requests) {
  std::string out;
  const Json &repos = overview["repositories"];
  // Holds the escaped repository label at the same index as its repository, so that the loops
  // below can share it.
  std::vector<std::string> names;
  for (const Json &r : repos) names.push_back("repository=\"" + label(r["name"].get<std::string>()) + "\"");
  head(out, kUp);
  for (size_t k = 0; k < repos.size(); ++k) sample(out, kUp, names[k], number(repos[k]["archive"]["running"]));
  // The second half of each pair is the key in the "queue" object that summary builds. A
  // repository without that object gets no sample, so an unknown length is not shown as 0.
  const std::pair<const Family *, const char *> queue[] = {
      {&kQueue, "count"}, {&kQueueSize, "size"}, {&kReceived, "received"}, {&kWritten, "written"}, {&kRefused, "refused"}};
  for (const auto &[family, key] : queue) {
    head(out, *family);
    for (size_t k = 0; k < repos.size(); ++k)
      if (repos[k].contains("queue")) sample(out, *family, names[k], number(repos[k]["queue"][key]));
  }
  for (const Family *family : {&kUsed, &kCapacity, &kCurrent}) {
    head(out, *family);
    for (size_t k = 0; k < repos.size(); ++k) {
      const int64_t current = repos[k]["archive"].value("current_fileset", 0);
      // An overview built without file sets yields an empty array here, leaving just the family's
      // head.
      for (const Json &f : repos[k].value("filesets", Json::array())) {
        const std::string labels = names[k] + ",fileset=\"" + std::to_string(f["number"].get<int>()) + "\"";
        if (family == &kCurrent) sample(out, kCurrent, labels, f["number"].get<int64_t>() == current ? "1" : "0");
        // For kCurrent this picks capacity_bytes, but the next test keeps that value from being
        // written.
        const Json &v = f[family == &kUsed ? "bytes_used" : "capacity_bytes"];
        // A null size means it could not be read; the sample is left out so that it cannot be
        // mistaken for an empty file set.
        if (family != &kCurrent && !v.is_null()) sample(out, *family, labels, number(v));
      }
    }
  }
  head(out, kBackup);
  for (size_t k = 0; k < repos.size(); ++k)
    if (repos[k]["last_backup"].is_string()) sample(out, kBackup, names[k], seconds_of(repos[k]["last_backup"]));
  head(out, kPending);
  // overview_json stores null here when the count could not be read, and then the family has a
  // head and no sample.
  if (overview["pending_changes"].is_number()) sample(out, kPending, "", number(overview["pending_changes"]));
  head(out, kAgree);
  // The agreement holds either "agree" or "error"; after an error neither 1 nor 0 would be true.
  if (overview["agreement"].contains("agree")) sample(out, kAgree, "", number(overview["agreement"]["agree"]));
  head(out, kRequests);
  sample(out, kRequests, "", std::to_string(requests));
  return out;
}

}  // namespace quillctl::serve
