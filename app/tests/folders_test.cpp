#include "app/folders.hpp"

#include "runtime/tests/support.hpp"
#include "update/build.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace wemb::folders {
namespace {

namespace fs = std::filesystem;

class Folders : public ::testing::Test {
protected:
    wemb_runtime::testing::TempDir dir;
    const fs::path root = dir.path();
};

TEST_F(Folders, AnUninstallerBesideTheProgramMakesAnInstalledCopy) {
    const fs::path program = root / "wemb-desktop";
    const fs::path uninstaller = root / std::string(wemb_update::build::uninstaller);
    std::ofstream(program) << "x";
    EXPECT_FALSE(installed(program));
    fs::create_directory(uninstaller);
    EXPECT_FALSE(installed(program)); // a folder of that name does not count
    fs::remove(uninstaller);
    std::ofstream(root / "real") << "x";
    fs::create_symlink(root / "real", uninstaller);
    EXPECT_TRUE(installed(program)); // links are followed
    fs::remove(uninstaller);
    fs::create_symlink(root / "missing", uninstaller);
    EXPECT_FALSE(installed(program));
    EXPECT_FALSE(installed("wemb-desktop"));
    EXPECT_TRUE(executable().has_value());
}

TEST_F(Folders, AChooserOpensInTheFirstFolderThatExistsNeverTheWorkingOne) {
    fs::create_directory(root / "Pictures");
    fs::create_directory(root / "Downloads");
    std::ofstream(root / "file") << "x";
    const fs::path home = root / "home";
    EXPECT_EQ(first_folder({root / "Pictures", root / "Downloads"}, home), root / "Pictures");
    EXPECT_EQ(first_folder({root / "missing", root / "Downloads"}, home), root / "Downloads");
    EXPECT_EQ(first_folder({root / "file", "", "Downloads"}, home), home)
        << "a file, nothing, a relative path";
    EXPECT_TRUE(chooser_folder(true).is_absolute());
    EXPECT_TRUE(chooser_folder(false).is_absolute());
}

TEST_F(Folders, ScratchIsPrivateAndInTheRuntimeFolder) {
    const char *saved = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    auto folder = scratch(4242);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, root / "wemb-demo-4242");
    ASSERT_TRUE(make_scratch(*folder));
    EXPECT_EQ(fs::status(*folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(make_scratch(*folder)); // ours already

    fs::permissions(*folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_FALSE(make_scratch(*folder)); // open to others: not taken
    fs::remove(*folder);
    fs::create_symlink(root, *folder);
    EXPECT_FALSE(make_scratch(*folder)); // a link in its place: not taken

    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    EXPECT_EQ(scratch(7), root / "Wemb" / "wemb-demo-7");
    if (keep)
        ::setenv("XDG_RUNTIME_DIR", keep->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace wemb::folders
