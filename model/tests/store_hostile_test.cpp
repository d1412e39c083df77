// Records a hostile peer sends, through the real core and database into the timeline's rows: each is
// shown bounded, cut with its mark, and kept in the database with only its one-line strings cut.
#include "model/tests/hostile_records.hpp"
#include "model/tests/store_table_support.hpp"
#include "runtime/bench/process.hpp"
#include "runtime/testing/text.hpp"
#include "runtime/tests/wait.hpp"
#include "store/messages.hpp"

namespace wemb::store::table {
namespace {

constexpr std::int64_t kChat = kOskar;
using wemb::testing::hostile::kMegabyte;
namespace hostile = wemb::testing::hostile;
const QChar kMark(kCutMark);
// Eleven code points, the longest emoji sequence: four people of two skin tones joined.
const std::string family = "👨🏻\u200D👩🏻\u200D👧🏻\u200D👦🏻";

using wemb::testing::repeated;

struct Hostile {
    const char *what;
    std::function<void(v1::Message &)> make;
    // What the row must hold.
    std::function<bool(const Message &)> shown;
};

TEST(StoreHostile, RecordsAreShownBoundedAndKeptWhole) {
    const std::string text = repeated("слово ", kMegabyte);
    const std::string word = repeated("x", kMegabyte);
    const std::string lines = repeated("a\n", 200'000);
    const std::string bold = std::string(5000, 'b');
    const std::string megabyte_of_emoji = repeated("👍", kMegabyte / 4);
    auto cut_at = [](const Message &m, std::size_t characters) {
        return m.text.endsWith(kMark) && std::size_t(m.text.toUcs4().size()) == characters + 1 && m.whole;
    };
    const std::vector<Hostile> cases = {
        {"a 1 MB text", [&](v1::Message &m) { m.set_text(text); },
         [&](const Message &m) { return cut_at(m, kShownCharacters) && utf8(m.whole->text) == text; }},
        {"a 1 MB word", [&](v1::Message &m) { m.set_text(word); },
         [&](const Message &m) { return cut_at(m, kShownCharacters) && utf8(m.whole->text) == word; }},
        {"100,000 line breaks", [&](v1::Message &m) { m.set_text(lines); },
         [&](const Message &m) {
             return cut_at(m, 2 * kShownBreaks + 1) && m.text.count(QLatin1Char('\n')) == int(kShownBreaks);
         }},
        {"a bold run over the cut",
         [&](v1::Message &m) {
             m.set_text(bold);
             auto *e = m.add_entities();
             e->set_type("bold");
             e->set_offset(10);
             e->set_length(4990);
         },
         [&](const Message &m) {
             return cut_at(m, kShownCharacters) && m.formatting.runs.size() == 1 &&
                    m.formatting.runs[0].end == kShownCharacters && m.whole->formatting.runs.size() == 1 &&
                    m.whole->formatting.runs[0].end == 5000;
         }},
        {"a text at the bounds", [&](v1::Message &m) { m.set_text(std::string(kShownCharacters, 'y')); },
         [&](const Message &m) { return m.text.size() == qsizetype(kShownCharacters) && !m.whole; }},
        {"10,000 reactions", [](v1::Message &m) { hostile::reactions(m, 10'000); },
         [](const Message &m) {
             return m.reactions.size() == kReactions &&
                    utf8(m.reactions.front().emoji) == hostile::reaction_emoji(0) &&
                    m.more_reactions == 10'000 - kReactions;
         }},
        // A reaction is one emoji sequence: what follows the first is left out, with no mark.
        {"20 reactions of a megabyte each",
         [&](v1::Message &m) { hostile::reactions(m, 20, megabyte_of_emoji); },
         [](const Message &m) {
             if (m.reactions.size() != 20 || m.more_reactions != 0)
                 return false;
             for (int i = 0; i < 20; ++i)
                 if (utf8(m.reactions[std::size_t(i)].emoji) != hostile::reaction_emoji(i))
                     return false;
             return true;
         }},
        {"a family of four with skin tones, and reactions that are one once cut",
         [](v1::Message &m) {
             m.set_text("семья");
             for (const std::string &emoji : {family, family + "x", std::string("👍👍"), std::string("👍")})
                 m.add_reactions()->set_emoji(emoji);
         },
         [](const Message &m) {
             return m.reactions.size() == 2 && utf8(m.reactions[0].emoji) == family &&
                    m.reactions[1].emoji == "👍" && m.more_reactions == 0;
         }},
        {"a file named by a 1 MB word", [&](v1::Message &m) { hostile::file_named(m, word); },
         [](const Message &m) {
             return m.file_card && m.file_card->name.size() == qsizetype(kLineCharacters + 1) &&
                    m.file_card->name.endsWith(kMark);
         }},
        {"a sticker whose set, name and emoji are 1 MB",
         [&](v1::Message &m) { hostile::sticker(m, word, word, megabyte_of_emoji); },
         [](const Message &m) {
             return m.sticker && m.sticker->set.size() == qsizetype(kLineCharacters + 1) &&
                    m.sticker->name.size() == qsizetype(kLineCharacters + 1) &&
                    std::size_t(m.sticker->emoji.toUcs4().size()) == kLineCharacters + 1 &&
                    m.sticker->emoji.endsWith(kMark);
         }},
        {"a poll of 10,000 options with 1 MB texts",
         [&](v1::Message &m) { hostile::poll(m, text, word, 10'000, std::string(100'000, 'q')); },
         [](const Message &m) {
             if (!m.poll || m.poll->options.size() != kPollOptions ||
                 m.poll->more_options != 10'000 - kPollOptions)
                 return false;
             const auto &p = *m.poll;
             return p.question.size() == qsizetype(kPollQuestion + 1) && p.question.endsWith(kMark) &&
                    p.options[0].text.size() == qsizetype(kPollOption + 1) &&
                    p.options[0].text.endsWith(kMark) && p.options[1].text == "вариант 1" && p.explanation &&
                    p.explanation->size() == qsizetype(kPollExplanation + 1);
         }},
        {"a voice message of 1,000,000 levels", [](v1::Message &m) { hostile::voice(m, 1'000'000, 7); },
         [](const Message &m) { return m.file_card && m.file_card->waveform.empty(); }},
        {"a voice message of 65 levels", [](v1::Message &m) { hostile::voice(m, 65, 7); },
         [](const Message &m) { return m.file_card && m.file_card->waveform.empty(); }},
        {"a voice message with a level of 256", [](v1::Message &m) { hostile::voice(m, 64, 256); },
         [](const Message &m) { return m.file_card && m.file_card->waveform.empty(); }},
        {"a voice message of 64 levels", [](v1::Message &m) { hostile::voice(m, 64, 255); },
         [](const Message &m) {
             return m.file_card && m.file_card->waveform == std::vector<std::uint8_t>(64, 255);
         }},
    };

    Bench b;
    std::vector<std::pair<std::int64_t, v1::Message>> sent;
    b.change_world([&](World &w) {
        for (const auto &c : cases) {
            v1::Message m;
            c.make(m);
            m.set_id(w.next_id());
            m.set_conversation_id(kChat);
            m.set_sender_id(106);
            m.set_created_at(w.now());
            const auto id = m.id();
            sent.emplace_back(id, w.append(std::move(m)));
        }
    });
    // The UI thread's longest turn of its event loop while the chat opens with every record in its page,
    // in its own processor time: the work it did, which other loads of a shared machine do not stretch.
    double longest = 0;
    b.s.open(kChat);
    // A hang guard only: the core parses and stores megabytes of records for this page under the
    // sanitizers, which a loaded machine stretches several times past the usual bound.
    wemb_runtime::testing::RunningDeadline guard(3 * kBound, std::chrono::milliseconds(22));
    auto all_there = [&] {
        return std::all_of(sent.begin(), sent.end(), [&](const auto &s) {
            return b.shown([&](const Message &m) { return m.id == s.first; }) != nullptr;
        });
    };
    while (!all_there() && !guard.passed()) {
        const double turn = wemb_bench::thread_cpu_seconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longest = std::max(longest, (wemb_bench::thread_cpu_seconds() - turn) * 1000.0);
        QThread::msleep(2);
    }
    ASSERT_TRUE(all_there()) << "every record reaches the timeline";
    ASSERT_EQ(sent.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto id = sent[i].first;
        const Message *row = b.shown([&](const Message &m) { return m.id == id; });
        EXPECT_TRUE(cases[i].shown(*row)) << cases[i].what;
        // The database keeps what was sent, its one-line strings cut to a line.
        EXPECT_EQ(b.db.message(kChat, id).SerializeAsString(),
                  wemb_store::messages::kept_form(sent[i].second).SerializeAsString())
            << cases[i].what;
    }
    // All the records at once, under the sanitizers on a shared machine: a few frames at most, where
    // parsing or letting go of them on the UI thread took seconds.
    EXPECT_LT(longest, 150) << "ms of one turn of the UI thread";
}

// Each hostile record alone costs the rows little: the conversion of the core's record is timed in
// the thread's processor time.
TEST(StoreHostile, RowsOfLongRecordsAreQuick) {
    const std::string big = repeated("слово ", kMegabyte);
    const std::string word(kMegabyte, 'x');
    Json reactions = Json::array();
    for (int i = 0; i < 20; ++i)
        reactions.push_back(Json{{"emoji", wemb::testing::hostile::reaction_emoji(i) + word}, {"count", 1}});
    const std::vector<std::pair<const char *, Json>> cases = {
        {"20 reactions of a megabyte", Json{{"id", 1}, {"reactions", reactions}}},
        {"a sticker whose set, name and emoji are 1 MB",
         Json{{"id", 1}, {"sticker", Json{{"set", word}, {"name", word}, {"emoji", word}}}}},
        {"a file named by a 1 MB word",
         Json{{"id", 1}, {"media", Json{{"id", "m"}, {"kind", "file"}, {"name", word}}}}},
        {"a 1 MB text", Json{{"id", 1}, {"text", big}}},
        {"a 1 MB word", Json{{"id", 1}, {"text", std::string(kMegabyte, 'x')}}},
        {"100,000 line breaks", Json{{"id", 1}, {"text", repeated("a\n", 200'000)}}},
        {"1,000,000 levels",
         Json{{"id", 1},
              {"media", Json{{"id", "m"},
                             {"kind", "voice"},
                             {"metadata", Json{{"waveform", std::vector<int>(1'000'000, 3)}}}}}}},
    };
    for (const auto &[what, record] : cases) {
        const double start = wemb_bench::thread_cpu_seconds();
        auto m = message(record);
        EXPECT_LT((wemb_bench::thread_cpu_seconds() - start) * 1000.0, 50) << what;
        ASSERT_TRUE(m) << what;
        EXPECT_LE(m->text.size(), qsizetype(kShownCharacters + 1)) << what;
    }
}

} // namespace
} // namespace wemb::store::table

namespace wemb::store::testing {
namespace {

// A peer's photo for the sticker maker or the clipboard: decoded on the pool and fitted into its bound.
TEST(StoreHostile, APhotoIsDecodedOffTheUiThreadWithinItsBound) {
    DemoStore demo;
    Store &store = *demo.store;
    ASSERT_TRUE(until([&] { return store.ready; }));
    auto picture = store.photo_picture("person:104", 24);
    ASSERT_TRUE(picture);
    auto got = wait(*picture);
    ASSERT_TRUE(got && *got && **got);
    EXPECT_LE(std::max((**got)->width, (**got)->height), 24u);
    EXPECT_EQ((**got)->bgra.size(), std::size_t{(**got)->width} * (**got)->height * 4);
    auto none = store.photo_picture("person:102", 24);
    ASSERT_TRUE(none);
    auto failed = wait(*none);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(*failed) << "a person without a picture gives a failure";
}

} // namespace
} // namespace wemb::store::testing
