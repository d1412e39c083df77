// The desktop entries: the command line they carry, the identity, and autostart coming and going.
#include "platform/desktop.hpp"
#include "platform/system.hpp"
#include "store/tests/support.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

namespace wemb::system {
namespace {

namespace fs = std::filesystem;
using wemb_store::testing::file_bytes;

TEST(DesktopEntry, TheCommandIsQuotedAndEscaped) {
    const std::vector<std::string> hidden = {"--hidden"};
    struct Case {
        std::string path;
        std::optional<std::string> exec;
    };
    const Case cases[] = {
        {"/opt/wemb/wemb-desktop", R"("/opt/wemb/wemb-desktop" "--hidden")"},
        {"/home/ann/My Apps/wemb", R"("/home/ann/My Apps/wemb" "--hidden")"},
        {"/home/анна/wemb", R"("/home/анна/wemb" "--hidden")"},
        {R"(/a"b$c`d)", R"("/a\\"b\\$c\\`d" "--hidden")"},
        {R"(/a\b)", R"("/a\\\\b" "--hidden")"},
        {"/100%/wemb", R"("/100%%/wemb" "--hidden")"},
        {"/a\nb", std::nullopt},
        {"/a\tb", std::nullopt},
        {"/a\xff", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exec_line(c.path, hidden), c.exec) << c.path;
    EXPECT_EQ(exec_line("/bin/wemb", {}), std::optional<std::string>(R"("/bin/wemb")"));
}

// The user's folders point into the test's own.
struct Home {
    Home() {
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    }
    ~Home() {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    fs::path autostart() const { return dir.path() / "config" / "autostart" / "org.wemb.desktop.desktop"; }
    wemb_store::testing::TempDir dir;
};

std::string exec_of_running_program() {
    const std::vector<std::string> hidden = {"--hidden"};
    return *exec_line(QCoreApplication::applicationFilePath().toStdString(), hidden);
}

TEST(Autostart, TheEntryComesAndGoes) {
    Home home;
    ASSERT_EQ(autostart_file(), home.autostart());
    EXPECT_FALSE(starts_with_windows());
    // Off while there is none is success.
    EXPECT_TRUE(start_with_windows(false));

    ASSERT_TRUE(start_with_windows(true));
    EXPECT_TRUE(starts_with_windows());
    EXPECT_EQ(file_bytes(home.autostart()), "[Desktop Entry]\nType=Application\nName=Wemb\nExec=" +
                                                exec_of_running_program() + "\nTerminal=false\n");
    EXPECT_EQ(fs::status(home.autostart().parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);

    ASSERT_TRUE(start_with_windows(false));
    EXPECT_FALSE(fs::exists(home.autostart()));
    EXPECT_FALSE(starts_with_windows());
    EXPECT_TRUE(start_with_windows(false));
}

TEST(Autostart, AnEntryOfAnotherCopyCountsAndIsRewritten) {
    Home home;
    fs::create_directories(home.autostart().parent_path());
    std::ofstream(home.autostart())
        << "[Desktop Entry]\nType=Application\nName=Wemb\nExec=\"/old/place/wemb\" "
           "\"--hidden\"\n";
    EXPECT_TRUE(starts_with_windows());
    ASSERT_TRUE(start_with_windows(true));
    EXPECT_NE(file_bytes(home.autostart()).find("Exec=" + exec_of_running_program()), std::string::npos);

    // The desktop's own switch turns an entry off with Hidden; one without a command runs nothing.
    for (const char *text : {"[Desktop Entry]\nExec=wemb\nHidden=true\n", "[Desktop Entry]\nName=Wemb\n",
                             "[Other]\nExec=wemb\n", "\xff\xfe"}) {
        std::ofstream(home.autostart(), std::ios::trunc) << text;
        EXPECT_FALSE(starts_with_windows()) << text;
    }
}

TEST(Autostart, FailuresGiveTheTextAndAreLogged) {
    Home home;
    // The configuration folder is a file: nothing can be written under it.
    std::ofstream(home.dir.path() / "config") << "x";
    wemb_store::testing::LogCapture log("wemb::system");
    auto on = start_with_windows(true);
    ASSERT_FALSE(on);
    EXPECT_EQ(on.error(), "Не удалось изменить автозапуск");
    EXPECT_EQ(log.messages().size(), 1u);

    auto unknown = start_with_windows(true, std::nullopt);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), kAutostartFailed);
    EXPECT_EQ(log.messages().size(), 2u);
}

TEST(Identity, TheHiddenEntryNamesTheProgram) {
    Home home;
    introduce().wait();
    const auto file = home.dir.path() / "data" / "applications" / "org.wemb.desktop.desktop";
    const std::string text = file_bytes(file);
    EXPECT_NE(text.find("\nName=Wemb\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos) << text;
    const std::string exec =
        "\nExec=" + *exec_line(QCoreApplication::applicationFilePath().toStdString(), {}) + "\n";
    EXPECT_NE(text.find(exec), std::string::npos) << text;
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.wemb.desktop"));

    // A later start finds it as it would write it and leaves it; one that finds another is corrected.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto first = inode();
    introduce().wait();
    EXPECT_EQ(inode(), first);
    std::ofstream(file) << "[Desktop Entry]\nName=Other\n";
    introduce().wait();
    EXPECT_EQ(file_bytes(file), text);
}

TEST(System, CaptureExclusionOnlyWhereTheShareCanLeaveWindowsOut) {
    EXPECT_FALSE(kCanHideFromCapture); // other programs' captures see the windows everywhere
    for (auto [platform, can] :
         {std::pair{"xcb", true}, {"wayland", false}, {"offscreen", false}, {"", false}})
        EXPECT_EQ(can_hide_from_capture(platform), can) << platform;
    // The tests draw offscreen: hiding is refused, and no window is named to leave out.
    EXPECT_FALSE(can_hide_from_capture());
    EXPECT_FALSE(hide_from_capture(true));
    EXPECT_TRUE(windows_hidden_from_capture().empty());
    EXPECT_TRUE(hide_from_capture(false));
}

TEST(System, EscapedReplacesTheFiveXmlCharacters) {
    EXPECT_EQ(escaped(R"(a&b<"c">'d')"), "a&amp;b&lt;&quot;c&quot;&gt;&apos;d&apos;");
    EXPECT_EQ(escaped("&amp;"), "&amp;amp;");
    EXPECT_EQ(escaped("привет"), "привет");
}

} // namespace
} // namespace wemb::system
