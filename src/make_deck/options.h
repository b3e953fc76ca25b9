#pragma once

#include <string>
#include <vector>

#include "deck_builder.h"
#include "option_table.h"
#include "record_file.h"

// What korvab-deck's command line asks for.
struct DeckCommandLine {
  enum class Stop { None, Help, BadUsage };
  Stop stop = Stop::None;          // why the command ends before reading a record, if it does
  std::string message;             // for BadUsage: what is wrong, the line before the usage line
  DeckRequest request;             // what the deck asks for
  ReadOptions read;                // how a record that does not say its step or units is read
  std::string output;              // -o's file; empty: standard output
  bool skipUnreadable = false;     // leave out the files that are not records
  std::vector<std::string> paths;  // the record files, at least one
};

// Before a lone "--" an argument that begins with "-" (not "-" alone) is an option, every other one a
// record file. An option's value is the next argument whatever it is, or joined by "=" to a long
// option; the last of a repeated option counts; the first bad argument ends the parse, as --help does
// where it stands.
DeckCommandLine ParseDeckCommandLine(int argc, const char* const* argv);

// korvab-deck's options, in the order of the usage line and the help.
const OptionTable& DeckOptions();

// The lines bad usage prints after its message and --help begins with.
const std::string& DeckUsageLine();
