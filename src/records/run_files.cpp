#include "run_files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fatal.h"

namespace {

constexpr int TEXT_SIZE = 16 << 20;   // names and roles of the run's files
constexpr char TEMP_MARK[] = ".korvab-";
constexpr int SUFFIX = 6;             // the characters mkstemp fills in
constexpr int TEMP_PATH = PATH_MAX + 32;

struct RunFile {
  int unit = 0;          // the unit that uses it: outputs of one unit may share a name
  bool output = false;
  bool whole = false;
  int role = 0, advice = 0, lost = 0, shown = 0;  // offsets into TEXT; 0 is the empty text
  int path = 0;          // the resolved path; 0 when it is told apart by identity alone
  bool known = false;    // device and inode hold the identity of a regular file
  dev_t device = 0;
  ino_t inode = 0;
  bool discarded = false;         // an output that must not be put in place
  char writing[SUFFIX + 1] = {};  // temporary file being written ("" none)
  char pending[SUFFIX + 1] = {};  // complete temporary file waiting to be put in place ("" none)
};

RunFile FILES[MAXFILES];
volatile sig_atomic_t COUNT = 0;
char TEXT[TEXT_SIZE];
int TEXT_USED = 1;  // TEXT[0] is the empty text
int HELD = 0;

struct Held {
  Held() { HoldStopSignals(true); }
  ~Held() { HoldStopSignals(false); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};
char SIGNAL_PATH[TEMP_PATH];  // the handler's own buffer

// A file as a name finds it: its identity when it is a regular file, its resolved path when that
// can be formed.
struct Key {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool hasPath = false;
  char path[PATH_MAX] = {};
};

int Keep(const char* text) {
  if (!text || !*text) return 0;
  const int n = static_cast<int>(std::strlen(text)) + 1;
  if (TEXT_USED + n > TEXT_SIZE) FatalStop("more file names than one run can keep track of");
  std::memcpy(TEXT + TEXT_USED, text, static_cast<std::size_t>(n));
  TEXT_USED += n;
  return TEXT_USED - n;
}

void Copy(char* out, int& n, const char* text) {
  for (; *text && n < TEMP_PATH - 1; ++text) out[n++] = *text;
}

// DIR/.BASE.korvab-SUFFIX beside the file at `path`. Safe in a signal handler.
void TempPath(const char* path, const char* suffix, char* out) {
  int n = 0;
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  for (const char* p = path; p < base && n < TEMP_PATH - 1; ++p) out[n++] = *p;
  out[n++] = '.';
  Copy(out, n, base);
  Copy(out, n, TEMP_MARK);
  Copy(out, n, suffix);
  out[n] = '\0';
}

void RemoveTemp(const RunFile& f, char* suffix) {
  if (!suffix[0]) return;
  char temp[TEMP_PATH];
  TempPath(TEXT + f.path, suffix, temp);
  unlink(temp);
  suffix[0] = '\0';
}

// The path a name resolves to: symbolic links followed, then the real path of its directory and its
// last part. False when no such path can be formed (a directory that does not exist).
bool ResolvePath(const char* name, char (&out)[PATH_MAX]) {
  if (realpath(name, out)) return true;
  if (std::strlen(name) >= PATH_MAX) return false;
  // The name is new, or a link to a file that does not exist yet: follow the links by hand.
  char current[PATH_MAX];
  std::strcpy(current, name);
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t n = readlink(current, target, sizeof target - 1);
    if (n < 0) break;
    target[n] = '\0';
    char* slash = std::strrchr(current, '/');
    const std::size_t dir = (target[0] != '/' && slash) ? static_cast<std::size_t>(slash - current + 1) : 0;
    if (dir + static_cast<std::size_t>(n) >= PATH_MAX) return false;
    std::memcpy(current + dir, target, static_cast<std::size_t>(n) + 1);
  }
  char* slash = std::strrchr(current, '/');
  const char* base = slash ? slash + 1 : current;
  if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) return false;
  char dir[PATH_MAX];
  if (!slash) {
    std::strcpy(dir, ".");
  } else if (slash == current) {
    std::strcpy(dir, "/");
  } else {
    *slash = '\0';
    std::strcpy(dir, current);
  }
  char real[PATH_MAX];
  if (!realpath(dir, real)) return false;
  const std::size_t r = std::strlen(real), b = std::strlen(base);
  const bool root = r == 1;
  if (r + 1 + b >= PATH_MAX) return false;
  std::memcpy(out, real, r);
  std::size_t k = r;
  if (!root) out[k++] = '/';
  std::memcpy(out + k, base, b + 1);
  return true;
}

bool SameFile(const RunFile& f, const Key& key) {
  if (f.known && key.known && f.device == key.device && f.inode == key.inode) return true;
  return key.hasPath && f.path != 0 && std::strcmp(TEXT + f.path, key.path) == 0;
}

// The file another use already holds, or -1. `same` receives the entry of this very use of the file
// (an input read again, an output of the same unit written again), or -1.
int Conflict(const Key& key, int unit, bool output, int* same) {
  *same = -1;
  for (int i = 0; i < COUNT; ++i) {
    const RunFile& f = FILES[i];
    if (f.discarded || !SameFile(f, key)) continue;
    if (output ? (f.output && f.unit == unit) : !f.output) {
      *same = i;
      continue;
    }
    if (output || f.output) return i;
  }
  return -1;
}

[[noreturn]] void CollisionStop(int held, const char* name, const FileUse& use) {
  RunFile& f = FILES[held];
  if (use.output) {
    FatalStop("%s: %s would overwrite %s %s; %s", name, use.role, TEXT + f.role, TEXT + f.shown, use.advice);
  }
  // The output is not put in place, so the file the run was to read stays as it is.
  f.discarded = true;
  FatalStop("%s: %s is %s %s, which the run replaces; %s", name, use.role, TEXT + f.role, TEXT + f.shown,
            TEXT + f.advice);
}

int AddFile(const Key& key, int unit, const char* shown, const FileUse& use) {
  if (COUNT >= MAXFILES) FatalStop("more than %d files in one run", MAXFILES);
  RunFile& f = FILES[COUNT];
  f = RunFile{};
  f.unit = unit;
  f.output = use.output;
  f.whole = use.whole;
  f.role = Keep(use.role);
  f.advice = Keep(use.advice);
  f.lost = Keep(use.lost);
  f.shown = Keep(shown);
  f.path = key.hasPath ? Keep(key.path) : 0;
  f.known = key.known;
  f.device = key.device;
  f.inode = key.inode;
  COUNT = COUNT + 1;
  return COUNT - 1;
}

void KeyOfName(const char* name, Key& key) {
  struct stat st {};
  if (stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
    key.known = true;
    key.device = st.st_dev;
    key.inode = st.st_ino;
  }
  key.hasPath = ResolvePath(name, key.path);
}

mode_t CreationMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A temporary file beside the file at `path`; its suffix goes to `suffix`. -1 when none can be made.
int MakeTemp(const char* path, char (&suffix)[SUFFIX + 1]) {
  char temp[TEMP_PATH];
  TempPath(path, "XXXXXX", temp);
  if (std::strlen(temp) >= PATH_MAX) return -1;
  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) return -1;
  std::memcpy(suffix, temp + std::strlen(temp) - SUFFIX, SUFFIX + 1);
  return fd;
}

void Cause(char* error, int size, int code) {
  if (error && size > 0) {
    const char* text = code == ENOENT ? "no such file" : std::strerror(code);
    std::strncpy(error, text, static_cast<std::size_t>(size) - 1);
    error[size - 1] = '\0';
  }
}

}  // namespace

void HoldStopSignals(bool hold) {
  if (hold ? HELD++ > 0 : --HELD > 0) return;
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

bool OpenOutputFile(const char* name, int unit, const FileUse& use, OutputFile* out, char* error,
                    int errorSize) {
  *out = OutputFile{};
  struct stat st {};
  const bool exists = stat(name, &st) == 0;
  Key key;
  KeyOfName(name, key);
  int same = -1;
  const int held = Conflict(key, unit, true, &same);
  if (held >= 0) CollisionStop(held, name, use);

  // The same open file as standard output or standard error: one descriptor, one file offset.
  int through = -1;
  for (int fd : {1, 2}) {
    struct stat s {};
    if (through < 0 && exists && fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino) through = fd;
  }

  const Held held_;
  int fd = -1;
  bool direct = true;
  char suffix[SUFFIX + 1] = {};
  if (through >= 0) {
    fd = fcntl(through, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
      Cause(error, errorSize, errno);
      return false;
    }
  } else {
    do {
      fd = open(name, O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != ENOENT) {
      Cause(error, errorSize, errno);
      return false;
    }
    struct stat now {};
    const bool fresh = fd < 0;
    if (!fresh && fstat(fd, &now) != 0) now.st_mode = 0;
    const bool replaceable = fresh || (S_ISREG(now.st_mode) && now.st_nlink == 1);
    int temp = replaceable && key.hasPath ? MakeTemp(key.path, suffix) : -1;
    // The new file takes the place of an old one with its owner and permission bits; one whose owner
    // the run cannot give it (another user's file) is written in place, as the old one stays.
    if (temp >= 0 && !fresh && fchown(temp, now.st_uid, now.st_gid) != 0) {
      char path[TEMP_PATH];
      TempPath(key.path, suffix, path);
      unlink(path);
      close(temp);
      temp = -1;
    }
    if (temp >= 0) {
      fchmod(temp, fresh ? CreationMode() : now.st_mode & 07777);
      if (!fresh) close(fd);
      fd = temp;
      direct = false;
    } else if (fresh) {
      do {
        fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) {
        Cause(error, errorSize, errno);
        return false;
      }
      if (fstat(fd, &now) != 0) now.st_mode = 0;
    }
    if (direct) {
      out->truncate = S_ISREG(now.st_mode);
      key.known = S_ISREG(now.st_mode);
      key.device = now.st_dev;
      key.inode = now.st_ino;
      if (!S_ISREG(now.st_mode)) key.hasPath = false;  // a device or FIFO is written as it is
    }
  }
  out->fd = fd;
  if (!key.known && !key.hasPath) return true;
  if (same < 0) same = AddFile(key, unit, name, use);
  RunFile& f = FILES[same];
  f.role = Keep(use.role);  // the latest use names it
  RemoveTemp(f, f.writing);
  if (direct) {
    // Written in place: an earlier complete file of the name would replace these bytes at the end.
    RemoveTemp(f, f.pending);
  } else {
    std::memcpy(f.writing, suffix, sizeof suffix);
  }
  out->entry = same;
  return true;
}

void CheckInputName(const char* name, const FileUse& use) {
  Key key;
  KeyOfName(name, key);
  int same = -1;
  const int held = Conflict(key, 0, false, &same);
  if (held >= 0) CollisionStop(held, name, use);
}

void KeepInputFile(int fd, const char* shown, const FileUse& use) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  Key key;
  key.known = true;
  key.device = st.st_dev;
  key.inode = st.st_ino;
  int same = -1;
  const int held = Conflict(key, 0, false, &same);
  if (held >= 0) CollisionStop(held, shown, use);
  if (same >= 0) return;
  const Held held_;
  AddFile(key, 0, shown, use);
}

void FinishOutputFile(int entry, bool complete) {
  if (entry < 0 || entry >= COUNT) return;
  RunFile& f = FILES[entry];
  if (!f.writing[0]) return;
  const Held held_;
  if ((complete || !f.whole) && !f.discarded) {
    RemoveTemp(f, f.pending);
    std::memcpy(f.pending, f.writing, sizeof f.pending);
    f.writing[0] = '\0';
  } else {
    RemoveTemp(f, f.writing);
  }
}

int PlaceOutputFiles(int status) {
  // Held to the end: a signal now would find some files in place and others not.
  HoldStopSignals(true);
  for (const bool whole : {true, false}) {
    for (int i = 0; i < COUNT; ++i) {
      RunFile& f = FILES[i];
      if (!f.output || f.whole != whole) continue;
      RemoveTemp(f, f.writing);
      if (!f.pending[0]) continue;
      if (f.discarded) {
        RemoveTemp(f, f.pending);
        continue;
      }
      char temp[TEMP_PATH];
      TempPath(TEXT + f.path, f.pending, temp);
      if (rename(temp, TEXT + f.path) == 0) continue;
      const int code = errno;
      status = 1;
      if (f.whole) {
        unlink(temp);
        ErrorMessage("%s: %s could not be put in place: %s; %s", TEXT + f.shown, TEXT + f.role, std::strerror(code),
                     TEXT + f.lost);
      } else {
        ErrorMessage("%s: %s could not be put in place: %s; it is kept as %s", TEXT + f.shown, TEXT + f.role,
                     std::strerror(code), temp);
      }
    }
  }
  COUNT = 0;
  TEXT_USED = 1;
  return status;
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < COUNT; ++i) {
    const RunFile& f = FILES[i];
    for (const char* suffix : {f.writing, f.pending}) {
      if (!suffix[0]) continue;
      TempPath(TEXT + f.path, suffix, SIGNAL_PATH);
      unlink(SIGNAL_PATH);
    }
  }
}
