// The main of the sandbox window's tests: a private X server, then the app scheme and the engine's
// switches before the application object, as the program does.
#include "apps-sandbox/tests/support.hpp"
#include "apps-sandbox/window.hpp"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

// The web engine (Chromium) deletes some objects through a base of another size, which is sound in its
// own allocator but trips the sanitizer's check; it keeps caches for the process's life as well. Both
// concern only its library, so only its test program turns them off. Its libraries have no frame
// pointers, so only the slow unwinder records the frames the suppressions name. An ASAN_OPTIONS of the
// environment still wins for the options it names.
extern "C" const char *__asan_default_options() {
    return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\nleak:libQt6WebEngineWidgets.so\nleak:libfontconfig.so\n"
           "leak:libQt6Gui.so\nleak:libQt6XcbQpa.so\nleak:libxcb\nleak:libdbus-1.so\n";
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Whichever test opens the process's first app, what that logs is kept.
    wemb_apps_sandbox::testing::capture_log();
    if (!wemb_apps_sandbox::testing::start_x_server()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    // A virtual X server has no GPU; the engine draws in software. The fake camera and microphone make
    // a media request reach the permission check (with no device at all it fails before asking).
    // Chromium's own sandbox is left on unless the tests run as root, where prepare() turns it off as
    // the program does.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --use-fake-device-for-media-stream");
    qputenv("QT_QUICK_BACKEND", "software");
    wemb_apps_sandbox::window::prepare();
    QApplication app(argc, argv);
    return wemb_apps_sandbox::testing::quit(app, RUN_ALL_TESTS());
}
