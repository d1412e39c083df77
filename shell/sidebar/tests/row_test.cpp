// The chat row's record, the kind icons of previews, the archive row and the found-message row, as
// tables of chats.
#include "shell/sidebar/row.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace wemb::shell::sidebar {
namespace {

using testing::English;

// Builds chat records by hand and compares the rows that chat_row, archive_row and found_row make
// of them, and the icons kind_icon splits off, with expected values; no window, store or server
// takes part. Most checks start from row_chat and, for chat rows, inputs, then change just the
// fields in question, so a failure points at one rule. Rows are values built anew by each call:
// after a chat or its inputs change, the function has to be called again to see the effect.
// Expected texts are Russian except where an English object is alive.
store::Chat row_chat(std::int64_t id, QString name) {
    store::Chat c;
    c.id = id;
    // Differs from the id so that a mix-up of the two shows: chat 5 must be keyed "chat-5", not
    // "chat-1005".
    c.peer_or_id = id + 1000;
    c.name = std::move(name);
    return c;
}

// A fixed moment, so the rows' times don't depend on when the tests run.
const text::LocalTime kNow = text::LocalTime::of(1'700'000'000);

ChatInputs inputs(QString preview = QStringLiteral("привет")) {
    ChatInputs in;
    // Own id: a last_sender_id of 7 in the tests below means the message is one's own, 9 means
    // someone else's.
    in.me = 7;
    in.preview = std::move(preview);
    in.now = kNow;
    return in;
}

TEST(ChatRow, TrailingMarkAndLabelFollowTheChatsState) {
    struct Case {
        const char *what;
        std::int64_t unread;
        bool muted, marked, pinned, failed;
        Row::Trailing trailing;
        // Empty unless trailing is Badge: the failed send has 2 unread, yet its count survives
        // only in the label.
        QString badge;
        bool badge_muted;
        QString label;
    };
    // The label keeps what the single trailing mark has to drop: a pinned chat with 5 unread shows
    // the badge, but its label still says it is pinned.
    const Case cases[] = {
        {"four digits in full", 1234, false, false, false, false, Row::Badge, "1234", false,
         "Аня, непрочитанных: 1234"},
        {"muted badge", 3, true, false, false, false, Row::Badge, "3", true,
         "Аня, непрочитанных: 3, без звука"},
        {"a failed send wins over the badge", 2, false, false, false, true, Row::Alert, "", false,
         "Аня, непрочитанных: 2, есть неотправленное сообщение"},
        {"marked unread shows the dot", 0, false, true, false, false, Row::Dot, "", false,
         "Аня, отмечен непрочитанным"},
        {"pinned and read shows the pin", 0, false, false, true, false, Row::Pin, "", false,
         "Аня, закреплён"},
        {"pinned with unread shows the badge", 5, false, false, true, false, Row::Badge, "5", false,
         "Аня, непрочитанных: 5, закреплён"},
        {"nothing", 0, false, false, false, false, Row::NoMark, "", false, "Аня"},
    };
    for (const auto &c : cases) {
        store::Chat ch = row_chat(1, "Аня");
        ch.unread = c.unread;
        ch.is_muted = c.muted;
        ch.marked_unread = c.marked;
        ch.is_pinned = c.pinned;
        ChatInputs in = inputs();
        in.failed_send = c.failed;
        const Row row = chat_row(ch, in);
        EXPECT_EQ(row.trailing, c.trailing) << c.what;
        EXPECT_EQ(row.badge, c.badge) << c.what;
        EXPECT_EQ(row.badge_muted, c.badge_muted) << c.what;
        EXPECT_EQ(row.label, c.label) << c.what;
        // Muting doesn't take the emphasis away (3 unread, muted), and a pin alone doesn't give
        // it.
        EXPECT_EQ(row.emphasised, c.unread > 0 || c.marked) << c.what;
        EXPECT_EQ(row.muted, c.muted) << c.what;
    }
}

TEST(ChatRow, TypingWinsOverTheDraftAndTheDraftOverThePreview) {
    store::Chat group = row_chat(2, "Курс");
    group.is_group = true;
    // One's own message in a group would normally earn a "Вы: " prefix, which is what makes the
    // typing and draft checks below meaningful.
    group.last_sender_id = 7;
    group.draft = QStringLiteral("черновик");
    ChatInputs in = inputs();
    in.typing = QStringLiteral("Аня печатает…");
    Row row = chat_row(group, in);
    EXPECT_TRUE(row.typing);
    EXPECT_FALSE(row.draft);
    EXPECT_EQ(row.preview, "Аня печатает…") << "no sender prefix on a typing line";

    in.typing.reset();
    row = chat_row(group, in);
    EXPECT_TRUE(row.draft);
    EXPECT_EQ(row.preview, "черновик");

    group.draft.clear();
    EXPECT_EQ(chat_row(group, in).preview, "Вы: привет");
    group.last_sender_id = 9;
    // The prefix is the first word of the name after leading spaces are skipped, so "  Пётр
    // Иванов" gives "Пётр: ".
    group.last_sender_name = QStringLiteral("  Пётр Иванов");
    EXPECT_EQ(chat_row(group, in).preview, "Пётр: привет");
    // A name of spaces alone gives no prefix at all, not a bare colon.
    group.last_sender_name = QStringLiteral("   ");
    EXPECT_EQ(chat_row(group, in).preview, "привет");

    store::Chat personal = row_chat(3, "Аня");
    personal.last_sender_id = 7;
    EXPECT_EQ(chat_row(personal, in).preview, "привет") << "no prefix in a personal chat";
    EXPECT_TRUE(chat_row(personal, inputs(QString())).preview.isEmpty());
}

TEST(ChatRow, OwnLastMessageShowsTicksExceptInNotes) {
    store::Chat c = row_chat(4, "Аня");
    c.last_id = 50;
    c.last_sender_id = 7;
    // One short of last_id 50, so the message counts as sent; at exactly 50 it counts as read, the
    // bound being inclusive.
    c.peer_read_id = 49;
    EXPECT_EQ(chat_row(c, inputs()).delivery, Row::Sent);
    EXPECT_EQ(chat_row(c, inputs()).label, "Аня, отправлено");
    c.peer_read_id = 50;
    EXPECT_EQ(chat_row(c, inputs()).delivery, Row::Read);
    ChatInputs stranger = inputs();
    // Without an own id, sender 7 can't be recognised as oneself, so no ticks are claimed.
    stranger.me.reset();
    EXPECT_EQ(chat_row(c, stranger).delivery, Row::NoTicks) << "unknown own id";
    c.is_saved = true;
    const Row notes = chat_row(c, inputs());
    EXPECT_EQ(notes.delivery, Row::NoTicks);
    EXPECT_EQ(notes.title, "Заметки");
    EXPECT_EQ(notes.face, Row::Notes);
    c.is_group = true;
    EXPECT_FALSE(chat_row(c, inputs()).is_group) << "notes never show the group icon";
}

TEST(ChatRow, OpenChatIsSelectedAndEmphasised) {
    store::Chat c = row_chat(5, "Аня");
    ChatInputs in = inputs();
    in.open_chat = 5;
    const Row row = chat_row(c, in);
    EXPECT_TRUE(row.selected);
    EXPECT_TRUE(row.emphasised);
    EXPECT_EQ(row.key, "chat-5");
}

TEST(KindIcon, LeadingEmojiBecomesAnIcon) {
    struct Case {
        QString text, icon, shown;
    };
    // The emoji counts only at the very start or right after the sender's prefix, which is kept. A
    // variation selector (U+FE0F) and the spaces after the emoji go with it, so no gap is left.
    // Elsewhere in the text it stays and the icon is empty.
    const Case cases[] = {
        {"Аня: 📊 Опрос", "chart-bar", "Аня: Опрос"},
        {"📊 Опрос", "chart-bar", "Опрос"},
        {"📞\uFE0F  Звонок", "phone", "Звонок"},
        {"🧩 Игра", "wemb-apps", "Игра"},
        {"📖 История", "play", "История"},
        {"Опрос 📊", "", "Опрос 📊"},
        {"Аня: текст 📊", "", "Аня: текст 📊"},
        {"ab", "", "ab"},
    };
    for (const auto &c : cases) {
        const auto [icon, shown] = kind_icon(c.text);
        EXPECT_EQ(icon, c.icon) << c.text.toStdString();
        EXPECT_EQ(shown, c.shown) << c.text.toStdString();
    }
}

TEST(ArchiveRow, CountsChatsWithTheRightWordAndLeavesMutedOutOfTheBadge) {
    struct Case {
        int chats;
        const char *ru, *en;
    };
    // The counts cover the Russian plural forms: 1 and 21 take the singular, 3 the form for a few,
    // 11 the form for many although it ends in 1. English has the singular for 1 only.
    const Case cases[] = {{1, "Архив, 1 чат", "Archive, 1 chat"},
                          {3, "Архив, 3 чата", "Archive, 3 chats"},
                          {11, "Архив, 11 чатов", "Archive, 11 chats"},
                          {21, "Архив, 21 чат", "Archive, 21 chats"}};
    for (const auto &c : cases) {
        std::vector<store::Chat> archived;
        for (int i = 0; i < c.chats; ++i)
            archived.push_back(row_chat(i + 1, QStringLiteral("Чат %1").arg(i + 1)));
        EXPECT_EQ(archive_row(archived, kNow).label, c.ru);
        // Switches the language until the end of this pass; the next pass expects Russian again.
        English english;
        EXPECT_EQ(archive_row(archived, kNow).label, c.en);
    }

    std::vector<store::Chat> archived{row_chat(1, "Аня"), row_chat(2, "Борис"), row_chat(3, "Вера"),
                                      row_chat(4, "Глеб")};
    archived[0].unread = 2;
    archived[1].unread = 5;
    archived[1].is_muted = true;
    archived[2].last_at = 1'699'990'000;
    // The latest time belongs to the fourth chat, which the preview leaves out after three names:
    // the row's time is the newest of all chats, not that of the first or of those named.
    archived[3].last_at = 1'699'999'000;
    const Row row = archive_row(archived, kNow);
    EXPECT_EQ(row.preview, "Аня, Борис, Вера");
    EXPECT_EQ(row.badge, "2") << "the unmuted chat's two messages";
    EXPECT_TRUE(row.badge_muted) << "the archive's badge is always muted";
    EXPECT_EQ(row.label, "Архив, 4 чата, непрочитанных: 2");
    archived[1].is_muted = false;
    // Together with the first chat's 2 unread the sum would overflow a signed 64-bit integer; the
    // badge must stop at the maximum instead of wrapping.
    archived[1].unread = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(archive_row(archived, kNow).badge, QString::number(std::numeric_limits<std::int64_t>::max()));
    // Muted again for the last check: once the first chat is read, only this huge muted count
    // remains, and it must give no mark.
    archived[1].is_muted = true;
    EXPECT_EQ(row.time, QString::fromStdString(text::row_time(1'699'999'000, kNow)));
    EXPECT_EQ(row.face, Row::Archive);

    archived[0].unread = 0;
    EXPECT_EQ(archive_row(archived, kNow).trailing, Row::NoMark);
}

TEST(FoundRow, OwnMessagesReadYouInThePreviewOnly) {
    store::Chat notes = row_chat(8, "Тимофей");
    notes.is_saved = true;
    // The key comes from 77, not from the chat's 8, so several hits in one chat keep separate
    // rows. The "Вы: " prefix follows the last field, mine: the table in the next test passes the
    // same "Вы" with mine false and expects no prefix.
    store::Hit hit{QStringLiteral("Вы"), QStringLiteral("конспект"), 77, 8, 1'699'999'000, true};
    Row row = found_row(hit, notes, kNow);
    EXPECT_EQ(row.key, "found-77");
    EXPECT_EQ(row.title, "Заметки");
    EXPECT_EQ(row.face, Row::Avatar) << "a found note shows the chat's avatar";
    EXPECT_EQ(row.preview, "Вы: конспект");
    EXPECT_EQ(row.label, "Заметки, " + row.time + ": конспект");

    hit.text.clear();
    hit.mine = false;
    row = found_row(hit, notes, kNow);
    EXPECT_EQ(row.preview, "Вложение");
    EXPECT_EQ(row.trailing, Row::NoMark);
}

TEST(FoundRow, TheMatchedWordsAreMarkedAndBroughtIntoTheRow) {
    const store::Chat chat = row_chat(8, "Тимофей");
    const QString far = QStringLiteral("Завтра в десять утра разбираем методичку по матанализу");
    struct Case {
        const char *what;
        QString text;
        bool mine;
        QString query;
        QString preview;
        // Start and length in UTF-8 bytes of the preview, not in characters. In "конспект" the
        // match "спек" follows three two-byte letters and has four, hence {6, 8}; the prefix "Вы:
        // " adds 6 bytes and gives {12, 8}. In the shortened text "…" takes 3 bytes, "разбираем"
        // 18 and the space 1, hence {22, 18}.
        QList<QPair<int, int>> marks;
    };
    // Spaces around the query are ignored, as is case. With no match the preview is left whole and
    // unmarked, and the word that stands in for an attachment is not searched.
    const Case cases[] = {
        {"near the start", "конспект", false, "спек", "конспект", {{6, 8}}},
        {"own, after its prefix", "конспект", true, " спек ", "Вы: конспект", {{12, 8}}},
        {"far in, from the word before it",
         far,
         false,
         "методичку",
         "…разбираем методичку по матанализу",
         {{22, 18}}},
        {"in other case, every one", "Мат и мат", false, "МАТ", "Мат и мат", {{0, 6}, {10, 6}}},
        {"nothing matched", "конспект", false, "лаба", "конспект", {}},
        {"an attachment", "", false, "конспект", "Вложение", {}},
    };
    for (const auto &c : cases) {
        const store::Hit hit{QStringLiteral("Вы"), c.text, 77, 8, 1'699'999'000, c.mine};
        const Row row = found_row(hit, chat, kNow, c.query);
        EXPECT_EQ(row.preview, c.preview) << c.what;
        EXPECT_EQ(row.marks, c.marks) << c.what;
        // Neither the cut, the marks nor the "Вы: " prefix reaches the label.
        EXPECT_EQ(row.label, "Тимофей, " + row.time + ": " + (c.text.isEmpty() ? "Вложение" : c.text))
            << c.what << ": the label reads the whole text";
    }
}

} // namespace
} // namespace wemb::shell::sidebar
