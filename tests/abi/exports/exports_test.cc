// The dynamic symbol table of libquillapi.so holds the public exports and
// nothing of the library's internals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compares two views of the library: the dynamic symbols that nm reads from the built shared
// object, and the function names that a regular expression finds in the public headers. The
// fixture gathers both lists anew before a test runs, so the tests only compare names. The
// comparison goes both ways: an exported function must be declared or start with tev_, and a
// declared one must be defined. Fixed name lists notice a declaration that disappears from the
// headers, which the two-way comparison alone would miss.
struct Symbol {
  std::string name;
  char type;
};

// Runs `nm -D --defined-only --format=posix` on the library (no shell
// involved) and parses its lines "name type [value [size]]".
std::vector<Symbol> dynamic_symbols(const std::string &library) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    // The child's standard output becomes the pipe. Both original descriptors are then surplus and
    // are closed before nm starts.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execlp("nm", "nm", "-D", "--defined-only", "--format=posix", library.c_str(),
           static_cast<char *>(nullptr));
    // Reached only if execlp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and 127 then fails the status check below.
    _exit(127);
  }
  // The parent must drop its own write end, or read would never see end of file and the loop would
  // hang.
  close(fds[1]);
  std::string out;
  char buffer[4096];
  // The pipe is drained before waitpid: with the order reversed, nm could block on a full pipe
  // while the parent waits for it.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  // Parsing goes on with whatever output arrived.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nm failed on " << library;

  std::vector<Symbol> symbols;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, type;
    // The value and size columns are ignored, and a line without a one-letter type is skipped.
    if (fields >> name >> type && type.size() == 1) symbols.push_back({name, type[0]});
  }
  return symbols;
}

// The functions that the public headers declare with QUILLAPI_EXPORT.
std::set<std::string> declared_exports(const std::string &include_dir) {
  // Skips the return type lazily without crossing a bracket or semicolon, then captures the word
  // before the first parenthesis: "QUILLAPI_EXPORT int32_t tev_start(int32_t)" gives tev_start.
  static const std::regex declaration(R"(QUILLAPI_EXPORT\s+[^;{}()]*?\b(\w+)\s*\()");
  std::set<std::string> names;
  // Only headers directly in this directory are read, as the iterator does not descend. The set
  // absorbs a function declared twice.
  for (const auto &entry : std::filesystem::directory_iterator(include_dir)) {
    if (entry.path().extension() != ".h") continue;
    // Declarations without the preprocessor lines (the macro's own definition).
    std::ifstream in(entry.path());
    std::string text;
    for (std::string line; std::getline(in, line);)
      if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] != '#')
        text += line + '\n';
    for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
      names.insert((*it)[1]);
  }
  return names;
}

// Letters nm gives to code: T and t for text, W and w for weak symbols, i for indirect functions.
// Data symbols are left out.
bool is_function(char type) {
  return type == 'T' || type == 't' || type == 'W' || type == 'w' || type == 'i';
}

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    symbols_ = dynamic_symbols(QUILLAPI_LIBRARY);
    declared_ = declared_exports(QUILLAPI_INCLUDE_DIR);
  }
  std::vector<Symbol> symbols_;
  std::set<std::string> declared_;
};

TEST_F(ExportsTest, TheHeadersDeclareTheLifecycleExports) {
  for (const char *name :
       {"tev_initialize", "tev_initialize_new", "tev_uninitialize", "tev_uninitialize_new",
        "tev_history_version", "tev_history_status", "tev_save_configuration", "tev_reload_configuration"})
    EXPECT_EQ(declared_.count(name), 1u) << name;
}

TEST_F(ExportsTest, TheHeadersDeclareTheFileSetExports) {
  const char *names[] = {"tev_addfs",
                         "tev_addfs_V2",
                         "tev_addfs_V3",
                         "tev_addfs_with_auto_create_dir",
                         "tev_addfs_with_auto_create_dir_V2",
                         "tev_addfs_with_auto_create_dir_V3",
                         "tev_addfs_multiple",
                         "tev_addfs_multiple_V2",
                         "tev_addfs_multiple_V3",
                         "tev_get_fs_parameters",
                         "tev_get_fs_parameters_V2",
                         "tev_get_fs_parameters_V3",
                         "tev_set_fs_parameters",
                         "tev_set_fs_parameters_V2",
                         "tev_set_fs_parameters_V3",
                         "tev_get_fs_status",
                         "tev_set_fs_status",
                         "tev_set_fs_record_status",
                         "tev_get_fs_path",
                         "tev_set_fs_path",
                         "tev_get_fs_use_global_flag",
                         "tev_set_fs_use_global_flag",
                         "tev_get_fs_size",
                         "tev_get_fs_size_V3",
                         "tev_set_fs_size",
                         "tev_set_fs_size_V3",
                         "tev_get_fs_threshold",
                         "tev_set_fs_threshold",
                         "tev_get_fs_timespan",
                         "tev_get_fs_timespan_V2",
                         "tev_set_fs_timespan",
                         "tev_set_fs_timespan_V2",
                         "tev_get_fs_start_end_time",
                         "tev_delfs",
                         "tev_undelfs",
                         "tev_get_fsnum",
                         "tev_get_all_filesets",
                         "tev_check_active_filesets",
                         "tev_get_current_fileset",
                         "tev_get_archive_ck_status",
                         "tev_get_actual_file_sizes"};
  // Guards the list itself, so that a name dropped from it by accident fails the test.
  EXPECT_EQ(std::size(names), 41u);
  for (const char *name : names) EXPECT_EQ(declared_.count(name), 1u) << name;
}

TEST_F(ExportsTest, TheHeadersDeclareTheHistoryExports) {
  for (const char *name :
       {"tev_history_read", "tev_history_feed", "tev_history_list_backups", "tev_history_restore"})
    EXPECT_TRUE(declared_.count(name)) << name;
}

TEST_F(ExportsTest, TheHeadersDeclareTheStatusExports) {
  for (const char *name : {"tev_status_name", "tev_status_text"})
    EXPECT_EQ(declared_.count(name), 1u) << name;
}

TEST_F(ExportsTest, EveryExportedFunctionIsPublic) {
  // With an empty symbol list the loop below would pass without checking anything.
  ASSERT_FALSE(symbols_.empty());
  for (const Symbol &s : symbols_) {
    if (!is_function(s.type)) continue;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_TRUE(s.name.rfind("tev_", 0) == 0 || declared_.count(s.name) == 1)
        << s.name << " (" << s.type << ") is exported but is not a public function";
  }
}

TEST_F(ExportsTest, EveryDeclaredExportIsDefined) {
  std::set<std::string> defined;
  for (const Symbol &s : symbols_)
    if (is_function(s.type)) defined.insert(s.name);
  for (const std::string &name : declared_)
    EXPECT_EQ(defined.count(name), 1u) << name << " is declared but not exported";
}

TEST_F(ExportsTest, NoInternalsAreVisible) {
  // C++ names of namespace quill: functions, vtables, type information.
  static const std::regex internal(R"(^_Z.*N5quill)");
  // Symbols of any type are searched here, not just functions, since vtables and type information
  // are data. In the mangled form N5quill is a nested name whose first part has the five letters
  // quill, as in _ZTVN5quill for a vtable.
  for (const Symbol &s : symbols_)
    EXPECT_FALSE(std::regex_search(s.name, internal)) << s.name << " is an internal of the library";
}

}  // namespace
