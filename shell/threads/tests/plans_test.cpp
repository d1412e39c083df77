// The side columns' plans as tables: a new thread's title, who may write in a thread and what its column
// shows, the threads list's entries, the matches of a search, the search and shared columns' states,
// the shared items, the pin choices and the readers popup.
#include "shell/threads/plans.hpp"
#include "shell/threads/side.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::threads {
namespace {

TEST(Threads, DefaultTitleTakesTheFirstNonBlankLineTrimmedAndCut) {
    const QString forty = QString(40, QChar(u'я'));
    struct Case {
        const char *name;
        QString text;
        QString title;
    } cases[] = {
        {"third line, trimmed", QStringLiteral("\n   \n  Турнир в субботу  \nещё"),
         QStringLiteral("Турнир в субботу")},
        {"carriage returns belong to the break", QStringLiteral("\r\n  \r\nСтрока\r\n"),
         QStringLiteral("Строка")},
        {"exactly 40 stays whole", forty, forty},
        {"41 is cut, trailing blanks dropped, ellipsis", QString(39, QChar(u'я')) + QStringLiteral(" ab"),
         QString(39, QChar(u'я')) + QStringLiteral("…")},
        {"characters, not UTF-16 units", QString(41, QChar(u'a')).replace(0, 1, QStringLiteral("😀")),
         QStringLiteral("😀") + QString(39, QChar(u'a')) + QStringLiteral("…")},
        {"no text (a photo without caption)", QString(), QStringLiteral("Ветка")},
        {"only blanks", QStringLiteral("  \n\t "), QStringLiteral("Ветка")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(default_title(c.text), c.title) << c.name;
}

store::Message message(std::int64_t id, std::int64_t sender = 5) {
    store::Message m;
    m.id = id;
    m.sender_id = sender;
    m.text = QStringLiteral("текст");
    return m;
}

wemb::threads::Summary summary(bool locked = false, bool archived = false) {
    wemb::threads::Summary s;
    s.root = 950;
    s.title = QStringLiteral("Турнир");
    s.message_count = 2;
    s.locked = locked;
    s.archived = archived;
    return s;
}

TEST(Threads, WritingNeedsTheRightToSendAndForALockedThreadToManage) {
    struct Case {
        std::int64_t rights;
        bool locked;
        bool composer;
        bool note;
    } cases[] = {
        {0x800, false, true, false}, {0x800, true, false, true},
        {0x820, true, true, false},  {0x20, false, false, false},
        {0x20, true, false, true},   {0x40000000, true, true, false},
        {0, false, false, false},    {0x40000000 | 0x20, false, true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(may_write(c.rights, c.locked), c.composer)
            << std::hex << c.rights << " locked " << c.locked;
        store::Section section;
        section.id = 411;
        section.rights = c.rights;
        wemb::threads::Open open{{message(950)}, summary(c.locked), 411, 950, wemb::threads::Load::Ready};
        const auto plan = plan_thread({&open, 0, &section});
        EXPECT_EQ(plan.composer, c.composer) << std::hex << c.rights << " locked " << c.locked;
        EXPECT_EQ(plan.note, c.note) << std::hex << c.rights << " locked " << c.locked;
    }
    // A thread whose channel is not among the open community's sections has no rights.
    wemb::threads::Open open{{}, summary(true), 411, 950, wemb::threads::Load::Ready};
    const auto plan = plan_thread({&open, 0, nullptr});
    EXPECT_FALSE(plan.composer);
    EXPECT_TRUE(plan.note);
}

TEST(Threads, UnacceptedRulesStandInTheFieldsPlaceForWhoMayWrite) {
    store::Community community;
    community.sections = {store::Section{}};
    community.sections[0].id = 411;
    community.rules = QStringLiteral("Без спама");
    EXPECT_EQ(rules_to_accept(community, 411), "Без спама");
    EXPECT_EQ(rules_to_accept(community, 412), std::nullopt) << "no channel of the community";
    EXPECT_EQ(rules_to_accept(std::nullopt, 411), std::nullopt);
    community.rules_accepted = true;
    EXPECT_EQ(rules_to_accept(community, 411), std::nullopt);

    store::Section section;
    section.id = 411;
    wemb::threads::Open open{{message(950)}, summary(), 411, 950, wemb::threads::Load::Ready};
    for (const std::int64_t rights : {0x800, 0}) {
        section.rights = rights;
        const auto plan = plan_thread({&open, 0, &section, true});
        EXPECT_FALSE(plan.composer) << rights;
        EXPECT_EQ(plan.rules_bar, rights != 0) << "only who may write is asked to accept";
    }
}

TEST(Threads, TheColumnShowsTitleStateDividerAndEmptyText) {
    using wemb::threads::Load;
    store::Section feed;
    feed.id = 411;
    feed.kind = store::SectionKind::Feed;
    feed.rights = 0x800;
    store::Section text = feed;
    text.kind = store::SectionKind::Text;

    EXPECT_FALSE(plan_thread({}).present) << "no open thread: the column is empty";

    wemb::threads::Open comments{{message(950)}, summary(), 411, 950, Load::Ready};
    auto plan = plan_thread({&comments, 0, &feed});
    EXPECT_EQ(plan.title, "Комментарии");
    EXPECT_EQ(plan.subtitle, "2 комментария");
    EXPECT_TRUE(plan.divider);
    EXPECT_EQ(plan.empty, "Комментариев пока нет");
    EXPECT_EQ(plan.follow_label, "Следить");

    wemb::threads::Open root_only{{message(950)}, summary(true, true), 413, 950, Load::Ready};
    plan = plan_thread({&root_only, 0, &text});
    EXPECT_EQ(plan.title, "Турнир");
    EXPECT_EQ(plan.subtitle, "2 сообщения · закрыта") << "locked wins over archived";
    EXPECT_EQ(plan.count, 1);
    EXPECT_TRUE(plan.divider);
    EXPECT_EQ(plan.empty, "В ветке пока нет сообщений");

    auto archived = summary(false, true);
    archived.following = true;
    wemb::threads::Open replies{{message(957), message(958)}, archived, 413, 950, Load::Ready};
    plan = plan_thread({&replies, 1, &text});
    EXPECT_EQ(plan.subtitle, "2 сообщения · в архиве");
    EXPECT_EQ(plan.follow_label, "Не следить");
    EXPECT_FALSE(plan.divider) << "the root is not loaded";
    EXPECT_EQ(plan.count, 3) << "loaded, then pending";
    EXPECT_TRUE(plan.empty.isEmpty());

    wemb::threads::Open none{{}, std::nullopt, 413, 950, Load::Ready};
    plan = plan_thread({&none, 0, &text});
    EXPECT_EQ(plan.title, "Ветка");
    EXPECT_TRUE(plan.subtitle.isEmpty());
    EXPECT_FALSE(plan.follow);
    EXPECT_EQ(plan.empty, "В ветке пока нет сообщений") << "an empty list without a root";

    wemb::threads::Open loading{{}, summary(), 413, 950, Load::Loading};
    plan = plan_thread({&loading, 1, &text});
    EXPECT_EQ(plan.state, ThreadPlan::Loading) << "a pending message does not show while loading";
    EXPECT_EQ(plan.status, "Загрузка…");
    loading.messages.push_back(message(950));
    EXPECT_EQ(plan_thread({&loading, 1, &text}).state, ThreadPlan::Messages);

    wemb::threads::Open failed{{}, summary(), 413, 950, Load::Failed};
    plan = plan_thread({&failed, 0, &text});
    EXPECT_EQ(plan.state, ThreadPlan::Failed);
    EXPECT_EQ(plan.status, "Не удалось открыть ветку");
}

TEST(Threads, TheListShowsItsStateAndEachEntrysLines) {
    using wemb::threads::Load;
    EXPECT_FALSE(plan_threads(std::nullopt).present);
    wemb::threads::List list{{}, 413, true, Load::Ready};
    EXPECT_EQ(plan_threads(list).status, "В архиве веток нет");
    list.archived = false;
    EXPECT_EQ(plan_threads(list).status,
              "Веток пока нет. Начните её из сообщения: правая кнопка → «Создать ветку»");
    list.state = Load::Loading;
    EXPECT_EQ(plan_threads(list).status, "Загрузка…");
    list.state = Load::Failed;
    EXPECT_EQ(plan_threads(list).status, "Не удалось загрузить ветки");
    // A list the store cut tells how many of the server's it shows.
    list.state = Load::Ready;
    list.items.emplace_back(summary(false), std::nullopt);
    list.held = 1;
    EXPECT_TRUE(plan_threads(list).footer.isEmpty());
    list.held = 10'000;
    EXPECT_EQ(plan_threads(list).footer, "Показаны 1 из 10000");

    const auto now = text::LocalTime::of(1'800'000'000);
    auto s = summary(true);
    s.unread = 12;
    s.last_at = 1'800'000'000 - 60;
    auto entry = plan_entry(s, std::nullopt, 7, now);
    EXPECT_EQ(entry.label, "Открыть ветку «Турнир»");
    EXPECT_TRUE(entry.locked);
    EXPECT_EQ(entry.unread, "12");
    EXPECT_TRUE(entry.last.isEmpty()) << "no last message: title and counts only";
    EXPECT_EQ(entry.counts,
              QStringLiteral("2 сообщения · ") + QString::fromStdString(text::clock(*s.last_at)));

    s.unread = 0;
    s.last_at.reset();
    auto mine = message(960, 7);
    mine.sender_name = QStringLiteral("Тимофей");
    entry = plan_entry(s, mine, 7, now);
    EXPECT_TRUE(entry.unread.isEmpty());
    EXPECT_EQ(entry.last, "Вы: текст");
    EXPECT_EQ(entry.counts, "2 сообщения") << "no time without last_at";
    auto theirs = message(961, 8);
    theirs.sender_name = QStringLiteral("Аня");
    EXPECT_EQ(plan_entry(s, theirs, 7, now).last, "Аня: текст");
}

TEST(Search, MatchesAreCaseFoldedByteRangesThatNeverOverlap) {
    using Ranges = std::vector<std::pair<int, int>>;
    struct Case {
        const char *name;
        QString text;
        QString needle;
        Ranges ranges;
    } cases[] = {
        {"capitals find lower case and a capital first letter",
         QStringLiteral("турнир Турнир"),
         QStringLiteral("ТУРНИР"),
         {{0, 12}, {13, 25}}},
        {"two of four", QStringLiteral("аааа"), QStringLiteral("аа"), {{0, 4}, {4, 8}}},
        {"one of three", QStringLiteral("ааа"), QStringLiteral("аа"), {{0, 4}}},
        {"trimmed needle, ASCII", QStringLiteral("Hello, world"), QStringLiteral("  WORLD "), {{7, 12}}},
        {"blank needle", QStringLiteral("abc"), QStringLiteral("   "), {}},
        {"no match", QStringLiteral("abc"), QStringLiteral("abcd"), {}},
        {"a character that lowers into two", QStringLiteral("İstanbul"), QStringLiteral("i"), {{0, 2}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(matches(c.text, c.needle), c.ranges) << c.name;
}

TEST(Search, TheColumnShowsTheFirstStateThatApplies) {
    EXPECT_EQ(plan_search(std::nullopt, 5).state, SearchPlan::Hint);
    store::Found found;
    found.chat = 5;
    for (int i = 0; i < 40; ++i)
        found.hits.push_back(store::Hit{QStringLiteral("Аня"), QStringLiteral("т"), i + 1, 5, 0, false});
    found.cursor = "40";
    auto plan = plan_search(found, 5);
    EXPECT_EQ(plan.state, SearchPlan::Hits);
    EXPECT_EQ(plan.count_line, "Найдено больше 40");
    EXPECT_TRUE(plan.more_enabled);
    found.loading = true;
    plan = plan_search(found, 5);
    EXPECT_EQ(plan.more_label, "Ищем…");
    EXPECT_FALSE(plan.more_enabled) << "no click while a page is asked for";
    found.loading = false;
    found.cursor.reset();
    plan = plan_search(found, 5);
    EXPECT_EQ(plan.count_line, "Найдено: 40");
    EXPECT_FALSE(plan.more);
    found.full = true;
    plan = plan_search(found, 5);
    EXPECT_EQ(plan.count_line, "Найдено больше 40") << "a full list found more than it holds";
    EXPECT_FALSE(plan.more);
    found.full = false;
    EXPECT_EQ(plan_search(found, 6).state, SearchPlan::Hint) << "another chat's results";

    found.hits.clear();
    found.query = QStringLiteral("кот");
    found.loading = true;
    found.failed = true;
    EXPECT_EQ(plan_search(found, 5).state, SearchPlan::Loading);
    found.loading = false;
    EXPECT_EQ(plan_search(found, 5).status, "Не удалось найти");
    found.failed = false;
    EXPECT_EQ(plan_search(found, 5).status, "Ничего не нашли");
    found.query.clear();
    EXPECT_EQ(plan_search(found, 5).status, "Слова из сообщения: сервер ищет во всём чате");

    const auto hit = plan_hit(store::Hit{QStringLiteral("Вы"), QString(), 9, 5, 0, true}, QStringLiteral("к"),
                              text::LocalTime::of(0));
    EXPECT_EQ(hit.text, "Вложение");
    EXPECT_TRUE(hit.marks.isEmpty()) << "the attachment word is not searched";
}

TEST(Shared, TheColumnKeepsToItsChatAndKind) {
    auto plan = plan_shared(std::nullopt, 5, SharedKind::Media, false);
    EXPECT_EQ(plan.state, SharedPlan::Loading);
    EXPECT_EQ(plan.close_label, "Закрыть медиа и файлы");
    EXPECT_EQ(plan.close_icon, "x");
    EXPECT_TRUE(plan.grid);
    plan = plan_shared(std::nullopt, 5, SharedKind::Files, true);
    EXPECT_EQ(plan.close_label, "Назад к профилю");
    EXPECT_EQ(plan.close_icon, "chevron-left");

    store::Shared shared{{}, std::nullopt, "files", 5, 1, false, false};
    EXPECT_EQ(plan_shared(shared, 5, SharedKind::Files, false).status, "Здесь появятся файлы из чата");
    EXPECT_EQ(plan_shared(shared, 5, SharedKind::Media, false).state, SharedPlan::Loading)
        << "another kind's items count as none";
    shared.failed = true;
    EXPECT_EQ(plan_shared(shared, 5, SharedKind::Files, false).state, SharedPlan::Failed);
    shared.items = {message(11), message(12)};
    shared.cursor = "12";
    shared.loading = true;
    plan = plan_shared(shared, 5, SharedKind::Files, false);
    EXPECT_EQ(plan.state, SharedPlan::Items) << "a reload keeps the listed items";
    EXPECT_EQ(plan.count, 2);
    EXPECT_EQ(plan.more_label, "Загрузка…");
    EXPECT_EQ(shown_item(shared, 5, SharedKind::Files, 0)->id, 11);
    EXPECT_EQ(shown_item(shared, 5, SharedKind::Files, 2), nullptr);
    EXPECT_EQ(shown_item(shared, 5, SharedKind::Media, 0), nullptr);
}

TEST(Shared, TilesAndRowsOfEachKind) {
    struct Case {
        double seconds;
        const char *shown;
    } lengths[] = {{59.6, "1:00"}, {-3, "0:00"}, {0.4, "0:00"}, {125, "2:05"}, {3600, "60:00"}};
    for (const auto &c : lengths)
        EXPECT_EQ(duration(c.seconds), c.shown) << c.seconds;

    const auto now = text::LocalTime::of(1'800'000'000);
    auto video = message(21);
    video.created_at = 1'800'000'000;
    video.file_card = store::FileCard{};
    video.file_card->kind = store::FileKind::Video;
    auto item = plan_item(video, now);
    EXPECT_TRUE(item.video);
    EXPECT_TRUE(item.duration.isEmpty()) << "no duration, no time";
    EXPECT_EQ(item.day, "Сегодня");

    auto voice = message(22);
    voice.file_card = store::FileCard{};
    voice.file_card->kind = store::FileKind::Voice;
    voice.file_card->duration = 7;
    item = plan_item(voice, now);
    EXPECT_EQ(item.card, SharedItem::Voice);
    EXPECT_EQ(item.detail, "0:07");

    auto links = message(23);
    links.text = QStringLiteral("b.example a.example");
    links.formatting.links = {{"https://b.example", std::nullopt, 10, 19},
                              {"https://a.example", std::nullopt, 0, 9}};
    item = plan_item(links, now);
    EXPECT_EQ(item.card, SharedItem::LinkLine);
    EXPECT_EQ(item.url, "https://a.example") << "the earliest link in the text";
    EXPECT_EQ(item.label, "Открыть ссылку: https://a.example");
    EXPECT_TRUE(plan_item(message(24), now).url.isEmpty());
}

TEST(Pins, ChoicesFollowTheKindOfChatAndRequestsSetOnlyTrueFlags) {
    store::Chat group;
    group.is_group = true;
    auto choices = pin_choices(group);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0],
              (PinChoice{QStringLiteral("Закрепить без уведомления"), store::PinHow::Silent, false}));
    EXPECT_EQ(choices[1],
              (PinChoice{QStringLiteral("Закрепить и уведомить всех"), store::PinHow::Everyone, true}));

    store::Chat direct;
    direct.name = QStringLiteral("Аня");
    choices = pin_choices(direct);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].label, "Закрепить у меня и у Аня");
    direct.blocked = true;
    choices = pin_choices(direct);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].how, store::PinHow::OnlyMe);

    const auto only_me = store::pin_request(5, 9, store::PinHow::OnlyMe).pin_message();
    EXPECT_TRUE(only_me.pinned());
    EXPECT_TRUE(only_me.has_only_me() && only_me.only_me());
    EXPECT_FALSE(only_me.has_silent());
    EXPECT_FALSE(only_me.has_all());
    const auto everyone = store::pin_request(5, 9, store::PinHow::Everyone).pin_message();
    EXPECT_FALSE(everyone.has_silent() || everyone.has_only_me());
    const auto off = store::unpin_request(5, 9).pin_message();
    EXPECT_FALSE(off.pinned());
    EXPECT_FALSE(off.has_silent() || off.has_only_me() || off.has_all());

    EXPECT_EQ(unpin_text(true, false), "Оно открепится у всех участников.");
    EXPECT_EQ(unpin_text(false, false), "Оно открепится у вас обоих.");
    EXPECT_TRUE(unpin_text(false, true).isEmpty());
}

TEST(Readers, LoadingThenTheListOrNobodyOrTheFailure) {
    Readers readers;
    EXPECT_EQ(readers.title(), "Прочитали");
    EXPECT_EQ(readers.line(), "Загрузка…");
    readers.arrived(
        Readers::People{{3, QStringLiteral("Вика")}, {1, QStringLiteral("Аня")}, {2, QStringLiteral("Боб")}});
    EXPECT_EQ(readers.title(), "Прочитали · 3");
    EXPECT_TRUE(readers.line().isEmpty());
    EXPECT_EQ(readers.name(0), "Вика") << "the server's order";

    Readers nobody;
    nobody.arrived(Readers::People{});
    EXPECT_EQ(nobody.title(), "Прочитали");
    EXPECT_EQ(nobody.line(), "Пока никто не прочитал");
    Readers failed;
    failed.arrived(std::nullopt);
    EXPECT_EQ(failed.line(), "Не удалось узнать, кто прочитал");
    EXPECT_TRUE(failed.footer().isEmpty());

    // A list the store cut: the title counts all the server listed, the footer what is shown of it.
    Readers cut;
    cut.arrived(Readers::People{{3, QStringLiteral("Вика")}}, 100'000);
    EXPECT_EQ(cut.title(), "Прочитали · 100000");
    EXPECT_EQ(cut.footer(), "Показаны 1 из 100000");
    EXPECT_EQ(cut.count(), 1);
    EXPECT_TRUE(readers.footer().isEmpty()) << "a whole list";
}

} // namespace
} // namespace wemb::shell::threads
