// The plans' enums as the views compare them: each name QML reads gives the value C++ sets. A name
// left unregistered reads as undefined, and every comparison with it quietly fails.
#include "shell/chat/column.hpp"
#include "shell/dock/dock.hpp"
#include "shell/engine.hpp"
#include "shell/newchat/newchat.hpp"
#include "shell/sidebar/row.hpp"
#include "shell/timeline/bubble.hpp"
#include "shell/timeline/cards/plans.hpp"
#include "ui/testing/harness.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

TEST(QmlEnums, EachNameTheViewsCompareGivesItsCxxValue) {
    using namespace timeline;
    struct Case {
        const char *name;
        int value;
    } cases[] = {
        // Each is a value other than 0, which is what an undefined name would read as.
        {"BubblePlan.Highlight", BubblePlan::Highlight},
        {"BubblePlan.VideoNote", BubblePlan::VideoNote},
        {"BubblePlan.Danger", BubblePlan::Danger},
        {"FooterPlan.Comments", FooterPlan::Comments},
        {"StickerPlan.Picture", StickerPlan::Picture},
        {"PhotoPlan.Failed", PhotoPlan::Failed},
        {"InvitePlan.Joining", InvitePlan::Joining},
        {"HeaderPlan.PeerCalls", chat::HeaderPlan::PeerCalls},
        {"SidebarRow.Archive", sidebar::Row::Archive},
        {"SidebarRow.Pin", sidebar::Row::Pin},
        {"SidebarRow.Read", sidebar::Row::Read},
        {"VoiceBar.Danger", int(dock::Tone::Danger)},
        {"NewChatStep.Name", int(new_chat::Step::Name)},
        {"NewChatLine.NewGroup", int(new_chat::Line::Kind::NewGroup)},
    };
    QByteArray qml =
        "import QtQuick\nimport Wemb.Shell\nimport Wemb.Shell.Newchat\nimport Wemb.Shell.Timeline\n"
        "import Wemb.Shell.Sidebar\nimport Wemb.Shell.Chat\nimport Wemb.Shell.Dock\nItem {\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        qml += "    readonly property var v" + QByteArray::number(i) + ": " + cases[i].name + "\n";
    qml += "}\n";
    ui::testing::Harness h;
    install(h.engine());
    ASSERT_TRUE(h.load(qml));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QVariant value = h.root()->property(("v" + std::to_string(i)).c_str());
        EXPECT_TRUE(value.isValid()) << cases[i].name;
        EXPECT_EQ(value.toInt(), cases[i].value) << cases[i].name;
    }
}

} // namespace
} // namespace wemb::shell
