// The chat column's entities over a store fed by the test: the restriction's timer on the virtual clock,
// the pinned bar's cursor, the paste and drop hooks, and the rules' acceptance without a core.
#include "shell/chat/column_bars.hpp"
#include "shell/chat/column_view.hpp"
#include "shell/chat/composer_view.hpp"
#include "shell/tests/support.hpp"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace wemb::shell::chat {
namespace {

using namespace std::chrono_literals;
using testing::chat_row;
using testing::connected;
using testing::Json;

constexpr std::uint32_t kViewNow = 1'800'000'000;

struct Fed : ::testing::Test {
    std::vector<QStringList> prepared;
    testing::Offline offline{[this] {
        ShellContext context;
        context.prepare = [this](QStringList paths, std::function<void(ShellContext::Prepared)>) {
            prepared.push_back(paths);
        };
        return context;
    }()};
    Shell &shell = *offline.shell;
    store::Store &store = *offline.store;
    ChatView &view = ChatView::of(shell);
    std::uint32_t now = kViewNow;

    void SetUp() override {
        view.hooks.now = [this] { return now; };
        Json batch = connected(1, Json::array());
        batch["conversations"] = Json::array({Json{
            {"reset",
             Json::array(
                 {chat_row(11, "Курс", 0,
                           {{"kind", "group"}, {"restricted", true}, {"restricted_until", kViewNow + 90}}),
                  chat_row(12, "Аня", 0, {{"peer_id", "90"}, {"pinned_count", 3}})})}}});
        offline.feed(batch);
    }
};

TEST_F(Fed, ATimedBanArmsOneTimerThatBringsTheComposerBack) {
    shell.open_chat(11);
    const std::size_t before = offline.clock->waiting();
    ColumnPlan plan = view.column_plan(11);
    EXPECT_EQ(Strip(plan.strip), Strip::ReadOnly);
    EXPECT_TRUE(plan.read_only.startsWith("Администраторы запретили вам писать до "))
        << plan.read_only.toStdString();
    EXPECT_EQ(offline.clock->waiting(), before + 1);
    view.column_plan(11);
    view.column_plan(11);
    EXPECT_EQ(offline.clock->waiting(), before + 1) << "repaints arm no further timer";

    const quint64 revision = shell.revision();
    now += 90;
    offline.clock->advance(90s);
    EXPECT_EQ(shell.revision(), revision) << "not before one second past the end";
    offline.clock->advance(1s);
    EXPECT_GT(shell.revision(), revision) << "the timer repainted the shell";
    EXPECT_EQ(Strip(view.column_plan(11).strip), Strip::Composer);
}

TEST_F(Fed, ThePinnedBarStepsThroughTheCursorAndWrapsAround) {
    store.pins = store::Pins{std::nullopt, 3, {{51, "a", false}, {52, "b", false}, {53, "c", false}}, 12, 0};
    std::vector<QString> titles;
    for (int i = 0; i < 4; ++i) {
        titles.push_back(pin_plan(*store.lists.find_chat(12), store.pins).title);
        PinBarView::of(shell).pin_clicked(12);
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Закреплённое сообщение #3", "Закреплённое сообщение #2",
                                            "Закреплённое сообщение #1", "Закреплённое сообщение #3"}));
}

TEST_F(Fed, PasteTakesFilesThenPicturesAndLeavesTextAndDrawingsToTheInput) {
    std::vector<QByteArray> pictures;
    view.hooks.pasted = [&](QByteArray bytes) { pictures.push_back(bytes); };
    shell.open_chat(12);
    ComposerBarView &bar = ComposerBarView::of(shell);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.pdf"), QUrl("https://example.org/x")});
    files.setText("/tmp/a.pdf");
    EXPECT_TRUE(bar.paste_from(files));
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0], QStringList{"/tmp/a.pdf"}) << "only local files";

    QMimeData picture;
    picture.setData("image/svg+xml", "<svg/>");
    picture.setData("image/png", "png-bytes");
    EXPECT_TRUE(bar.paste_from(picture));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0], "png-bytes");

    QMimeData drawing;
    drawing.setData("image/svg+xml", "<svg/>");
    EXPECT_FALSE(bar.paste_from(drawing));
    QMimeData text;
    text.setText("просто текст");
    EXPECT_FALSE(bar.paste_from(text));
    EXPECT_EQ(pictures.size(), 1u);
}

TEST_F(Fed, DropsAttachOnlyWhereTheUserMayWrite) {
    view.dropped(11, {QUrl::fromLocalFile("/tmp/b.png")});
    EXPECT_TRUE(prepared.empty()) << "read-only group";
    view.dropped(12, {QUrl::fromLocalFile("/tmp/b.png")});
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0], QStringList{"/tmp/b.png"});
}

TEST_F(Fed, AcceptingTheRulesWithoutACoreShowsTheFailureInTheDialog) {
    QObject dialog;
    dialog.setProperty("failure", QString());
    BarsView::of(shell).accept_rules(&dialog);
    testing::settle();
    EXPECT_EQ(dialog.property("failure").toString(), "Нет соединения");
}

} // namespace
} // namespace wemb::shell::chat
