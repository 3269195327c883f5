// Saving the store to its JSON file and loading it back.
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "store_fixture.h"
#include "support/other_user.h"

namespace quill::testing {
namespace {

using Json = nlohmann::ordered_json;

// Tests share one pattern: fill the store, take an image of it, save or rewrite the JSON file,
// load it, and compare images. A load that must succeed is compared against a store wiped in
// between. A load that must fail is compared against the store as it stood before.
class Config : public StoreTest {
 protected:
  std::filesystem::path file() const { return home_.path() / "admin_store.json"; }

  // Binary mode in both helpers keeps the text byte for byte, so what a test reads can be cut,
  // edited and written back with no other change.
  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The stream is a temporary that closes at the end of its statement, so the text is on file
  // before the mode is set. The mode matters because the loader refuses a file its group can
  // write, which a umask of 002 would otherwise produce.
  void write_file(const std::string &text) const {
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(file(), std::filesystem::perms(0640));  // whatever the umask
  }

  // A store that uses every kind of value: non-UTF-8 text, floats that are
  // not finite, extreme integers, time stamps, deleted and removed records.
  static void populate() {
    TuningData td;
    auto *bytes = reinterpret_cast<unsigned char *>(&td);
    // Each byte differs from its neighbours (5, 18, 31, and at i = 20, 265 wraps to 9), so a field
    // that is dropped, swapped or shortened by the round trip shows up in the image.
    for (size_t i = 0; i < sizeof td; ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 5);
    // The whole array is cleared first because strcpy stops at the terminator: pattern bytes left
    // behind it could not come back, as a text in the file cannot carry a NUL.
    std::memset(td.hp_text_1, 0, sizeof td.hp_text_1);
    std::strcpy(td.hp_text_1, "limits \"quoted\"\n\tline");
    std::memset(td.hp_text_2, 0, sizeof td.hp_text_2);
    // The bytes e9 and ff here are not valid UTF-8, so a JSON string cannot hold this text as it
    // is; it takes the hex form that the round-trip test checks on a name.
    std::strcpy(td.hp_text_2, "Lat\xe9n-1 \xff bytes");
    td.max_threshold = std::numeric_limits<float>::infinity();
    // Negative zero equals zero in a float comparison, so a lost sign is visible only when bytes
    // are compared. Infinity above and NaN below have no number form in JSON at all.
    td.min_threshold = -0.0f;
    td.default_threshold = 0.1f;
    // The byte pattern could give these 16-bit counts a set sign bit, and the loader refuses
    // negative ones. 0x7EDD is 32477, still inside the range.
    td.max_filesets = 0x7EDD;  // counts: not negative
    td.bounded_fileset_count = 0x12;
    ASSERT_EQ(PutVIRAvizOdozeTuningData(&td), VIZ_OK);

    // The last name has 31 characters, the longest that loads: the bad-file test has one of 32
    // refused.
    for (const char *name : {"plant", "caf\xe9", "unused", "x012345678901234567890123456789"}) {
      add_repository(name);
    }
    RepositoryHeader h = header(1);
    std::strcpy(h.path, "/data/plant/");
    std::strcpy(h.backup_path, "/data/plant/backup");
    h.current_numpts = INT32_MIN;
    h.numpts = INT32_MAX;
    h.threshold = std::numeric_limits<float>::quiet_NaN();
    h.current_threshold = FLT_MAX;
    // This is 2146435072, the largest whole number of MiB that a signed 32-bit field holds.
    h.filesize = 2047 << 20;
    h.repository_status = 1;
    ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &h), VIZ_OK);
    // The deleted repository keeps its record: after the load the round-trip test still finds it
    // by name at index 2 with number 2.
    ASSERT_EQ(DeleteVIRAvizOdozeOneRepository(2), VIZ_OK);
    for (int k = 1; k <= 4; ++k) {
      const std::string path = "/data/plant/fs" + std::to_string(k) + "/";
      const int16_t index = add_fileset(1, path.c_str(), k);
      FileSetEntry e = fileset(index);
      for (int b = 0; b < 8; ++b) {
        // The high hex digit is the file set and the low one the byte position, so k = 2, b = 3
        // gives 0x23. A stamp loaded into the wrong file set or in the wrong byte order cannot
        // match.
        e.fs_start_time[b] = static_cast<uint8_t>(k * 16 + b);
        e.fs_archive_ck_time_2[b] = 0xFF;
      }
      e.fs_status_value = -1.5e-30f;
      e.fs_status = static_cast<int16_t>(-k);
      e.fs_archive_ck_status_1 = 0x7FFFFFFF;
      ASSERT_EQ(UpdateVIRAvizOdozeOneFileSet(0, 1, index, &e), VIZ_OK);
    }
    ASSERT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(1, 2), VIZ_OK);  // an index hole
    add_fileset(3, "/data/unused/");
  }

  // Closes the store and removes its file: an empty store on next attach.
  void wipe() {
    // The detach has to come first: an open store keeps working on its files even when they are
    // moved away, so without it the old contents would stay in use.
    DetachFromVIRAvizOdozeSharedMemory();
    std::filesystem::remove(home_.path() / "admin_store.mdb");
    std::filesystem::remove(home_.path() / "admin_store.mdb-lock");
    ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
    // Starting at -1 means the zero checked below must have been written by the call.
    int16_t count = -1;
    ASSERT_EQ(GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr), VIZ_OK);
    ASSERT_EQ(count, 0);
  }
};

TEST_F(Config, SaveWipeLoadRestoresEveryByteOfEveryRecord) {
  populate();
  const StoreImage saved = image();
  const RepositoryHeader copy_before_save = header(1);
  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  // A name such as admin_store.json.tmp would match, while the finished file does not, since
  // nothing follows its extension.
  for (const auto &entry : std::filesystem::directory_iterator(home_.path())) {
    EXPECT_EQ(entry.path().string().find(".json."), std::string::npos) << "temporary left";
  }
  const Json doc = Json::parse(read_file());  // readable JSON
  EXPECT_EQ(doc["repositories"][0]["name"], "plant");
  // The hex digits are the bytes of the name in order: 63 61 66 for "caf", then e9.
  EXPECT_EQ(doc["repositories"][1]["name"]["hex"], "636166e9");

  wipe();
  ASSERT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_OK);
  // Counters are left out because a load does not bring the saved ones back; the stale copy below
  // depends on that.
  expect_same_image(saved, image(), /*ignore_counters=*/true);
  int16_t index = 0, number = 0;
  EXPECT_EQ(SearchVIRAvizOdozeRepositoryByName("caf\xe9", &index, &number), VIZ_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(SearchVIRAvizOdozeFileSetByNumber(1, 3, &index), VIZ_OK);
  EXPECT_GT(index, 0);
  // A copy read before the save is stale after the load, even in a new store.
  EXPECT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(1, 1, &copy_before_save), VIZ_E_STALE);
  // New repositories do not take the numbers of loaded ones.
  add_repository("later", 3, &number);
  // Four repositories were saved, the deleted one included, so 5 is the first number none of them
  // holds.
  EXPECT_EQ(number, 5);
}

// The file names each record's fields as files already written name them,
// in the order of the records' layouts: a member renamed or moved in a
// layout would change the file format.
TEST_F(Config, TheFileNamesTheFieldsOfEachRecordInLayoutOrder) {
  populate();
  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  const Json doc = Json::parse(read_file());
  // The ordered JSON type keeps members as the file lists them, where the default one would sort
  // them by name and hide a change of order. The number and the nested file sets are skipped
  // because they are not compared as fields here.
  auto keys = [](const Json &object) {
    std::string names;
    for (const auto &item : object.items())
      if (item.key() != "number" && item.key() != "filesets") names += item.key() + " ";
    return names;
  };
  EXPECT_EQ(keys(doc["tuning"]),
            "hp_text_1 hp_time_1 hp_text_2 hp_time_2 hp_word_1 hp_word_2 hp_value "
            "max_numpts min_numpts default_numpts max_filesets bounded_fileset_count "
            "max_queue_size min_queue_size default_queue_size max_filesize min_filesize default_filesize "
            "max_threshold min_threshold default_threshold max_timespan min_timespan default_timespan "
            "max_future min_future default_future max_past min_past default_past "
            "max_cache min_cache default_cache max_insert_size min_insert_size default_insert_size "
            "max_empty_filesets min_empty_filesets default_empty_filesets ");
  EXPECT_EQ(keys(doc["repositories"][0]),
            "name repository_status current_path path current_backup_path backup_path "
            "current_numpts numpts current_queue_size queue_size filesize current_threshold threshold "
            "current_timespan timespan future past current_cache cache current_insert_size insert_size "
            "current_empty_filesets empty_filesets ");
  EXPECT_EQ(keys(doc["repositories"][0]["filesets"][0]),
            "fs_record_status current_fs_path fs_path fs_start_time fs_end_time fs_use_global_flag "
            "current_fs_size fs_size current_fs_threshold fs_threshold current_fs_timespan fs_timespan "
            "fs_status_value fs_archive_ck_status_1 fs_archive_ck_status_2 fs_archive_ck_time_1 "
            "fs_archive_ck_time_2 fs_status ");
}

TEST_F(Config, ABadFileLeavesTheStoreAsItWas) {
  populate();
  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  const std::string good = read_file();
  const Json base = Json::parse(good);
  const StoreImage before = image();

  // Every edit starts from a fresh copy of the good document, so a case carries its own fault and
  // none from the case before.
  auto edited = [&](const std::function<void(Json &)> &edit) {
    Json doc = base;
    edit(doc);
    return doc.dump(1);
  };
  // The explicit reference return is needed: a plain auto would return a copy, and the edits would
  // never reach the document.
  auto last_repository = [](Json &d) -> Json & { return d["repositories"].back(); };
  // Well-formed JSON whose number no double can hold.
  std::string overflow = edited([](Json &d) { d["tuning"]["min_threshold"] = 98765.25; });
  // The library writes an infinite double as null, so the number is put in as text after the dump.
  // 98765.25 is exact in binary and therefore prints as the very 8 characters replaced here.
  overflow.replace(overflow.find("98765.25"), 8, "1e400");
  // The expected status tells the stages apart: CORRUPT for text that is not JSON, INVALID for
  // JSON that breaks a rule of the format, and LIMIT for more entries than 16-bit indexes can
  // count.
  struct Case {
    const char *what;
    std::string text;
    int32_t status;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), VIZ_E_CONFIG_CORRUPT},
      {"empty", "", VIZ_E_CONFIG_CORRUPT},
      {"not JSON", "repositories = none", VIZ_E_CONFIG_CORRUPT},
      {"not an object", "[1, 2]", VIZ_E_CONFIG_INVALID},
      {"number beyond a double", overflow, VIZ_E_CONFIG_INVALID},
      {"other format", edited([](Json &d) { d["format"] = "something else"; }), VIZ_E_CONFIG_INVALID},
      {"other version", edited([](Json &d) { d["version"] = 2; }), VIZ_E_CONFIG_INVALID},
      {"number as text", edited([&](Json &d) { last_repository(d)["numpts"] = "100"; }),
       VIZ_E_CONFIG_INVALID},
      {"fraction for an integer", edited([&](Json &d) { last_repository(d)["cache"] = 1.5; }),
       VIZ_E_CONFIG_INVALID},
      {"integer over 32 bits", edited([&](Json &d) { last_repository(d)["queue_size"] = 2147483648LL; }),
       VIZ_E_CONFIG_INVALID},
      {"16-bit field over 16 bits", edited([](Json &d) { d["tuning"]["max_filesets"] = 40000; }),
       VIZ_E_CONFIG_INVALID},
      {"boolean for a float", edited([](Json &d) { d["tuning"]["min_threshold"] = true; }),
       VIZ_E_CONFIG_INVALID},
      {"float beyond 32 bits", edited([](Json &d) { d["tuning"]["min_threshold"] = 1e300; }),
       VIZ_E_CONFIG_INVALID},
      {"name of 32 characters", edited([&](Json &d) { last_repository(d)["name"] = std::string(32, 'n'); }),
       VIZ_E_CONFIG_INVALID},
      {"path of 256 characters",
       edited([](Json &d) { d["repositories"][0]["filesets"][0]["fs_path"] = std::string(256, 'p'); }),
       VIZ_E_CONFIG_INVALID},
      {"text with a NUL", edited([](Json &d) { d["tuning"]["hp_text_1"] = std::string("a\0b", 3); }),
       VIZ_E_CONFIG_INVALID},
      {"bad hex text", edited([](Json &d) {
         d["tuning"]["hp_text_2"] = Json{{"hex", "zz"}};
       }),
       VIZ_E_CONFIG_INVALID},
      {"short time stamp",
       edited([](Json &d) { d["repositories"][0]["filesets"][1]["fs_end_time"] = "00ff"; }),
       VIZ_E_CONFIG_INVALID},
      {"missing field", edited([&](Json &d) { last_repository(d).erase("past"); }), VIZ_E_CONFIG_INVALID},
      {"missing file sets", edited([&](Json &d) { last_repository(d).erase("filesets"); }),
       VIZ_E_CONFIG_INVALID},
      {"empty name", edited([&](Json &d) { last_repository(d)["name"] = ""; }), VIZ_E_CONFIG_INVALID},
      {"duplicate name", edited([&](Json &d) { last_repository(d)["name"] = "plant"; }),
       VIZ_E_CONFIG_INVALID},
      {"duplicate number", edited([&](Json &d) { last_repository(d)["number"] = 1; }), VIZ_E_CONFIG_INVALID},
      {"number 0", edited([&](Json &d) { last_repository(d)["number"] = 0; }), VIZ_E_CONFIG_INVALID},
      {"six values expected", edited([](Json &d) { d["tuning"]["hp_value"].erase(0); }),
       VIZ_E_CONFIG_INVALID},
      {"nested 100,000 deep in a value",
       [&] {
         std::string text = edited([&](Json &d) { last_repository(d)["numpts"] = 424242; });
         // The brackets replace a placeholder in the finished text, so the test never has to build
         // a document this deep. A parser that recursed for each bracket could exhaust the stack
         // here.
         text.replace(text.find("424242"), 6, std::string(100000, '[') + std::string(100000, ']'));
         return text;
       }(),
       VIZ_E_CONFIG_INVALID},
      {"repository status 99", edited([&](Json &d) { last_repository(d)["repository_status"] = 99; }),
       VIZ_E_CONFIG_INVALID},
      {"repository status -1", edited([&](Json &d) { last_repository(d)["repository_status"] = -1; }),
       VIZ_E_CONFIG_INVALID},
      {"max_filesets -5", edited([](Json &d) { d["tuning"]["max_filesets"] = -5; }), VIZ_E_CONFIG_INVALID},
      {"bounded_fileset_count -1", edited([](Json &d) { d["tuning"]["bounded_fileset_count"] = -1; }),
       VIZ_E_CONFIG_INVALID},
      {"too many repositories", edited([](Json &d) {
         d["repositories"] = Json::array();
         // 32768 is one past the largest int16_t. The objects are empty and would be invalid if
         // read, so the LIMIT status shows that the count is checked first.
         for (int i = 0; i < 32768; ++i) d["repositories"].push_back(Json::object());
       }),
       VIZ_E_LIMIT},
  };
  for (const Case &c : cases) {
    write_file(c.text);
    EXPECT_EQ(LoadFromConfigIntoVIRAvizOdoze(), c.status) << c.what;
    // Here the counters must match as well: a refused load may not leave even a trace of a change.
    expect_same_image(before, image(), /*ignore_counters=*/false);
  }
  write_file(good);
  // The file grows to 268435457 bytes, one over the limit. The added zero bytes would make the
  // text unparsable, so INVALID rather than CORRUPT shows that the size is judged before parsing.
  std::filesystem::resize_file(file(), (std::uintmax_t{256} << 20) + 1);  // sparse: never read
  EXPECT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_E_CONFIG_INVALID) << "over 256 MiB";
  std::filesystem::remove(file());
  EXPECT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_E_CONFIG_MISSING);
  expect_same_image(before, image(), false);
  // The text ends in a backslash, a quote and a brace, all escaped in the file. A nesting check
  // that lost track of the escapes would take the string as ended too early. This load does change
  // the store.
  write_file(edited([](Json &d) { d["tuning"]["hp_text_1"] = std::string(40, '[') + "\\\"{"; }));
  EXPECT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_OK) << "brackets in a text are no nesting";
  write_file(good);
  EXPECT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_OK) << "the unchanged file still loads";
}

// The file names repositories, paths and values for every user of the
// home: one a member could have written, a link, or a FIFO is not loaded
// (and never waited for); the store stays as it was.
TEST_F(Config, AFileThatAnotherUserCouldHaveWrittenIsNotLoaded) {
  populate();
  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  ASSERT_EQ(std::filesystem::status(file()).permissions(), std::filesystem::perms(0640));
  Json doc = Json::parse(read_file());
  // The emptied list makes a wrong acceptance visible twice, in the status and in the image.
  doc["repositories"] = Json::array();  // a well-formed file that would empty the store
  const std::string good = doc.dump(1);
  const StoreImage before = image();
  const std::filesystem::path elsewhere = home_.path() / "elsewhere.json";
  const bool root = share_home(home_.path());
  const struct {
    const char *what;
    std::function<void()> make;
  } cases[] = {
      {"writable by the group",
       [&] {
         write_file(good);
         std::filesystem::permissions(file(), std::filesystem::perms(0660));
       }},
      {"a link to a good file",
       [&] {
         // The target has good content and an accepted mode, which leaves the link itself as the
         // only reason to refuse.
         std::ofstream(elsewhere) << good;
         std::filesystem::permissions(elsewhere, std::filesystem::perms(0640));
         std::filesystem::create_symlink(elsewhere, file());
       }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(file().c_str(), 0640), 0); }},
      {"a member's",
       [&] {
         const std::string path = file().string();
         ASSERT_EQ(as_member([&] {
                     std::ofstream(path) << good;
                     // The mode is the accepted 0640, so only the owner differs from a file that
                     // loads.
                     return chmod(path.c_str(), 0640) == 0 ? 0 : 1;
                   }),
                   0);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "a member's" && !root) continue;  // needs a second user
    // The name must be free before each case, since creating a link or a FIFO fails on an existing
    // one. Removing a link leaves its target, hence the separate removal below.
    std::filesystem::remove(file());
    c.make();
    EXPECT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_E_CONFIG_UNTRUSTED);
    expect_same_image(before, image(), false);
    std::filesystem::remove(file());
    std::filesystem::remove(elsewhere);
  }
}

TEST_F(Config, SavingIntoAVanishedDirectoryFails) {
  add_repository("r");
  const auto moved = home_.path().string() + ".moved";
  std::filesystem::rename(home_.path(), moved);  // the open store keeps working
  // With the directory gone there is nowhere to create the file, and nothing to load either, so
  // the two calls report different errors.
  EXPECT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_E_CONFIG_WRITE);
  EXPECT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_E_CONFIG_MISSING);
  EXPECT_STREQ(header(1).name, "r");
  std::filesystem::rename(moved, home_.path());
  EXPECT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
}

TEST_F(Config, LimitsOfTheSixteenBitIndexesHoldAfterALoad) {
  add_repository("last");
  add_fileset(1, "/l/");
  ASSERT_EQ(SaveVIRAvizOdozeToConfig(), VIZ_OK);
  Json doc = Json::parse(read_file());
  // New numbers continue after the highest in use, so a single repository numbered 32767 exhausts
  // them although the lower ones are free.
  doc["repositories"][0]["number"] = 32767;
  // 32767 copies of the file set, spliced in as text (quicker than a
  // document of 32767 objects).
  const std::string one = doc["repositories"][0]["filesets"][0].dump();
  doc["repositories"][0]["filesets"] = Json::array();
  std::string text = doc.dump();
  std::string many;
  many.reserve((one.size() + 1) * 32767);
  for (int k = 0; k < 32767; ++k) many += (k == 0 ? "" : ",") + one;
  // The compact dump writes the emptied list as exactly these 13 characters; an indented dump
  // would put a space after the colon and the search would miss.
  text.replace(text.find("\"filesets\":[]"), 13, "\"filesets\":[" + many + "]");
  write_file(text);
  ASSERT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_OK);
  EXPECT_EQ(header(1).fileset_count, 32767);
  int16_t index = 0, number = 0;
  EXPECT_EQ(AddVIRAvizOdozeOneRepository("more", 3, &index, &number), VIZ_E_LIMIT)
      << "number 32767 is taken: no number is left";
  EXPECT_EQ(AddVIRAvizOdozeOneFileSet(1, &number, &index), VIZ_E_LIMIT) << "32767 file sets in the store";
  // Removing the last file set frees both its number and its index, and the next addition gets
  // 32767 for each: the limit is the highest value usable, not one beyond it.
  EXPECT_EQ(DeleteVIRAvizOdozeOneFileSetForOneRepository(1, 32767), VIZ_OK);
  EXPECT_EQ(AddVIRAvizOdozeOneFileSet(1, &number, &index), VIZ_OK);
  EXPECT_EQ(number, 32767);
  EXPECT_EQ(index, 32767);

  // One more than fits is refused before the entries are read.
  doc["repositories"][0]["filesets"] = Json::array();
  for (int k = 0; k < 32768; ++k) doc["repositories"][0]["filesets"].push_back(Json::object());
  write_file(doc.dump());
  EXPECT_EQ(LoadFromConfigIntoVIRAvizOdoze(), VIZ_E_LIMIT);
  // The count from the earlier load is still there, so the refused one replaced nothing.
  EXPECT_EQ(header(1).fileset_count, 32767);
}

}  // namespace
}  // namespace quill::testing
