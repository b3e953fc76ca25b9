#include <csignal>
#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "run.h"

#ifndef KORVAB_VERSION
#define KORVAB_VERSION "unknown"
#endif
#ifndef KORVAB_GUIDE
#define KORVAB_GUIDE "docs/guide.md"
#endif

namespace {

void Usage() {
  std::printf(
      "Usage: korvab [DECK [REPORT]]\n"
      "       korvab --help | --version\n"
      "\n"
      "Computes the elastic response spectra of the strong-motion accelerograms described by the\n"
      "input deck DECK and writes the paged report to REPORT. A name that is missing or blank is asked\n"
      "for on the console. The standard period set is read from FREQ.DAT in the current directory.\n"
      "\n"
      "Exit status: 0 normal end; 1 fatal input/output failure; 2 input error or refused input.\n"
      "\n"
      "The user guide (the deck card by card, the report, every message): %s\n",
      KORVAB_GUIDE);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      Usage();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("korvab %s\n", KORVAB_VERSION);
      return 0;
    }
  }
  // A closed pipe on standard output is a write error like any other, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  int status = RUN_KORVAB(argc, argv);
  EndRun(status);
}
