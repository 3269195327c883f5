// control.cc - the call log and forced failures of the fakes.
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "fakes/fake_state.h"

namespace quill::fakes {
namespace {

// Keeps one global call log and one table of forced failures keyed by operation name. A fake
// reports its call through enter, which logs it, then looks up the name: an empty result means
// carry on, a status means refuse. Both tables outlive a test until reset clears them along with
// the stores' models, and neither is locked.
struct Failure {
  int32_t status = 0;
  int times = -1;  // refusals left, -1: unlimited
  int after = 0;   // calls still let through first
};

std::vector<Call> g_calls;
std::map<std::string, Failure> g_failures;

}  // namespace

namespace detail {

Arg arg(const char *s) { return s == nullptr ? Arg{} : Arg{std::string(s)}; }
Arg arg(const char *s, size_t length) {
  // strnlen stops at length, so s needs no terminator within that many characters.
  return s == nullptr ? Arg{} : Arg{std::string(s, strnlen(s, length))};
}

void record(const char *name, std::vector<Arg> args) { g_calls.push_back(Call{name, std::move(args)}); }

std::optional<int32_t> enter(const char *name, std::vector<Arg> args) {
  record(name, std::move(args));
  auto it = g_failures.find(name);
  if (it == g_failures.end()) return std::nullopt;
  Failure &f = it->second;
  // Let-through calls are used up before refusals: with status 5, times 2 and after 1, call 1
  // passes, calls 2 and 3 return 5, and call 4 passes.
  if (f.after > 0) {
    --f.after;
    return std::nullopt;
  }
  if (f.times == 0) return std::nullopt;
  // A negative count is never decremented, so it never runs out.
  if (f.times > 0) --f.times;
  return f.status;
}

void reset_control() {
  g_calls.clear();
  g_failures.clear();
}

}  // namespace detail

void reset() {
  detail::reset_control();
  detail::reset_admin_store();
  detail::reset_record_db();
  detail::reset_archives();
  detail::reset_journal();
}

void fail(const std::string &name, int32_t status, int times, int after) {
  // Replaces any earlier entry for the name, so both countdowns start afresh.
  g_failures[name] = Failure{status, times, after};
}

int64_t Call::i(size_t k) const {
  if (k >= args.size() || !std::holds_alternative<int64_t>(args[k]))
    throw std::logic_error(name + ": argument " + std::to_string(k) + " is not an integer");
  return std::get<int64_t>(args[k]);
}

const std::string &Call::s(size_t k) const {
  if (k >= args.size() || !std::holds_alternative<std::string>(args[k]))
    throw std::logic_error(name + ": argument " + std::to_string(k) + " is not a string");
  return std::get<std::string>(args[k]);
}

bool Call::is_null(size_t k) const {
  return k < args.size() && std::holds_alternative<std::monostate>(args[k]);
}

const std::vector<Call> &calls() { return g_calls; }
void clear_calls() { g_calls.clear(); }

int count(const std::string &name) {
  int n = 0;
  for (const Call &c : g_calls) n += c.name == name ? 1 : 0;
  return n;
}

// The pointer refers into the log itself; recording another call or clearing the log can leave it
// dangling.
const Call *last(const std::string &name) {
  for (auto it = g_calls.rbegin(); it != g_calls.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

// Returns copies, which stay valid as the log grows or is cleared.
std::vector<Call> calls_of(const std::string &name) {
  std::vector<Call> out;
  for (const Call &c : g_calls)
    if (c.name == name) out.push_back(c);
  return out;
}

std::vector<std::string> call_names() {
  std::vector<std::string> out;
  out.reserve(g_calls.size());
  for (const Call &c : g_calls) out.push_back(c.name);
  return out;
}

}  // namespace quill::fakes
