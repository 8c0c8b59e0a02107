// Files written whole or not at all: on a full disk (a small tmpfs, when
// this process may mount one) and in a folder that does not exist, the
// trial writer leaves no file behind and names the path.
#include "fit_fixtures.h"
#include "model_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A 64 KiB tmpfs at a fresh folder, unmounted and removed on the way out;
// empty when mounting is not allowed (not root, or in a container).
struct SmallDisk {
    std::string folder;
    SmallDisk() {
        std::string pattern = (fs::temp_directory_path() / "qelfull.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        const std::string mount = "mount -t tmpfs -o size=64k tmpfs " + pattern + " 2>/dev/null";
        if (std::system(mount.c_str()) == 0) {
            folder = pattern;
        } else {
            fs::remove(pattern);
        }
    }
    ~SmallDisk() {
        if (folder.empty()) return;
        const std::string umount = "umount " + folder;
        if (std::system(umount.c_str()) == 0) fs::remove(folder);
    }
};

void expect_no_file_and_the_path_named(const qelfit::Trials& trials, const std::string& path) {
    try {
        qelfit::write_trials_csv(trials, path);
        ADD_FAILURE() << "no error writing " << path;
    } catch (const qelfit::FileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
    }
    const fs::path folder = fs::path(path).parent_path();
    if (fs::exists(folder)) EXPECT_TRUE(fs::is_empty(folder)) << "something was left in " << folder;
}

TEST(FilesWrittenWhole, AFullDiskOrAMissingFolderLeavesNoFileAndNamesThePath) {
    qelfit::Trials big = fittest::design({"TTDT", "TDTT"}, {10, 20, 40, 80, 160}, 400, true);
    fittest::scramble_reports(big, 3);
    ASSERT_GT(qelfit::format_trials_csv(big).size(), 64u * 1024) << "the trials must not fit in 64 KiB";
    expect_no_file_and_the_path_named(big, (fs::temp_directory_path() / "qel-no-such-folder" / "t.csv").string());
    try {
        qelfit::write_trials_csv(big, "");
        ADD_FAILURE() << "an empty file name was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the file name is empty");
    }
    SmallDisk disk;
    if (disk.folder.empty()) GTEST_SKIP() << "cannot mount a small tmpfs here (not root?)";
    expect_no_file_and_the_path_named(big, disk.folder + "/trials.csv");
    // What fits is written whole.
    qelfit::Trials small = fittest::design({"TTDT"}, {10, 20}, 5, false);
    qelfit::write_trials_csv(small, disk.folder + "/small.csv");
    EXPECT_EQ(qelfit::read_trials_csv(disk.folder + "/small.csv").size(), small.size());
}

}  // namespace
