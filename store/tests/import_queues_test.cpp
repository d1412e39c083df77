/*
 * Fills a queue folder with phone and desktop entries, imports it into the store and an outbox
 * folder, and checks what arrives in both. A phone entry is a folder holding message.json and its
 * attachments; a desktop entry is a .json file named after its key, with attachments beside it as
 * .data files. An import sorts entries into added, present and unreadable, the last with a reason,
 * so one bad entry does not stop the rest. The test at the end calls the rules for ids, times and
 * names directly.
 */
#include "store/import_queues.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "store/tests/support.hpp"

namespace wemb_store::import {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void write_file(const fs::path &path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ImportTest : public ::testing::Test {
protected:
    ImportTest() : store_(testing::open_store(dir_ / "core.db")) {}

    fs::path queue() const { return dir_ / "queue"; }
    fs::path outbox() const { return dir_ / "outbox"; }

    Imported run() { return testing::value(import_outbox(store_, queue(), outbox())); }

    std::optional<outbox::Queued> entry(std::string_view key) {
        return testing::value(store_.read_blocking([&](Connection &conn) { return outbox::get(conn, key); }));
    }

    void phone(std::string_view folder, std::string_view json) {
        write_file(queue() / folder / "message.json", json);
    }

    // dir_ must stay declared before store_: the constructor opens the database inside it, and
    // members are destroyed in reverse order, so the store goes before its folder does.
    TempDir dir_;
    Store store_;
};

using Unreadable = std::vector<std::pair<std::string, std::string>>;

TEST_F(ImportTest, MissingOrForeignQueueFoldersYieldNothing) {
    Imported none = run();
    EXPECT_TRUE(none.added.empty() && none.present.empty() && none.unreadable.empty());

    // None of these is a folder or has a name ending in .json, so they count neither as entries
    // nor as unreadable.
    write_file(queue() / "notes.txt", "hello");
    write_file(queue() / "json", "{}");
    write_file(queue() / "x.json.bak", "{}");
    Imported foreign = run();
    EXPECT_TRUE(foreign.added.empty() && foreign.present.empty() && foreign.unreadable.empty());
    EXPECT_FALSE(fs::exists(outbox()));
}

TEST_F(ImportTest, ImportsPhoneEntries) {
    // The line break and the unknown field extra matter here: the manifest comes back without the
    // white space but with the fields in their order and extra kept.
    phone("p1",
          R"({"key":"p1","status":"failed","conversation":"-42","error":"нет сети","queued_at":1700000000123,
                    "text":"привет","extra":[1,2]})");
    // The largest size accepted for this attachment; one byte more is refused in
    // ReportsUnreadablePhoneEntries.
    write_file(queue() / "p1" / "photo.txt", std::string(2'796'204, 'A'));
    write_file(queue() / "p1" / "album-2.bin", "two");
    write_file(queue() / "p1" / "album-10.txt", "ten");
    write_file(queue() / "p1" / "notes.md", "ignored");
    phone("p2", R"({"key":"p2","status":"sending","conversation":"+7"})");

    testing::LogCapture log("wemb_store::import");
    const Imported imported = run();
    EXPECT_EQ(imported.added, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_TRUE(imported.unreadable.empty());
    EXPECT_EQ(log.count("a queued message that cannot be read"), 0u);

    auto p1 = entry("p1");
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->conversation_id, -42);
    EXPECT_EQ(p1->format, outbox::OutboxFormat::Phone);
    EXPECT_EQ(p1->status, outbox::OutboxStatus::Failed);
    EXPECT_EQ(p1->error, "нет сети");
    EXPECT_EQ(p1->queued_at, 1'700'000'000'123);
    EXPECT_EQ(p1->manifest, R"({"key":"p1","status":"failed","conversation":"-42","error":"нет сети",)"
                            R"("queued_at":1700000000123,"text":"привет","extra":[1,2]})");
    EXPECT_EQ(p1->files, "p1");
    EXPECT_FALSE(p1->request);
    EXPECT_EQ(fs::file_size(outbox() / "p1" / "photo.txt"), 2'796'204u);
    EXPECT_EQ(testing::file_bytes(outbox() / "p1" / "album-10.txt"), "ten");
    EXPECT_EQ(testing::file_bytes(outbox() / "p1" / "album-2.bin"), "two");
    EXPECT_FALSE(fs::exists(outbox() / "p1" / "notes.md"));
    EXPECT_FALSE(fs::exists(outbox() / ".p1.staging"));

    auto p2 = entry("p2");
    ASSERT_TRUE(p2);
    EXPECT_EQ(p2->conversation_id, 7);
    EXPECT_EQ(p2->queued_at, 0);
    EXPECT_EQ(p2->files, "p2") << "files names the key even without attachments";
    EXPECT_FALSE(fs::exists(outbox() / "p2")) << "no folder without attachments";
    EXPECT_TRUE(fs::exists(queue() / "p1" / "photo.txt")) << "the queue folder is left as it was";
}

// Each folder is broken in one way, and a single import must name the cause for all eleven and
// store nothing.
TEST_F(ImportTest, ReportsUnreadablePhoneEntries) {
    phone("abc", R"({"key":"abd","status":"sending","conversation":"1"})");
    phone("nokey", R"({"status":"sending","conversation":"1"})");
    phone("sent", R"({"key":"sent","status":"sent","conversation":"1"})");
    phone("nostatus", R"({"key":"nostatus","conversation":"1"})");
    phone("number", R"({"key":"number","status":"sending","conversation":42})");
    phone("big", R"({"key":"big","status":"sending","conversation":"1"})");
    write_file(queue() / "big" / "photo.txt", std::string(2'796'205, 'A'));
    phone("broken", R"({"key":"broken",)");
    phone("array", "[1,2]");
    // These blanks are not JSON either, but the size is what gets reported, so the limit comes
    // before parsing.
    write_file(queue() / "huge" / "message.json", std::string(65'537, ' '));
    // A folder without message.json is reported, with the system's text for a missing file.
    fs::create_directories(queue() / "empty");
    // The key equals its folder name but is refused all the same, and the reason shows the quote
    // escaped.
    phone("bad\"key", R"({"key":"bad\"key","status":"sending","conversation":"1"})");

    testing::LogCapture log("wemb_store::import");
    const Imported imported = run();
    EXPECT_TRUE(imported.added.empty());
    std::map<std::string, std::string> reasons(imported.unreadable.begin(), imported.unreadable.end());
    // The size is checked before the lookups because operator[] would add an absent name with an
    // empty reason.
    EXPECT_EQ(reasons.size(), 11u);
    EXPECT_EQ(reasons["abc"], R"(the key "abd" does not name its folder)");
    EXPECT_EQ(reasons["nokey"], "no key");
    EXPECT_EQ(reasons["sent"], R"(status Some("sent"))");
    EXPECT_EQ(reasons["nostatus"], "status None");
    EXPECT_EQ(reasons["number"], "no chat id in `conversation`");
    EXPECT_EQ(reasons["big"], "photo.txt: 2796205 bytes, more than 2796204");
    EXPECT_NE(reasons["broken"].find("line 1, column"), std::string::npos) << reasons["broken"];
    EXPECT_EQ(reasons["array"], "not a JSON object");
    EXPECT_EQ(reasons["huge"], "65537 bytes, more than 65536");
    EXPECT_EQ(reasons["empty"], "No such file or directory");
    EXPECT_EQ(reasons["bad\"key"], R"(the key "bad\"key" does not name its folder)");
    EXPECT_EQ(log.count("a queued message that cannot be read"), 11u);
    EXPECT_FALSE(fs::exists(outbox()));
    EXPECT_TRUE(testing::value(store_.read_blocking([](Connection &c) { return outbox::list(c); })).empty());
}

TEST_F(ImportTest, ImportsDesktopEntries) {
    // A string anywhere in the JSON names an attachment if the queue has a .data file for it. Here
    // a-1 occurs three times and is copied once, while no-file has no .data file and is passed
    // over.
    write_file(queue() / "k1.json", R"({"clientMessageId":"k1","text":"hi","conversationId":"5",
        "attachments":[{"id":"a-1"},{"again":"a-1","deep":["a-1","no-file"]}],"createdAt":1.5e3})");
    write_file(queue() / "a-1.data", "payload");
    write_file(
        queue() / "k2.json",
        R"({"clientMessageId":"k2","text":"","conversationId":"6","failed":true,"error":"boom","createdAt":-5})");
    // The text "yes" does not count as true, so the entry stays Sending. The time -1.5 is not
    // usable and becomes 0, whereas the -5 of k2 is kept.
    write_file(queue() / "k3.json",
               R"({"clientMessageId":"k3","text":"x","conversationId":"7","failed":"yes","createdAt":-1.5})");

    const Imported imported = run();
    EXPECT_EQ(imported.added, (std::vector<std::string>{"k1", "k2", "k3"}));
    EXPECT_TRUE(imported.unreadable.empty());

    auto k1 = entry("k1");
    ASSERT_TRUE(k1);
    EXPECT_EQ(k1->format, outbox::OutboxFormat::Desktop);
    EXPECT_EQ(k1->status, outbox::OutboxStatus::Sending);
    EXPECT_EQ(k1->queued_at, 1500);
    EXPECT_EQ(k1->files, "k1");
    EXPECT_EQ(testing::file_bytes(outbox() / "k1" / "a-1.data"), "payload");
    EXPECT_EQ(std::distance(fs::directory_iterator(outbox() / "k1"), fs::directory_iterator()), 1);

    auto k2 = entry("k2");
    ASSERT_TRUE(k2);
    EXPECT_EQ(k2->status, outbox::OutboxStatus::Failed);
    EXPECT_EQ(k2->error, "boom");
    EXPECT_EQ(k2->queued_at, -5);
    EXPECT_FALSE(k2->files) << "no attachments, no folder name";

    auto k3 = entry("k3");
    ASSERT_TRUE(k3);
    EXPECT_EQ(k3->status, outbox::OutboxStatus::Sending);
    EXPECT_EQ(k3->queued_at, 0);
}

// Desktop reasons are listed under the file name with its extension, unlike phone entries, which
// go by folder.
TEST_F(ImportTest, ReportsUnreadableDesktopEntries) {
    write_file(queue() / "a.json", R"({"text":"x","conversationId":"1"})");
    write_file(queue() / "b.json", R"({"clientMessageId":"c","text":"x","conversationId":"1"})");
    write_file(queue() / "d.json", R"({"clientMessageId":"d","conversationId":"1"})");
    write_file(queue() / "e.json",
               R"({"clientMessageId":"e","text":"x","conversationId":"99999999999999999999"})");
    write_file(queue() / "f.json", R"({"clientMessageId":"f","text":"x","conversationId":"1","file":"big"})");
    write_file(queue() / "big.data", "");
    // Growing the empty file sets its length without writing the content out; it ends one byte
    // over the limit.
    fs::resize_file(queue() / "big.data", 15'728'641);
    const Imported imported = run();
    std::map<std::string, std::string> reasons(imported.unreadable.begin(), imported.unreadable.end());
    EXPECT_EQ(reasons["a.json"], "no clientMessageId");
    EXPECT_EQ(reasons["b.json"], R"(the key "c" does not name its file)");
    EXPECT_EQ(reasons["d.json"], "no text");
    EXPECT_EQ(reasons["e.json"], "no chat id in `conversationId`");
    EXPECT_EQ(reasons["f.json"], "big.data: 15728641 bytes, more than 15728640");
    EXPECT_TRUE(imported.added.empty());
}

TEST_F(ImportTest, SecondRunFindsEverythingPresent) {
    phone("p1", R"({"key":"p1","status":"uncertain","conversation":"1"})");
    write_file(queue() / "p1" / "media.bin", "video");
    write_file(queue() / "k1.json", R"({"clientMessageId":"k1","text":"x","conversationId":"1","f":"k1"})");
    write_file(queue() / "k1.data", "data");
    ASSERT_EQ(run().added.size(), 2u);
    // The marker text shows whether the second import copies the attachment again; it must not
    // touch what is already in the outbox.
    write_file(outbox() / "p1" / "media.bin", "already sent half of it");

    const Imported again = run();
    EXPECT_TRUE(again.added.empty());
    EXPECT_EQ(again.present, (std::vector<std::string>{"k1", "p1"}));
    EXPECT_EQ(testing::file_bytes(outbox() / "p1" / "media.bin"), "already sent half of it");

    // Reading comes before the check against the queue.
    write_file(queue() / "k1.json", "not json");
    // k1 is still in the store from the first run, yet it now counts as unreadable and not as
    // present.
    const Imported third = run();
    EXPECT_EQ(third.present, (std::vector<std::string>{"p1"}));
    ASSERT_EQ(third.unreadable.size(), 1u);
    EXPECT_EQ(third.unreadable[0].first, "k1.json");
}

TEST_F(ImportTest, NeverFollowsLinksOutOfTheQueue) {
    const fs::path secret = dir_ / "secret.txt";
    write_file(secret, "private");
    // This message is valid and its key matches the link named linked below, so the link alone is
    // the reason for refusing that entry.
    write_file(dir_ / "elsewhere" / "message.json",
               R"({"key":"linked","status":"sending","conversation":"1"})");

    phone("p1", R"({"key":"p1","status":"sending","conversation":"1"})");
    fs::create_directories(queue() / "p1");
    fs::create_symlink(secret, queue() / "p1" / "photo.txt");
    phone("p2", R"({"key":"p2","status":"sending","conversation":"1"})");
    // phone() first makes the folder and a real file, which a link then replaces. The expected
    // reason is the system's text for ELOOP, the error that opening a link with O_NOFOLLOW gives.
    fs::remove(queue() / "p2" / "message.json");
    fs::create_symlink(dir_ / "elsewhere" / "message.json", queue() / "p2" / "message.json");
    fs::create_symlink(dir_ / "elsewhere", queue() / "linked");
    write_file(queue() / "k1.json", R"({"clientMessageId":"k1","text":"x","conversationId":"1","f":"s-1"})");
    fs::create_symlink(secret, queue() / "s-1.data");
    fs::create_symlink(dir_ / "elsewhere" / "message.json", queue() / "k2.json");
    // These texts look like paths, so they are not taken as attachment names; the entry itself is
    // imported.
    write_file(queue() / "k3.json",
               R"({"clientMessageId":"k3","text":"x","conversationId":"1","f":"../secret","g":"%2e%2e"})");
    fs::create_symlink(secret, queue() / "notes");

    const Imported imported = run();
    std::map<std::string, std::string> reasons(imported.unreadable.begin(), imported.unreadable.end());
    EXPECT_EQ(reasons["p1"], "photo.txt: a symbolic link, not followed");
    EXPECT_EQ(reasons["p2"], "Too many levels of symbolic links");
    EXPECT_EQ(reasons["linked"], "a symbolic link, not followed");
    EXPECT_EQ(reasons["k1.json"], "s-1.data: a symbolic link, not followed");
    EXPECT_EQ(reasons["k2.json"], "a symbolic link, not followed");
    EXPECT_EQ(reasons.size(), 5u) << "a link to a plain file is no entry";
    EXPECT_EQ(imported.added, (std::vector<std::string>{"k3"}));
    EXPECT_FALSE(entry("k3")->files) << "path-like texts are no attachment ids";
    // An entry refused because of one attachment leaves no folder behind.
    EXPECT_FALSE(fs::exists(outbox() / "p1"));
    EXPECT_FALSE(fs::exists(outbox() / "k1"));
}

TEST(ImportRules, ReadsIdsTimesAndNames) {
    using nlohmann::ordered_json;
    // One optional sign and then digits up to the end of the text, within the signed 64-bit range.
    // The minimum is accepted although the same digits without the minus are one above the
    // maximum.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> ids = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"9223372036854775807", 9'223'372'036'854'775'807},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"4 2", std::nullopt},
        {" 42", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto &[text, id] : ids) {
        auto read = conversation(ordered_json{{"c", text}}, "c");
        EXPECT_EQ(read ? std::optional(*read) : std::nullopt, id) << text;
    }
    EXPECT_EQ(conversation(ordered_json{{"c", 42}}, "c").error(), "no chat id in `c`");
    EXPECT_EQ(conversation(ordered_json::object(), "c").error(), "no chat id in `c`");

    // Fractions are cut off, so 2.9 gives 2, and numbers above the signed 64-bit range stop at its
    // maximum. The fraction -1.5 gives nothing although the integer -5 is kept, and a number
    // written as text is no time.
    const std::vector<std::pair<ordered_json, std::optional<std::int64_t>>> times = {
        {1500, 1500},
        {-5, -5},
        {1.5e3, 1500},
        {2.9, 2},
        {-1.5, std::nullopt},
        {18446744073709551615ull, std::numeric_limits<std::int64_t>::max()},
        {1e30, std::numeric_limits<std::int64_t>::max()},
        {"1500", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto &[value, millis_value] : times) {
        EXPECT_EQ(millis(ordered_json{{"t", value}}, "t"), millis_value) << value.dump();
    }
    EXPECT_EQ(millis(ordered_json::object(), "t"), std::nullopt);

    EXPECT_EQ(encode_uri_component("a-Z_9.!~*'()"), "a-Z_9.!~*'()");
    // The letter ü is two bytes in UTF-8, C3 and BC, and each is escaped by itself with capital
    // hex digits.
    EXPECT_EQ(encode_uri_component("a b/ü%"), "a%20b%2F%C3%BC%25");
    // Strings come out in document order from nested objects and arrays; field names and numbers
    // are left out.
    EXPECT_EQ(strings(ordered_json::parse(R"({"k":"a","x":{"b":["c",1,{"d":"e"}]},"f":"g"})")),
              (std::vector<std::string>{"a", "c", "e", "g"}));
    // The examples allow letters, digits and hyphens, up to 64 characters. Dots and slashes are
    // refused, so a key used as a folder name cannot lead elsewhere.
    EXPECT_TRUE(is_key("Abc-123"));
    EXPECT_TRUE(is_key(std::string(64, 'a')));
    for (const char *bad : {"", "a_b", "a.b", "..", "a/b", "ключ"}) {
        EXPECT_FALSE(is_key(bad)) << bad;
    }
    EXPECT_FALSE(is_key(std::string(65, 'a')));
}

} // namespace
} // namespace wemb_store::import
