#include "static_storage.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

// Where the linker begins the zero-initialised storage, and where the program's storage ends.
extern "C" char __bss_start[];
extern "C" char _end[];

void* ReserveLargeStorage(std::size_t bytes) {
  // Counted against the memory the system lets the process commit, as static storage is: a system
  // that cannot give it refuses it here rather than ending the process at a later first touch.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // A run touches a few pages of each array: a huge page would have the system clear two megabytes
  // for each of them. An older system refuses the advice, to the same effect where it has no huge pages.
  madvise(p, bytes, MADV_NOHUGEPAGE);
  return p;
}

void PrefaultStaticStorage() {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(__bss_start) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(_end) + page - 1) & ~(page - 1);
  // Only the layout described: a few hundred kilobytes of small arrays.
  if (end <= begin || end - begin > (std::uintptr_t{4} << 20)) return;
  // An older system refuses the advice; the pages are then made as they are first written.
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

void GrowStack() {
  constexpr std::uintptr_t DEPTH = 1 << 20;
  char* const here = static_cast<char*>(__builtin_frame_address(0));
  // The stack's top lies just above the program's name, which the system puts highest.
  const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (!name || name < here) return;
  const auto size = static_cast<std::uintptr_t>(name + std::strlen(name) + 1 - here) + DEPTH;
  rlimit stack{}, space{};
  if (getrlimit(RLIMIT_STACK, &stack) != 0 || getrlimit(RLIMIT_AS, &space) != 0) return;
  if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < size + (64 << 10)) return;
  if (space.rlim_cur != RLIM_INFINITY) {
    // Room for it: a mapping of the same size can be made.
    void* room = mmap(nullptr, DEPTH, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return;
    munmap(room, DEPTH);
  }
  // One write at that depth extends the stack's mapping to it and makes that one page; the pages
  // above are made as the run reaches them, as before.
  volatile char* const deepest = here - DEPTH;
  *deepest = 0;
}
