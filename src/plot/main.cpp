#include <cstdio>

#include "plot_command.h"

// Under LeakSanitizer: fontconfig, which cairo uses to find fonts, keeps its configuration until the
// process ends and does not free it; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) { return RunPlotCommand(argc, argv, stdout, stderr); }
