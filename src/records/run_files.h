#pragma once

// The files of a run, kept with the unit table: what each file is to the run, so that no file the run
// reads is one it replaces and no two outputs of different roles share a file; and the outputs that
// are written to temporary files beside their names, put in place when the run ends and removed
// when a signal ends it. An output whose own write fails never replaces an earlier file of its name.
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
  const char* kind = "";    // output: what an earlier file of its name is, in a message ("report")
  int motion = 0;           // a spectral data file: the motion it belongs to
};

// How an output was opened.
struct OutputFile {
  int fd = -1;
  int entry = -1;         // its entry among the run's files; -1 when it is not kept
  bool truncate = false;  // written directly over a regular file: the first record cuts it off
  int inPlace = -1;       // written directly (a device, a FIFO, a file with other links): its place
                          // among those a stop signal names as incomplete; -1 for none
};

// Opens an output of unit `unit` for `use`: a report (not `whole`) that is the same open file as
// standard output or standard error through that descriptor; otherwise through a temporary file
// beside the file the name resolves to when that can be made, else directly (devices, FIFOs, a file
// with other hard links or mounted on its own, another user's file, a directory where no temporary
// file can be made). The temporary file is `.NAME.korvab-XXXXXX`, or `.korvab-XXXXXX` where that
// name would be too long; an output that is not `whole` (the report, the CSV table) stays open to the
// end of the run and is made without a name (O_TMPFILE) where the file system allows it, so that
// nothing of it is left when the process is killed. A name already in another use ends the run with
// one message naming both uses. Returns false with the cause in `error` when the file cannot be
// opened.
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

// A write of the output's own (or the close of its descriptor) failed with `code`: it will not
// replace an earlier file of its name.
void OutputWriteFailed(int entry, int code);

// The output's descriptor has been closed: its temporary file is complete (`complete`) and waits to
// be put in place, replacing an earlier one of the same name; or it is not, and a whole output is
// then dropped. An output whose own write failed is dropped too when a file of its name was there
// before, and put in place as far as it was written (unless `whole`) when none was.
void FinishOutputFile(int entry, bool complete);

// The output written in place at `slot` (OutputFile::inPlace) is closed: complete, or not.
void FinishInPlace(int slot, bool complete);

// For the message of a fatal stop: when the stop is the failure of an output's own write, what that
// leaves ("; the earlier report is kept; the data files of motions 1 to 3 were replaced", "; it was
// written in place and is incomplete"), appended to `line` of `size` bytes. Otherwise nothing.
void DescribeFailedOutput(char* line, int size);

// At the end of the run: every complete output is renamed onto its name, whole outputs first, and
// every other temporary file removed. An output whose write failed as the run ended (the report's
// last bytes), and a rename that fails, are reported on standard error; the status then becomes 1.
// Returns the status the run ends with; the run's files are forgotten.
int PlaceOutputFiles(int status);

// Removes every temporary file of the run. Safe in a signal handler.
void RemoveTemporaryFiles();

// Writes to descriptor `fd` the outputs being written in place that a stop leaves incomplete: "r.lst,
// the report, was written in place and is incomplete" (several joined by "and"). False, writing
// nothing, when there is none. Safe in a signal handler.
bool WriteIncompleteOutputs(int fd);

// Holds the stop signals (StopSignals in fatal.h) while the run's files change, so that a signal
// never finds them half recorded; calls nest. PlaceOutputFiles holds them for good; a run that goes
// on after it (an exit handler of a test) releases them once.
void HoldStopSignals(bool hold);
