// docs.h - the manual page and the shell completion of quillctl, both
// written from the command tree itself, so that neither can say anything
// other than --help does.
#ifndef QUILLCTL_DOCS_H
#define QUILLCTL_DOCS_H

#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace quillctl {

// The manual page quillctl(1) in roff (man macros): the description, the
// global options, every command with its usage line, description, options
// and footer, in the order of --help.  `version` goes into the page's
// header.
void write_man_page(const CLI::App &app, const std::string &version, std::ostream &out);

// A bash completion script for quillctl: commands at every level, the
// options of the command typed so far, directories after --home and the
// options that name a path, and by the name of a command's positional:
// repository names (NAME|NUMBER, REPO: read with `quillctl repo list
// --json` on the home of the command line), the file set numbers of the
// repository typed before (FS, FILESET: `quillctl fs list REPO --json`),
// operating-system users (USER) and `fields` followed by '='
// (FIELD=VALUE).  The script needs the bash-completion package.
void write_bash_completion(const CLI::App &app, const std::vector<std::string> &fields, std::ostream &out);

}  // namespace quillctl

#endif  // QUILLCTL_DOCS_H
