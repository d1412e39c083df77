// The sticker panel, favourite stickers and the sets the account makes.
#include "demo/assets.hpp"
#include "demo/operations/families.hpp"
#include "demo/tests/util.hpp"

#include <google/protobuf/struct.pb.h>

#include <functional>

namespace wemb_demo::testing::ops_sticker_sets {
namespace {

using google::protobuf::Struct;
using google::protobuf::Value;
using operations::Outcome;
using state::Id;
using Member = std::function<Struct *(v1::ClientFrame &)>;

Value str(std::string text) {
    Value v;
    v.set_string_value(std::move(text));
    return v;
}
Value num(double n) {
    Value v;
    v.set_number_value(n);
    return v;
}
Value flag(bool on) {
    Value v;
    v.set_bool_value(on);
    return v;
}
// An empty vector never enters the loop, so the returned Value then has no kind set at all, which
// differs from a Value holding an empty list.
Value list(std::vector<Value> values) {
    Value v;
    for (auto &x : values)
        *v.mutable_list_value()->add_values() = std::move(x);
    return v;
}
// Entries are assigned through the map's operator[], so a key given twice keeps its last value.
Struct fields(std::vector<std::pair<std::string, Value>> entries) {
    Struct s;
    for (auto &[key, value] : entries)
        (*s.mutable_fields())[key] = std::move(value);
    return s;
}
Value object(Struct s) {
    Value v;
    *v.mutable_struct_value() = std::move(s);
    return v;
}
// Emoji come in as Values rather than strings so that a test can also slip in entries of the wrong
// type, such as num(3).
Struct sticker(std::string file, std::vector<Value> emoji) {
    return fields({{"file", str(std::move(file))}, {"emoji", list(std::move(emoji))}});
}

// Each selector picks the request a frame carries. Calling the mutable accessor is enough to mark
// that field as present, so a request with an empty body still reaches its operation.
const Member kCreate = [](v1::ClientFrame &f) { return f.mutable_sticker_set_create(); };
const Member kAdd = [](v1::ClientFrame &f) { return f.mutable_sticker_add(); };
const Member kGet = [](v1::ClientFrame &f) { return f.mutable_sticker_set(); };
const Member kLibraryAdd = [](v1::ClientFrame &f) { return f.mutable_sticker_library_add(); };
const Member kLibraryRemove = [](v1::ClientFrame &f) { return f.mutable_sticker_library_remove(); };
const Member kFavorite = [](v1::ClientFrame &f) { return f.mutable_sticker_favorite(); };
const Member kLibrary = [](v1::ClientFrame &f) { return f.mutable_sticker_library(); };
const Member kUpload = [](v1::ClientFrame &f) { return f.mutable_sticker_upload_begin(); };
const Member kMine = [](v1::ClientFrame &f) { return f.mutable_sticker_sets_mine(); };

// Runs one request directly against the given state, with no server or link between. The state is
// taken by reference, so what one call changes is there for the next, and a test can build a
// sequence of calls on one world.
Outcome ask(state::State &s, const Member &member, Struct request = {}) {
    v1::ClientFrame f;
    *member(f) = std::move(request);
    return operations::handle(s, std::move(f));
}

// The reference points into the outcome, so it lives no longer than that outcome. Callers that
// pass a temporary must copy what they need within the same expression, as the tests do with const
// auto. A missing response fails the test but yields an empty record, so the checks that follow
// don't dereference an empty optional.
const v1::Response &answer(const Outcome &o) {
    EXPECT_TRUE(o.response.has_value());
    static const v1::Response none;
    return o.response ? *o.response : none;
}

void expect_error(const Outcome &o, int code, std::string_view text) {
    const auto &r = answer(o);
    // ASSERT leaves this helper and not the calling test, so the caller goes on after a failure.
    // It stands first because code and message would read as plain defaults on a response without
    // an error.
    ASSERT_TRUE(r.has_error()) << r.DebugString();
    EXPECT_EQ(r.error().code(), code);
    EXPECT_EQ(r.error().message(), text);
}

// The count is in pieces, not bytes: 64 times the two-byte letter я gives 64 characters in 128
// bytes, which is how the title test tells a character limit from a byte limit.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k)
        out += piece;
    return out;
}

// What the sticker operations may change, in one comparable text.
std::string footprint(const state::State &s) {
    // The id counter is part of the text, so a refused request that used up an id would show as a
    // change. Library and favourites are written in their stored order, so a reordering shows too.
    std::string out = std::to_string(s.last_message_id) + "|";
    for (const auto &name : s.sticker_library)
        out += name + ",";
    out += "|";
    for (const auto &set : s.sticker_sets)
        out += set.SerializeAsString() + ";";
    for (const auto &[set, id] : s.sticker_favorites)
        out += set + "/" + id + ",";
    return out;
}

TEST(DemoStickerSets, UploadTokensCountUpInHex) {
    auto world = make_world(quiet_options());
    // The counter is raised before it is used: 0x2a becomes 0x2b for the first token and 0x2c for
    // the second, written in hex and padded with zeros on the left. Uploads thus draw on the same
    // counter as message ids.
    world.last_message_id = 0x2a;
    const auto first = answer(ask(world, kUpload)).sticker_upload_begin();
    EXPECT_EQ(first.token(), "0000000000000000000000000000002b");
    EXPECT_EQ(first.path(), "/stickers/upload/0000000000000000000000000000002b");
    EXPECT_EQ(first.max_bytes(), 1048576);
    EXPECT_EQ(first.side(), 512);
    EXPECT_EQ(answer(ask(world, kUpload)).sticker_upload_begin().token(), "0000000000000000000000000000002c");
    EXPECT_EQ(world.last_message_id, 0x2c);
}

TEST(DemoStickerSets, CreatingASetChecksTheTitleAndTheFirstSticker) {
    const auto good = object(sticker("file-1", {str("🙂")}));
    // Each row breaks one thing and keeps the rest valid, so the message shows which check refused
    // it. The row with a text before a good sticker proves that a bad first entry is not skipped
    // in favour of the next one. In the last row the number does not count as an emoji, which
    // leaves none.
    const std::vector<std::tuple<std::string, Struct, std::string>> refusals = {
        {"spaces for a title", fields({{"title", str("   ")}, {"stickers", list({good})}}),
         "Название — от 1 до 64 символов."},
        {"no title", fields({{"stickers", list({good})}}), "Название — от 1 до 64 символов."},
        {"a number for a title", fields({{"title", num(5)}, {"stickers", list({good})}}),
         "Название — от 1 до 64 символов."},
        {"65 characters", fields({{"title", str(repeat("я", 65))}, {"stickers", list({good})}}),
         "Название — от 1 до 64 символов."},
        {"no stickers", fields({{"title", str("Коты")}}), "Нужен хотя бы один стикер."},
        {"an empty list", fields({{"title", str("Коты")}, {"stickers", list({})}}),
         "Нужен хотя бы один стикер."},
        {"a text for a sticker", fields({{"title", str("Коты")}, {"stickers", list({str("x"), good})}}),
         "Нужен хотя бы один стикер."},
        {"a sticker without file",
         fields({{"title", str("Коты")}, {"stickers", list({object(sticker("", {str("🙂")}))})}}),
         "Нужен хотя бы один стикер."},
        {"four emoji",
         fields({{"title", str("Коты")},
                 {"stickers", list({object(sticker("f", {str("1"), str("2"), str("3"), str("4")}))})}}),
         "Нужен хотя бы один стикер."},
        {"no emoji but numbers",
         fields({{"title", str("Коты")}, {"stickers", list({object(sticker("f", {num(1)}))})}}),
         "Нужен хотя бы один стикер."},
    };
    for (const auto &[name, request, text] : refusals) {
        SCOPED_TRACE(name);
        // A new world for each row keeps a trace left by one refusal from affecting the next
        // comparison.
        auto world = make_world(quiet_options());
        const auto before = footprint(world);
        auto o = ask(world, kCreate, request);
        expect_error(o, 400, text);
        EXPECT_EQ(footprint(world), before);
    }

    auto world = make_world(quiet_options());
    // Must be read before the request, because creating the set takes the next id from this
    // counter and builds the set's name from it.
    const Id id = world.last_message_id + 1;
    const auto title = repeat("я", 64);
    // The raw title has 67 characters, two spaces and a line break around 64 letters, so it passes
    // only if trimming comes before the length check. The number among the emoji is dropped
    // without refusing the sticker.
    auto o = ask(world, kCreate,
                 fields({{"title", str("  " + title + "\n")},
                         {"stickers", list({object(sticker("file-1", {str("🙂"), num(3), str("😺")})),
                                            object(sticker("file-2", {str("🐱")}))})}}));
    const auto set = answer(o).sticker_set_create();
    EXPECT_EQ(set.set(), "set_" + std::to_string(id));
    EXPECT_EQ(set.title(), title);
    EXPECT_TRUE(set.mine() && set.added());
    EXPECT_FALSE(set.archived());
    EXPECT_EQ(set.cover(), "file-1");
    ASSERT_EQ(set.stickers_size(), 1); // only the first sticker is taken
    EXPECT_EQ(set.stickers(0).id(), "1");
    EXPECT_EQ(std::vector<std::string>(set.stickers(0).emoji().begin(), set.stickers(0).emoji().end()),
              (std::vector<std::string>{"🙂", "😺"}));
    // A new set goes to the front of the library, ahead of the built-in one.
    EXPECT_EQ(world.sticker_library.front(), set.set());
    EXPECT_TRUE(o.changes.empty());

    const auto mine = answer(ask(world, kMine)).sticker_sets_mine();
    EXPECT_EQ(mine.limit(), 50);
    // The library also holds the built-in set here, yet the answer has one entry: it lists the
    // sets the account made.
    ASSERT_EQ(mine.sets_size(), 1);
    // Comparing serialized bytes covers the whole record, so a field filled on one of the three
    // paths but not on the others fails here.
    EXPECT_EQ(mine.sets(0).SerializeAsString(), set.SerializeAsString());
    EXPECT_EQ(answer(ask(world, kGet, fields({{"set", str(set.set())}}))).sticker_set().SerializeAsString(),
              set.SerializeAsString());
}

TEST(DemoStickerSets, AddingStickersUpToOneHundredTwenty) {
    auto world = make_world(quiet_options());
    v1::StickerSetResult own;
    own.set_set("set_9");
    own.set_cover("cover");
    // With 119 stickers the next one must still fit and the one after must not, which tests both
    // sides of the limit. The set is placed in the state directly, without a create request.
    for (int k = 1; k <= 119; ++k)
        own.add_stickers()->set_id(std::to_string(k));
    world.sticker_sets.push_back(own);

    const auto before = footprint(world);
    // The built-in set exists but cannot be added to, and gets the same 404 as an unknown name. A
    // missing file is reported with the emoji message, and a bare text is not taken as a list of
    // one emoji.
    for (const auto &[request, code, text] : std::vector<std::tuple<Struct, int, std::string>>{
             {fields({{"set", str("set_8")}, {"file", str("f")}, {"emoji", list({str("🙂")})}}), 404,
              "Набор не найден."},
             {fields({{"set", str("wemb_places")}, {"file", str("f")}, {"emoji", list({str("🙂")})}}), 404,
              "Набор не найден."},
             {fields({{"set", str("set_9")}, {"emoji", list({str("🙂")})}}), 400,
              "У стикера — от 1 до 3 эмодзи."},
             {fields({{"set", str("set_9")}, {"file", str("f")}, {"emoji", str("🙂")}}), 400,
              "У стикера — от 1 до 3 эмодзи."},
             {fields({{"set", str("set_9")},
                      {"file", str("f")},
                      {"emoji", list({str("1"), str("2"), str("3"), str("4")})}}),
              400, "У стикера — от 1 до 3 эмодзи."},
         }) {
        SCOPED_TRACE(text);
        expect_error(ask(world, kAdd, request), code, text);
    }
    EXPECT_EQ(footprint(world), before);

    const auto added =
        answer(ask(world, kAdd,
                   fields({{"set", str("set_9")}, {"file", str("new")}, {"emoji", list({str("🐱")})}})))
            .sticker_add();
    ASSERT_EQ(added.stickers_size(), 120);
    // The new id is the sticker's position counted from one: 119 stickers before it give "120" at
    // index 119.
    EXPECT_EQ(added.stickers(119).id(), "120");
    EXPECT_EQ(added.stickers(119).file(), "new");
    EXPECT_EQ(added.cover(), "cover");
    // Looks at the stored set as well, since the answer alone could be a changed copy.
    EXPECT_EQ(world.sticker_sets[0].stickers_size(), 120);

    expect_error(
        ask(world, kAdd, fields({{"set", str("set_9")}, {"file", str("more")}, {"emoji", list({str("🐱")})}})),
        429, "В наборе уже 120 стикеров.");
}

TEST(DemoStickerSets, TheBuiltInSetInThePanel) {
    auto world = make_world(quiet_options());
    ASSERT_EQ(world.sticker_library, std::vector<std::string>{"wemb_places"});
    EXPECT_TRUE(answer(ask(world, kGet, fields({{"set", str("wemb_places")}}))).sticker_set().added());
    // The title is translated when the answer is built, so the same stored world now gives
    // "Places". Texts the hook does not know pass through unchanged.
    world.words = [](std::string_view russian) {
        return russian == "Места" ? "Places" : std::string(russian);
    };
    EXPECT_EQ(answer(ask(world, kGet, fields({{"set", str("wemb_places")}}))).sticker_set().title(),
              "Places");
    world.words = nullptr;
    expect_error(ask(world, kGet, fields({{"set", str("nope")}})), 404, "Набор не найден.");

    world.sticker_sets.push_back(stickers::made_set(true));
    world.sticker_sets.back().set_set("set_3");
    // The set was just put into the state, yet adding it to the library is refused: a set the
    // account made is treated like an unknown one here.
    expect_error(ask(world, kLibraryAdd, fields({{"set", str("set_3")}})), 404, "Набор не найден.");

    auto removed = ask(world, kLibraryRemove, fields({{"set", str("wemb_places")}}));
    EXPECT_TRUE(answer(removed).sticker_library_remove().done());
    EXPECT_TRUE(world.sticker_library.empty());
    // Removal takes the name out of the library but leaves the set readable. The added flag
    // follows library membership.
    EXPECT_FALSE(answer(ask(world, kGet, fields({{"set", str("wemb_places")}}))).sticker_set().added());
    // Removing a name that is not in the library still reports done, so the request can be
    // repeated.
    EXPECT_TRUE(
        answer(ask(world, kLibraryRemove, fields({{"set", str("absent")}}))).sticker_library_remove().done());

    world.sticker_library = {"set_3", "ghost"};
    // The second pass must find the set already present and not insert it twice. The first puts it
    // ahead of the two existing names.
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(answer(ask(world, kLibraryAdd, fields({{"set", str("wemb_places")}})))
                        .sticker_library_add()
                        .added());
    EXPECT_EQ(world.sticker_library, (std::vector<std::string>{"wemb_places", "set_3", "ghost"}));

    // The panel follows the library's order and skips names without a set.
    const auto panel = answer(ask(world, kLibrary)).sticker_library();
    ASSERT_EQ(panel.sets_size(), 2);
    EXPECT_EQ(panel.sets(0).set(), "wemb_places");
    EXPECT_EQ(panel.sets(1).set(), "set_3");
    EXPECT_EQ(panel.archived_size(), 0);
}

TEST(DemoStickerSets, FavouritesNewestFirstAtMostFive) {
    auto world = make_world(quiet_options());
    // The request names a sticker id without a set; the stored pair gets "wemb_places" as its set.
    auto favorite = [&](std::string id, bool on) {
        return ask(world, kFavorite, fields({{"sticker", str(std::move(id))}, {"on", flag(on)}}));
    };
    // Each new favourite goes to the front, giving 4, 3, 2, 1. Switching 2 on again moves it
    // instead of duplicating it, giving 2, 4, 3, 1.
    for (auto id : {"1", "2", "3", "4"})
        favorite(id, true);
    auto o = favorite("2", true);
    const auto &shown = answer(o).sticker_favorite().favorites();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].id(), "2");
    EXPECT_EQ(shown[1].id(), "4");
    EXPECT_EQ(shown[0].set(), "wemb_places");
    // State keeps just set and id for a favourite, so emoji and file are looked up in the set for
    // the answer. Index 3 is sticker 1, the oldest.
    EXPECT_EQ(std::vector<std::string>(shown[3].emoji().begin(), shown[3].emoji().end()),
              std::vector<std::string>{"🌆"});
    EXPECT_EQ(shown[3].file(), "5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e61");
    EXPECT_EQ(answer(o).sticker_favorite().sets_size(), 1);

    favorite("4", false);
    EXPECT_EQ(world.sticker_favorites,
              (std::vector<std::pair<std::string, std::string>>{
                  {"wemb_places", "2"}, {"wemb_places", "3"}, {"wemb_places", "1"}}));

    // Older entries are cut beyond five; entries of stickers the demo does not know are not shown.
    world.sticker_favorites = {{"old", "a"}, {"old", "b"}, {"old", "c"}, {"old", "d"}, {"old", "e"}};
    auto cut = favorite("3", true);
    // Six entries would result, so the last one, "e", is dropped and "d" becomes the oldest.
    ASSERT_EQ(world.sticker_favorites.size(), 5u);
    EXPECT_EQ(world.sticker_favorites.front(), (std::pair<std::string, std::string>{"wemb_places", "3"}));
    EXPECT_EQ(world.sticker_favorites.back(), (std::pair<std::string, std::string>{"old", "d"}));
    // Five entries are stored but one is shown, since the four from "old" match no known sticker.
    EXPECT_EQ(answer(cut).sticker_favorite().favorites_size(), 1);

    const auto before = footprint(world);
    expect_error(favorite("9", true), 404, "Стикер не найден.");
    // The number 1 is not read as the id "1"; the id has to be a text.
    expect_error(ask(world, kFavorite, fields({{"sticker", num(1)}, {"on", flag(true)}})), 404,
                 "Стикер не найден.");
    EXPECT_EQ(footprint(world), before);
    // A missing switch reads as off.
    ask(world, kFavorite, fields({{"sticker", str("3")}}));
    // Sticker 3 was at the front of five entries, so four remaining proves the request removed it.
    EXPECT_EQ(world.sticker_favorites.size(), 4u);
}

TEST(DemoStickerSets, TheStickerOperationsTheDemoDoesNotOffer) {
    auto world = make_world(quiet_options());
    v1::ClientFrame edit;
    edit.mutable_sticker_set_edit();
    // Calls the sticker family's handler directly instead of going through the general entry that
    // ask uses, so the refusal checked is the family's own.
    auto o = operations::sticker_sets::handle(world, edit);
    expect_error(o, 400, "В демонстрации это пока недоступно.");
}

TEST(DemoStickerSets, ThePanelOverTheLink) {
    wemb_runtime::Runtime rt("demo-test", 1);
    DemoServer server(quiet_options());
    auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(link.has_value());
    v1::ClientFrame request;
    // The response must carry this id back, which is how a client matches an answer to its
    // request.
    request.set_id(77);
    request.mutable_sticker_library();
    link->sender.send(frame_bytes(request));
    auto frame = run(rt, next_frame(*link));
    // Has to stop the test, because the lines below dereference the frame.
    ASSERT_TRUE(frame && frame->has_response());
    EXPECT_EQ(frame->response().id(), 77u);
    ASSERT_EQ(frame->response().sticker_library().sets_size(), 1);
    EXPECT_EQ(frame->response().sticker_library().sets(0).set(), "wemb_places");
}

} // namespace
} // namespace wemb_demo::testing::ops_sticker_sets
