// apply_plan.cc - the plan of apply and diff.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "apply_plan.h"
#include "commands.h"
#include "failure.h"
#include "fileset_view.h"
#include "library.h"
#include "parameters.h"
#include "paths.h"
#include "ports/quillbase.h"
#include "quillapi/quillapi.h"
#include "ports/formats/admin_records.h"
#include "records/repository_lists.h"
#include "repository.h"
#include "safe_output.h"
#include "status_text.h"

namespace quillctl {
namespace {

// A path as the stores compare it: without its trailing separators.
std::string plain_path(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

Json read_file(const std::string &file) {
  std::ifstream in(file);
  if (!in) usage_error("cannot read " + file);
  Json doc = Json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) usage_error(file + " is not a JSON object (the format config save writes)");
  if (doc.contains("repositories") && !doc["repositories"].is_array()) usage_error(file + ": \"repositories\" is not a list");
  if (doc.contains("tuning") && !doc["tuning"].is_object()) usage_error(file + ": \"tuning\" is not an object");
  return doc;
}

namespace {


// A parameter's value in the file, in the units of the _V4 exports: the
// file holds sizes in the stores' internal size format.
std::optional<Value> file_value(const Json &obj, const std::string &key, const Parameter &p) {
  if (!obj.contains(key)) return std::nullopt;
  const Json &j = obj[key];
  if (!j.is_number()) usage_error("\"" + key + "\" is not a number");
  Value v;
  v.real = p.real;
  if (p.real) {
    v.f = j.get<float>();
  } else {
    v.i = j.get<int64_t>();
    if (p.key == "filesize") v.i = DecodeFileSetSizeFromInternalFormat(static_cast<int32_t>(v.i));
  }
  return v;
}

void set_value(void *base, std::size_t offset, const Value &v) {
  char *at = static_cast<char *>(base) + offset;
  if (v.real)
    *reinterpret_cast<float *>(at) = v.f;
  else
    *reinterpret_cast<int32_t *>(at) = static_cast<int32_t>(v.i);
}

void plan_tuning(const Json &doc, Plan &plan) {
  if (!doc.contains("tuning")) return;
  const Json &t = doc["tuning"];
  const TuningParameters now = read_tuning();
  auto wanted = std::make_shared<TuningParameters>(now);
  Step step;
  for (const Parameter &p : parameters()) {
    const std::pair<const char *, std::size_t> limits[] = {
        {"max_", p.max_offset}, {"min_", p.min_offset}, {"default_", p.default_offset}};
    for (const auto &[prefix, offset] : limits) {
      const std::string key = prefix + std::string(p.key);
      const std::optional<Value> v = file_value(t, key, p);
      Value held = prefix[1] == 'a' ? tuning_max(now, p) : prefix[1] == 'i' ? tuning_min(now, p) : tuning_default(now, p);
      if (!v || value_equal(*v, held)) continue;
      set_value(wanted.get(), offset, *v);
      plan.changes.push_back({"~ tuning " + key + " " + format_value(held) + " -> " + format_value(*v),
                              Json{{"kind", "tuning"}, {"field", key}, {"before", format_value(held)},
                                   {"after", format_value(*v)}}});
      step.changes.push_back(plan.changes.size() - 1);
    }
  }
  if (step.changes.empty()) return;
  step.run = [wanted] { return tev_set_tuning_param_V4(wanted.get()); };
  plan.tuning.push_back(std::move(step));
}

// The values a repository's set or creation passes: null where the file
// gives none (or, for a change, where it gives the value held).
struct Given {
  std::optional<std::string> path, backup_path;
  std::vector<std::optional<Value>> values = std::vector<std::optional<Value>>(parameters().size());
};

int32_t set_repository(int32_t number, const Given &g, bool create, const std::string &name) {
  std::vector<char> path = g.path ? path_buffer("path", *g.path) : std::vector<char>(256);
  std::vector<char> backup = g.backup_path ? path_buffer("backup_path", *g.backup_path) : std::vector<char>(256);
  std::vector<int32_t> ints(parameters().size());
  std::vector<float> reals(parameters().size());
  // Each numeric parameter, by its parameters() index, in the library's
  // order: given where the file gives it.
  quill::records::RepositoryValues v;
  v.path = g.path ? path.data() : nullptr;
  v.backup_path = g.backup_path ? backup.data() : nullptr;
  std::size_t k = 0;
  quill::records::for_each_of(quill::records::kRepositoryParameters, [&](const auto &p) {
    using F = quill::records::FieldOf<decltype(p)>;
    if constexpr (std::is_same_v<F, int32_t>) {
      if (g.values[k]) v.*p.given = &(ints[k] = static_cast<int32_t>(g.values[k]->i));
      ++k;
    } else if constexpr (std::is_same_v<F, float>) {
      if (g.values[k]) v.*p.given = &(reals[k] = g.values[k]->f);
      ++k;
    }
  });
  if (create) {
    int32_t number_out = 0;
    return std::apply([&](auto... a) { return tev_add_repository_V4(&number_out, name.c_str(), a...); },
                      quill::records::given_arguments(v));
  }
  return std::apply([&](auto... a) { return tev_set_parameters_V4(number, nullptr, a...); },
                    quill::records::given_arguments(v));
}

int32_t number_of(const std::string &name) {
  int32_t number = 0;
  const int32_t s = tev_get_num(&number, name.c_str());
  return s != 0 ? s : number;
}

std::string text_of(const Json &obj, const char *key) {
  if (!obj.contains(key)) return {};
  if (!obj[key].is_string()) usage_error(std::string("\"") + key + "\" is not a text");
  return obj[key].get<std::string>();
}

void plan_filesets(const Json &repo, const std::string &name, std::optional<int32_t> number, bool prune,
                   Plan &plan);

void plan_repositories(const Json &doc, bool prune, Plan &plan) {
  const std::vector<ListedRepository> held = list_repositories();
  std::vector<std::string> named;
  for (const Json &r : doc.value("repositories", Json::array())) {
    if (!r.is_object()) usage_error("a repository of the file is not an object");
    const std::string name = text_of(r, "name");
    if (name.empty()) usage_error("a repository of the file has no \"name\"");
    named.push_back(name);
    const ListedRepository *found = nullptr;
    for (const ListedRepository &h : held)
      if (h.name == name && h.status != REPOSITORY_NOT_IN_USE) found = &h;
    auto given = std::make_shared<Given>();
    RepositoryValues now;
    if (found != nullptr) now = read_values(1, found->number);
    std::vector<Change> fields;
    auto compare_text = [&](const char *key, std::optional<std::string> &slot, const std::string &held_text) {
      if (!r.contains(key)) return;
      const std::string want = text_of(r, key);
      if (found != nullptr && plain_path(want) == plain_path(held_text)) return;
      slot = want;
      if (found != nullptr)
        fields.push_back({"~ " + name + " " + key + " " + held_text + " -> " + want,
                          Json{{"kind", "repository"}, {"repository", name}, {"field", key}, {"before", held_text},
                               {"after", want}}});
    };
    compare_text("path", given->path, now.path);
    compare_text("backup_path", given->backup_path, now.backup_path);
    for (std::size_t k = 0; k < parameters().size(); ++k) {
      const Parameter &p = parameters()[k];
      const std::optional<Value> v = file_value(r, std::string(p.key), p);
      if (!v || (found != nullptr && value_equal(*v, now.value(k)))) continue;
      given->values[k] = v;
      if (found != nullptr)
        fields.push_back({"~ " + name + " " + std::string(p.key) + " " + format_value(now.value(k)) + " -> " +
                              format_value(*v),
                          Json{{"kind", "repository"}, {"repository", name}, {"field", p.key},
                               {"before", format_value(now.value(k))}, {"after", format_value(*v)}}});
    }
    if (found == nullptr) {
      plan.add({"+ repository " + name, Json{{"kind", "add repository"}, {"repository", name}}}, plan.repositories,
               [given, name] { return set_repository(0, *given, true, name); });
    } else {
      const int32_t number = found->number;
      if (found->status == REPOSITORY_DELETED)
        plan.add({"+ repository " + name + " (restored)", Json{{"kind", "restore repository"}, {"repository", name}}},
                 plan.repositories, [number] { return tev_undelrep(number); });
      if (!fields.empty()) {
        Step step;
        for (Change &c : fields) {
          plan.changes.push_back(std::move(c));
          step.changes.push_back(plan.changes.size() - 1);
        }
        step.run = [given, number] { return set_repository(number, *given, false, {}); };
        plan.repositories.push_back(std::move(step));
      }
    }
    plan_filesets(r, name, found != nullptr ? std::optional<int32_t>(found->number) : std::nullopt, prune, plan);
  }
  if (!prune) return;
  for (const ListedRepository &h : held) {
    if (h.status == REPOSITORY_NOT_IN_USE || h.status == REPOSITORY_DELETED) continue;
    if (std::find(named.begin(), named.end(), h.name) != named.end()) continue;
    const int32_t number = h.number;
    plan.add({"- repository " + h.name, Json{{"kind", "delete repository"}, {"repository", h.name}}},
             plan.repositories, [number] { return tev_delrep(number); });
  }
}

// File sets are matched by their configured directory.
void plan_filesets(const Json &repo, const std::string &name, std::optional<int32_t> number, bool prune,
                   Plan &plan) {
  if (!repo.contains("filesets")) return;
  if (!repo["filesets"].is_array()) usage_error("\"filesets\" of " + name + " is not a list");
  struct Held {
    int16_t number;
    std::string path;
    FileSetCopy copy;
  };
  std::vector<Held> held;
  if (number) {
    const auto r16 = static_cast<int16_t>(*number);
    for (const FileSetSummary &s : list_filesets(r16)) {
      if (s.fs_record_status == 2) continue;  // deleted
      FileSetCopy c = read_copy(1, r16, s.fileset_number);
      held.push_back({s.fileset_number, c.path(), std::move(c)});
    }
  }
  std::vector<std::string> named;
  for (const Json &f : repo["filesets"]) {
    if (!f.is_object()) usage_error("a file set of " + name + " is not an object");
    std::string path = text_of(f, "fs_path");
    if (path.empty()) path = text_of(f, "path");
    if (path.empty()) usage_error("a file set of " + name + " has no \"fs_path\"");
    named.push_back(plain_path(path));
    const Held *found = nullptr;
    for (const Held &h : held)
      if (plain_path(h.path) == plain_path(path)) found = &h;
    struct Field {
      const char *key, *field;
    };
    const Field fields[] = {{"fs_use_global_flag", "use_global_flag"},
                            {"fs_size", "size"},
                            {"fs_threshold", "threshold"},
                            {"fs_timespan", "timespan"}};
    auto want = std::make_shared<std::vector<std::optional<Json>>>(4);
    std::vector<Change> changes;
    for (std::size_t k = 0; k < 4; ++k) {
      if (!f.contains(fields[k].key)) continue;
      Json v = f[fields[k].key];
      if (!v.is_number()) usage_error(std::string("\"") + fields[k].key + "\" is not a number");
      if (k == 1) v = DecodeFileSetSizeFromInternalFormat(v.get<int32_t>());
      if (found != nullptr) {
        const Json &h = found->copy.json[field_index(fields[k].field)];
        if (k == 2 ? h.get<float>() == v.get<float>() : h.get<int64_t>() == v.get<int64_t>()) continue;
        changes.push_back({"~ " + name + " file set " + std::to_string(found->number) + " " + fields[k].field + " " +
                               h.dump() + " -> " + v.dump(),
                           Json{{"kind", "file set"}, {"repository", name}, {"fileset", found->number},
                                {"field", fields[k].field}, {"before", h}, {"after", v}}});
      }
      (*want)[k] = v;
    }
    if (found == nullptr) {
      plan.add({"+ file set " + path + " of " + name,
                Json{{"kind", "add file set"}, {"repository", name}, {"path", path}}},
               plan.filesets, [want, name, path] {
                 const int32_t r = number_of(name);
                 if (r <= 0) return r < 0 ? r : int32_t{-3};
                 std::vector<char> p = path_buffer("fs_path", path);
                 const auto &w = *want;
                 int16_t fs = 0;
                 return tev_addfs_V3(static_cast<int16_t>(r), &fs, p.data(),
                                     w[0] ? w[0]->get<int16_t>() : int16_t{1}, w[1] ? w[1]->get<int32_t>() : 0,
                                     w[2] ? w[2]->get<float>() : 0.0f, w[3] ? w[3]->get<int32_t>() : 0);
               });
    } else if (!changes.empty()) {
      const auto r16 = static_cast<int16_t>(*number);
      const int16_t fs = found->number;
      Step step;
      for (Change &c : changes) {
        plan.changes.push_back(std::move(c));
        step.changes.push_back(plan.changes.size() - 1);
      }
      step.run = [want, r16, fs] {
        const auto &w = *want;
        int16_t use_global = w[0] ? w[0]->get<int16_t>() : int16_t{0};
        int32_t size = w[1] ? w[1]->get<int32_t>() : 0, timespan = w[3] ? w[3]->get<int32_t>() : 0;
        float threshold = w[2] ? w[2]->get<float>() : 0.0f;
        return tev_set_fs_parameters_V3(r16, fs, nullptr, nullptr, w[0] ? &use_global : nullptr,
                                        w[1] ? &size : nullptr, w[2] ? &threshold : nullptr,
                                        w[3] ? &timespan : nullptr);
      };
      plan.filesets.push_back(std::move(step));
    }
  }
  if (!prune || !number) return;
  for (const Held &h : held) {
    if (std::find(named.begin(), named.end(), plain_path(h.path)) != named.end()) continue;
    const auto r16 = static_cast<int16_t>(*number);
    const int16_t fs = h.number;
    plan.add({"- file set " + std::to_string(fs) + " of " + name,
              Json{{"kind", "delete file set"}, {"repository", name}, {"fileset", fs}}},
             plan.filesets, [r16, fs] { return tev_delfs(r16, fs); });
  }
}

}  // namespace

Plan make_plan(const Json &doc, bool prune) {
  Plan plan;
  plan_tuning(doc, plan);
  plan_repositories(doc, prune, plan);
  // The plan lists its changes in the order the steps make them.
  Plan ordered;
  for (auto [from, to] : {std::pair{&plan.tuning, &ordered.tuning}, std::pair{&plan.repositories, &ordered.repositories},
                          std::pair{&plan.filesets, &ordered.filesets}})
    for (Step &step : *from) {
      for (std::size_t &k : step.changes) {
        ordered.changes.push_back(std::move(plan.changes[k]));
        k = ordered.changes.size() - 1;
      }
      to->push_back(std::move(step));
    }
  return ordered;
}


}  // namespace quillctl
