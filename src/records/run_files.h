#pragma once

// The files of a run, kept with the unit table: what each file is to the run, so that no file the run
// reads is one it replaces and no two outputs of different roles share a file; and the outputs that
// are written to temporary files beside their names, put in place when the run ends and removed
// when a signal ends it.
//
// Files are told apart by device and inode where they exist, and by their resolved path (the real
// path of the directory and the name, after symbolic links) where they do not yet. Only regular
// files and names not yet taken are kept: devices, FIFOs and the like are neither read twice nor
// replaced.

constexpr int MAXFILES = 65536;  // files one run keeps track of

// What a file is to the run. Outputs of one unit may be written again under one name (the later file
// stays); any other two uses of one file collide.
struct FileUse {
  const char* role;    // "the report", "the data file of motion 2": the use, as messages name it
  bool output = false;
  bool whole = false;  // output: put in place only once complete; otherwise kept as far as it was written
  const char* advice = "";  // output: what to do when its name is taken (a literal: it is kept as it is)
  const char* lost = "";    // output: what a failed placement leaves behind (a literal too)
};

// How an output was opened.
struct OutputFile {
  int fd = -1;
  int entry = -1;         // its entry among the run's files; -1 when it is not kept
  bool truncate = false;  // written directly over a regular file: the first record cuts it off
};

// Opens an output of unit `unit` for `use`: a report (not `whole`) that is the same open file as
// standard output or standard error through that descriptor; otherwise through a temporary file
// beside the file the name resolves to when that can be made, else directly (devices, FIFOs, a file
// with other hard links or mounted on its own, another user's file, a directory where no temporary
// file can be made). A name already in another use ends the run with one message naming both uses.
// Returns false with the cause in `error` when the file cannot be opened.
bool OpenOutputFile(const char* name, int unit, const FileUse& use, OutputFile* out, char* error, int errorSize);

// Records an input the run has opened as descriptor `fd`, after `CheckInputName` passed. `shown` is
// how messages name it.
void KeepInputFile(int fd, const char* shown, const FileUse& use);

// Checks a name the run is about to read against the outputs it writes: one that is, or will be, an
// output's file ends the run (and that output is not put in place, so the file stays as it was).
void CheckInputName(const char* name, const FileUse& use);

// True when the output must not be put in place (its name turned out to be a file the run reads):
// what is still buffered for it is not written either.
bool OutputDiscarded(int entry);

// The output's descriptor has been closed: its temporary file is complete (`complete`) and waits to
// be put in place, replacing an earlier one of the same name; or it is not, and a whole output is
// then dropped.
void FinishOutputFile(int entry, bool complete);

// At the end of the run: every complete output is renamed onto its name, whole outputs first, and
// every other temporary file removed. A rename that fails is reported on standard error; the status
// then becomes 1. Returns the status the run ends with; the run's files are forgotten.
int PlaceOutputFiles(int status);

// Removes every temporary file of the run. Safe in a signal handler.
void RemoveTemporaryFiles();

// Holds SIGINT, SIGTERM and SIGHUP while the run's files change, so that a signal never finds them
// half recorded; calls nest. PlaceOutputFiles holds them for good; a run that goes on after it (an
// exit handler of a test) releases them once.
void HoldStopSignals(bool hold);
