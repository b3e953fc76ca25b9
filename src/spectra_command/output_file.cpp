/*
 * Writes output to a temporary file in the target's own directory and renames it into place, or
 * straight to the target where a rename would not do. Open chooses the way and sets the descriptor
 * and, for a temporary file, a slot. Write and Commit then follow, or another writer fills the
 * temporary file by name and CommitWritten renames it. The slot table is shared with the signal
 * handler, and a slot still held at destruction has its file removed.
 */
#include "output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The temporary files a stop signal removes: the table's, the picture's, and the three tables beside
// the table (measures, Fourier spectra, constant ductility) or a processed record's.
constexpr int SLOTS = 5;
// Fixed character arrays, so that the signal handler needs no allocation to read them; an empty
// first byte marks a free slot.
char TEMPORARY[SLOTS][PATH_MAX + 64] = {};

void RemoveTemporaries(int signal) {
  for (auto& name : TEMPORARY) {
    if (name[0]) unlink(name);
  }
  // With the default action restored, raising the signal again ends the process by that signal, so
  // its parent sees the true cause.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool SameFile(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out {};
  const bool exists = stat(output.c_str(), &out) == 0;
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(output, ec), ec);
  for (const std::string& input : inputs) {
    struct stat in {};
    // Device and inode also match links under other names; when either file cannot be examined,
    // the resolved paths are compared instead.
    if (exists && stat(input.c_str(), &in) == 0) {
      if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) return true;
    } else if (fs::weakly_canonical(fs::absolute(input, ec), ec) == resolved) {
      return true;
    }
  }
  return false;
}

CommandOutput::~CommandOutput() {
  if (fd_ > 2) close(fd_);
  if (slot_ >= 0) {
    unlink(TEMPORARY[slot_]);
    TEMPORARY[slot_][0] = '\0';
  }
}

bool CommandOutput::Open(const std::string& name, std::string& error) {
  name_ = name;
  if (name.empty()) {
    fd_ = 1;
    return true;
  }
  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  // Truncating in place keeps the inode, so other hard links see the new content; slot_ stays -1
  // and Commit only closes.
  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
    fd_ = open(name.c_str(), O_WRONLY | O_TRUNC);
    if (fd_ < 0) {
      error = name + ": cannot write: " + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(fs::absolute(name, ec), ec);
  target_ = target.string();
  std::string hidden = target.filename().string();
  hidden.append(".korvab-spectra-XXXXXX");
  hidden.insert(hidden.begin(), '.');
  const std::string pattern = (target.parent_path() / hidden).string();
  for (int s = 0; s < SLOTS && slot_ < 0; ++s) {
    if (!TEMPORARY[s][0]) slot_ = s;
  }
  if (slot_ < 0 || pattern.size() >= sizeof TEMPORARY[0]) {
    slot_ = -1;
    error = name + ": the name is too long";
    return false;
  }
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, RemoveTemporaries);
  std::snprintf(TEMPORARY[slot_], sizeof TEMPORARY[0], "%s", pattern.c_str());
  // mkstemp replaces the XXXXXX inside the slot itself, so the handler installed above finds the
  // real name.
  fd_ = mkstemp(TEMPORARY[slot_]);
  if (fd_ < 0) {
    error = name + ": cannot create a file beside it: " + std::strerror(errno);
    TEMPORARY[slot_][0] = '\0';
    slot_ = -1;
    return false;
  }
  temporary_ = TEMPORARY[slot_];
  mode_ = st.st_mode & 07777;
  if (!exists) {
    // The umask can be read only by setting it, so it is put back at once; a mask of 022 gives a
    // new file 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode_ = 0666 & ~mask;
  }
  if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0) {
    error = name + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool CommandOutput::Write(const std::string& bytes, std::string& error) {
  if (WriteAll(fd_, bytes)) return true;
  error = (name_.empty() ? std::string("standard output") : name_) + ": cannot write: " + std::strerror(errno);
  return false;
}

bool CommandOutput::Commit(std::string& error) {
  if (fd_ <= 2) return true;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    error = name_ + ": cannot write: " + std::strerror(errno);
    return false;
  }
  if (slot_ < 0) return true;
  return CommitWritten(error);
}

bool CommandOutput::CommitWritten(std::string& error) {
  if (fd_ > 2) {
    close(fd_);
    fd_ = -1;
  }
  if (slot_ < 0) return true;
  // A failed rename leaves the slot held, so the destructor still removes the file.
  if (rename(TEMPORARY[slot_], target_.c_str()) != 0) {
    error = name_ + ": cannot write: " + std::strerror(errno);
    return false;
  }
  TEMPORARY[slot_][0] = '\0';
  slot_ = -1;
  return true;
}
