#include "run_files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "fatal.h"
#include "static_storage.h"

namespace {

constexpr int TEXT_SIZE = 32 << 20;  // names, directories and roles of the run's files
constexpr int MAXDIRS = MAXFILES;    // distinct directories of the run's files
constexpr int BUCKETS = 2 * MAXFILES;
constexpr char TEMP_MARK[] = ".korvab-";
constexpr int SUFFIX = 6;  // the characters mkstemp fills in
constexpr int TEMP_PATH = PATH_MAX + 32;
constexpr int MAXINPLACE = 8;  // outputs written in place at once that a stop signal names
constexpr int INPLACE_ROLE = 64;

// A file of the run. Its resolved path is the directory DIRS[dir] and the name `base`; a file told
// apart by identity alone has no path (dir -1).
struct RunFile {
  int unit = 0;  // the unit that uses it: outputs of one unit may share a name
  bool output = false;
  bool whole = false;
  int role = 0, shown = 0;  // offsets into TEXT; 0 is the empty text
  const char* advice = "";
  const char* lost = "";
  const char* kind = "";
  int motion = 0;
  int dir = -1, base = 0;
  bool known = false;  // device and inode hold the identity of a regular file
  dev_t device = 0;
  ino_t inode = 0;
  bool discarded = false;         // an output that must not be put in place
  bool shortTemp = false;         // its temporary files are DIR/.korvab-SUFFIX: the long name does not fit
  bool existed = false;           // output: a file of its name was there when it was last opened
  bool inPlace = false;           // output: written directly over its file, which it cannot keep
  bool told = false;              // its failed write has been described in a message
  int failure = 0;                // output: the cause (errno) of a write of its own that failed; 0 none
  char writing[SUFFIX + 1] = {};  // temporary file being written ("" none)
  char pending[SUFFIX + 1] = {};  // complete temporary file waiting to be put in place ("" none)
  int unnamed = -1;               // or a temporary file without a name (O_TMPFILE): its descriptor
  bool unnamedPending = false;    // which is complete and waits to be put in place
  int nextById = 0, nextByPath = 0;  // the next entry in its hash chains, plus one; 0 ends a chain
};

// The tables, reserved when the first file is looked up (ReserveTables). The entries are made as
// they are added.
struct Tables {
  alignas(RunFile) unsigned char files[sizeof(RunFile) * MAXFILES];
  int dirs[MAXDIRS];
  int byId[BUCKETS], byPath[BUCKETS], dirBucket[BUCKETS];
  int dirNext[MAXDIRS];
  char text[TEXT_SIZE];
};
RunFile* FILES = nullptr;
volatile sig_atomic_t COUNT = 0;
int* DIRS = nullptr;  // offsets into TEXT
int DIR_COUNT = 0;
// Heads of the hash chains: an entry (or directory) plus one; 0 for none, so that the tables start empty.
int* BY_ID = nullptr;
int* BY_PATH = nullptr;
int* DIR_BUCKET = nullptr;
int* DIR_NEXT = nullptr;
char* TEXT = nullptr;
int TEXT_USED = 1;  // TEXT[0] is the empty text
int HELD = 0;
sigset_t OUTER_MASK;
char SIGNAL_PATH[TEMP_PATH];  // the handler's own buffer

// An output written in place while the run goes on: a stop signal names it as incomplete.
struct InPlaceOutput {
  volatile sig_atomic_t state = 0;  // 0 free, 1 being written, 2 ended before it was complete
  char shown[PATH_MAX] = {};
  char role[INPLACE_ROLE] = {};
};
InPlaceOutput IN_PLACE[MAXINPLACE];

struct Held {
  Held() { HoldStopSignals(true); }
  ~Held() { HoldStopSignals(false); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// A file as a name finds it: its identity when it is a regular file, its resolved path (directory and
// name) when that can be formed.
struct Key {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool hasPath = false;
  char dir[PATH_MAX] = {};
  char base[PATH_MAX] = {};
};

void ReserveTables() {
  auto* t = static_cast<Tables*>(ReserveLargeStorage(sizeof(Tables)));
  DIRS = t->dirs;
  BY_ID = t->byId;
  BY_PATH = t->byPath;
  DIR_BUCKET = t->dirBucket;
  DIR_NEXT = t->dirNext;
  TEXT = t->text;
  FILES = reinterpret_cast<RunFile*>(t->files);
}

unsigned Hash(const char* text, unsigned h = 2166136261u) {
  for (; *text; ++text) h = (h ^ static_cast<unsigned char>(*text)) * 16777619u;
  return h;
}
unsigned IdBucket(dev_t device, ino_t inode) {
  const unsigned long long k = (static_cast<unsigned long long>(device) * 0x9e3779b97f4a7c15ull) ^ inode;
  return static_cast<unsigned>((k * 0xff51afd7ed558ccdull) >> 40) % BUCKETS;
}
unsigned PathBucket(int dir, const char* base) { return Hash(base, static_cast<unsigned>(dir) * 2654435761u) % BUCKETS; }

int Keep(const char* text) {
  if (!text || !*text) return 0;
  const int n = static_cast<int>(std::strlen(text)) + 1;
  if (TEXT_USED + n > TEXT_SIZE) FatalStop("more file names than one run can keep track of");
  std::memcpy(TEXT + TEXT_USED, text, static_cast<std::size_t>(n));
  TEXT_USED += n;
  return TEXT_USED - n;
}

// The index of a directory among the run's, or -1 when it is new and `add` is false.
int DirIndex(const char* dir, bool add) {
  const unsigned b = Hash(dir) % BUCKETS;
  for (int d = DIR_BUCKET[b] - 1; d >= 0; d = DIR_NEXT[d] - 1) {
    if (std::strcmp(TEXT + DIRS[d], dir) == 0) return d;
  }
  if (!add) return -1;
  if (DIR_COUNT >= MAXDIRS) FatalStop("more than %d directories in one run", MAXDIRS);
  DIRS[DIR_COUNT] = Keep(dir);
  DIR_NEXT[DIR_COUNT] = DIR_BUCKET[b];
  DIR_BUCKET[b] = DIR_COUNT + 1;
  return DIR_COUNT++;
}

void Copy(char* out, int& n, const char* text) {
  for (; *text && n < TEMP_PATH - 1; ++text) out[n++] = *text;
}

// DIR/.BASE.korvab-SUFFIX, or DIR/.korvab-SUFFIX when `brief`. Safe in a signal handler.
void TempPath(const char* dir, const char* base, bool brief, const char* suffix, char* out) {
  int n = 0;
  Copy(out, n, dir);
  if (n == 0 || out[n - 1] != '/') out[n++] = '/';
  if (!brief) {
    out[n++] = '.';
    Copy(out, n, base);
  }
  Copy(out, n, TEMP_MARK);
  Copy(out, n, suffix);
  out[n] = '\0';
}

void TempOf(const RunFile& f, const char* suffix, char* out) {
  TempPath(TEXT + DIRS[f.dir], TEXT + f.base, f.shortTemp, suffix, out);
}

void RemoveTemp(const RunFile& f, char* suffix) {
  if (!suffix[0]) return;
  char temp[TEMP_PATH];
  TempOf(f, suffix, temp);
  unlink(temp);
  suffix[0] = '\0';
}

// An unnamed temporary file vanishes with its last descriptor.
void RemoveUnnamed(RunFile& f) {
  if (f.unnamed >= 0) close(f.unnamed);
  f.unnamed = -1;
  f.unnamedPending = false;
}

bool Writing(const RunFile& f) { return f.writing[0] || (f.unnamed >= 0 && !f.unnamedPending); }
bool Pending(const RunFile& f) { return f.pending[0] || f.unnamedPending; }

// An output whose own write failed leaves an earlier file of its name as it was, unless an earlier
// complete file of this run waits to replace it anyway.
bool KeepsEarlier(const RunFile& f) { return f.failure && f.existed && !f.inPlace && !f.discarded && !Pending(f); }

// The path a name resolves to: symbolic links followed, then the real path of its directory, and its
// last part. False when no such path can be formed (a directory that does not exist).
bool ResolvePath(const char* name, Key& key) {
  char current[PATH_MAX];
  if (!realpath(name, current)) {
    if (std::strlen(name) >= PATH_MAX) return false;
    // The name is new, or a link to a file that does not exist yet: follow the links by hand.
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
  if (!realpath(dir, key.dir)) return false;
  std::strcpy(key.base, base);
  key.hasPath = true;
  return true;
}

void KeyOfName(const char* name, Key& key) {
  struct stat st {};
  if (stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
    key.known = true;
    key.device = st.st_dev;
    key.inode = st.st_ino;
  }
  ResolvePath(name, key);
}

// The file another use already holds, or -1. `same` receives the entry of this very use of the file
// (an input read again, an output of the same unit written again), or -1.
int Conflict(const Key& key, int unit, bool output, int* same) {
  if (!FILES) ReserveTables();  // every file of the run is looked up here before it is kept
  *same = -1;
  const int dir = key.hasPath ? DirIndex(key.dir, false) : -1;
  int held = -1;
  auto consider = [&](int i) {
    const RunFile& f = FILES[i];
    if (f.discarded || held >= 0) return;
    if (output ? (f.output && f.unit == unit) : !f.output) {
      *same = i;
    } else if (output || f.output) {
      held = i;
    }
  };
  if (key.known) {
    for (int i = BY_ID[IdBucket(key.device, key.inode)] - 1; i >= 0; i = FILES[i].nextById - 1) {
      if (FILES[i].known && FILES[i].device == key.device && FILES[i].inode == key.inode) consider(i);
    }
  }
  if (dir >= 0) {
    for (int i = BY_PATH[PathBucket(dir, key.base)] - 1; i >= 0; i = FILES[i].nextByPath - 1) {
      if (FILES[i].dir == dir && std::strcmp(TEXT + FILES[i].base, key.base) == 0) consider(i);
    }
  }
  return held;
}

[[noreturn]] void CollisionStop(int held, const char* name, const FileUse& use) {
  RunFile& f = FILES[held];
  if (use.output) {
    FatalStop("%s: %s would overwrite %s %s; %s", name, use.role, TEXT + f.role, TEXT + f.shown, use.advice);
  }
  // The output is not put in place, so the file the run was to read stays as it is.
  f.discarded = true;
  FatalStop("%s: %s is %s %s, which the run replaces; %s", name, use.role, TEXT + f.role, TEXT + f.shown, f.advice);
}

int AddFile(const Key& key, int unit, const char* shown, const FileUse& use) {
  if (COUNT >= MAXFILES) FatalStop("more than %d files in one run", MAXFILES);
  RunFile f;
  f.unit = unit;
  f.output = use.output;
  f.whole = use.whole;
  f.role = Keep(use.role);
  f.advice = use.advice;
  f.lost = use.lost;
  f.kind = use.kind;
  f.motion = use.motion;
  f.shown = Keep(shown);
  if (key.hasPath) {
    f.dir = DirIndex(key.dir, true);
    f.base = Keep(key.base);
  }
  f.known = key.known;
  f.device = key.device;
  f.inode = key.inode;
  const int i = COUNT;
  if (f.known) {
    const unsigned b = IdBucket(f.device, f.inode);
    f.nextById = BY_ID[b];
    BY_ID[b] = i + 1;
  }
  if (f.dir >= 0) {
    const unsigned b = PathBucket(f.dir, key.base);
    f.nextByPath = BY_PATH[b];
    BY_PATH[b] = i + 1;
  }
  new (&FILES[i]) RunFile(f);
  COUNT = i + 1;
  return i;
}

mode_t CreationMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A temporary file beside the file `base` in `dir`; its suffix goes to `suffix`. When the long name
// does not fit (a name of 255 characters, a path at the system's limit), the short one is made and
// `brief` set. -1 when none can be made.
int MakeTemp(const char* dir, const char* base, bool& brief, char (&suffix)[SUFFIX + 1]) {
  char temp[TEMP_PATH];
  for (const bool form : {false, true}) {
    if (brief && !form) continue;
    TempPath(dir, base, form, "XXXXXX", temp);
    int fd = -1;
    if (std::strlen(temp) < PATH_MAX) fd = mkostemp(temp, O_CLOEXEC);
    if (fd >= 0) {
      brief = form;
      std::memcpy(suffix, temp + std::strlen(temp) - SUFFIX, SUFFIX + 1);
      return fd;
    }
    if (std::strlen(temp) < PATH_MAX && errno != ENAMETOOLONG) return -1;
  }
  return -1;
}

// A temporary file without a name in `dir`, or -1 where the file system has none.
int MakeUnnamed(const char* dir) {
  int fd;
  do {
    fd = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Gives the unnamed temporary file of `f` a temporary name beside its file, its suffix to `suffix`:
// a link where the system makes one, else a copy. False, with errno set, when neither can be made.
bool NameUnnamed(RunFile& f, char (&suffix)[SUFFIX + 1]) {
  static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  char temp[TEMP_PATH], proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", f.unnamed);
  unsigned long long seed = static_cast<unsigned long long>(getpid()) * 0x9e3779b97f4a7c15ull ^
                            reinterpret_cast<std::uintptr_t>(&f) ^ static_cast<unsigned long long>(time(nullptr));
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (int k = 0; k < SUFFIX; ++k) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      suffix[k] = LETTERS[(seed >> 33) % (sizeof LETTERS - 1)];
    }
    suffix[SUFFIX] = '\0';
    TempOf(f, suffix, temp);
    if (std::strlen(temp) >= PATH_MAX && !f.shortTemp) {
      f.shortTemp = true;
      TempOf(f, suffix, temp);
    }
    // AT_EMPTY_PATH needs a privilege; the link of /proc does not.
    if (linkat(f.unnamed, "", AT_FDCWD, temp, AT_EMPTY_PATH) == 0 ||
        linkat(AT_FDCWD, proc, AT_FDCWD, temp, AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno == ENAMETOOLONG && !f.shortTemp) {
      f.shortTemp = true;
      --attempt;
      continue;
    }
    break;
  }
  // No link (no /proc, no privilege): the bytes are copied into a named temporary file.
  struct stat st {};
  const int fd = fstat(f.unnamed, &st) == 0 ? MakeTemp(TEXT + DIRS[f.dir], TEXT + f.base, f.shortTemp, suffix) : -1;
  if (fd < 0) return false;
  bool ok = fchmod(fd, st.st_mode & 07777) == 0;
  if (ok && (st.st_uid != geteuid() || st.st_gid != getegid())) ok = fchown(fd, st.st_uid, st.st_gid) == 0;
  char buffer[1 << 16];
  for (off_t at = 0; ok;) {
    const ssize_t n = pread(f.unnamed, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = write(fd, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
    at += n;
  }
  int code = errno;
  if (close(fd) != 0 && ok) {
    code = errno;
    ok = false;
  }
  if (!ok) {
    RemoveTemp(f, suffix);
    errno = code;
  }
  return ok;
}

// True when the file is mounted on its own (a bind mount of a single file): a rename onto it fails.
bool MountedOnItsOwn(const Key& key, int fd) {
  struct statx file {}, dir {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &file) != 0 ||
      statx(AT_FDCWD, key.dir, 0, STATX_MNT_ID, &dir) != 0) {
    return false;
  }
  return (file.stx_mask & STATX_MNT_ID) && (dir.stx_mask & STATX_MNT_ID) && file.stx_mnt_id != dir.stx_mnt_id;
}

void Cause(char* error, int size, int code) {
  if (error && size > 0) {
    const char* text = code == ENOENT ? "no such file" : std::strerror(code);
    std::strncpy(error, text, static_cast<std::size_t>(size) - 1);
    error[size - 1] = '\0';
  }
}

int OpenWriting(const char* name, int flags) {
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Records an output written in place for the message of a stop signal; its slot, or -1.
int StartInPlace(const char* shown, const char* role) {
  for (int k = 0; k < MAXINPLACE; ++k) {
    InPlaceOutput& p = IN_PLACE[k];
    if (p.state != 0) continue;
    std::snprintf(p.shown, sizeof p.shown, "%s", shown);
    std::snprintf(p.role, sizeof p.role, "%s", role);
    p.state = 1;
    return k;
  }
  return -1;
}

void WriteText(int fd, const char* text) {
  if (fd == 2) SendHeldOutput();
  for (std::size_t n = std::strlen(text); n > 0;) {
    const ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

void HoldStopSignals(bool hold) {
  if (hold ? HELD++ > 0 : --HELD > 0) return;
  if (hold) {
    static const sigset_t set = [] {
      sigset_t stops;
      StopSignals(&stops);
      return stops;
    }();
    sigprocmask(SIG_BLOCK, &set, &OUTER_MASK);
  } else {
    sigprocmask(SIG_SETMASK, &OUTER_MASK, nullptr);
  }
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

  // A report that is the same open file as standard output or standard error: one descriptor, one
  // file offset.
  int through = -1;
  for (int fd : {1, 2}) {
    struct stat s {};
    if (!use.whole && through < 0 && exists && fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino) {
      through = fd;
    }
  }

  // The opens may wait (a FIFO without a reader), so that a signal must still end the run here.
  int fd = -1;
  struct stat now {};
  bool fresh = false;
  if (through >= 0) {
    fd = fcntl(through, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
      Cause(error, errorSize, errno);
      return false;
    }
    now = st;
  } else {
    fd = OpenWriting(name, O_WRONLY);
    if (fd < 0 && errno != ENOENT) {
      Cause(error, errorSize, errno);
      return false;
    }
    fresh = fd < 0;
    if (!fresh && fstat(fd, &now) != 0) now.st_mode = 0;
  }
  const bool replaceable = through < 0 && key.hasPath &&
                           (fresh || (S_ISREG(now.st_mode) && now.st_nlink == 1 && !MountedOnItsOwn(key, fd)));
  if (!replaceable && fresh) {
    fd = OpenWriting(name, O_WRONLY | O_CREAT);
    if (fd < 0) {
      Cause(error, errorSize, errno);
      return false;
    }
    if (fstat(fd, &now) != 0) now.st_mode = 0;
  }
  if (!S_ISREG(now.st_mode) && !replaceable) {
    // A device, FIFO or terminal is written as it is, and is no file of the run's. The null device
    // has nothing to be incomplete.
    out->fd = fd;
    const bool null = S_ISCHR(now.st_mode) && major(now.st_rdev) == 1 && minor(now.st_rdev) == 3;
    if (!null) out->inPlace = StartInPlace(name, use.role);
    return true;
  }
  if (!replaceable) {
    key.known = true;
    key.device = now.st_dev;
    key.inode = now.st_ino;
  }

  // From here until the file is recorded a signal must wait, so that it never misses a temporary file.
  const Held held_;
  if (same < 0) {
    same = AddFile(key, unit, name, use);
  } else if (std::strcmp(TEXT + FILES[same].role, use.role) != 0) {
    FILES[same].role = Keep(use.role);  // the latest use names it
  }
  RunFile& f = FILES[same];
  RemoveTemp(f, f.writing);
  if (!f.unnamedPending) RemoveUnnamed(f);
  f.existed = !fresh;
  f.failure = 0;
  f.told = false;
  char suffix[SUFFIX + 1] = {};
  int temp = -1;
  bool unnamed = false;
  if (replaceable && !use.whole) {
    temp = MakeUnnamed(TEXT + DIRS[f.dir]);
    unnamed = temp >= 0;
  }
  if (replaceable && temp < 0) temp = MakeTemp(TEXT + DIRS[f.dir], TEXT + f.base, f.shortTemp, suffix);
  // The new file takes the place of an old one with its owner and permission bits; one whose owner
  // the run cannot give it (another user's file) is written in place, as the old one stays.
  if (temp >= 0 && !fresh && fchown(temp, now.st_uid, now.st_gid) != 0) {
    if (!unnamed) {
      char path[TEMP_PATH];
      TempOf(f, suffix, path);
      unlink(path);
    }
    close(temp);
    temp = -1;
  }
  if (temp >= 0) {
    fchmod(temp, fresh ? CreationMode() : now.st_mode & 07777);
    if (!fresh) close(fd);
    if (unnamed) {
      // The unit writes and closes a descriptor of its own; this one keeps the file until it is named.
      RemoveUnnamed(f);
      f.unnamed = temp;
      fd = fcntl(temp, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) {
        Cause(error, errorSize, errno);
        RemoveUnnamed(f);
        return false;
      }
    } else {
      fd = temp;
      std::memcpy(f.writing, suffix, sizeof suffix);
    }
    f.inPlace = false;
  } else {
    if (fresh) {
      fd = OpenWriting(name, O_WRONLY | O_CREAT);
      if (fd < 0) {
        Cause(error, errorSize, errno);
        return false;
      }
    }
    // Written in place: an earlier complete file of the name would replace these bytes at the end.
    RemoveTemp(f, f.pending);
    RemoveUnnamed(f);
    f.inPlace = true;
    out->truncate = through < 0;
    out->inPlace = StartInPlace(name, use.role);
  }
  out->fd = fd;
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

bool OutputDiscarded(int entry) { return entry >= 0 && entry < COUNT && FILES[entry].discarded; }

void OutputWriteFailed(int entry, int code) {
  if (entry < 0 || entry >= COUNT || FILES[entry].failure) return;
  FILES[entry].failure = code ? code : EIO;
}

void FinishOutputFile(int entry, bool complete) {
  if (entry < 0 || entry >= COUNT) return;
  RunFile& f = FILES[entry];
  if (!Writing(f)) return;
  const Held held_;
  const bool keep = (complete || !f.whole) && !f.discarded && !KeepsEarlier(f);
  if (keep) {
    RemoveTemp(f, f.pending);
    if (f.writing[0]) {
      if (f.unnamed >= 0) RemoveUnnamed(f);
      std::memcpy(f.pending, f.writing, sizeof f.pending);
      f.writing[0] = '\0';
    } else {
      f.unnamedPending = true;
    }
  } else {
    RemoveTemp(f, f.writing);
    if (!f.unnamedPending) RemoveUnnamed(f);
  }
}

void FinishInPlace(int slot, bool complete) {
  if (slot < 0 || slot >= MAXINPLACE) return;
  IN_PLACE[slot].state = complete ? 0 : 2;
}

namespace {

// "; the data files of motions 1 to 3 were replaced": the spectral data files the run puts in place
// beside an earlier report it keeps. Nothing when there is none.
void DescribeDataFilesPlaced(char* out, int size) {
  int count = 0, first = 0, last = 0;
  for (int i = 0; i < COUNT; ++i) {
    const RunFile& f = FILES[i];
    if (!f.output || !f.whole || f.motion <= 0 || f.discarded || !Pending(f)) continue;
    first = count == 0 || f.motion < first ? f.motion : first;
    last = f.motion > last ? f.motion : last;
    ++count;
  }
  if (count == 1) {
    std::snprintf(out, size, "; the data file of motion %d was replaced", first);
  } else if (count > 1 && first == last) {
    std::snprintf(out, size, "; the data files of motion %d were replaced", first);
  } else if (count > 1) {
    std::snprintf(out, size, "; the data files of motions %d to %d were replaced", first, last);
  } else if (size > 0) {
    out[0] = '\0';
  }
}

// What the failed write of `f` leaves: "; the earlier report is kept ...", "; it was written in place
// and is incomplete", or nothing (a new file, put in place as far as it was written unless whole).
void DescribeFailure(const RunFile& f, char* out, int size) {
  if (size > 0) out[0] = '\0';
  if (f.inPlace) {
    std::snprintf(out, size, "; it was written in place and is incomplete");
  } else if (KeepsEarlier(f)) {
    const int n = std::snprintf(out, size, "; the earlier %s is kept", f.kind);
    if (!f.whole && n >= 0 && n < size) DescribeDataFilesPlaced(out + n, size - n);
  }
}

}  // namespace

void DescribeFailedOutput(char* line, int size) {
  for (int i = COUNT - 1; i >= 0; --i) {
    RunFile& f = FILES[i];
    if (!f.output || !f.failure || f.told) continue;
    f.told = true;
    const int n = static_cast<int>(std::strlen(line));
    if (n < size) DescribeFailure(f, line + n, size - n);
    return;
  }
}

int PlaceOutputFiles(int status) {
  // Held to the end: a signal now would find some files in place and others not.
  HoldStopSignals(true);
  // An output whose write failed as the run ended, after the stop's own message.
  for (int i = 0; i < COUNT; ++i) {
    RunFile& f = FILES[i];
    if (!f.output || !f.failure || f.told) continue;
    f.told = true;
    status = 1;
    char what[600];
    DescribeFailure(f, what, sizeof what);
    const bool whole = KeepsEarlier(f) || f.whole;
    ErrorMessage("%s: %s could not be written%s: %s%s", TEXT + f.shown, TEXT + f.role, whole ? "" : " in full",
                 std::strerror(f.failure), what);
  }
  for (const bool whole : {true, false}) {
    for (int i = 0; i < COUNT; ++i) {
      RunFile& f = FILES[i];
      if (!f.output || f.whole != whole) continue;
      RemoveTemp(f, f.writing);
      if (!f.unnamedPending) RemoveUnnamed(f);
      if (!Pending(f)) continue;
      if (f.discarded) {
        RemoveTemp(f, f.pending);
        RemoveUnnamed(f);
        continue;
      }
      int code = 0;
      if (f.unnamedPending) {
        // Named beside its file, then renamed at once.
        if (!NameUnnamed(f, f.pending)) {
          code = errno;
          f.pending[0] = '\0';
        }
        RemoveUnnamed(f);
      }
      char temp[TEMP_PATH], path[TEMP_PATH];
      TempOf(f, f.pending, temp);
      std::snprintf(path, sizeof path, "%s/%s", TEXT + DIRS[f.dir], TEXT + f.base);
      if (code == 0 && rename(temp, path) == 0) {
        f.pending[0] = '\0';
        continue;
      }
      if (code == 0) code = errno;
      status = 1;
      if (f.whole || !f.pending[0]) {
        RemoveTemp(f, f.pending);
        ErrorMessage("%s: %s could not be put in place: %s; %s", TEXT + f.shown, TEXT + f.role, std::strerror(code),
                     f.whole ? f.lost : "what was written of it is lost");
      } else {
        ErrorMessage("%s: %s could not be put in place: %s; it is kept as %s", TEXT + f.shown, TEXT + f.role,
                     std::strerror(code), temp);
        f.pending[0] = '\0';
      }
    }
  }
  // The chains emptied entry by entry: the run's files, not the whole tables.
  for (int i = 0; i < COUNT; ++i) {
    const RunFile& f = FILES[i];
    if (f.known) BY_ID[IdBucket(f.device, f.inode)] = 0;
    if (f.dir >= 0) BY_PATH[PathBucket(f.dir, TEXT + f.base)] = 0;
  }
  for (int d = 0; d < DIR_COUNT; ++d) DIR_BUCKET[Hash(TEXT + DIRS[d]) % BUCKETS] = 0;
  COUNT = 0;
  DIR_COUNT = 0;
  TEXT_USED = 1;
  for (auto& p : IN_PLACE) p.state = 0;
  return status;
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < COUNT; ++i) {
    const RunFile& f = FILES[i];
    for (const char* suffix : {f.writing, f.pending}) {
      if (!suffix[0]) continue;
      TempPath(TEXT + DIRS[f.dir], TEXT + f.base, f.shortTemp, suffix, SIGNAL_PATH);
      unlink(SIGNAL_PATH);
    }
  }
}

bool WriteIncompleteOutputs(int fd) {
  int count = 0;
  for (const auto& p : IN_PLACE) count += p.state != 0;
  if (count == 0) return false;
  int k = 0;
  for (const auto& p : IN_PLACE) {
    if (p.state == 0) continue;
    if (k > 0) WriteText(fd, k == count - 1 ? " and " : ", ");
    WriteText(fd, p.role);
    WriteText(fd, " ");
    WriteText(fd, p.shown);
    ++k;
  }
  WriteText(fd, count == 1 ? " was written in place and is incomplete" : " were written in place and are incomplete");
  return true;
}
