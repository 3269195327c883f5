// repository.cc - lookup, both copies of the parameters, and the listing.
#include "repository.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "ports/formats/limits.h"
#include "records/repository_lists.h"
#include "records/repository_parameters.h"

#include "failure.h"

namespace quillctl {
namespace {

// The empty string is excluded by hand, since all_of holds for it. A sign also disqualifies, so
// "-1" is looked up as a name.
bool all_digits(const std::string &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The repository's name by number, or nothing when there is no such number.
std::optional<std::string> name_of(int32_t number) {
  // Zeroed at the start and measured with strnlen, so a name that fills the whole field is read
  // without running past it.
  char name[quill::records::kNameField] = {};
  int32_t status = tev_get_name(number, name);
  // Only "not found" becomes an empty result; every other status goes to check(), so callers can
  // tell a missing repository from an unreadable one.
  if (status == TEV_E_NOT_FOUND) return std::nullopt;
  check(status, "repository " + std::to_string(number) + " could not be read");
  return std::string(name, strnlen(name, sizeof name));
}

}  // namespace

RepositoryRef resolve_repository(const std::string &arg) {
  // Digits are taken as a number before any name is tried: "007" means repository 7.
  if (all_digits(arg)) {
    int32_t number = 0;
    // `end` needs no test because all characters are digits. A value too large for int32_t sets
    // `ec` and so ends in the same usage error as 65536.
    auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), number);
    if (ec != std::errc() || number < 1 || number > 65535)
      usage_error("repository number " + arg + " is outside 1 to 65535");
    auto name = name_of(number);
    if (!name)
      refuse(TEV_E_NOT_FOUND, "there is no repository number " + arg + " (see 'quillctl repo list')");
    return {number, *name};
  }
  // tev_get_num takes a writable pointer, so it gets a copy; `arg` stays intact for the messages
  // and the comparison below.
  std::string name = arg;
  int32_t number = 0;
  int32_t status = tev_get_num(&number, name.data());
  if (status == TEV_E_ARGUMENT)
    refuse(status, "the name '" + arg + "' is " + std::to_string(arg.size()) +
                       " bytes long; repository names have at most " +
                       std::to_string(quill::records::kNameMaxChars));
  check(status, "repository '" + arg + "' could not be looked up");
  // The number found must name a repository of exactly that name.
  std::optional<std::string> found = number > 0 ? name_of(number) : std::nullopt;
  // Three cases end here: a number of 0 or less, a number that has no name, and a name that
  // differs from `arg`.
  if (!found || *found != arg)
    refuse(TEV_E_NOT_FOUND, "there is no repository named '" + arg + "' (see 'quillctl repo list')");
  return {number, arg};
}

std::string taken_name_sentence(const std::string &name) {
  std::string lookup = name;
  int32_t number = 0;
  int16_t status = 0;
  // The order matters: the status is read only once the lookup has given a usable number. A
  // failure at any step falls back to the plain sentence, so this text never replaces the refusal
  // being reported with a new one.
  if (tev_get_num(&number, lookup.data()) != 0 || number <= 0 || tev_get_repos_status(number, &status) != 0)
    return "the name '" + name + "' is in use";
  const std::string holder = "repository " + std::to_string(number) + " '" + name + "'";
  if (status == REPOSITORY_DELETED)
    return holder + " is deleted but keeps its name: 'quillctl repo restore " + name +
           "' brings it back; otherwise choose another name";
  return holder + " exists (" + repository_status_text(status) + "); choose another name";
}

// The 16-bit value is widened with its sign, so one with bit 15 set comes back negative.
int32_t repository_status(int32_t number) {
  int16_t status = 0;
  check(tev_get_repos_status(number, &status),
        "the status of repository " + std::to_string(number) + " could not be read");
  return status;
}

Value RepositoryValues::value(std::size_t index) const { return value_at(index, ints, reals); }

RepositoryValues read_values(int32_t which, int32_t number) {
  char name[quill::records::kNameField] = {}, path[quill::records::kPathField] = {},
       backup[quill::records::kPathField] = {};
  // `out` will point into these vectors, so they must keep their size until the export has
  // returned.
  RepositoryValues v;
  quill::records::RepositoryOutputs out{.name = name, .path = path, .backup_path = backup};
  // `k` advances only for int32_t and float fields; a field of another type takes no slot. The
  // index matches parameters() only while both tables list their numbers in the same order.
  std::size_t k = 0;
  quill::records::for_each_of(quill::records::kRepositoryParameters, [&](const auto &p) {
    using F = quill::records::FieldOf<decltype(p)>;
    if constexpr (std::is_same_v<F, int32_t>) {
      out.*p.out = &v.ints[k++];
    } else if constexpr (std::is_same_v<F, float>) {
      out.*p.out = &v.reals[k++];
    }
  });
  // output_arguments turns `out` into a tuple and apply spreads it as the trailing arguments, so
  // the tuple's order must be the order the export expects. The name goes separately, ahead of
  // them.
  check(std::apply([&](auto... a) { return tev_get_parameters_V4(which, number, out.name, a...); },
                   quill::records::output_arguments(out)),
        "the parameters of repository " + std::to_string(number) + " could not be read");
  v.name.assign(name, strnlen(name, sizeof name));
  v.path.assign(path, strnlen(path, sizeof path));
  v.backup_path.assign(backup, strnlen(backup, sizeof backup));
  return v;
}

std::vector<ParameterRow> parameter_rows(const RepositoryValues &configured,
                                         const RepositoryValues &in_effect) {
  std::vector<ParameterRow> rows;
  auto text_row = [&](const char *key, const std::string &c, const std::string &e) {
    auto text = [](const std::string &v) { return v.empty() ? std::string("(none)") : v; };
    // The JSON columns keep an empty string as it is and only the text columns show "(none)". The
    // pending flag compares the raw strings, so the placeholder cannot affect it.
    rows.push_back({key, "", c, e, text(c), text(e), c != e});
  };
  text_row("name", configured.name, in_effect.name);
  text_row("path", configured.path, in_effect.path);
  text_row("backup_path", configured.backup_path, in_effect.backup_path);
  const auto params = parameters();
  for (std::size_t k = 0; k < params.size(); ++k) {
    const Value c = configured.value(k), e = in_effect.value(k);
    auto json = [](const Value &v) -> Json {
      if (v.real) return real_for_json(v.f);
      return v.i;
    };
    // NaN is unequal to itself; without the second test a parameter that is NaN in both copies
    // would show as pending for ever. Testing c.real is enough, as both values come from the same
    // index.
    const bool same = value_equal(c, e) || (c.real && std::isnan(c.f) && std::isnan(e.f));
    rows.push_back({std::string(params[k].key), std::string(params[k].unit), json(c), json(e),
                    format_value(c), format_value(e), !same});
  }
  return rows;
}

std::vector<ListedRepository> list_repositories() {
  int32_t count = 0;
  check(tev_numrep(&count), "the number of repositories could not be read");
  // Another process may add repositories between the count and the list:
  // the library then reports how many there are and the list is asked again.
  std::vector<RepositoryListEntry> entries(static_cast<std::size_t>(std::max(count, 1)));
  int16_t delivered = 0;
  for (int attempt = 0;; ++attempt) {
    // The export counts in int16_t, so a larger buffer is announced as 32767 entries instead of
    // wrapping to a negative number.
    int16_t capacity = static_cast<int16_t>(std::min<std::size_t>(entries.size(), 32767));
    int32_t status = tev_get_all_repositories(&capacity, entries.data(), &delivered);
    // At most three retries, and only when the reported count exceeds the room offered. With room
    // for 5 and 8 reported, the next try has 8 + 10 = 18 entries, which leaves space for more
    // arrivals. Otherwise the status goes to check() below.
    if (status == TEV_E_CAPACITY && attempt < 3 && delivered > capacity) {
      entries.resize(static_cast<std::size_t>(delivered) + 10);
      continue;
    }
    check(status, "the repositories could not be listed");
    break;
  }
  std::vector<ListedRepository> out;
  for (int16_t k = 0; k < delivered; ++k) {
    const RepositoryListEntry &e = entries[static_cast<std::size_t>(k)];
    // Going through uint16_t keeps the number within 0 to 65535: a field that reads -1 means
    // 65535.
    const int32_t number = static_cast<uint16_t>(e.repository_number);
    std::string name(e.name, strnlen(e.name, sizeof e.name));
    // When the repository has vanished since the listing, name_of gives nothing and the short name
    // from the entry stays.
    if (auto full = name_of(number)) name = *full;  // beyond 15 characters
    out.push_back({number, e.repository_status, name});
  }
  std::sort(out.begin(), out.end(),
            [](const ListedRepository &a, const ListedRepository &b) { return a.number < b.number; });
  return out;
}

}  // namespace quillctl
