#pragma once

#include <string>
#include <vector>

// An output of the command put in place once complete: a regular file (or a new name) is written to
// a temporary file beside it and renamed onto it, keeping its permission bits, a symbolic link's
// target replaced; anything else (a device, a FIFO, a file with other hard links) is written
// directly. A signal that stops the command removes the temporary files. An empty name is standard
// output.
class CommandOutput {
 public:
  CommandOutput() = default;
  ~CommandOutput();  // removes a temporary file not committed
  CommandOutput(const CommandOutput&) = delete;
  CommandOutput& operator=(const CommandOutput&) = delete;

  bool Open(const std::string& name, std::string& error);
  bool Write(const std::string& bytes, std::string& error);
  bool Commit(std::string& error);
  // The temporary file's name, for a writer that writes a whole file by name; empty when direct.
  const std::string& TemporaryName() const { return temporary_; }
  // Puts a temporary file written by name in place (see TemporaryName).
  bool CommitWritten(std::string& error);

 private:
  std::string name_, target_, temporary_;
  int fd_ = -1;
  int slot_ = -1;
  unsigned mode_ = 0;
};

// Whether `output` names one of `inputs` (the same file, or the same path when it does not exist yet).
bool SameFile(const std::string& output, const std::vector<std::string>& inputs);
