// The main of the local media's tests: a Qt application for Qt Multimedia's device list and streams.
#include "runtime/testing/pulse.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The SRT library under FFmpeg makes an object as it loads and keeps it where the leak checker does not
// look once the thread that opened the media library (a player's or a recorder's) has ended.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libsrt-gnutls.so\n";
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        code = RUN_ALL_TESTS();
    }
    wemb_runtime::testing::end_test_program(code);
}
