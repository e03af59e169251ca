// Saving a file safely when things go wrong: a file with other hard links,
// a disk that fills up, a save ended by a signal, names and paths at the
// system's limits, and the causes given for paths the system refuses.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/FileLayer.h"
#include "core/TArchiveStream.h"
#include "core/TByteStream.h"

namespace safe_file_save_test_cpp {
namespace {

// Every write goes to the system in pieces of at most this many bytes, so
// that a hook sees a save between its pieces.
constexpr int64_t kPiece = 64 * 1024;

// A document whose bytes depend on their place and on the seed: documents
// of two seeds differ in every byte, so a mix of two is neither.
std::string Document(char seed, size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + (i * 7 + i / 4096) % 61);
    return text;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a name holds, compared byte for byte: "old", "new" or neither.
std::string Holds(const std::string& path, const std::string& oldDocument, const std::string& newDocument) {
    const std::string now = Contents(path);
    if (now == oldDocument) return "old";
    if (now == newDocument) return "new";
    return now == "<missing>" ? now : "torn (" + std::to_string(now.size()) + " bytes)";
}

void Put(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void Save(const std::string& path, const std::string& text) {
    SaveFileSafely(path, [&text](TByteStream& stream) {
        for (size_t at = 0; at < text.size(); at += kPiece)
            stream.Write(static_cast<long>(std::min<size_t>(kPiece, text.size() - at)), text.data() + at);
    });
}

// --- Hooks (plain functions: their state is static)

// At every write, what each watched name holds.
struct Watch {
    static inline std::vector<std::string> names;
    static inline std::string oldDocument, newDocument;
    static inline std::vector<std::string> torn;
};
int64_t Watching(const std::string&, int64_t, int64_t count) {
    for (const std::string& name : Watch::names) {
        const std::string held = Holds(name, Watch::oldDocument, Watch::newDocument);
        if (held != "old" && held != "new") Watch::torn.push_back(name + ": " + held);
    }
    return std::min(count, kPiece);
}

// A disk with `left` bytes free; writes past them fail with `error` after
// the part that fits, as the system's do.
struct Disk {
    static inline int64_t left = 0;
    static inline int error = ENOSPC;
};
int64_t FillingUp(const std::string&, int64_t, int64_t count) {
    if (Disk::left <= 0) return -Disk::error;
    const int64_t n = std::min({count, Disk::left, kPiece});
    Disk::left -= n;
    return n;
}

// The byte a child writes to its pipe when it reached its stop.
constexpr char kStopped = '\x01';

// At write number `stopAt`, tells the parent process through `pipe` and
// waits until a signal handler sets `signalled`.
struct Stop {
    static inline int stopAt = 0;
    static inline int calls = 0;
    static inline int pipe = -1;
    static inline volatile sig_atomic_t signalled = 0;
};
int64_t Stopping(const std::string&, int64_t, int64_t count) {
    if (++Stop::calls == Stop::stopAt) {
        if (::write(Stop::pipe, &kStopped, 1) != 1) ::_exit(90);
        while (!Stop::signalled) ::usleep(1000);
    }
    return std::min(count, kPiece);
}

// The temporary names a save wrote to.
struct Seen {
    static inline std::vector<std::string> paths;
};
int64_t Recording(const std::string& path, int64_t, int64_t count) {
    if (Seen::paths.empty() || Seen::paths.back() != path) Seen::paths.push_back(path);
    return count;
}

// --- Child processes

struct ChildEnd {
    bool stopped = false;  // it reached its stop and was sent the signals
    int status = 0;  // as waitpid gives it
    std::string said;  // what else it wrote to the pipe
};

// Runs `body` in a child process, its result the exit code. When the child
// writes kStopped to the pipe, `signals` are sent to it in turn; whatever
// else it writes is kept.
ChildEnd RunChild(const std::function<int(int pipe)>& body, const std::vector<int>& signals) {
    ChildEnd end;
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return end;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::_exit(body(fds[1]));
    }
    ::close(fds[1]);
    bool killedForHanging = false;
    for (;;) {
        pollfd wait{fds[0], POLLIN, 0};
        if (::poll(&wait, 1, 60000) <= 0) {
            ::kill(child, SIGKILL);
            killedForHanging = true;
            break;
        }
        char byte;
        const ssize_t n = ::read(fds[0], &byte, 1);
        if (n <= 0) break;
        if (byte == kStopped && !end.stopped) {
            end.stopped = true;
            for (int signal : signals) ::kill(child, signal);
        } else {
            end.said += byte;
        }
    }
    ::close(fds[0]);
    ::waitpid(child, &end.status, 0);
    EXPECT_FALSE(killedForHanging) << "the child hung";
    return end;
}

void Tell(int pipe, const std::string& text) {
    const std::string line = text + "\n";
    if (::write(pipe, line.data(), line.size()) < 0) ::_exit(91);
}

// The signals that end a program by default, as they were when it started.
void DefaultEndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::signal(signal, SIG_DFL);
        sigaddset(&set, signal);
    }
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

class SafeSave : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "pd3-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_layer_testing::SetWriteHook(nullptr);
    }
    void TearDown() override {
        file_layer_testing::SetWriteHook(nullptr);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        for (const std::string& name : Entries())
            if (name.find(".saving-") != std::string::npos) found.push_back(name);
        return found;
    }
    void RemoveTemporaries() const {
        for (const std::string& name : Temporaries()) ::unlink(Path(name).c_str());
    }

    // "doc.pd3" holding `text`, with mode 0604, and "copy.pd3" as a second
    // hard link of it when `links` is 2.
    void MakeDocument(const std::string& text, int links) const {
        ::unlink(Path("doc.pd3").c_str());
        ::unlink(Path("copy.pd3").c_str());
        Put(Path("doc.pd3"), text);
        ::chmod(Path("doc.pd3").c_str(), 0604);
        if (links > 1) {
            ASSERT_EQ(::link(Path("doc.pd3").c_str(), Path("copy.pd3").c_str()), 0);
        }
    }

    std::string dir_;
};

TEST_F(SafeSave, AHardLinkedDocumentIsReplacedUnderItsNameAndTheOtherNamesKeepTheOldOneWhole) {
    const std::string oldDocument = Document('a', 1 << 20), newDocument = Document('A', (1 << 20) + 5000);
    MakeDocument(oldDocument, 2);
    struct stat before {};
    ASSERT_EQ(::stat(Path("copy.pd3").c_str(), &before), 0);

    // At every write of the save, a reader of either name finds a whole
    // document.
    Watch::names = {Path("doc.pd3"), Path("copy.pd3")};
    Watch::oldDocument = oldDocument;
    Watch::newDocument = newDocument;
    Watch::torn.clear();
    file_layer_testing::SetWriteHook(&Watching);
    Save(Path("doc.pd3"), newDocument);
    file_layer_testing::SetWriteHook(nullptr);
    EXPECT_EQ(Watch::torn, std::vector<std::string>{});

    EXPECT_EQ(Holds(Path("doc.pd3"), oldDocument, newDocument), "new");
    EXPECT_EQ(Holds(Path("copy.pd3"), oldDocument, newDocument), "old");
    struct stat saved {}, copy {};
    ASSERT_EQ(::stat(Path("doc.pd3").c_str(), &saved), 0);
    ASSERT_EQ(::stat(Path("copy.pd3").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_ino, before.st_ino) << "the other name keeps its file";
    EXPECT_EQ(copy.st_nlink, 1u);
    EXPECT_EQ(saved.st_mode & 0777, 0604u) << "the saved name keeps the mode";
    EXPECT_EQ(Entries(), (std::vector<std::string>{"copy.pd3", "doc.pd3"}));
}

TEST_F(SafeSave, AFullDiskLeavesEveryNameWithAWholeDocument) {
    const std::string oldDocument = Document('a', 300000), newDocument = Document('A', 400000);
    const int64_t size = static_cast<int64_t>(newDocument.size());
    struct Case {
        int links;
        int64_t free;  // bytes the disk takes before it is full
        int error;
    };
    // Room for nothing, for part of the new document, for all of it but one
    // byte, and for the new document and part of a second copy of it.
    const Case cases[] = {{2, 0, ENOSPC},         {2, size / 2, EDQUOT}, {2, size - 1, EFBIG},
                          {2, size + size / 2, ENOSPC}, {1, size / 2, ENOSPC}, {1, size + size / 2, ENOSPC}};
    for (const Case& c : cases) {
        SCOPED_TRACE("links " + std::to_string(c.links) + ", free " + std::to_string(c.free));
        MakeDocument(oldDocument, c.links);
        Disk::left = c.free;
        Disk::error = c.error;
        file_layer_testing::SetWriteHook(&FillingUp);
        bool saved = true;
        try {
            Save(Path("doc.pd3"), newDocument);
        } catch (const FileException& e) {
            saved = false;
            EXPECT_EQ(e.GetCause(), FileException::diskFull);
        }
        file_layer_testing::SetWriteHook(nullptr);
        EXPECT_EQ(saved, c.free >= size);
        EXPECT_EQ(Holds(Path("doc.pd3"), oldDocument, newDocument), saved ? "new" : "old");
        if (c.links > 1) {
            EXPECT_EQ(Holds(Path("copy.pd3"), oldDocument, newDocument), "old");
        }
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
}

// The file system's own refusal: a small tmpfs in a mount namespace of a
// child process (as root, or as a user where user namespaces are allowed).
bool MountSmallFileSystem(const std::string& folder, const std::string& options) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        Put("/proc/self/setgroups", "deny");
        Put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        Put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("pd3-test", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

int64_t FreeBytes(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

TEST_F(SafeSave, AFullOrReadOnlyFileSystemLeavesEveryNameWithAWholeDocument) {
    const std::string oldDocument = Document('a', 256 * 1024), newDocument = Document('A', 512 * 1024);
    const int64_t size = static_cast<int64_t>(newDocument.size());
    const std::string folder = Path("small");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const ChildEnd end = RunChild(
        [&](int pipe) {
            if (!MountSmallFileSystem(folder, "size=2m")) return 77;
            const std::string doc = folder + "/doc.pd3", copy = folder + "/copy.pd3", filler = folder + "/filler";
            // Free space below the new document's size, and between it and
            // what a second copy of it would need.
            for (const int64_t free : {size / 2, size + (size - 256 * 1024) / 2}) {
                for (const std::string& name : {doc, copy, filler}) ::unlink(name.c_str());
                Put(doc, oldDocument);
                if (::link(doc.c_str(), copy.c_str()) != 0) return 2;
                Put(filler, std::string(static_cast<size_t>(std::max<int64_t>(FreeBytes(folder) - free, 0)), 'f'));
                const std::string trace = "free " + std::to_string(FreeBytes(folder)) + ": ";
                bool saved = true;
                try {
                    Save(doc, newDocument);
                } catch (const FileException& e) {
                    saved = false;
                    if (e.GetCause() != FileException::diskFull) Tell(pipe, trace + "cause " + std::to_string(e.GetCause()));
                }
                if (saved != (free >= size)) Tell(pipe, trace + (saved ? "saved" : "not saved"));
                const std::string held = Holds(doc, oldDocument, newDocument), kept = Holds(copy, oldDocument, newDocument);
                if (held != (saved ? "new" : "old")) Tell(pipe, trace + "the saved name holds " + held);
                if (kept != "old") Tell(pipe, trace + "the other name holds " + kept);
                if (DIR* d = ::opendir(folder.c_str())) {
                    while (dirent* e = ::readdir(d))
                        if (std::strstr(e->d_name, ".saving-")) Tell(pipe, trace + "left " + e->d_name);
                    ::closedir(d);
                }
            }
            // Read-only: refused before anything is written, with its cause.
            if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 3;
            for (const std::string& target : {doc, folder + "/new.pd3"}) {
                try {
                    Save(target, newDocument);
                    Tell(pipe, target + ": saved on a read-only file system");
                } catch (const FileException& e) {
                    if (e.GetCause() != FileException::readOnlyFileSystem)
                        Tell(pipe, target + ": cause " + std::to_string(e.GetCause()));
                }
            }
            return 0;
        },
        {});
    ASSERT_TRUE(WIFEXITED(end.status));
    if (WEXITSTATUS(end.status) == 77) GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(WEXITSTATUS(end.status), 0);
    EXPECT_EQ(end.said, "");
}

TEST_F(SafeSave, ASaveEndedBySignalLeavesEveryNameWholeAndNoTemporaryFile) {
    const std::string oldDocument = Document('a', 300000), newDocument = Document('A', 400000);
    // Stopped while the new document is half written, and at a later write
    // (after it was complete, when a save would rewrite the old file).
    const int pieces = static_cast<int>((newDocument.size() + kPiece - 1) / kPiece);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        for (const int links : {1, 2}) {
            for (const int stopAt : {pieces / 2, pieces + 2}) {
                SCOPED_TRACE(std::string(strsignal(signal)) + ", links " + std::to_string(links) + ", write " +
                             std::to_string(stopAt));
                MakeDocument(oldDocument, links);
                const ChildEnd end = RunChild(
                    [&](int pipe) {
                        DefaultEndingSignals();
                        Stop::stopAt = stopAt;
                        Stop::calls = 0;
                        Stop::pipe = pipe;
                        file_layer_testing::SetWriteHook(&Stopping);
                        Save(Path("doc.pd3"), newDocument);
                        return 0;
                    },
                    {signal});
                if (end.stopped) {
                    // Ended by the signal, as without a save.
                    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == signal) << end.status;
                    if (signal != SIGKILL) {
                        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
                    }
                    RemoveTemporaries();
                } else {
                    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
                }
                const std::string held = Holds(Path("doc.pd3"), oldDocument, newDocument);
                EXPECT_EQ(held, end.stopped ? "old" : "new");
                if (links > 1) {
                    EXPECT_EQ(Holds(Path("copy.pd3"), oldDocument, newDocument), "old");
                }
                EXPECT_EQ(Temporaries(), std::vector<std::string>{});
            }
        }
    }
}

// Handlers of the child in the next test.
void CountSignal(int) { Stop::signalled = Stop::signalled + 1; }
void CountSignalWithInfo(int, siginfo_t* info, void*) {
    if (info && info->si_pid == ::getppid()) Stop::signalled = Stop::signalled + 1;
}

TEST_F(SafeSave, ASignalThatTheProgramHandlesOrIgnoresReachesItsHandlerAndTheSaveCompletes) {
    const std::string oldDocument = Document('a', 300000), newDocument = Document('A', 400000);
    struct Case {
        const char* what;
        int signal;
        bool withInfo;
    };
    for (const Case& c : {Case{"plain handler", SIGTERM, false}, Case{"handler with information", SIGINT, true}}) {
        SCOPED_TRACE(c.what);
        MakeDocument(oldDocument, 2);
        const ChildEnd end = RunChild(
            [&](int pipe) {
                DefaultEndingSignals();
                struct sigaction mine {};
                if (c.withInfo) {
                    mine.sa_sigaction = &CountSignalWithInfo;
                    mine.sa_flags = SA_SIGINFO;
                } else {
                    mine.sa_handler = &CountSignal;
                }
                sigemptyset(&mine.sa_mask);
                ::sigaction(c.signal, &mine, nullptr);
                // An ignored signal, sent first, must not end the save.
                ::signal(SIGHUP, SIG_IGN);
                Stop::stopAt = 3;
                Stop::calls = 0;
                Stop::pipe = pipe;
                Stop::signalled = 0;
                file_layer_testing::SetWriteHook(&Stopping);
                Save(Path("doc.pd3"), newDocument);
                if (Stop::signalled != 1) Tell(pipe, "the handler ran " + std::to_string(Stop::signalled) + " times");
                // The handlers are as they were before the save.
                struct sigaction now {};
                ::sigaction(c.signal, nullptr, &now);
                const bool same = c.withInfo ? (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == &CountSignalWithInfo
                                             : !(now.sa_flags & SA_SIGINFO) && now.sa_handler == &CountSignal;
                if (!same) Tell(pipe, "the program's handler was not put back");
                ::sigaction(SIGHUP, nullptr, &now);
                if (now.sa_handler != SIG_IGN) Tell(pipe, "SIGHUP is no longer ignored");
                return 0;
            },
            {SIGHUP, c.signal});
        EXPECT_TRUE(end.stopped);
        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
        EXPECT_EQ(end.said, "");
        EXPECT_EQ(Holds(Path("doc.pd3"), oldDocument, newDocument), "new");
        EXPECT_EQ(Holds(Path("copy.pd3"), oldDocument, newDocument), "old");
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }
}

TEST_F(SafeSave, ANameOrPathThatOpensAlsoSaves) {
    long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    if (limit <= 0 || limit > NAME_MAX) limit = NAME_MAX;
    // A plain name at the limit, and one of two-byte characters where the
    // temporary name's cut falls inside a character.
    std::string wide;
    while (wide.size() + 2 <= static_cast<size_t>(limit) - 1) wide += "\xc3\xa9";
    wide += "x";
    for (const std::string& name : {std::string(static_cast<size_t>(limit) - 4, 'n') + ".pd3", wide}) {
        SCOPED_TRACE(name.size());
        for (const char* text : {"first", "second"}) {
            Seen::paths.clear();
            file_layer_testing::SetWriteHook(&Recording);
            ASSERT_NO_THROW(Save(Path(name), text));
            file_layer_testing::SetWriteHook(nullptr);
            EXPECT_EQ(Contents(Path(name)), text);
            ASSERT_EQ(Seen::paths.size(), 1u);
            const std::string temporary = Seen::paths[0];
            ASSERT_EQ(temporary.substr(0, dir_.size() + 1), dir_ + "/") << "in the same folder";
            const std::string tempName = temporary.substr(dir_.size() + 1);
            EXPECT_LE(tempName.size(), static_cast<size_t>(limit));
            const size_t stem = tempName.find(".saving-");
            ASSERT_NE(stem, std::string::npos);
            EXPECT_EQ(tempName.substr(0, stem), name.substr(0, stem));
            EXPECT_NE(static_cast<unsigned char>(name[stem]) & 0xC0, 0x80) << "no character is cut in two";
        }
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }

    // A path just below the system's limit, in folders of long names.
    std::string deep = dir_;
    while (deep.size() + 201 + 10 < PATH_MAX - 1) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    const std::string target = deep + "/" + std::string(PATH_MAX - 2 - deep.size() - 1, 'p');
    ASSERT_EQ(target.size(), static_cast<size_t>(PATH_MAX - 2));
    ASSERT_NO_THROW(Save(target, "deep"));
    EXPECT_EQ(Contents(target), "deep");
    ASSERT_NO_THROW(Save(target, "deeper"));
    EXPECT_EQ(Contents(target), "deeper");
}

TEST_F(SafeSave, PathsTheSystemRefusesNameTheirCause) {
    long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    ASSERT_EQ(::symlink("loop2", Path("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", Path("loop2").c_str()), 0);
    Put(Path("plain"), "a file");
    std::string longPath = dir_;
    while (longPath.size() < PATH_MAX) longPath += "/" + std::string(200, 'd');
    longPath += "/x.pd3";
    const std::string tooLongName = Path(std::string(static_cast<size_t>(limit) + 1, 'n'));
    struct Case {
        const char* what;
        std::string path;
        int cause;
    };
    std::vector<Case> cases = {
        {"a name over the limit", tooLongName, FileException::nameTooLong},
        {"a path over the limit", longPath, FileException::pathTooLong},
        {"a link in a loop", Path("loop1"), FileException::linkLoop},
        {"a folder through a loop", Path("loop1/x.pd3"), FileException::linkLoop},
        {"a file as a folder", Path("plain/x.pd3"), FileException::notAFolder},
    };
    // A socket (its path must fit the address).
    const std::string socketPath = Path("socket");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener >= 0 && socketPath.size() < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            cases.push_back({"a socket", socketPath, FileException::socketFile});
    }
    const std::vector<std::string> entries = Entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool saving : {true, false}) {
            try {
                if (saving) {
                    Save(c.path, "new");
                } else {
                    DiskFile file(c.path, DiskFile::Mode::Read);
                }
                ADD_FAILURE() << (saving ? "saved" : "opened");
            } catch (const FileException& e) {
                EXPECT_EQ(e.GetCause(), c.cause) << (saving ? "saving: " : "opening: ") << e.what();
            }
        }
    }
    EXPECT_EQ(Entries(), entries) << "nothing was made";
    if (listener >= 0) ::close(listener);

    // A folder that exists but takes no files.
    struct stat proc {};
    if (::stat("/proc/self", &proc) == 0) {
        try {
            Save("/proc/pd3-test.pd3", "new");
            ADD_FAILURE() << "saved into /proc";
        } catch (const FileException& e) {
            EXPECT_EQ(e.GetCause(), FileException::folderTakesNoFiles) << e.what();
        }
    }
}

}  // namespace
}  // namespace safe_file_save_test_cpp
