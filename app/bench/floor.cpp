// The least a Qt Quick window costs on this machine: a window of the program's size with a rounded
// rectangle, a line of text and a picture, and nothing else. The rest benchmark starts it as it starts
// the program, so that each renderer's figures can be read against what the toolkit and the driver take
// before any of the program's own work.
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

class Dot final : public QQuickImageProvider {
public:
    Dot() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &, QSize *size, const QSize &) override {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x30, 0x60, 0xd0));
        if (size != nullptr)
            *size = image.size();
        return image;
    }
};

constexpr char kScene[] = R"(
import QtQuick
Window {
    width: 1280; height: 800; visible: true; color: "#f4f4f6"
    Rectangle { x: 24; y: 24; width: 320; height: 64; radius: 12; color: "#3060d0"; antialiasing: true }
    Text { x: 44; y: 44; text: "Привет, как дела?"; font.pixelSize: 16; color: "white" }
    Image { x: 24; y: 112; width: 64; height: 64; source: "image://floor/dot" }
}
)";

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImageProvider(QStringLiteral("floor"), new Dot);
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl());
    const std::unique_ptr<QObject> window(component.create());
    if (!window) {
        std::fprintf(stderr, "floor: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    return app.exec();
}
