// guarded_buffer.h - a buffer of exactly n bytes followed by a page that
// cannot be read, so that a read past its end faults at once.
#ifndef QUILL_TESTS_SUPPORT_GUARDED_BUFFER_H
#define QUILL_TESTS_SUPPORT_GUARDED_BUFFER_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace quill::testing {

class GuardedBuffer {
 public:
  // `size` bytes of `fill`; the byte after the last one is unmapped.
  explicit GuardedBuffer(size_t size, char fill = 'a') : size_(size) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    pages_ = (size + page_ - 1) / page_ + 1;
    void *map = mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<char *>(map);
    if (mprotect(base_ + (pages_ - 1) * page_, page_, PROT_NONE) != 0) throw std::runtime_error("mprotect");
    data_ = base_ + (pages_ - 1) * page_ - size;
    std::memset(data_, fill, size);
  }
  ~GuardedBuffer() { munmap(base_, pages_ * page_); }
  GuardedBuffer(const GuardedBuffer &) = delete;
  GuardedBuffer &operator=(const GuardedBuffer &) = delete;

  char *data() { return data_; }
  size_t size() const { return size_; }

 private:
  size_t size_, page_, pages_;
  char *base_, *data_;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_GUARDED_BUFFER_H
