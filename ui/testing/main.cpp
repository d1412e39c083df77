// The main of the Qt test programs: an application on the offscreen platform with the software
// renderer and animations off, so views render the same on every machine.
#include <QApplication>
#include <gtest/gtest.h>

#include "lsan.inc"

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("WEMB_MOTION", "0");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
