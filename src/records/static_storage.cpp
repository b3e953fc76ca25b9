#include "static_storage.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

// Where the linker begins the zero-initialised storage.
extern "C" char __bss_start[];

void PrefaultStaticStorage() {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(__bss_start) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(std::min(UnitsLargeStorage(), FilesLargeStorage(), std::less<>()));
  // Only the layout described: the large arrays after the rest, a few hundred kilobytes before them.
  if (end <= begin || end - begin > (std::uintptr_t{4} << 20)) return;
  // An older system refuses the advice; the pages are then made as they are first written.
  madvise(reinterpret_cast<void*>(begin), (end - begin) & ~(page - 1), MADV_POPULATE_WRITE);
}
