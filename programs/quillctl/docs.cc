// docs.cc - the manual page and the bash completion, from the command tree.
#include "docs.h"

#include <algorithm>
#include <vector>

namespace quillctl {
namespace {

// Turns the CLI11 command tree into a roff manual page and a bash completion script. Both writers
// first flatten the tree with walk() into pairs of command path and command, so a hidden command
// is missing from both, along with everything below it. The page passes the tree's texts through
// lines() and roff() on the way out. The script gets lookup functions keyed by command path, and a
// main function that rebuilds the path from the words typed so far and asks those lookups what may
// follow.
std::vector<const CLI::App *> subcommands(const CLI::App &app) {
  std::vector<const CLI::App *> subs;
  for (const CLI::App *s : app.get_subcommands([](const CLI::App *) { return true; }))
    if (!s->get_group().empty()) subs.push_back(s);  // an empty group hides a command
  return subs;
}

// Every command in --help order with its words ("repo add"), `app` first.
void walk(const CLI::App &app, const std::string &path,
          std::vector<std::pair<std::string, const CLI::App *>> &out) {
  // Adds a command before its children, depth first: "", then "repo", then "repo add". The path is
  // later the key of the script's case tables, so both must build it with single spaces. The
  // pointers lead into the tree, which has to outlive the list.
  out.emplace_back(path, &app);
  for (const CLI::App *s : subcommands(app))
    walk(*s, path.empty() ? s->get_name() : path + " " + s->get_name(), out);
}

// Text safe in roff: backslashes and hyphens escaped, no line starting
// with a control character.
std::string roff(const std::string &text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    // The roff escape \& prints nothing but keeps a leading dot or quote from being read as a
    // request: ".a-b" becomes "\&.a\-b".
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    // Taken from the input character, not from what was written, so the line start is also
    // recognised after each newline inside the text.
    line_start = c == '\n';
  }
  return out;
}

// The non-empty lines of a text, without their newlines: "a\n\nb" gives "a" and "b", and an empty
// text gives none.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further newline, find() returns npos and min() turns it into the text's length.
    // The last line is then taken, and start moves past the end, which stops the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A paragraph per line of `text`, leaving out the lines of `skip`.
void paragraphs(std::ostream &out, const std::string &text, const std::vector<std::string> &skip = {}) {
  // A line is left out only when it equals an entry of `skip` exactly, so a slightly different
  // wording is printed again.
  for (const std::string &line : lines(text))
    if (std::find(skip.begin(), skip.end(), line) == skip.end()) out << ".PP\n" << roff(line) << '\n';
}

// All names of an option joined, then its type: short name n, long name limit and type N give "-n,
// --limit N". A flag has an empty type name and ends after its names.
std::string option_label(const CLI::Option &o) {
  std::string label;
  for (const std::string &s : o.get_snames()) label += (label.empty() ? "-" : ", -") + s;
  for (const std::string &l : o.get_lnames()) label += (label.empty() ? "--" : ", --") + l;
  if (label.empty()) return o.get_name();                            // a positional
  if (!o.get_type_name().empty()) label += " " + o.get_type_name();  // not a flag
  return label;
}

// The options of `command`; --help only for the top level, which says
// that every command takes it.
void options(std::ostream &out, const CLI::App &command) {
  for (const CLI::Option *o : command.get_options()) {
    // An empty group hides an option, as it does a command.
    if (o->get_group().empty()) continue;
    // Only the root of the tree has no parent, so --help is listed there and skipped on every
    // subcommand.
    if (command.get_parent() != nullptr && o->check_lname("help")) continue;
    out << ".TP\n\\fB" << roff(option_label(*o)) << "\\fR\n" << roff(o->get_description()) << '\n';
  }
}

// Decides by long name alone whether the script offers directories after an option. A positional
// has no long names and so never matches.
bool is_path_option(const CLI::Option &o) {
  for (const std::string &l : o.get_lnames())
    if (l == "home" || l == "path" || l.ends_with("-path") || l == "file") return true;
  return false;
}

std::string words(const std::vector<std::string> &list) {
  std::string out;
  for (const std::string &w : list) out += (out.empty() ? "" : " ") + w;
  return out;
}

// "--a|--b": a bash case pattern of the distinct `words`.
std::string case_pattern(const std::vector<std::string> &words) {
  // The same option can occur on several commands, and the callers collect it once for each. The
  // first occurrence is kept, so the order follows the command tree.
  std::vector<std::string> distinct;
  for (const std::string &w : words)
    if (std::find(distinct.begin(), distinct.end(), w) == distinct.end()) distinct.push_back(w);
  std::string out;
  for (const std::string &w : distinct) out += (out.empty() ? "" : "|") + w;
  // An empty pattern would be a syntax error in the generated case statement, so "--" stands in
  // for an empty list.
  return out.empty() ? "--" : out;
}

}  // namespace

void write_man_page(const CLI::App &app, const std::string &version, std::ostream &out) {
  const std::string name = app.get_name();
  std::string upper = name;
  // toupper() is undefined for negative values other than EOF, which a plain char can hold, hence
  // the cast to unsigned char first.
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // "quillctl - what it does.\nMore lines": the first line after the
  // name is the page's NAME line, the rest its description.
  std::string description = app.get_description();
  // Cuts the program's name off: "quillctl - does x.\nMore" becomes "does x.\nMore". Without " - "
  // the description is used whole.
  if (const std::size_t dash = description.find(" - "); dash != std::string::npos)
    description = description.substr(dash + 3);
  const std::vector<std::string> description_lines = lines(description);
  out << ".TH " << upper << " 1 \"\" \"" << roff(version) << "\" \"User Commands\"\n"
      << ".SH NAME\n"
      << roff(name) << " \\- " << roff(description_lines.empty() ? "" : description_lines.front()) << '\n'
      << ".SH SYNOPSIS\n.B " << roff(name)
      << "\n[\\fB\\-\\-home\\fR \\fIDIR\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n"
      << ".SH DESCRIPTION\n";
  paragraphs(out, description);
  out << ".PP\nEvery command takes \\fB\\-\\-help\\fR.\n.SH GLOBAL OPTIONS\n";
  options(out, app);
  out << ".SH COMMANDS\n";
  // The lines every command's help ends with are said once, at the end.
  const std::vector<std::string> common = lines(app.get_footer());
  std::vector<std::pair<std::string, const CLI::App *>> commands;
  walk(app, "", commands);
  for (const auto &[path, command] : commands) {
    // The root's options are already printed as the global options.
    if (command == &app) continue;
    // Builds the usage line from the positionals in their declared order, with optional ones in
    // brackets. For a command "repo show" with a required NAME and an optional FS this gives
    // "quillctl repo show NAME [FS]".
    std::string usage = name + " " + path;
    for (const CLI::Option *o : command->get_options())
      if (o->get_positional()) usage += o->get_required() ? " " + o->get_name() : " [" + o->get_name() + "]";
    if (!subcommands(*command).empty()) usage += " COMMAND";
    // The quotes keep the usage line together as a single argument of the .SS macro.
    out << ".SS \"" << roff(usage) << "\"\n" << roff(command->get_description()) << '\n';
    options(out, *command);
    paragraphs(out, command->get_footer(), common);
  }
  // This fixed text is written as roff directly and does not pass through roff(), so hyphens and
  // font changes are escaped by hand here. New text in it needs the same care.
  out << ".SH EXIT STATUS\n"
      << ".TP\n0\nThe command did what it was asked (a read printed its result).\n"
      << ".TP\n1\nRefused: a call of the library or a store refused (its status is printed), the "
         "output could not be written, or a confirmation was declined.\n"
      << ".TP\n2\nUsage error: an unknown command or option, a missing or malformed argument.\n"
      << ".TP\n3\nNo initialised home, or one this user cannot read and write.\n"
      << ".SH ENVIRONMENT\n"
      << ".TP\n.B QUILL_HOME\nThe data directory of both stores, unless \\fB\\-\\-home\\fR is given.\n"
      << ".TP\n.B XDG_DATA_HOME\nWithout QUILL_HOME the data directory is \\fI$XDG_DATA_HOME/quill\\fR, "
         "else \\fI~/.local/share/quill\\fR.\n"
      << ".TP\n\\fBQUILL_ARCHIVE_PROCESSOR\\fR, \\fBQUILL_ARCHIVE_PRIORITY\\fR\n"
         "The processor and priority of an archive started with \\fBarchive start\\fR "
         "(else \\fIarchive.processor\\fR and \\fIarchive.priority\\fR of \\fIrul.conf\\fR).\n"
      << ".TP\n.B TZ\nThe time zone of \\fB\\-\\-local\\fR times.\n"
      << ".SH FILES\n"
      << ".TP\n.I <home>/\nThe admin store and the record database (\\fBinit\\fR creates them).\n"
      << ".TP\n.I <home>/log/archive\\-<number>.log\nThe log of a repository's archive.\n"
      << ".TP\n.I <home>/rul.conf\nThe archives' processor and priority settings and the roots of "
         "logical program names.\n"
      << ".TP\n.I /usr/libexec/quillapi/\nThe archive (\\fBtevarchive\\fR) and its detach and check "
         "programs, in an installed tree.\n"
      << ".TP\n.I /lib/systemd/system/quill\\-archive@.service\n"
         "Runs one repository's archive under systemd: "
         "\\fBsystemctl enable \\-\\-now quill\\-archive@NAME\\fR.\n";
  out << ".SH NOTES\n";
  // Called without a skip list, so this is where the footer lines left out of the single commands
  // appear.
  paragraphs(out, app.get_footer());
  out << ".PP\nThe bash completion needs the \\fBbash\\-completion\\fR package.\n";
  out << ".SH SEE ALSO\n" << roff(name) << " \\fICOMMAND\\fR \\-\\-help, \\fBtevarchive\\fR(1)\n";
}

namespace {

// What a positional of this name completes to ("" for nothing).
std::string positional_kind(const std::string &name, std::size_t index) {
  // The position matters as well as the name, because the script completes a file set from the
  // first positional, which it takes to be the repository. A file set at index 0 would have no
  // repository to ask about and completes to nothing.
  if (index == 0 && (name == "NAME|NUMBER" || name == "REPO")) return "repo";
  if (index == 1 && (name == "FS" || name == "FILESET")) return "fileset";
  if (name == "USER") return "user";
  if (name == "FIELD=VALUE") return "field";
  return "";
}

}  // namespace

void write_bash_completion(const CLI::App &app, const std::vector<std::string> &fields, std::ostream &out) {
  const std::string name = app.get_name();
  std::vector<std::pair<std::string, const CLI::App *>> commands;
  walk(app, "", commands);
  // The program's name is part of each generated function's name, so the functions of a program
  // called quillctl are _quillctl_commands, _quillctl_options and so on.
  out << "# bash completion for " << name << "; written by '" << name
      << " --bash-completion' from its command tree.\n"
      << "_" << name << "_commands() {\n  case $1 in\n";
  for (const auto &[path, command] : commands) {
    std::vector<std::string> subs;
    for (const CLI::App *s : subcommands(*command)) subs.push_back(s->get_name());
    if (command == &app) subs.push_back("help");  // "help COMMAND" completes as COMMAND
    // A command without subcommands gets no entry, so the lookup prints nothing for it. The main
    // function relies on that empty answer to move on to completing positionals.
    if (!subs.empty()) out << "  \"" << path << "\") echo \"" << words(subs) << "\" ;;\n";
  }
  out << "  esac\n}\n_" << name << "_options() {\n  case $1 in\n";
  for (const auto &[path, command] : commands) {
    std::vector<std::string> names;
    // Positionals have no long names and so add nothing here. Each command's own --help comes in
    // through this loop, which is why the next one leaves "help" out.
    for (const CLI::Option *o : command->get_options())
      for (const std::string &l : o->get_lnames()) names.push_back("--" + l);
    for (const CLI::Option *o : app.get_options())  // the global options hold on every level
      if (command != &app)
        for (const std::string &l : o->get_lnames())
          if (l != "help" && l != "version") names.push_back("--" + l);
    out << "  \"" << path << "\") echo \"" << words(names) << "\" ;;\n";
  }
  // _quillctl_positional PATH INDEX: what the INDEX-th (from 0)
  // positional of a command completes to; a repeated one (FIELD=VALUE,
  // always a command's only positional) at every index.
  out << "  esac\n}\n_" << name << "_positional() {\n  case \"$1 $2\" in\n";
  for (const auto &[path, command] : commands) {
    std::size_t index = 0;
    for (const CLI::Option *o : command->get_options()) {
      if (!o->get_positional()) continue;
      const std::string kind = positional_kind(o->get_name(), index);
      // Writes one case label per positional that has a completion. A first positional REPO of "fs
      // list" gives "fs list 0", matched against path and index joined by a space. For a repeated
      // positional the star stands outside the quotes, so that bash treats it as a wildcard for
      // every index.
      if (!kind.empty())
        out << "  \"" << path << " "
            << (o->get_expected_max() > 1 ? "\"*" : std::to_string(index) + "\"") << ") echo " << kind << " ;;\n";
      // Counts positionals without a completion too, since the script's own counter advances on
      // every positional word typed.
      ++index;
    }
  }
  out << "  esac\n}\n";
  std::vector<std::string> path_options;
  for (const auto &[path, command] : commands)
    for (const CLI::Option *o : command->get_options())
      if (is_path_option(*o))
        for (const std::string &l : o->get_lnames()) path_options.push_back("--" + l);
  std::vector<std::string> valued_options;  // options that take the next word as their value
  for (const auto &[path, command] : commands)
    for (const CLI::Option *o : command->get_options())
      if (!o->get_positional() && !o->get_type_name().empty())
        for (const std::string &l : o->get_lnames()) valued_options.push_back("--" + l);
  const std::string path_case = case_pattern(path_options);
  // The main function skips the word after any of these options. Otherwise an option's value would
  // be counted as a positional or mistaken for a subcommand.
  const std::string valued_case = case_pattern(valued_options);
  // Walks the words before the cursor. For "quillctl --home /d fs list ma", --home is saved for
  // the nested quillctl calls, "fs" and "list" extend the path, and "ma", the word under the
  // cursor, is not counted, so index 0 of "fs list" is looked up. The --home case must come before
  // the general one for valued options, which would drop its value. The post-increment of
  // positionals yields 0, a failure in bash, only for the first positional, so `first` is set just
  // once.
  out << "_" << name << "() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      << "  local path=\"\" home=() positionals=0 first=\"\" i w\n"
      << "  case $prev in\n"
      << "  " << path_case << ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
      << "  esac\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    w=${COMP_WORDS[i]}\n"
      << "    case $w in\n"
      << "    --home) home=(--home \"${COMP_WORDS[i+1]}\"); ((i++)); continue ;;\n"
      << "    " << valued_case << ") ((i++)); continue ;;\n"
      << "    -*) continue ;;\n"
      << "    help) [[ -z $path ]] && continue ;;\n"
      << "    esac\n"
      << "    if [[ \" $(_" << name << "_commands \"$path\") \" == *\" $w \"* ]]; then\n"
      << "      path=${path:+$path }$w\n"
      << "    else\n"
      << "      ((positionals++)) || first=$w\n"
      << "    fi\n"
      << "  done\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$(_" << name << "_options \"$path\")\" -- \"$cur\"))\n"
      << "  elif [[ -n $(_" << name << "_commands \"$path\") ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$(_" << name << "_commands \"$path\")\" -- \"$cur\"))\n"
      << "  else\n"
      << "    local words\n"
      << "    case $(_" << name << "_positional \"$path\" $positionals) in\n"
      << "    repo)\n"
      << "      words=$(\"${COMP_WORDS[0]}\" \"${home[@]}\" repo list --json 2>/dev/null |\n"
      << "        sed -n 's/^ *\"name\": \"\\(.*\\)\",\\{0,1\\}$/\\1/p')\n"
      << "      COMPREPLY=($(compgen -W \"$words\" -- \"$cur\")) ;;\n"
      << "    fileset)\n"
      << "      words=$(\"${COMP_WORDS[0]}\" \"${home[@]}\" fs list \"$first\" --json 2>/dev/null |\n"
      << "        sed -n 's/^ *\"number\": \\([0-9]*\\),\\{0,1\\}$/\\1/p')\n"
      << "      COMPREPLY=($(compgen -W \"$words\" -- \"$cur\")) ;;\n"
      << "    user) COMPREPLY=($(compgen -u -- \"$cur\")) ;;\n"
      << "    field)\n"
      << "      COMPREPLY=($(compgen -S = -W \"" << words(fields) << "\" -- \"$cur\"))\n"
      << "      compopt -o nospace 2>/dev/null ;;\n"
      << "    esac\n"
      << "  fi\n"
      << "}\n"
      << "complete -F _" << name << " " << name << '\n';
}

}  // namespace quillctl
