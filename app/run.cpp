#include "app/run.hpp"

#include <QApplication>
#include <QStringList>

#include "app/window.hpp"

namespace wemb::app {

int run(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wemb-desktop"));
    QApplication::setOrganizationName(QStringLiteral("Wemb"));

    WindowOptions options;
    options.demo = QApplication::arguments().contains(QStringLiteral("--demo"));
    MainWindow window(options);
    if (!window.open())
        return 1;
    return QApplication::exec();
}

} // namespace wemb::app
