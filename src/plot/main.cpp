#include <cstdio>
#include <new>

#include "plot_command.h"
#include "static_storage.h"

// Under LeakSanitizer: fontconfig, which cairo uses to find fonts, keeps its configuration until the
// process ends and does not free it; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) try {
  return RunPlotCommand(argc, argv, stdout, stderr);
} catch (const std::bad_alloc&) {
  std::fprintf(stderr, "korvab-plot: %s\n", OUT_OF_MEMORY);
  return 1;
}
