#pragma once

#include <cstddef>

// The record layer's large arrays (the units' buffers, the run's table of files: some fifty
// megabytes, touched only as far as a run uses them) are not static storage: each is reserved once,
// when a run first needs it, and kept until the process ends. A program that never opens a unit
// (--help, --version, bad usage) then never asks for them, and one that cannot have them gets a
// message instead of failing to start.

// Zeroed storage of `bytes` for the rest of the process, made writable as each page is first
// touched. Throws std::bad_alloc when the system refuses it (a limit on the address space, or on the
// memory it may commit); the program's entry turns that into its message and status 1. Call it
// before changing any state that its failure would leave half done.
void* ReserveLargeStorage(std::size_t bytes);

// What each program says, after its name, when memory cannot be had.
constexpr char OUT_OF_MEMORY[] =
    "out of memory: the system refused the memory asked for (a limit such as ulimit -v, or too little free memory)";

// Makes the program's zero-initialised static storage writable in one system call, for the run's
// thread to call before any other thread starts. A page that is first read maps the shared zero page,
// and the first write then replaces the mapping, which makes every processor running one of the
// program's threads at that moment drop it: on a virtual machine that takes about as long as waking a
// thread, for each of some forty pages the run writes.
void PrefaultStaticStorage();

// Grows the run's thread's stack now to a megabyte, more than a run takes (the computation keeps
// arrays of some hundred kilobytes on it), while the address space still has room for it: a stack
// that cannot grow later, under a limit on the address space, would end the process with SIGSEGV
// in the middle of a run. Left as it is when there is no room (the run's far larger storage is then
// refused with the message before the run goes deep) or the stack's own limit is lower.
void GrowStack();
