#include "run_files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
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

// A file of the run. Its resolved path is the directory DIRS[dir] and the name `base`; a file told
// apart by identity alone has no path (dir -1).
struct RunFile {
  int unit = 0;  // the unit that uses it: outputs of one unit may share a name
  bool output = false;
  bool whole = false;
  int role = 0, shown = 0;  // offsets into TEXT; 0 is the empty text
  const char* advice = "";
  const char* lost = "";
  int dir = -1, base = 0;
  bool known = false;  // device and inode hold the identity of a regular file
  dev_t device = 0;
  ino_t inode = 0;
  bool discarded = false;         // an output that must not be put in place
  char writing[SUFFIX + 1] = {};  // temporary file being written ("" none)
  char pending[SUFFIX + 1] = {};  // complete temporary file waiting to be put in place ("" none)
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

// DIR/.BASE.korvab-SUFFIX. Safe in a signal handler.
void TempPath(const char* dir, const char* base, const char* suffix, char* out) {
  int n = 0;
  Copy(out, n, dir);
  if (n == 0 || out[n - 1] != '/') out[n++] = '/';
  out[n++] = '.';
  Copy(out, n, base);
  Copy(out, n, TEMP_MARK);
  Copy(out, n, suffix);
  out[n] = '\0';
}

void TempOf(const RunFile& f, const char* suffix, char* out) {
  TempPath(TEXT + DIRS[f.dir], TEXT + f.base, suffix, out);
}

void RemoveTemp(const RunFile& f, char* suffix) {
  if (!suffix[0]) return;
  char temp[TEMP_PATH];
  TempOf(f, suffix, temp);
  unlink(temp);
  suffix[0] = '\0';
}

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

// A temporary file beside the file `base` in `dir`; its suffix goes to `suffix`. -1 when none can be
// made.
int MakeTemp(const char* dir, const char* base, char (&suffix)[SUFFIX + 1]) {
  char temp[TEMP_PATH];
  TempPath(dir, base, "XXXXXX", temp);
  if (std::strlen(temp) >= PATH_MAX) return -1;
  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) return -1;
  std::memcpy(suffix, temp + std::strlen(temp) - SUFFIX, SUFFIX + 1);
  return fd;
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

}  // namespace

void HoldStopSignals(bool hold) {
  if (hold ? HELD++ > 0 : --HELD > 0) return;
  if (hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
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
    // A device, FIFO or terminal is written as it is, and is no file of the run's.
    out->fd = fd;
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
  char suffix[SUFFIX + 1] = {};
  int temp = replaceable ? MakeTemp(TEXT + DIRS[f.dir], TEXT + f.base, suffix) : -1;
  // The new file takes the place of an old one with its owner and permission bits; one whose owner
  // the run cannot give it (another user's file) is written in place, as the old one stays.
  if (temp >= 0 && !fresh && fchown(temp, now.st_uid, now.st_gid) != 0) {
    char path[TEMP_PATH];
    TempPath(TEXT + DIRS[f.dir], TEXT + f.base, suffix, path);
    unlink(path);
    close(temp);
    temp = -1;
  }
  if (temp >= 0) {
    fchmod(temp, fresh ? CreationMode() : now.st_mode & 07777);
    if (!fresh) close(fd);
    fd = temp;
    std::memcpy(f.writing, suffix, sizeof suffix);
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
    out->truncate = through < 0;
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
      char temp[TEMP_PATH], path[TEMP_PATH];
      TempOf(f, f.pending, temp);
      std::snprintf(path, sizeof path, "%s/%s", TEXT + DIRS[f.dir], TEXT + f.base);
      if (rename(temp, path) == 0) continue;
      const int code = errno;
      status = 1;
      if (f.whole) {
        unlink(temp);
        ErrorMessage("%s: %s could not be put in place: %s; %s", TEXT + f.shown, TEXT + f.role, std::strerror(code),
                     f.lost);
      } else {
        ErrorMessage("%s: %s could not be put in place: %s; it is kept as %s", TEXT + f.shown, TEXT + f.role,
                     std::strerror(code), temp);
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
  return status;
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < COUNT; ++i) {
    const RunFile& f = FILES[i];
    for (const char* suffix : {f.writing, f.pending}) {
      if (!suffix[0]) continue;
      TempPath(TEXT + DIRS[f.dir], TEXT + f.base, suffix, SIGNAL_PATH);
      unlink(SIGNAL_PATH);
    }
  }
}
