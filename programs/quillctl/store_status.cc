// store_status.cc - the stores' own status tables.
#include "store_status.h"

#include <array>
#include <string_view>

#include "mirtal_status.h"
#include "viravizodoze_status.h"

namespace quillctl {
namespace {

// Finds the name and sentence of a status in the tables of two stores and prefixes the sentence
// with the store it came from. The admin store answers through its own lookup functions, while the
// record database's names are listed here and its sentence is fetched once a code has matched. The
// two lookups share no state.
struct Name {
  int16_t code;
  std::string_view name;
};

// The names of mirtal_status.h; its sentences come from mirtal_status_text.
constexpr std::array kDatabaseNames{
    Name{MIRTAL_E_NOT_FOUND, "MIRTAL_E_NOT_FOUND"},
    Name{MIRTAL_E_RECORD_EXISTS, "MIRTAL_E_RECORD_EXISTS"},
    Name{MIRTAL_E_ARGUMENT, "MIRTAL_E_ARGUMENT"},
    Name{MIRTAL_E_FIELD, "MIRTAL_E_FIELD"},
    Name{MIRTAL_E_FIELD_UNDECLARED, "MIRTAL_E_FIELD_UNDECLARED"},
    Name{MIRTAL_E_FIELD_TYPE, "MIRTAL_E_FIELD_TYPE"},
    Name{MIRTAL_E_FIELD_OCCURRENCE, "MIRTAL_E_FIELD_OCCURRENCE"},
    Name{MIRTAL_E_FIELD_READ_ONLY, "MIRTAL_E_FIELD_READ_ONLY"},
    Name{MIRTAL_E_NO_REPEAT_AREA, "MIRTAL_E_NO_REPEAT_AREA"},
    Name{MIRTAL_E_RANGE, "MIRTAL_E_RANGE"},
    Name{MIRTAL_E_IN_USE, "MIRTAL_E_IN_USE"},
    Name{MIRTAL_E_PERMISSION, "MIRTAL_E_PERMISSION"},
    Name{MIRTAL_E_TIME, "MIRTAL_E_TIME"},
    Name{MIRTAL_E_OPEN, "MIRTAL_E_OPEN"},
    Name{MIRTAL_E_FORMAT, "MIRTAL_E_FORMAT"},
    Name{MIRTAL_E_BUSY, "MIRTAL_E_BUSY"},
    Name{MIRTAL_E_DATABASE, "MIRTAL_E_DATABASE"},
    Name{MIRTAL_E_NO_MEMORY, "MIRTAL_E_NO_MEMORY"},
};

}  // namespace

std::optional<StatusText> admin_store_status_text(int32_t status) {
  const char *name = VIRAvizOdozeStatusName(status);
  const char *text = VIRAvizOdozeStatusText(status);
  // Zero gives nothing even if the table names it. Both pointers are tested before use, because a
  // std::string must not be built from null.
  if (name == nullptr || text == nullptr || status == 0) return std::nullopt;
  return StatusText{name, std::string("admin store: ") + text};
}

std::optional<StatusText> record_database_status_text(int32_t status) {
  // The 16-bit code widens with its sign in the comparison, so a code of -5 matches status -5 but
  // not 65531, the same bits read as unsigned.
  for (const Name &n : kDatabaseNames)
    if (n.code == status)
      return StatusText{std::string(n.name), std::string("record database: ") + mirtal_status_text(n.code)};
  return std::nullopt;
}

}  // namespace quillctl
