// The chat column made ahead while the window is idle: a window that lets go of its view while the
// column is still being made ends the making with it, and nothing of the column warns.
#include "shell/tests/support.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
// A namespace of its own: the unity build joins this file with other tests.
namespace ahead_test {

using testing::Json;

// Makes objects only when the test steps it, so that the view can be let go at a chosen point.
struct Stepper : QQmlIncubationController {
    void step(int times) {
        for (int i = 0; i < times && incubatingObjectCount() > 0; ++i)
            incubateFor(0);
    }
};

// Dropped as the column's inner parts (its composer and timeline, then its members column, each made by
// a loader of its own) are being made: a part still in the making kept its bindings unrun, so its
// handlers fell back to no input and the members column to no plan.
TEST(ChatAhead, AViewLetGoWhileTheColumnIsMadeEndsItsMaking) {
    for (const int after : {1, 900}) {
        SCOPED_TRACE(after);
        // Before the window: its engine may warn as it goes.
        QStringList warnings;
        testing::Window window;
        ShellContext context;
        context.window = window.window();
        auto &h = window.harness;
        QObject::connect(&h.engine(), &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
        Stepper stepper;
        h.engine().setIncubationController(&stepper);
        testing::Offline offline(context);
        Json batch = testing::connected(7, Json::array());
        batch["conversations"] = Json::array(
            {{{"reset", Json::array({testing::chat_row(1001, "Группа", 0, {{"kind", "group"}})})}}});
        offline.feed(batch);
        window.show(*offline.shell);
        QQuickItem *ahead = h.find(QStringLiteral("chat-ahead"));
        ASSERT_NE(ahead, nullptr);
        constexpr int kLoading = 2;
        ASSERT_TRUE(h.wait_until([&] { return ahead->property("status").toInt() == kLoading; }));
        // The column's own objects are in; its parts' loaders start making theirs.
        for (int i = 0; i < 100'000 && stepper.incubatingObjectCount() < 2; ++i)
            stepper.step(1);
        ASSERT_GE(stepper.incubatingObjectCount(), 2);
        stepper.step(after);
        ASSERT_GT(stepper.incubatingObjectCount(), 0) << "the column was made before the view went";

        h.root()->setProperty("shell", QVariant());
        EXPECT_EQ(stepper.incubatingObjectCount(), 0) << "the column is still being made";
        // What a window's own controller would go on making before the view is deleted.
        stepper.step(100'000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        h.engine().setIncubationController(nullptr);
    }
}

} // namespace ahead_test
} // namespace wemb::shell
