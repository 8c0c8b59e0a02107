// The whole-file writer's temporary files: made with the user's umask by
// any number of threads at once without changing the process's; never
// through a name that exists (a planted link is left alone); leftovers of
// writers that no longer run removed at the next write of the same file,
// those of live writers and other files' kept.
#include "trials.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

#if defined(__linux__)
// While positive, the system's random source (getrandom, on Linux) gives
// zeros, each call counting one down, so that the writer's next temporary
// name is known and a link can be planted at it.
std::atomic<int> foreseen_draws{0};
#endif

}  // namespace

#if defined(__linux__)
extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned int flags) {
    if (foreseen_draws.load() > 0) {
        --foreseen_draws;
        std::memset(buffer, 0, size);
        return static_cast<ssize_t>(size);
    }
    return ::syscall(SYS_getrandom, buffer, size, flags);
}
#endif

namespace {

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "qelwritten.XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// The process's umask as the kernel holds it, read without setting it;
// -1 where the kernel does not show it.
int umask_shown() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return std::stoi(line.substr(6), nullptr, 8);
    return -1;
}

// A process number that no longer runs: a child that has exited and been
// reaped.
pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(WrittenFiles, ConcurrentWritersKeepTheUmaskAndMakeFilesWithIt) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const mode_t before = ::umask(027);
    constexpr int kThreads = 8;
    constexpr int kFiles = 40;
    std::atomic<bool> writing{true};
    std::set<int> seen;
    std::thread watcher([&] {
        while (writing.load()) seen.insert(umask_shown());
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kFiles; ++i) {
                // Each thread its own files, and all of them one file too.
                const std::string own = std::to_string(t) + "-" + std::to_string(i);
                qelfit::write_file_whole("own\n", (folder.path / own).string());
                qelfit::write_file_whole("shared\n", (folder.path / "shared").string());
            }
        });
    for (std::thread& w : writers) w.join();
    writing = false;
    watcher.join();
    const mode_t after = ::umask(before);
    EXPECT_EQ(after, 027u);
    seen.erase(-1);
    EXPECT_TRUE(seen.empty() || seen == std::set<int>{027}) << "the umask changed while the files were written";
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder.path)) {
        struct stat info {};
        ASSERT_EQ(::lstat(e.path().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << e.path();
        EXPECT_EQ(info.st_mode & 07777, 0640u) << e.path();
        ++files;
    }
    EXPECT_EQ(files, kThreads * kFiles + 1) << "a temporary file was left behind";
    EXPECT_EQ(read_all(folder.path / "shared"), "shared\n");
}

#if defined(__linux__)
TEST(WrittenFiles, ALinkPlantedAtTheTemporaryNameIsNotFollowed) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path other = folder.path / "someone else's";
    std::ofstream(other) << "kept\n";
    const fs::path target = folder.path / "trials.csv";
    // Twelve zero bytes make the letters "AAAAAAAAAAAA".
    const fs::path planted =
        folder.path / (".trials.csv.qel-partial-" + std::to_string(::getpid()) + "-" + std::string(12, 'A'));
    fs::create_symlink(other, planted);
    foreseen_draws = 1;
    qelfit::write_file_whole("new\n", target.string());
    EXPECT_EQ(foreseen_draws.load(), 0) << "the planted name was never tried";
    EXPECT_EQ(read_all(other), "kept\n");
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(read_all(target), "new\n");
    // Every name it tries taken: refused, naming the file, nothing followed.
    foreseen_draws = 1000;
    try {
        qelfit::write_file_whole("newer\n", target.string());
        ADD_FAILURE() << "written though every temporary name was taken";
    } catch (const qelfit::FileError& e) {
        EXPECT_EQ(std::string(e.what()), target.string() + ": cannot write the file: File exists");
    }
    foreseen_draws = 0;
    EXPECT_EQ(read_all(other), "kept\n");
    EXPECT_EQ(read_all(target), "new\n");
    EXPECT_EQ(entries(folder.path), (std::set<std::string>{"someone else's", "trials.csv", planted.filename()}));
}
#endif

TEST(WrittenFiles, LeftoversOfWritersThatNoLongerRunAreRemovedAtTheNextWrite) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string dead = std::to_string(dead_pid());
    const std::string live = std::to_string(::getpid());
    const fs::path other = folder.path / "other.txt";
    std::ofstream(other) << "kept\n";
    const std::vector<std::string> removed = {
        ".fits.txt.qel-partial-" + dead + "-Ab3dE6fG8hJ1",
        ".fits.txt.qel-partial-" + dead + "-x",
    };
    const std::vector<std::string> kept = {
        ".fits.txt.qel-partial-" + live + "-Ab3dE6fG8hJ1",  // a live writer's
        ".other.txt.qel-partial-" + dead + "-Ab3dE6fG8hJ1",  // another file's
        ".fits.txt.qel-partial-" + dead + "-Ab3.txt",        // not of the pattern
        ".fits.txt.qel-partial-" + dead + "-",
        ".fits.txt.qel-partial-0-Ab3dE6fG8hJ1",
        ".fits.txt.qel-partial-0" + dead + "-Ab3dE6fG8hJ1",
        ".fits.txt.qel-partial--" + dead + "-Ab3dE6fG8hJ1",
        ".fits.txt.qel-partial-99999999999-Ab3dE6fG8hJ1",
        "fits.txt.qel-partial-" + dead + "-Ab3dE6fG8hJ1",
    };
    for (const std::string& name : removed) std::ofstream(folder.path / name) << "part";
    for (const std::string& name : kept) std::ofstream(folder.path / name) << "part";
    // A dead writer's leftover that is a link: the link goes, not the file.
    const std::string link = ".fits.txt.qel-partial-" + dead + "-Lnk";
    fs::create_symlink(other, folder.path / link);
    qelfit::write_file_whole("fits\n", (folder.path / "fits.txt").string());
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({"fits.txt", "other.txt"});
    EXPECT_EQ(entries(folder.path), expected);
    EXPECT_EQ(read_all(other), "kept\n");
    EXPECT_EQ(read_all(folder.path / "fits.txt"), "fits\n");
}

}  // namespace
