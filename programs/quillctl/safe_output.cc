// safe_output.cc - escaping control characters on their way out.
#include "safe_output.h"

#include <array>
#include <streambuf>

namespace quillctl {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

void append_escaped(std::string *out, unsigned char c) {
  out->append("\\x");
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 0xf]);
}

// A buffer in front of the stream's own: on each flush the bytes are
// passed on with the stray control characters escaped.
class EscapingBuffer : public std::streambuf {
 public:
  explicit EscapingBuffer(std::streambuf *target) : target_(target) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

 protected:
  int_type overflow(int_type c) override {
    if (!flush_buffer()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return flush_buffer() && target_->pubsync() == 0 ? 0 : -1; }

 private:
  bool flush_buffer() {
    std::string out;
    out.reserve(static_cast<size_t>(pptr() - pbase()));
    for (char *p = pbase(); p < pptr(); ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (is_control(c) && c != '\n' && c != '\t' && c != '\r')
        append_escaped(&out, c);
      else
        out.push_back(*p);
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return target_->sputn(out.data(), static_cast<std::streamsize>(out.size())) ==
           static_cast<std::streamsize>(out.size());
  }

  std::streambuf *target_;
  std::array<char, 8192> buffer_{};
};

}  // namespace

std::string escape_controls(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_control(c))
      append_escaped(&out, c);
    else
      out.push_back(ch);
  }
  return out;
}

void guard_stream(std::ostream &out) {
  out.rdbuf(new EscapingBuffer(out.rdbuf()));  // lives as long as the process
}

}  // namespace quillctl
