// serve_pages.cc - the overview, repository, history and event pages.
#include "serve_pages.h"

#include <string>

namespace quillctl::serve {
namespace {

// Short form for the page builders below: text that may hold markup characters goes through it
// exactly once on its way into HTML.
std::string e(const std::string &text) { return html_escape(text); }

// A JSON value as text: strings as they are, null as "-".
std::string t(const Json &v) {
  // The result is plain text, not HTML, so callers wrap it in e() where the value can be free
  // text.
  if (v.is_null()) return "-";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  return v.dump();
}

// A path segment or query value with everything but unreserved
// characters percent-encoded.
std::string url(const std::string &text) {
  static const char *hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: isalnum must not be given a negative value, and the shift below
  // needs an index from 0 to 15. UTF-8 characters are encoded byte by byte.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits give the first digit and the low four the second: a slash is 0x2F and
      // becomes %2F, so a name containing one stays a single path segment.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The two arguments are treated differently: title is plain text and is escaped here in both
// places, while body is inserted as finished HTML. A title escaped by the caller would show its
// entities literally.
std::string layout(const std::string &title, const std::string &body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
         e(title) +
         " - quill</title><link rel=\"stylesheet\" href=\"/static/quill.css\">"
         "<script src=\"/static/chart.js\"></script><script src=\"/static/quill.js\"></script></head><body>"
         "<nav><a href=\"/\">Overview</a> <a href=\"/events\">Event log</a> <a href=\"/metrics\">Metrics</a> "
         "<a href=\"/api/v1/repositories\">JSON</a> <label><input type=\"checkbox\" id=\"refresh\" checked> "
         "refresh every 10 s</label></nav><main><h1>" +
         e(title) + "</h1>\n" + body + "</main></body></html>\n";
}

// Returns plain text that callers must escape. An archive that is not running shows its "answer"
// when there is one; a running one must have "state" and "pid".
std::string archive_text(const Json &a) {
  if (!a.value("running", false)) return a.value("answer", "not running");
  return "running (" + t(a["state"]) + ", process " + t(a["pid"]) + ")";
}

// The name is encoded twice, for two contexts: R&D becomes R%26D in the address and R&amp;D in the
// visible text. The result is HTML and must not be escaped again.
std::string repo_link(const Json &r) {
  return "<a href=\"/repositories/" + url(r["name"].get<std::string>()) + "\">" + e(r["name"].get<std::string>()) +
         "</a>";
}

}  // namespace

std::string html_escape(const std::string &text) {
  std::string out;
  // The text can only grow, so its present length is a lower bound that spares most reallocations.
  out.reserve(text.size());
  for (char c : text) {
    // A single pass over the input keeps the ampersand of an added entity from being escaped
    // again. Both kinds of quote are replaced because the pages also put this text inside
    // attribute values.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string overview_page(const Json &o) {
  const Json &agreement = o["agreement"];
  // The agreement has three outcomes: the stores agree, they differ by a count, or the comparison
  // failed and its error text stands in place of the answer. The time of the check is shown in
  // each case, as both forms of the agreement carry it.
  std::string body = "<p>Pending changes: <b id=\"pending\">" + t(o["pending_changes"]) +
                     "</b>. Stores: <b id=\"agreement\">" +
                     e(agreement.contains("agree") ? (agreement["agree"].get<bool>() ? "agree" : "differ (" +
                                                      t(agreement["differences"]) + " differences; quillctl doctor)")
                                                   : t(agreement["error"])) +
                     "</b> (checked " + e(t(agreement["checked"])) + ").</p>\n";
  body += "<table id=\"repositories\"><tr><th>number</th><th>name</th><th>status</th><th>archive</th><th>queue</th>"
          "<th>file set</th><th>last backup</th></tr>\n";
  for (const Json &r : o["repositories"]) {
    const Json &a = r["archive"];
    std::string queue = "-";
    // Reads as "5 of 100", waiting values against the queue's size; the dash stays when the
    // summary has no queue.
    if (r.contains("queue")) queue = t(r["queue"]["count"]) + " of " + t(r["queue"]["size"]);
    // A missing "running" counts as down, the same default that archive_text uses, so the colour
    // class and the text cannot contradict each other.
    body += "<tr><td>" + t(r["number"]) + "</td><td>" + repo_link(r) + "</td><td>" + e(t(r["status_text"])) +
            "</td><td class=\"" + (a.value("running", false) ? "up" : "down") + "\">" + e(archive_text(a)) +
            "</td><td>" + queue + "</td><td>" + (a.contains("current_fileset") ? t(a["current_fileset"]) : "-") +
            "</td><td>" + e(t(r["last_backup"])) + "</td></tr>\n";
  }
  // Without repositories, one row across all seven columns takes the place of the data; change the
  // colspan together with the header row.
  if (o["repositories"].empty()) body += "<tr><td colspan=\"7\">No repositories (quillctl repo add).</td></tr>\n";
  return layout("Overview", body + "</table>\n");
}

// Takes the document that repository_json returns. "queue", "error" and "parameters" may be
// missing, while "filesets" is read without a test and has to be there.
std::string repository_page(const Json &r) {
  // Kept as plain text because it is used in two ways: url() encodes it for the link, and layout()
  // escapes it in the title.
  const std::string name = r["name"].get<std::string>();
  std::string body = "<p>Repository " + t(r["number"]) + ", archive <b>" + e(archive_text(r["archive"])) +
                     "</b>, last backup " + e(t(r["last_backup"])) + ". <a href=\"/repositories/" + url(name) +
                     "/history\">History</a></p>\n";
  if (r.contains("queue"))
    body += "<p>Queue: " + t(r["queue"]["count"]) + " of " + t(r["queue"]["size"]) + " waiting; " +
            t(r["queue"]["received"]) + " received, " + t(r["queue"]["written"]) + " written, " +
            t(r["queue"]["refused"]) + " refused.</p>\n";
  // An error does not replace the page: whatever could be read still follows below it.
  if (r.contains("error")) body += "<p class=\"error\">" + e(t(r["error"])) + "</p>\n";
  body += "<h2>Parameters</h2><table id=\"parameters\"><tr><th>parameter</th><th>configured</th><th>in effect</th>"
          "<th>unit</th></tr>\n";
  // value() returns a temporary array, which the range-for keeps alive until the loop ends. The
  // std::string at the start of the row is needed because two character pointers cannot be joined
  // with +.
  for (const Json &p : r.value("parameters", Json::array()))
    body += std::string("<tr") + (p["pending"].get<bool>() ? " class=\"pending\"" : "") + "><td>" + e(t(p["key"])) +
            "</td><td>" + e(t(p["configured"])) + "</td><td>" + e(t(p["in_effect"])) + "</td><td>" +
            e(t(p["unit"])) + "</td></tr>\n";
  body += "</table>\n<h2>File sets</h2><table id=\"filesets\"><tr><th>number</th><th>status</th><th>path</th>"
          "<th>start</th><th>end</th><th>fill</th></tr>\n";
  for (const Json &f : r["filesets"]) {
    std::string fill = "-";
    // Both sizes can be null when unread, and a capacity of 0 would divide by zero below; in these
    // cases the dash stays.
    if (f["bytes_used"].is_number() && f["capacity_bytes"].is_number() && f["capacity_bytes"].get<int64_t>() > 0) {
      const int64_t used = f["bytes_used"].get<int64_t>(), cap = f["capacity_bytes"].get<int64_t>();
      // The bar is capped at the capacity but the percentage is not: 3 MiB used of 2 MiB gives a
      // full bar and "150 %". The division rounds down, and the shift by 20 turns bytes into MiB.
      fill = "<progress max=\"" + std::to_string(cap) + "\" value=\"" + std::to_string(std::min(used, cap)) +
             "\"></progress> " + std::to_string(used * 100 / cap) + " % of " + std::to_string(cap >> 20) + " MiB";
    }
    body += "<tr><td>" + t(f["number"]) + "</td><td>" + e(t(f["record_status"])) + "</td><td>" + e(t(f["path"])) +
            "</td><td>" + e(t(f["start"])) + "</td><td>" + e(t(f["end"])) + "</td><td>" + fill + "</td></tr>\n";
  }
  return layout("Repository " + name, body + "</table>\n");
}

// The point, from and to arguments are the texts for the form fields, not values taken from h, so
// the form can show again what was asked for. With no action given, the browser submits it to the
// page's own address.
std::string history_page(const std::string &name, const Json &h, const std::string &point, const std::string &from,
                         const std::string &to) {
  std::string body = "<form method=\"get\">point <input name=\"point\" value=\"" + e(point) +
                     "\" placeholder=\"all\"> from <input name=\"from\" value=\"" + e(from) +
                     "\" placeholder=\"RFC 3339\"> to <input name=\"to\" value=\"" + e(to) +
                     "\" placeholder=\"RFC 3339\"> <button>Show</button></form>\n";
  Json values = Json::array();
  // Each value shrinks to an array of point, time in microseconds and value, in that fixed order;
  // a reader of data-values has to rely on the positions, as there are no keys.
  for (const Json &v : h["values"]) values.push_back(Json::array({v["point"], v["time_us"], v["value"]}));
  // The JSON is escaped because it sits in a double-quoted attribute, which its own quotes would
  // otherwise end. The browser undoes the escaping, so a script reads the original JSON.
  body += "<p id=\"count\">" + std::to_string(h["values"].size()) + " values" +
          (h["truncated"].get<bool>() ? " (the first ones only: narrow the range)" : "") +
          ".</p>\n<div class=\"chart\"><canvas id=\"chart\" data-values=\"" + e(values.dump()) +
          "\"></canvas></div>\n";
  return layout("History of " + name, body);
}

std::string events_page(const Json &events) {
  std::string body = "<table id=\"events\"><tr><th>time</th><th>user</th><th>process</th><th>source</th>"
                     "<th>severity</th><th>event</th><th>count</th></tr>\n";
  // Rows keep the order of the array, which events_json has already turned to newest first. An
  // empty array leaves the header row alone.
  for (const Json &v : events)
    body += "<tr><td>" + e(t(v["time"])) + "</td><td>" + e(t(v["user"])) + "</td><td>" + e(t(v["process"])) + " (" +
            t(v["pid"]) + ")</td><td>" + t(v["source"]) + "</td><td>" + t(v["severity"]) + "</td><td>" +
            t(v["event"]) + "</td><td>" + t(v["count"]) + "</td></tr>\n";
  return layout("Event log", body + "</table>\n");
}

// Both arguments are plain text: the message is escaped here and the title in layout, so callers
// pass them unescaped.
std::string message_page(const std::string &title, const std::string &message) {
  return layout(title, "<p class=\"error\">" + e(message) + "</p>\n");
}

}  // namespace quillctl::serve
