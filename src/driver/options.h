#pragma once

#include <string>
#include <vector>

#include "option_table.h"

// What korvab's command line asks for.
struct CommandLine {
  enum class Stop { None, Help, Version, BadUsage };
  Stop stop = Stop::None;          // why the command ends without a run, if it does
  std::string message;             // for BadUsage: what is wrong, the line before the usage line
  int threads = 0;                 // 1 to 1024; 0: neither --threads nor KORVAB_THREADS gives one
  std::string csv;                 // the CSV table's file; empty: none
  std::vector<std::string> names;  // the deck and the report as given, at most two (the others are ignored)
};

// The options, wherever they stand until a lone "--": an argument that begins with "--" is an option,
// every other one a name. An option's value is the next argument whatever it is, or joined by "=";
// the last of a repeated option counts; the first bad argument ends the parse, as --help and
// --version do where they stand. `threadsVariable` is KORVAB_THREADS (null or empty: unset), read
// only when the command line gives no count.
CommandLine ParseCommandLine(int argc, const char* const* argv, const char* threadsVariable);

// korvab's options, in the order of the usage line and the help.
const OptionTable& KorvabOptions();

// The line bad usage prints after its message and --help begins with.
const std::string& KorvabUsageLine();

// A thread count from 1 to 1024, with blanks (spaces, tabs) before and after it allowed, or 0 when
// the text is not one.
int ThreadCount(const char* text);
