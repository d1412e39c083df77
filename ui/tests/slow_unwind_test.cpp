// The kit's tests that meet memory Qt keeps past LeakSanitizer's look, in a program with the slow
// unwinder (SLOW_UNWIND). The stock controls cache their icons, which only that unwinder traces to the
// frames testing/lsan.supp names. The remote-loading test starts Qt's network thread, whose OpenSSL state
// was reported at exit in 2 of 10 runs under the fast unwinder and in none of 10 under the slow one.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "ui/testing/harness.hpp"

namespace wemb::ui {
namespace {

TEST(Kit, AViewsStockControlsAreFoundAndTheKitsAreNot) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import QtQuick.Controls
import Wemb.Ui
Column {
    Button { text: "stock" }
    CheckBox {}
    Item { width: 10; height: 10; ToolTip.text: "stock" }
    Flickable { width: 10; height: 10; ScrollBar.vertical: ScrollBar {} }
    PushButton { text: "kit" }
    TickBox {}
    LineEdit {}
    Choice { model: ["a", "b"] }
    Toggle {}
    Item { width: 10; height: 10; Hint { text: "kit" } }
    Flickable { width: 10; height: 10; ScrollBar.vertical: Scroller {} }
    AbstractButton {}
}
)"));
    const auto found = testing::stock_controls(harness.root());
    EXPECT_EQ(found.size(), 4) << found.join(QLatin1Char('\n')).toStdString();
    for (const char *kind : {"Button_QMLTYPE", "CheckBox_QMLTYPE", "attached ToolTip", "ScrollBar_QMLTYPE"})
        EXPECT_EQ(found.filter(QLatin1String(kind)).size(), 1) << kind;
}

// A loopback server that counts the connections made to it and answers none.
struct Listener {
    QTcpServer server;
    int connections = 0;
    Listener() {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (auto *socket = server.nextPendingConnection()) {
                ++connections;
                socket->setParent(&server);
            }
        });
        server.listen(QHostAddress::LocalHost);
    }
    QString url(const char *file) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(QLatin1String(file));
    }
};

TEST(Kit, TooltipsShowMarkupAsTextAndTheEngineLoadsNothingRemote) {
    Listener listener;
    ASSERT_TRUE(listener.server.isListening());
    const QByteArray remote =
        "import QtQuick\nImage { source: \"" + listener.url("plain.png").toUtf8() + "\" }";
    testing::Harness harness;

    // The server is reachable: an engine without our set-up fetches from it.
    {
        QQmlEngine plain;
        QQmlComponent component(&plain);
        component.setData(remote, QUrl(QStringLiteral("file:///plain.qml")));
        std::unique_ptr<QObject> image(component.create());
        ASSERT_TRUE(image);
        ASSERT_TRUE(harness.wait_until([&] { return listener.connections > 0; }));
    }
    listener.connections = 0;

    // A file name with markup and a remote picture in a tooltip, a rich text and an image of a view.
    const QString name = QStringLiteral("<b>invoice</b><img src=\"%1\">.pdf").arg(listener.url("tip.png"));
    ASSERT_TRUE(harness.load(
        R"(
import QtQuick
import Wemb.Ui
Item {
    property string name
    property string rich
    property string remote
    Rectangle { objectName: "card"; x: 100; y: 100; width: 200; height: 40; Hint { text: name } }
    Text { objectName: "rich"; y: 200; textFormat: Text.RichText; text: rich }
    Image { objectName: "remote"; y: 300; source: remote }
}
)",
        {{QStringLiteral("name"), name},
         {QStringLiteral("rich"), QStringLiteral("<img src=\"%1\">").arg(listener.url("rich.png"))},
         {QStringLiteral("remote"), listener.url("image.png")}}));
    QTest::mouseMove(&harness.window(), QPoint(200, 120));
    // The tooltip is made by the hover itself.
    QObject *tip = nullptr;
    ASSERT_TRUE(harness.wait_until([&] {
        tip = harness.root()->findChild<QObject *>(QStringLiteral("hint"));
        return tip != nullptr && tip->property("visible").toBool();
    }));
    auto *label = tip->property("contentItem").value<QQuickItem *>();
    EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(label->property("text").toString(), name);
    harness.screenshot(QStringLiteral("kit-hint-plain"));

    // The image fails without a connection; the tooltip's and the rich text's pictures never load either.
    auto *image = harness.find(QStringLiteral("remote"));
    ASSERT_TRUE(harness.wait_until([&] { return image->property("status").toInt() == 3; })); // Image.Error
    harness.park_pointer();
    EXPECT_EQ(listener.connections, 0);
}

} // namespace
} // namespace wemb::ui
