// Preloaded into the program: counts the calls of malloc, calloc, realloc
// and posix_memalign (operator new goes through malloc) and writes the
// count to the file MALLOC_COUNT_FILE names when the process ends, which
// the board does with _exit.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<long> calls{0};

void write_count() {
  const char* path = std::getenv("MALLOC_COUNT_FILE");
  if (path == nullptr) return;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%ld\n", calls.load());
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  if (write(fd, text, static_cast<size_t>(n)) < 0) {
    // Nothing to do: the test then finds no count.
  }
  close(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  ++calls;
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  ++calls;
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  ++calls;
  return __libc_realloc(pointer, size);
}

int posix_memalign(void** pointer, size_t alignment, size_t size) {
  ++calls;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *pointer = p;
  return 0;
}

__attribute__((destructor)) static void at_exit() { write_count(); }

void _exit(int status) {
  write_count();
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}
}
