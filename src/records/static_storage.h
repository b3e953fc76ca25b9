#pragma once

// The record layer's large arrays (the units' buffers, the run's table of files) are touched only as
// far as a run uses them. They go to a section of their own, after the program's other
// zero-initialised storage, so that PrefaultStaticStorage can make that other storage writable at
// once without touching them. (Clang would give the section file contents: its builds keep them in
// place, and PrefaultStaticStorage then covers what comes before the first of them.)
#if defined(__clang__)
#define KORVAB_LARGE
#else
#define KORVAB_LARGE __attribute__((section(".lbss")))
#endif

// Makes the program's small zero-initialised storage writable in one system call, for the run's
// thread to call before any other thread starts. A page that is first read maps the shared zero page,
// and the first write then replaces the mapping, which makes every processor running one of the
// program's threads at that moment drop it: on a virtual machine that takes about as long as waking a
// thread, for each of some forty pages the run writes.
void PrefaultStaticStorage();

// The lowest of the large arrays of unit.cpp and of run_files.cpp.
const void* UnitsLargeStorage();
const void* FilesLargeStorage();
