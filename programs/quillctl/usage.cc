// usage.cc - usage messages: unknown commands and options, missing
// arguments, values that do not parse.
#include "usage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace quillctl {
namespace {

// tolower is undefined for negative values and a plain char may be negative, so each character
// goes through unsigned char first.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Levenshtein distance between a and b.
std::size_t distance(std::string_view a, std::string_view b) {
  // One row is enough: when step i begins, row[j] is the distance from the first i-1 characters of
  // a to the first j of b. For "ad" and "add" the row goes 0 1 2 3, then 1 0 1 2, then 2 1 0 1, so
  // the result is 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten: the previous row's value at j is the diagonal neighbour of
      // column j+1.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The commands the parse reached, outermost first, `app` itself included.
std::vector<const CLI::App *> chosen_chain(const CLI::App &app) {
  std::vector<const CLI::App *> chain{&app};
  for (;;) {
    const CLI::App *next = nullptr;
    // The filter accepts everything, so commands the parse did not reach are listed too and
    // parsed() picks among them. If several at one level were parsed, the last one listed wins.
    for (const CLI::App *sub : chain.back()->get_subcommands([](const CLI::App *) { return true; }))
      if (sub->parsed()) next = sub;
    if (next == nullptr) return chain;
    chain.push_back(next);
  }
}

// "quillctl repo add": the command chain as typed.
std::string command_path(const CLI::App &app) {
  std::string path;
  for (const CLI::App *level : chosen_chain(app)) path += (path.empty() ? "" : " ") + level->get_name();
  return path;
}

// An empty result means that nothing lies below this level; check_command_words takes that as the
// sign that the remaining words are arguments.
std::vector<std::string> command_names(const CLI::App &level) {
  std::vector<std::string> names;
  for (const CLI::App *sub : level.get_subcommands([](const CLI::App *) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

std::string joined(const std::vector<std::string> &words, const char *separator) {
  std::string out;
  for (const std::string &w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

std::string see_help(const std::string &path) { return "\n  see '" + path + " --help'"; }

std::string did_you_mean(std::string_view word, const std::vector<std::string> &candidates) {
  const std::string near = closest(word, candidates);
  return near.empty() ? "" : "; did you mean '" + near + "'?";
}

// The long option names of `command`, as "--name".
std::vector<std::string> option_names(const CLI::App &command) {
  std::vector<std::string> names;
  for (const CLI::Option *o : command.get_options())
    for (const std::string &l : o->get_lnames()) names.push_back("--" + l);
  return names;
}

// True when `word` ("--numpts") names an option of some command of the
// tree that takes a value, so that the next word is that value.
bool takes_value(const CLI::App &app, const std::string &word) {
  // A word like "--numpts=5" carries its value itself, so the word after it must not be skipped.
  if (!word.starts_with("--") || word.find('=') != std::string::npos) return false;
  // Long names are compared without their dashes, hence substr(2). An option whose type name is
  // empty counts as a flag here.
  for (const CLI::Option *o : app.get_options())
    if (o->check_lname(word.substr(2)) && !o->get_type_name().empty()) return true;
  for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
    if (takes_value(*sub, word)) return true;
  return false;
}

std::string extras_message(const CLI::App &app, const std::string &path) {
  const std::vector<std::string> extras = app.remaining(true);
  const CLI::App &command = *chosen_chain(app).back();
  for (const std::string &word : extras) {
    // The first leftover that looks like an option decides the message; plain arguments are
    // reported below only when there is no such word.
    if (!word.starts_with("-")) continue;
    // Without '=' find gives npos and the whole word is kept; "--jsn=1" is cut to "--jsn".
    const std::string option = word.substr(0, word.find('='));
    const std::vector<std::string> names = option_names(command);
    // An option of the command itself is left over only when it came
    // before the command's words ("quillctl --json repo list").
    if (std::find(names.begin(), names.end(), option) != names.end())
      return "'" + option + "' is an option of '" + path + "' and goes after it: '" + path + " " + option +
             "'" + see_help(path);
    return "'" + path + "' has no option '" + option + "'" + did_you_mean(option, names) + see_help(path);
  }
  // The separator closes one quote and opens the next, so leftovers a and b come out as 'a' 'b'.
  return "'" + path + "' does not take " + (extras.size() == 1 ? "the argument '" : "the arguments '") +
         joined(extras, "' '") + "'" + see_help(path);
}

}  // namespace

std::string closest(std::string_view word, const std::vector<std::string> &candidates) {
  const std::string w = lower(word);
  for (const std::string &c : candidates)
    if (lower(c) == w) return c;
  std::string best;
  // One more than the largest distance accepted. The comparison below is strict, so of equally
  // near candidates the earlier one is kept.
  std::size_t best_distance = 3;
  for (const std::string &c : candidates) {
    const std::size_t d = distance(w, lower(c));
    if (d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  if (!best.empty()) return best;
  // "re" is four edits from "remove", too far for the pass above, but is found here as its prefix.
  // A single letter is too little for this pass.
  if (w.size() >= 2)
    for (const std::string &c : candidates)
      if (lower(c).starts_with(w)) return c;
  return {};
}

std::optional<std::string> check_command_words(const CLI::App &app, int argc, char **argv) {
  const CLI::App *level = &app;
  std::string path = app.get_name();
  // Help excuses a missing command at the end of the walk; a word that names no command is still
  // reported.
  bool help = false;
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    if (word == "--home") {
      // --home is skipped together with its directory, which could otherwise be taken for a
      // command word. As the last word it has no directory, and ++k reaches argc.
      if (++k == argc) return "--home needs a directory: --home DIR" + see_help(path);
      continue;
    }
    if (word == "-h" || word == "--help" || word == "--version") help = true;
    if (word.starts_with("-")) {
      if (takes_value(app, word)) ++k;  // "--numpts 5 repo set": 5 is no command
      continue;
    }
    const std::vector<std::string> names = command_names(*level);
    if (names.empty()) return std::nullopt;  // a command: the rest are its arguments
    const CLI::App *sub = nullptr;
    for (const CLI::App *s : level->get_subcommands([](const CLI::App *) { return true; }))
      if (s->get_name() == word) sub = s;
    if (sub == nullptr)
      return "'" + path + "' has no command '" + word + "'" + did_you_mean(word, names) +
             "\n  the commands are: " + joined(names, ", ") + see_help(path);
    level = sub;
    path += " " + word;
  }
  // The words ran out at this level. If it still has commands below it, one of them is missing, as
  // with a bare "quillctl".
  const std::vector<std::string> names = command_names(*level);
  if (names.empty() || help) return std::nullopt;
  return "'" + path + "' needs a command: " + joined(names, ", ") + see_help(path);
}

bool help_command(std::vector<std::string> &words) {
  for (std::size_t k = 1; k < words.size(); ++k) {
    // The directory after --home is stepped over so that it is not judged as the first command
    // word. If --home comes last, k passes the end and the loop finishes.
    if (words[k] == "--home") {
      ++k;
      continue;
    }
    if (words[k].starts_with("-")) continue;
    // The first bare word decides: "repo help" is left alone, since help is not in front.
    if (words[k] != "help") return false;
    // Removing the word first and appending --help last puts the option behind the command words
    // that follow; "quillctl help" alone becomes "quillctl --help".
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(k));
    words.push_back("--help");
    return true;
  }
  return false;
}

std::string parse_error_message(const CLI::App &app, const CLI::ParseError &e) {
  const std::string path = command_path(app);
  if (dynamic_cast<const CLI::ExtrasError *>(&e) != nullptr) return extras_message(app, path);
  std::string what = e.what();
  if (!what.empty()) what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
  constexpr std::string_view kRequired = " is required";  // "NAME is required"
  // The name is cut from e.what(), not from `what`, whose first letter is already lowered: "NAME
  // is required" has 16 characters, less the 12 of the suffix leaves "NAME".
  if (dynamic_cast<const CLI::RequiredError *>(&e) != nullptr && what.ends_with(kRequired))
    what = "'" + path + "' needs " + std::string(e.what(), what.size() - kRequired.size());
  // "--path: 1 required TEXT missing"
  if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) != nullptr && what.ends_with(" missing"))
    what = what.substr(0, what.find(':')) + " needs a value";
  return what + see_help(path);
}

bool wants_json(int argc, char **argv) {
  for (int k = 1; k < argc; ++k)
    if (std::string_view(argv[k]) == "--json") return true;
  return false;
}

CLI::Validator whole_number(long long min, long long max) {
  return CLI::Validator(
      [min, max](std::string &text) -> std::string {
        long long v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // from_chars stops at the first character that does not fit, so "12a" and "0x10" leave
        // `end` short of the text's end. An overflowing number made of digits alone is consumed
        // whole and goes on to the range test.
        if (text.empty() || ec == std::errc::invalid_argument || end != text.data() + text.size())
          return "'" + text + "' is not a whole number";
        // On overflow from_chars leaves v at 0, which may lie between min and max, so the error
        // code has to be tested as well. Both limits are themselves allowed.
        if (ec == std::errc::result_out_of_range || v < min || v > max)
          return "'" + text + "' is outside " + std::to_string(min) + " to " + std::to_string(max);
        // The option's own conversion would read a leading 0 as octal.
        text = std::to_string(v);
        return {};
      },
      "");
}

CLI::Validator real_number() {
  return CLI::Validator(
      [](std::string &text) -> std::string {
        // Whether the value is in range (NaN and an overflow to inf are
        // not) is for the library's range check to say, with the limits.
        char *end = nullptr;
        (void)std::strtof(text.c_str(), &end);
        // For an empty text `end` equals the end of the text, so it needs a test of its own.
        // "1.5x" stops at the x and is refused.
        if (text.empty() || end != text.c_str() + text.size()) return "'" + text + "' is not a number";
        return {};
      },
      "");
}

}  // namespace quillctl
