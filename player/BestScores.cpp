#include "player/BestScores.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <utility>

namespace kz {
namespace {

constexpr const char* kHeader = "krushing-zeru best scores 1";
using Key = std::pair<bool, int32_t>;  // launch style, game type
using Table = std::map<Key, int32_t>;

void Warn(const std::string& what) { std::fprintf(stderr, "krushing-zeru: %s\n", what.c_str()); }

std::string ErrnoText() { return std::strerror(errno); }

#ifdef _WIN32
int MakeFolder(const std::string& path) { return ::_mkdir(path.c_str()); }
int FlushToDisk(int fd) { return ::_commit(fd); }
int ProcessId() { return ::_getpid(); }
// Windows' rename refuses an existing target; this one replaces it, written through to the disk.
int ReplaceFile(const std::string& from, const std::string& to) {
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    errno = EACCES;
    return -1;
}
// A new file of its own beside `path`, opened for writing; its name is left in `name`.
int CreateTemporary(const std::string& path, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path + ".new-" + std::to_string(ProcessId()) + "-" + std::to_string(attempt);
        int fd = ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
// Holds the lock file's whole range while the returned handle is open.
void* LockExclusive(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    OVERLAPPED whole{};
    ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    return h;
}
void Unlock(void* lock) {
    if (lock) ::CloseHandle(static_cast<HANDLE>(lock));
}
void FlushFolder(const std::string&) {}  // NTFS journals the rename itself
#else
int MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755); }
int FlushToDisk(int fd) { return ::fsync(fd); }
int ProcessId() { return ::getpid(); }
int ReplaceFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }
int CreateTemporary(const std::string& path, std::string& name) {
    name = path + ".new-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd >= 0) ::fchmod(fd, 0644);
    return fd;
}
// The lock file is never followed through a link: a link there is removed and a file of our own made.
void* LockExclusive(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0 && errno == ELOOP && ::unlink(path.c_str()) == 0)
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
}
void Unlock(void* lock) {
    if (lock) ::close(static_cast<int>(reinterpret_cast<intptr_t>(lock) - 1));  // releases the lock
}
// So that the rename itself survives a power cut.
void FlushFolder(const std::string& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
#endif

// Makes `path` and its parents; true when it is a folder afterwards.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty() && MakeFolder(part) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ParseInt(std::string_view s, int32_t& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// The whole file, strictly: the header line, then one "style type score" line per kind, each kind
// once. Blank lines and a CR before each line's end (a Windows editor's) are allowed; anything else
// makes the file corrupt.
bool Parse(const std::string& text, Table& table) {
    std::istringstream in(text);
    std::string line;
    auto next = [&] {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    if (!next() || line != kHeader) return false;
    while (next()) {
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string style, type, score, extra;
        if (!(fields >> style >> type >> score) || (fields >> extra)) return false;
        int32_t t = 0, s = 0;
        if ((style != "launch" && style != "classic") || !ParseInt(type, t) || t < 1 || t > 9 || !ParseInt(score, s))
            return false;
        if (!table.emplace(Key{style == "launch", t}, s).second) return false;
    }
    return in.eof();
}

std::string Format(const Table& table) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [key, score] : table)
        out += std::string(key.first ? "launch" : "classic") + " " + std::to_string(key.second) + " " +
               std::to_string(score) + "\n";
    return out;
}

enum class Read { kAbsent, kText, kUnreadable, kNotAFile };

// Reads the file into `text`. Never waits on it: a FIFO or a device there is not a file (opened
// without blocking and refused), nor is a link (not followed). kUnreadable: it is a file, but
// cannot be read now (no permission, an I/O error). One far larger than any best-score file reads
// as no text.
Read ReadFile(const std::string& path, std::string& text) {
#ifdef _WIN32
    int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
#endif
    if (fd < 0) {
        if (errno == ENOENT) return Read::kAbsent;
#ifdef ELOOP
        if (errno == ELOOP) return Read::kNotAFile;
#endif
        return Read::kUnreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Read::kUnreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Read::kNotAFile;
    }
    Read result = Read::kText;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = Read::kUnreadable;
            break;
        }
        if (text.size() > (1 << 20)) {  // a best-score file is a few hundred bytes: not one
            text.clear();
            break;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

// Moves a file that cannot be used out of the way, under a name that says when and why.
void SetAside(const std::string& path, const std::string& why) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::string aside = path + ".unreadable-" + stamp + "-" + std::to_string(ProcessId());
    if (::rename(path.c_str(), aside.c_str()) == 0) {
        Warn("the best scores file " + path + " " + why + "; set aside as " + aside);
    } else {
        Warn("the best scores file " + path + " " + why + " and could not be set aside: " + ErrnoText());
    }
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file in one step: a temporary file beside it, flushed to the disk, renamed over it,
// and the folder flushed so that the rename itself survives a power cut.
bool WriteAtomically(const std::string& folder, const std::string& path, const std::string& text) {
    std::string temp;
    int fd = CreateTemporary(path, temp);
    if (fd < 0) {
        Warn("cannot save the best scores in " + folder + ": " + ErrnoText());
        return false;
    }
    bool ok = WriteAll(fd, text) && FlushToDisk(fd) == 0;
    int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ReplaceFile(temp, path) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = saved;
        Warn("cannot save the best scores in " + path + ": " + ErrnoText());
        return false;
    }
    FlushFolder(folder);
    return true;
}

}  // namespace

BestScores::Outcome BestScores::Record(bool launchStyle, int32_t gameType, int32_t score) {
    Outcome outcome;
    if (folder_.empty() || !MakeFolders(folder_)) {
        Warn("cannot keep best scores: no data folder" + (folder_.empty() ? std::string() : " " + folder_));
        return outcome;
    }
    // One game at a time reads, compares and writes; another copy ending now waits its turn.
    void* lock = LockExclusive(folder_ + "/best-scores.lock");

    Table table;
    std::string text;
    const std::string path = FilePath();
    switch (ReadFile(path, text)) {
        case Read::kAbsent: break;
        case Read::kText:
            if (!Parse(text, table)) {
                table.clear();
                SetAside(path, "cannot be read");
            }
            break;
        case Read::kNotAFile: SetAside(path, "is not a file"); break;
        case Read::kUnreadable:
            // Perhaps only for now (permissions, a failing disk): the scores in it are left as they are.
            Warn("cannot read the best scores in " + path + ": " + ErrnoText() + "; this score is not kept");
            Unlock(lock);
            return outcome;
    }
    outcome.known = true;
    const Key key{launchStyle, gameType};
    if (auto it = table.find(key); it != table.end()) outcome.previous = it->second;
    outcome.newBest = !outcome.previous || score > *outcome.previous;
    if (outcome.newBest) {
        table[key] = score;
        outcome.saved = WriteAtomically(folder_, path, Format(table));
    }
    Unlock(lock);
    return outcome;
}

std::string BestScoreSentence(const BestScores::Outcome& outcome) {
    if (!outcome.known) return {};
    if (outcome.newBest) return outcome.saved ? "New best score!" : std::string();
    return "Your best score for this style and game type is " + std::to_string(*outcome.previous) + " points.";
}

}  // namespace kz
