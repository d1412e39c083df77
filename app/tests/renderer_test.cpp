#include "app/renderer.hpp"

#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace wemb::app {
namespace {

namespace fs = std::filesystem;

class Renderer : public ::testing::Test {
protected:
    // Only these variables are set, whatever the test program's own environment holds.
    std::map<std::string, std::string> variables;
    Environment environment = [this](const char *name) -> const char * {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
    wemb_runtime::testing::TempDir dir;
    const fs::path devices = dir.path() / "dri";

    RendererChoice choose() const { return choose_renderer(devices, environment); }
};

TEST_F(Renderer, SoftwareWithoutARenderNodeThatOpens) {
    // No device folder at all, as in a container or under a bare X server.
    EXPECT_TRUE(choose().software) << choose().said;

    // Display nodes alone draw nothing off screen.
    fs::create_directory(devices);
    std::ofstream(devices / "card0") << "";
    EXPECT_TRUE(choose().software);

    // Present but not openable for reading and writing; these refuse root too.
    fs::create_directory(devices / "renderD128");
    fs::create_symlink(devices / "gone", devices / "renderD129");
    const RendererChoice refused = choose();
    EXPECT_TRUE(refused.software);
    EXPECT_NE(refused.said.find("renderD128"), std::string::npos) << refused.said;
    EXPECT_NE(refused.said.find("renderD129"), std::string::npos) << refused.said;

    if (::geteuid() != 0) {
        std::ofstream(devices / "renderD130") << "";
        fs::permissions(devices / "renderD130", fs::perms::owner_read);
        EXPECT_TRUE(choose().software) << "a node the user may only read";
    }
}

TEST_F(Renderer, OpenGLWhereARenderNodeOpens) {
    fs::create_directory(devices);
    fs::create_directory(devices / "renderD128");
    std::ofstream(devices / "renderD129") << "";
    const RendererChoice choice = choose();
    EXPECT_FALSE(choice.software);
    EXPECT_NE(choice.said.find("renderD129"), std::string::npos) << choice.said;
}

TEST_F(Renderer, TheUsersVariableKeepsQtsChoice) {
    for (const char *name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE"}) {
        variables = {{name, "opengl"}};
        const RendererChoice choice = choose(); // no render node at all
        EXPECT_FALSE(choice.software) << name;
        EXPECT_NE(choice.said.find(name), std::string::npos) << choice.said;
    }
    variables = {{"QT_QUICK_BACKEND", ""}}; // empty, which Qt reads as unset
    EXPECT_TRUE(choose().software);
}

TEST_F(Renderer, TheSoftwareRendererDrawsAnAskedForFrameAtOnce) {
    // Whoever chose the software renderer, its frames need no wait; the user's own wait is kept.
    struct Case {
        std::map<std::string, std::string> variables;
        bool at_once;
    };
    for (const Case &c : std::vector<Case>{
             {{}, true}, // no render node: software
             {{{"QT_QUICK_BACKEND", "software"}}, true},
             {{{"QMLSCENE_DEVICE", "softwarecontext"}}, true},
             {{{"QT_QUICK_BACKEND", "opengl"}}, false},
             {{{"QSG_RHI_BACKEND", "opengl"}}, false},
             {{{"QT_QPA_UPDATE_IDLE_TIME", "5"}}, false},
             {{{"QT_QUICK_BACKEND", "software"}, {"QT_QPA_UPDATE_IDLE_TIME", "2"}}, false},
         }) {
        variables = c.variables;
        const RendererChoice choice = choose();
        EXPECT_EQ(choice.frames_at_once, c.at_once) << choice.said;
    }
    fs::create_directory(devices);
    std::ofstream(devices / "renderD128") << "";
    variables.clear();
    EXPECT_FALSE(choose().frames_at_once) << "OpenGL keeps the platform's pacing";
}

} // namespace
} // namespace wemb::app
