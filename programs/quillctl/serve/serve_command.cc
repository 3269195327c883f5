// serve_command.cc - quillctl serve: a read-only HTTP server of the home's
// pages, metrics and JSON, in the foreground until SIGINT or SIGTERM.
//
// Access: a fresh random token each start, in <home>/run/serve.token
// (mode 0640, the home's group, removed at exit), taken as
// "Authorization: Bearer TOKEN", as the cookie quill_token, or once as
// ?token=, which is turned into that cookie and redirected away.
#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "../commands.h"
#include "../failure.h"
#include "../library.h"
#include "../safe_output.h"
#include "../time_text.h"
#include "safe_files.h"
#include "serve_pages.h"

namespace quillctl {
namespace {


// The defaults keep the server on this machine; run_serve refuses a non-loopback address unless
// allow_remote is set as well.
struct Options {
  std::string listen = "127.0.0.1:8470";
  bool allow_remote = false;
};

// Debian's libjs-chart.js; the first that exists is served as /static/chart.js.
constexpr const char *kChartFiles[] = {"/usr/share/javascript/chart.js/chart.umd.min.js",
                                       "/usr/share/javascript/chart.js/chart.min.js",
                                       "/usr/share/javascript/chart.js/chart.js"};
// Passed to serve::history_json with each history request, for pages and JSON alike.
constexpr size_t kHistoryLimit = 100000;

// Gives 64 lower-case hex digits made from 32 random bytes, so the token needs no quoting in a
// header, a cookie or a URL.
std::string random_token() {
  unsigned char bytes[32];
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal. `got` advances
  // only over bytes received, so the loop ends with the whole array filled.
  for (size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(kExitRefused, std::string("no random bytes for the token: ") + strerror(errno));
    got += static_cast<size_t>(n);
  }
  static const char *hex = "0123456789abcdef";
  std::string token;
  // The high half comes first: byte 0xa7 becomes "a7".
  for (unsigned char b : bytes) token += {hex[b >> 4], hex[b & 15]};
  return token;
}

// Equal without an early exit, so the time taken does not tell how much
// of a guess was right.
bool same_token(const std::string &given, const std::string &token) {
  // The length may be compared openly, since it is the same 64 for each start and says nothing
  // about the digits.
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  // OR keeps each difference: once a bit is set in `diff`, no later matching byte can clear it.
  for (size_t k = 0; k < token.size(); ++k) diff |= static_cast<unsigned char>(given[k] ^ token[k]);
  return diff == 0;
}

// The token file, written at start and removed by the destructor.
class TokenFile {
 public:
  // The directory and the file are prepared with the home's own uid and gid, whoever starts the
  // server. A constructor that throws gets no destructor call, so each failure below must leave
  // the disk as it should stay.
  TokenFile(const std::filesystem::path &home, const std::string &token) {
    struct stat st {};
    if (stat(home.c_str(), &st) != 0) throw Failure(kExitRefused, "the home cannot be examined: " + home.string());
    const std::string run = (home / "run").string();
    std::string error;
    if (!quill::os::prepare_shared_dir(run, st.st_uid, st.st_gid, &error)) throw Failure(kExitRefused, error);
    path_ = run + "/serve.token";
    // O_EXCL makes the file serve as a lock too: a second server on the same home fails here
    // instead of replacing the token of the first. That failure must not unlink the file, which
    // belongs to the other server.
    const int fd = quill::os::open_shared_file(path_, O_WRONLY | O_CREAT | O_EXCL, 0640, st.st_uid, st.st_gid, &error);
    if (fd < 0)
      throw Failure(kExitRefused, errno == EEXIST ? path_ + " exists: another quillctl serve runs on this home, or "
                                                             "one was killed (remove the file then)"
                                                   : error);
    const std::string line = token + "\n";
    // A short write counts as a failure, because a cut token would admit nobody. The line is 65
    // bytes: 64 digits and the newline.
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    if (!written) {
      // Removed by hand, as the destructor does not run for an object whose constructor throws.
      unlink(path_.c_str());
      throw Failure(kExitRefused, "the token could not be written to " + path_);
    }
  }
  ~TokenFile() { unlink(path_.c_str()); }
  // A copy would unlink the file when destroyed, while the server still uses the token.
  TokenFile(const TokenFile &) = delete;
  TokenFile &operator=(const TokenFile &) = delete;

 private:
  std::string path_;
};

// A loopback address written as one (a name other than localhost could
// resolve anywhere).
bool loopback(const std::string &host) {
  in_addr v4{};
  return host == "localhost" || host == "::1" ||
         (inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127);
}

// The request's token: the bearer header, the cookie, or the query.
std::string given_token(const httplib::Request &req, bool *from_query) {
  *from_query = false;
  const std::string auth = req.get_header_value("Authorization");
  // A bearer header decides alone: when it is present, neither the cookie nor the query is looked
  // at, even if its token is wrong.
  if (auth.rfind("Bearer ", 0) == 0) return auth.substr(7);
  const std::string cookies = req.get_header_value("Cookie");
  // Splits at each semicolon: "a=1; quill_token=ab" gives "a=1" and " quill_token=ab". The min
  // turns "no further semicolon" into the end of the string, and end + 1 then finishes the loop.
  for (size_t at = 0; at < cookies.size();) {
    const size_t end = std::min(cookies.find(';', at), cookies.size());
    std::string pair = cookies.substr(at, end - at);
    // Drops the space that follows a semicolon; a piece made of spaces only becomes empty.
    pair.erase(0, pair.find_first_not_of(' '));
    if (pair.rfind("quill_token=", 0) == 0) return pair.substr(12);
    at = end + 1;
  }
  if (req.has_param("token")) {
    *from_query = true;
    // Only this way sets from_query, which tells the pre-routing handler to answer with the cookie
    // and a redirect instead of the page.
    return req.get_param_value("token");
  }
  // Empty never matches, because same_token compares the lengths first.
  return {};
}

// The request's path and query without the token parameter, encoded
// again: no byte of it can end the Location header, and it stays on this
// server (one leading slash).
std::string without_token(const httplib::Request &req) {
  static const char *hex = "0123456789ABCDEF";
  std::string path = "/";
  // All leading slashes are dropped and the one already in `path` replaces them: "//host/x"
  // becomes "/host/x", where a browser would read the former as another server. A path of slashes
  // only gives npos, which the min turns into an empty rest.
  for (unsigned char c : req.path.substr(std::min(req.path.find_first_not_of('/'), req.path.size()))) {
    // These characters stay as they are; any other byte becomes a percent sign and two hex digits,
    // so a space turns into %20 and a line break into %0A.
    if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      path += static_cast<char>(c);
    } else {
      path += '%';
      path += hex[c >> 4];
      path += hex[c & 15];
    }
  }
  std::string query;
  for (const auto &[key, value] : req.params) {
    // Skips each occurrence of the parameter, also a repeated one. "/events?token=ab&x=1" comes
    // out as "/events?x=1".
    if (key == "token") continue;
    query += (query.empty() ? "?" : "&") + httplib::detail::encode_query_param(key) + "=" +
             httplib::detail::encode_query_param(value);
  }
  return path + query;
}

void send_json(httplib::Response &res, const Json &doc, int status = 200) {
  res.status = status;
  res.set_content(doc.dump(2) + "\n", "application/json");
}

std::optional<int64_t> time_param(const httplib::Request &req, const char *key, int64_t otherwise,
                                  std::string *bad) {
  // An empty value counts as absent, so a form field left blank means no bound. `bad` is written
  // only when the text cannot be parsed, and the result is then empty.
  if (!req.has_param(key) || req.get_param_value(key).empty()) return otherwise;
  const std::optional<int64_t> t = parse_time(req.get_param_value(key));
  if (!t) *bad = std::string(key) + " is neither RFC 3339 nor seconds since 1970";
  return t;
}

// The history of the request's repository, or a sentence why not.
std::optional<Json> history_of(const Json &repo, const httplib::Request &req, std::string *bad) {
  std::vector<uint32_t> points;
  const std::string point = req.has_param("point") ? req.get_param_value("point") : "";
  // "3,17" gives points 3 and 17. An empty piece, as in "3,,4", is refused, while a comma at the
  // very end is accepted because the loop stops there. Without any text the list stays empty.
  for (size_t at = 0; at < point.size();) {
    const size_t end = std::min(point.find(',', at), point.size());
    const std::string p = point.substr(at, end - at);
    // The tests stand in this order so that stoull cannot throw: at most 10 digits always fit in
    // 64 bits. 4294967295 passes and 4294967296 is refused.
    if (p.empty() || p.size() > 10 || p.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(p) > UINT32_MAX) {
      *bad = "point is a list of point numbers separated by commas";
      return std::nullopt;
    }
    points.push_back(static_cast<uint32_t>(std::stoul(p)));
    at = end + 1;
  }
  // A missing bound becomes the smallest or largest int64_t, which leaves that side open. Both are
  // parsed before either is tested, so when both are wrong `bad` holds the sentence about "to".
  const std::optional<int64_t> from = time_param(req, "from", INT64_MIN, bad);
  const std::optional<int64_t> to = time_param(req, "to", INT64_MAX, bad);
  if (!from || !to) return std::nullopt;
  // Equal times are allowed and ask for a single instant.
  if (*to < *from) {
    *bad = "to lies before from";
    return std::nullopt;
  }
  return serve::history_json(repo["number"].get<int32_t>(), points, *from, *to, kHistoryLimit);
}

// Atomic because the pre-routing handler raises it on the pool's threads without holding `reads`.
// Refused requests are counted as well.
std::atomic<uint64_t> g_requests{0};

// Handlers that fetch repository or event data hold `reads`, so those run one at a time; the
// static ones go without it. The handlers keep a reference to the mutex, which must live as long
// as requests are answered. None of them tests the token, as the pre-routing handler has done so
// before any route is chosen.
void routes(httplib::Server &svr, std::mutex &reads) {
  // A local of this function, so the handlers capture it by value; a reference would dangle once
  // routes() returns.
  const auto html = [](httplib::Response &res, const std::string &page, int status = 200) {
    res.status = status;
    res.set_content(page, "text/html; charset=utf-8");
  };
  svr.Get("/", [&, html](const httplib::Request &, httplib::Response &res) {
    std::lock_guard lock(reads);
    html(res, serve::overview_page(serve::overview_json(false)));
  });
  svr.Get("/events", [&, html](const httplib::Request &, httplib::Response &res) {
    std::lock_guard lock(reads);
    html(res, serve::events_page(serve::events_json(200)));
  });
  // The name part cannot contain a slash, so this pattern does not also catch the /history address
  // below.
  svr.Get(R"(/repositories/([^/]+))", [&, html](const httplib::Request &req, httplib::Response &res) {
    std::lock_guard lock(reads);
    const std::optional<Json> r = serve::repository_json(req.matches[1], true);
    if (!r) return html(res, serve::message_page("Not found", "No repository " + std::string(req.matches[1])), 404);
    html(res, serve::repository_page(*r));
  });
  svr.Get(R"(/repositories/([^/]+)/history)", [&, html](const httplib::Request &req, httplib::Response &res) {
    std::lock_guard lock(reads);
    const std::optional<Json> r = serve::repository_json(req.matches[1], false);
    if (!r) return html(res, serve::message_page("Not found", "No repository " + std::string(req.matches[1])), 404);
    std::string bad;
    // An unknown repository is a 404 above; a parameter that cannot be used is a 400 here, with
    // the sentence history_of left in `bad`.
    const std::optional<Json> h = history_of(*r, req, &bad);
    if (!h) return html(res, serve::message_page("Bad request", bad), 400);
    const auto param = [&](const char *k) { return req.has_param(k) ? req.get_param_value(k) : std::string(); };
    html(res, serve::history_page((*r)["name"], *h, param("point"), param("from"), param("to")));
  });
  svr.Get("/metrics", [&](const httplib::Request &, httplib::Response &res) {
    std::lock_guard lock(reads);
    // The count includes the request being answered, since it was raised before routing.
    res.set_content(serve::metrics_text(serve::overview_json(true), g_requests.load()),
                    "text/plain; version=0.0.4; charset=utf-8");
  });
  svr.Get("/api/v1/repositories", [&](const httplib::Request &, httplib::Response &res) {
    std::lock_guard lock(reads);
    send_json(res, serve::overview_json(true));
  });
  svr.Get(R"(/api/v1/repositories/([^/]+))", [&](const httplib::Request &req, httplib::Response &res) {
    std::lock_guard lock(reads);
    const std::optional<Json> r = serve::repository_json(req.matches[1], true);
    if (!r) return send_json(res, Json{{"error", "no repository " + std::string(req.matches[1])}}, 404);
    send_json(res, *r);
  });
  svr.Get(R"(/api/v1/repositories/([^/]+)/history)", [&](const httplib::Request &req, httplib::Response &res) {
    std::lock_guard lock(reads);
    const std::optional<Json> r = serve::repository_json(req.matches[1], false);
    // Same steps as the history page, but errors go out as JSON objects, so a client can parse
    // each answer of this route.
    if (!r) return send_json(res, Json{{"error", "no repository " + std::string(req.matches[1])}}, 404);
    std::string bad;
    const std::optional<Json> h = history_of(*r, req, &bad);
    if (!h) return send_json(res, Json{{"error", bad}}, 400);
    send_json(res, *h);
  });
  svr.Get("/api/v1/events", [&](const httplib::Request &, httplib::Response &res) {
    std::lock_guard lock(reads);
    send_json(res, serve::events_json(200));
  });
  svr.Get("/static/quill.js", [](const httplib::Request &, httplib::Response &res) {
    res.set_content(serve::kScript, "text/javascript; charset=utf-8");
  });
  svr.Get("/static/quill.css", [](const httplib::Request &, httplib::Response &res) {
    res.set_content(serve::kStyle, "text/css; charset=utf-8");
  });
  svr.Get("/favicon.ico", [](const httplib::Request &, httplib::Response &res) { res.status = 204; });
  svr.Get("/static/chart.js", [](const httplib::Request &, httplib::Response &res) {
    // The files are tried anew on each request, so installing the library takes effect without a
    // restart.
    for (const char *file : kChartFiles) {
      std::ifstream in(file, std::ios::binary);
      if (!in) continue;
      res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "text/javascript; charset=utf-8");
      res.set_header("Cache-Control", "max-age=3600");
      return;
    }
    res.status = 404;
    // The text is a script comment, so the body stays harmless if it is read as JavaScript.
    res.set_content("// the chart library (Debian's libjs-chart.js) is not installed\n", "text/javascript");
  });
}

// The order of the steps matters: arguments are checked first, signals are blocked before the
// token file exists and before any thread starts, and the address is printed only after the port
// is bound. It returns once the server has stopped.
void run_serve(Globals &g, const Options &o) {
  // The last colon separates the port, because an IPv6 address has colons of its own: "[::1]:8470"
  // gives "[::1]", then "::1" without brackets, and 8470.
  const size_t colon = o.listen.rfind(':');
  if (colon == std::string::npos) usage_error("--listen takes ADDRESS:PORT, e.g. 127.0.0.1:8470");
  std::string host = o.listen.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port_text = o.listen.substr(colon + 1);
  // Limiting the text to five digits first keeps stoi from overflowing; 99999 gets that far and
  // fails the comparison.
  if (port_text.empty() || port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port_text) > 65535)
    usage_error("--listen: the port is a number from 0 to 65535");
  // An empty host, as in ":8470", is no loopback address either and needs --allow-remote.
  if (!loopback(host) && !o.allow_remote)
    usage_error("--listen " + host + " is not a loopback address: add --allow-remote, and put a reverse proxy with "
                "TLS in front (the token would otherwise travel in the clear)");
  // Declared before the token file and the server, so it is destroyed after them and stays open
  // for as long as handlers may read.
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  // SIGINT and SIGTERM are taken by one waiting thread, for every thread.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads inherit the mask, so this must come before the first one starts. Unblocked, either
  // signal would end the process at once, without destructors, and leave the token file behind.
  // One that arrives early stays pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  const std::string token = random_token();
  // From here on the file is removed on each way out of this function, by return or by exception.
  TokenFile token_file(g.home, token);
  httplib::Server svr;
  std::mutex reads;
  svr.new_task_queue = [] { return new httplib::ThreadPool(4); };
  // An idle connection occupies one of the four pool threads, so a long wait would let a few open
  // browsers hold up everyone else.
  svr.set_keep_alive_timeout(2);
  // With default-src 'self' a browser runs no inline script or style, which is why both have
  // addresses of their own under /static. no-referrer keeps a ?token= address from being passed on
  // by a link, and no-store keeps answers out of caches.
  svr.set_default_headers({{"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
                           {"X-Content-Type-Options", "nosniff"},
                           {"Referrer-Policy", "no-referrer"},
                           {"Cache-Control", "no-store"}});
  // Runs ahead of routing, so a route added later is covered too, and the static files and the
  // icon need the token as well. `token` is captured by reference and outlives the listening.
  svr.set_pre_routing_handler([&token](const httplib::Request &req, httplib::Response &res) {
    ++g_requests;
    bool from_query = false;
    if (!same_token(given_token(req, &from_query), token)) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Bearer");
      res.set_content("401: this server needs the token of quillctl serve (in <home>/run/serve.token)\n",
                      "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Unhandled lets the request go on to its route; Handled would end it here.
    if (!from_query) return httplib::Server::HandlerResponse::Unhandled;
    // HttpOnly hides the cookie from scripts, and Strict keeps browsers from sending it with
    // requests that other sites start. The 303 then makes the browser fetch the same page again
    // without the token in its address.
    res.set_header("Set-Cookie", "quill_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_redirect(without_token(req), 303);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Turns an exception from a handler into a 500 for that one request, and the server goes on.
  // Rethrowing is the way to reach the message behind an exception_ptr.
  svr.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
    std::string what = "unknown failure";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception &e) {
      what = e.what();
    } catch (...) {
    }
    res.status = 500;
    res.set_content("500: " + what + "\n", "text/plain");
  });
  // One line per request, without the query (it may hold the token).
  svr.set_logger([](const httplib::Request &req, const httplib::Response &res) {
    // The path arrives decoded, so %0A in a request would be a real line break; escaping keeps
    // each request on one line.
    std::fprintf(stderr, "%s %s %s %d\n", time_text(std::chrono::duration_cast<std::chrono::microseconds>(
                                                         std::chrono::system_clock::now().time_since_epoch())
                                                         .count(),
                                                     false)
                                              .c_str(),
                 req.method.c_str(), escape_controls(req.path).c_str(), res.status);
  });
  routes(svr, reads);
  int port = std::stoi(port_text);
  // Port 0 lets the system choose, and `port` then holds the chosen number for the address printed
  // below; a negative result means failure. Any other port is bound as given.
  if (port == 0 ? (port = svr.bind_to_any_port(host)) < 0 : !svr.bind_to_port(host, port))
    throw Failure(kExitRefused, "cannot listen on " + o.listen + ": " + strerror(errno));
  // An IPv6 address gets its brackets back, since a URL needs them: "::1" is shown as "[::1]".
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::cout << "quillctl serve: http://" << shown << ":" << port << "/?token=" << token << "\n"
            << "(token also in " << (g.home / "run" / "serve.token").string() << "; Ctrl-C stops)" << std::endl;
  std::atomic<bool> stopping{false};
  std::thread waiter([&] {
    int sig = 0;
    // Works because both signals are blocked in each thread; the waiter inherited the mask when it
    // was started.
    sigwait(&stop_signals, &sig);
    // Set before stop(), because listen_after_bind can return as soon as the server stops and the
    // flag is tested right after it.
    stopping = true;
    svr.stop();
  });
  svr.listen_after_bind();
  // When listening ended by itself, the waiter still sits in sigwait and join would hang. The
  // signal goes to that thread alone, which takes it and ends.
  if (!stopping) pthread_kill(waiter.native_handle(), SIGTERM);
  // The waiter uses `svr`, `stopping` and `stop_signals` by reference, so it must be finished
  // before they are destroyed.
  waiter.join();
  std::cerr << "quillctl serve: stopped\n";
}

}  // namespace

void add_serve_commands(CLI::App &app, Globals &g) {
  // Shared ownership, because parsing writes to the options and the action reads them after this
  // function has returned; the callback holds the copy that keeps them alive.
  auto o = std::make_shared<Options>();
  CLI::App *serve = app.add_subcommand(
      "serve", "Serve pages, Prometheus metrics and JSON of this home over HTTP (read-only, in the foreground).");
  serve->add_option("--listen", o->listen, "ADDRESS:PORT to listen on (default 127.0.0.1:8470; port 0 picks a free one)")
      ->type_name("ADDR:PORT");
  serve->add_flag("--allow-remote", o->allow_remote,
                  "Allow a non-loopback --listen address; meant only behind a reverse proxy with TLS");
  serve->footer(
      "Pages: / (overview), /repositories/NAME, /repositories/NAME/history?point=P&from=T&to=T, /events.\n"
      "Metrics: /metrics (Prometheus text format). JSON: /api/v1/repositories, /api/v1/repositories/NAME,\n"
      "/api/v1/repositories/NAME/history?point=P&from=T&to=T, /api/v1/events.\n"
      "Every request needs the token that serve writes to HOME/run/serve.token at start (new each start, mode\n"
      "0640, the home's group, removed at exit): 'Authorization: Bearer TOKEN', or ?token=TOKEN once in a\n"
      "browser (it becomes an HttpOnly cookie). SIGINT or SIGTERM stops the server.\n"
      "Example: quillctl serve; curl -H \"Authorization: Bearer $(cat $QUILL_HOME/run/serve.token)\" "
      "http://127.0.0.1:8470/metrics");
  // The callback runs while the command line is parsed and only stores the action; the server
  // starts when g.action is called. `g` is held by reference and must still exist then.
  serve->callback([&g, o] { g.action = [&g, o] { run_serve(g, *o); }; });
}

}  // namespace quillctl
