// usage.h - what quillctl says when a command line does not parse.
//
// Every usage error names what was wrong in the words of the command line
// (the unknown command or option, the missing argument, the value that is
// no number), suggests the nearest valid word when there is one, and ends
// with the --help of the command concerned.
#ifndef QUILLCTL_USAGE_H
#define QUILLCTL_USAGE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace quillctl {

// The candidate nearest to `word`: equal ignoring case, else within two
// edits (insertions, deletions, substitutions), else one that `word` is a
// prefix of.  Empty when none is near enough.
std::string closest(std::string_view word, const std::vector<std::string> &candidates);

// The command words of argv checked against the command tree before
// parsing: the message of a word that names no command at its level, or of
// a command group given without one of its commands (unless help is asked
// for).  Nothing when the command words are fine.
std::optional<std::string> check_command_words(const CLI::App &app, int argc, char **argv);

// When the first command word of `words` (argv) is "help", turns
// "quillctl help repo add" into "quillctl repo add --help" and returns true.
bool help_command(std::vector<std::string> &words);

// The message of a parse error raised by app.parse(), naming the command
// it concerns.
std::string parse_error_message(const CLI::App &app, const CLI::ParseError &e);

// True when --json is anywhere on the command line, so that even a command
// line that does not parse is answered with a JSON document.
bool wants_json(int argc, char **argv);

// Validators run on an option's text before CLI11 converts it, so that a
// bad value is named with what is expected.  whole_number takes decimal
// text only and hands the option its plain decimal form ("0500" is 500,
// "08" is 8, never octal): add it with transform(), not check().
CLI::Validator whole_number(long long min, long long max);
CLI::Validator real_number();

}  // namespace quillctl

#endif  // QUILLCTL_USAGE_H
