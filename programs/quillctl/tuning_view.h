// tuning_view.h - the tuning record as a table, as JSON, and by field name.
#ifndef QUILLCTL_TUNING_VIEW_H
#define QUILLCTL_TUNING_VIEW_H

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "quillapi/quillapi.h"

namespace quillctl {

// How a field of TuningParameters is held.  kWord16: an int32 of the
// record of which the admin store keeps the low 16 bits, so only values of
// -32768 to 32767 are taken.
enum class FieldType { kInt32, kInt16, kWord16, kReal, kText };

// One field that `tuning set` may change, by the name of the record field.
struct TuningField {
  std::string_view name;  // "max_queue_size"
  FieldType type;
  std::size_t offset;     // in TuningParameters
  std::string_view unit;  // "entries", "" for plain values
};

// Every settable field: the max_, min_ and default_ fields of the ten
// parameters, max_filesets, bounded_fileset_count and the carried values
// hp_text_1, hp_text_2, hp_word_1, hp_word_2, hp_value_1 .. hp_value_6.
std::span<const TuningField> tuning_fields();

// The field of that name, or null.
const TuningField *find_tuning_field(std::string_view name);

// Reads a field as text ("1000", "80", "some text").
std::string get_field_text(const TuningParameters &t, const TuningField &f);

// Parses `text` for `f` and stores it into `t`.  Returns an empty string on
// success, else a sentence saying why the text is not a value of the field.
std::string set_field_text(TuningParameters &t, const TuningField &f, std::string_view text);

// The limits as an aligned table (parameter, unit, minimum, maximum,
// default), then the single fields.
void print_tuning_table(const TuningParameters &t, std::ostream &out);

// The whole record as one JSON document (see `tuning show --help`).
Json tuning_json(const TuningParameters &t);

}  // namespace quillctl

#endif  // QUILLCTL_TUNING_VIEW_H
