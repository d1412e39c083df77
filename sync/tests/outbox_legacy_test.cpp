// Entries queued by older clients: their manifests as requests, their attachment files, and the bytes
// an uploader reads back.

#include "sync/tests/support/outbox.hpp"

#include "store/import_queues.hpp"
#include "sync/send_delivery.hpp"
#include "sync/send_legacy.hpp"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <fstream>

namespace wemb_sync::legacy {
namespace {

using namespace send::testing;
namespace outbox = wemb_store::outbox;
namespace fs = std::filesystem;

// The tests compare these texts exactly. kUnreadable stands for a manifest whose shape or keys are
// wrong, kBadLink for a message, chat or user id that does not parse, and kLostFile for an
// attachment whose file cannot be taken or decoded.
constexpr std::string_view kUnreadable = "Не удалось прочитать сохранённое сообщение.";
constexpr std::string_view kBadLink = "Повреждена ссылка сообщения.";
constexpr std::string_view kLostFile = "Вложение не сохранилось. Прикрепите файл заново.";

// Serves as the row's key and as the default name of its files folder. The manifests below spell
// the same value out as "k1", so changing it here means changing them too.
const std::string K = "k1";

// Missing parent folders are made on the way, and an existing file is replaced, which lets a test
// rewrite one path case after case. Binary mode keeps line endings such as "\r\n" as given.
void write_file(const fs::path &path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A mistake in an expected text is reported together with that text, and the test goes on:
// ASSERT_TRUE cannot be used here because the function returns a value.
send::Op op_of(const std::string &text) {
    send::Op op;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &op)) << text;
    return op;
}

std::string shown(const send::Op &op) {
    std::string out;
    google::protobuf::TextFormat::PrintToString(op, &out);
    return out;
}

// Conversation 5 is set on the row, which is where the expected requests get it when the manifest
// names none. Leaving out files describes an entry that has no folder of its own.
outbox::Queued row_of(outbox::OutboxFormat format, std::optional<std::string> manifest,
                      std::optional<std::string> files = std::nullopt, std::string key = K) {
    outbox::Queued row;
    row.key = std::move(key);
    row.conversation_id = 5;
    row.format = format;
    row.manifest = std::move(manifest);
    row.files = std::move(files);
    return row;
}

outbox::Upload upload(std::string id, outbox::UploadKind kind, std::string file, std::string meta) {
    return upload_of(std::move(id), std::move(file), kind, std::move(meta));
}

// The outbox folder of one test, with the files an entry's folder holds.
class LegacyRead : public ::testing::Test {
protected:
    // One level below the temporary folder, so a test can put files next to the outbox, outside
    // it, and still have them removed with the rest.
    fs::path folder() const { return dir_.path() / "outbox"; }
    // The default content "x" is not valid base64. Conversions that succeed with it show that
    // reading an entry finds the file but leaves decoding to read_upload.
    void file(const std::string &relative, std::string_view bytes = "x") {
        write_file(folder() / relative, bytes);
    }

    // `files` changes the folder name alone; the row's key stays K. Passing "k2" or ".." therefore
    // tests the folder without disturbing the key comparison.
    std::expected<Converted, std::string> phone(std::string manifest, std::optional<std::string> files = K) {
        return read(row_of(outbox::OutboxFormat::Phone, std::move(manifest), std::move(files)), folder());
    }
    std::expected<Converted, std::string> desktop(std::string manifest,
                                                  std::optional<std::string> files = K) {
        return read(row_of(outbox::OutboxFormat::Desktop, std::move(manifest), std::move(files)), folder());
    }

    // googletest builds a new fixture object for each test, so files from one test are not seen by
    // another.
    TempDir dir_;
};

// ASSERT_TRUE leaves this helper, not the test that called it, so callers check `got` again before
// they dereference it. Equals, unlike Equivalent, tells an unset field from one set to its default
// where the field tracks presence; that is why expected texts spell out values such as
// link_preview: "".
void expect_op(const std::expected<Converted, std::string> &got, const std::string &expected,
               const std::string &name) {
    ASSERT_TRUE(got) << name << ": " << got.error();
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(got->first, op_of(expected)))
        << name << "\n got: " << shown(got->first) << "\n want: " << expected;
}

// One manifest and the whole request it must become. A field missing from `op` is thereby expected
// to be unset.
struct OpCase {
    const char *name;
    outbox::OutboxFormat format;
    std::string manifest;
    std::string op; // text form
};

// Ids may be JSON numbers or decimal text with a sign: "+42" gives 42 and "-7" gives -7. A null
// reply counts as no reply, and then the quote and the reply's conversation are dropped unread, so
// even the conversation id "x" causes no error.
TEST_F(LegacyRead, ManifestsWithoutAttachmentsBecomeTheirRequests) {
    const auto P = outbox::OutboxFormat::Phone;
    // Offsets and times are more lenient than ids. A fraction is cut off, 3.9 to 3, and a value
    // out of range leaves the field unset instead of failing the entry: quote offset 4294967296
    // yields an empty quote, and closes_at of -1 or 4294967296 disappears.
    const auto D = outbox::OutboxFormat::Desktop;
    // Poll options are trimmed, and blanks and non-strings are dropped, so the right answer must
    // be renumbered. With [" a ","",3,"b"] the list becomes a, b: old index 3 meant "b" and turns
    // into 1, while old index 1 meant the dropped blank and is left out, as is 9 in a list of two.
    // Without quiz, correct_option and explanation are dropped; with it, multiple is.
    const OpCase cases[] = {
        {"plain", P, R"({"key":"k1","status":"sending","text":"привет"})",
         R"(send { conversation_id: 5 text: "привет" client_message_id: "k1" })"},
        {"text not a string", P, R"({"text":7})", R"(send { conversation_id: 5 client_message_id: "k1" })"},
        {"reply as number", P, R"({"reply_to_id":42})",
         R"(send { conversation_id: 5 client_message_id: "k1" reply_to_id: 42 })"},
        {"reply as text", P, R"({"reply_to_id":"42"})",
         R"(send { conversation_id: 5 client_message_id: "k1" reply_to_id: 42 })"},
        {"reply with plus", P, R"({"reply_to_id":"+42"})",
         R"(send { conversation_id: 5 client_message_id: "k1" reply_to_id: 42 })"},
        {"negative reply", P, R"({"reply_to_id":"-7"})",
         R"(send { conversation_id: 5 client_message_id: "k1" reply_to_id: -7 })"},
        {"null reply", P, R"({"reply_to_id":null,"reply_to_conversation_id":"x","quote":{"text":"q"}})",
         R"(send { conversation_id: 5 client_message_id: "k1" })"},
        {"quote without a reply", P, R"({"quote":{"text":"q","offset":1}})",
         R"(send { conversation_id: 5 client_message_id: "k1" })"},
        {"quote offset truncated", P,
         R"({"reply_to_id":1,"quote":{"text":" q ","offset":3.9},"reply_to_conversation_id":"9"})",
         R"(send { conversation_id: 5 client_message_id: "k1" reply_to_id: 1 reply_to_conversation_id: 9
                   quote { text: " q " offset: 3 } })"},
        {"quote offset out of range", P, R"({"reply_to_id":1,"quote":{"offset":4294967296}})",
         R"(send { conversation_id: 5 client_message_id: "k1" reply_to_id: 1 quote { } })"},
        {"flags false", P, R"({"no_link_preview":false,"silent":false,"link_preview":""})",
         R"(send { conversation_id: 5 client_message_id: "k1" link_preview: "" })"},
        {"flags true", P, R"({"no_link_preview":true,"silent":true,"link_preview":"https://a"})",
         R"(send { conversation_id: 5 client_message_id: "k1" link_preview: "https://a" no_link_preview: true
                   silent: true })"},
        {"single forward", P, R"({"forward_message_id":"12","text":"t"})",
         R"(send { conversation_id: 5 client_message_id: "k1" text: "t" forward_message_id: 12 })"},
        {"poll empties the text", P,
         R"({"text":"t","poll":{"question":"  Q? ","options":[" a ","",3,"b"],"multiple":true,
             "explanation":"e","correct_option":3,"closes_at":1700000000.9}})",
         R"(send { conversation_id: 5 client_message_id: "k1"
                   poll { question: "Q?" options: "a" options: "b" multiple: true closes_at: 1700000000 } })"},
        {"quiz right answer kept", P,
         R"({"poll":{"options":[" a ","",3,"b"],"quiz":true,"multiple":true,"correct_option":3,
             "explanation":"\u00a0why\u3000","closes_at":-1}})",
         R"(send { conversation_id: 5 client_message_id: "k1"
                   poll { options: "a" options: "b" quiz: true correct_option: 1 explanation: "why" } })"},
        {"quiz right answer dropped", P,
         R"({"poll":{"options":[" a ","",3,"b"],"quiz":true,"correct_option":1,"explanation":" ",
             "closes_at":4294967296}})",
         R"(send { conversation_id: 5 client_message_id: "k1" poll { options: "a" options: "b" quiz: true } })"},
        {"quiz right answer past the end", P,
         R"({"poll":{"options":["a","b"],"quiz":true,"correct_option":9,"public_voters":true}})",
         R"(send { conversation_id: 5 client_message_id: "k1"
                   poll { options: "a" options: "b" quiz: true public_voters: true } })"},
        {"app sticker story at once", P,
         R"({"text":"t","app":{"id":"ap","start":"s1"},"sticker":{"set":"st","name":"n"},
             "reply_to_story":{"user_id":"3","story_id":4}})",
         R"(send { conversation_id: 5 client_message_id: "k1" app { id: "ap" start: "s1" }
                   sticker { set: "st" name: "n" } reply_to_story { user_id: 3 story_id: 4 } })"},
        {"entities", P,
         R"({"text":"t","entities":[{"type":"bold","offset":1,"length":2},5,
             {"offset":2147483648,"length":-3,"url":"","language":""},
             {"type":"pre","language":"c","url":7}]})",
         R"(send { conversation_id: 5 client_message_id: "k1" text: "t"
                   entities { type: "bold" offset: 1 length: 2 }
                   entities { type: "" length: -3 url: "" }
                   entities { type: "pre" language: "c" } })"},
        {"mentions", P,
         R"({"mentions":[{"role_id":"x","user_id":7,"offset":1,"length":2},{"role_id":3,"user_id":7},"skip"]})",
         R"(send { conversation_id: 5 client_message_id: "k1"
                   mentions { user_id: 7 offset: 1 length: 2 } mentions { user_id: 0 role_id: 3 } })"},
        {"forwards", P,
         R"({"text":"ignored","reply_to_id":3,"forwards":[{"message_id":"10","key":"k1"},1,{"message_id":11,"key":"k2"}]})",
         R"(forward_messages { conversation_id: 5 items { message_id: 10 client_message_id: "k1" }
                               items { message_id: 11 client_message_id: "k2" } })"},
        {"desktop plain with reply", D,
         R"({"clientMessageId":"k1","conversationId":"5","text":"hi","replyTo":{"id":"8"}})",
         R"(send { conversation_id: 5 text: "hi" client_message_id: "k1" reply_to_id: 8 })"},
        {"desktop reply not an object", D, R"({"text":"hi","replyTo":"8"})",
         R"(send { conversation_id: 5 text: "hi" client_message_id: "k1" })"},
        {"desktop empty lists are a send", D, R"({"text":"hi","forwards":[],"album":[1]})",
         R"(send { conversation_id: 5 text: "hi" client_message_id: "k1" })"},
        {"desktop forward before album", D,
         R"({"replyTo":{"id":1},"album":[{"clientMessageId":"k1"}],
             "forwards":[{"messageId":"-4","clientMessageId":"k1"}]})",
         R"(forward_messages { conversation_id: 5 items { message_id: -4 client_message_id: "k1" } })"},
    };
    // The last rows settle which kind of request wins. Forwards discard the text and the reply,
    // and on Desktop they come before an album. A Desktop list with no objects in it is passed
    // over and the entry becomes a plain send, where Phone fails such an entry.
    for (const auto &c : cases) {
        // No files folder is given, so success also shows that an entry without attachments does
        // not need one.
        auto got = read(row_of(c.format, c.manifest), folder());
        expect_op(got, c.op, c.name);
        // A failed conversion was already reported by expect_op, which returns here all the same;
        // without this check the next line would dereference an error.
        if (got) {
            EXPECT_TRUE(got->second.empty()) << c.name;
        }
    }
}

struct FailCase {
    const char *name;
    outbox::OutboxFormat format;
    // Optional, unlike in OpCase, so that a row with no manifest at all can be a case.
    std::optional<std::string> manifest;
    std::string_view text;
};

TEST_F(LegacyRead, BrokenManifestsGiveOneText) {
    const auto P = outbox::OutboxFormat::Phone;
    const auto D = outbox::OutboxFormat::Desktop;
    // These files exist so that a missing file cannot be the reason a case fails; the manifest
    // itself has to be.
    file(K + "/photo.txt");
    file(K + "/k1.data");
    // Ids are parsed strictly: " 42", 42.0 and true are refused, and 9223372036854775808 is one
    // past the largest signed 64-bit value. A bad reply id fails the entry even when it holds
    // forwards, whose request would not carry the reply. On Phone an album is looked at before
    // forwards, so an empty album fails an entry whose forwards are good.
    const FailCase cases[] = {
        {"no manifest", P, std::nullopt, kUnreadable},
        {"not JSON", P, "{\"text\":", kUnreadable},
        {"not an object", P, "[1]", kUnreadable},
        {"trailing text", P, "{} x", kUnreadable},
        {"core format", outbox::OutboxFormat::Core, "{}", kUnreadable},
        {"reply with a blank", P, R"({"reply_to_id":" 42"})", kBadLink},
        {"reply with a fraction", P, R"({"reply_to_id":42.0})", kBadLink},
        {"reply a boolean", P, R"({"reply_to_id":true})", kBadLink},
        {"reply beyond 64 bits", P, R"({"reply_to_id":"9223372036854775808"})", kBadLink},
        {"reply chat not an id", P, R"({"reply_to_id":1,"reply_to_conversation_id":"c"})", kBadLink},
        {"bad reply of a forward", P, R"({"reply_to_id":"x","forwards":[{"message_id":1,"key":"k1"}]})",
         kBadLink},
        {"empty forwards", P, R"({"forwards":[]})", kUnreadable},
        {"empty album", P, R"({"album":[],"forwards":[{"message_id":1,"key":"k1"}]})", kUnreadable},
        {"album of no objects", P, R"({"album":[1,"a"]})", kUnreadable},
        {"forward item without id", P, R"({"forwards":[{"key":"k1"}]})", kBadLink},
        {"forward item without key", P, R"({"forwards":[{"message_id":1}]})", kUnreadable},
        {"first forward of another key", P, R"({"forwards":[{"message_id":1,"key":"K1"}]})", kUnreadable},
        {"single forward not an id", P, R"({"forward_message_id":"m"})", kBadLink},
        {"mention of nobody", P, R"({"mentions":[{"user_id":1},{"offset":1}]})", kUnreadable},
        {"app id a number", P, R"({"app":{"id":5}})", kUnreadable},
        {"sticker without name", P, R"({"sticker":{"set":"s"}})", kUnreadable},
        {"story not an id", P, R"({"reply_to_story":{"user_id":1}})", kBadLink},
        {"photo with empty id", P, R"({"photo":{"id":""}})", kUnreadable},
        {"desktop reply without id", D, R"({"replyTo":{}})", kBadLink},
        {"desktop forward item without id", D, R"({"forwards":[{"clientMessageId":"k1"}]})", kBadLink},
        {"desktop forward item without key", D, R"({"forwards":[{"messageId":1}]})", kUnreadable},
        {"desktop attachment without upload id", D, R"({"attachment":{"kind":"photo"}})", kUnreadable},
        {"desktop album item without attachment", D, R"({"album":[{"clientMessageId":"k1","uploadId":"u"}]})",
         kUnreadable},
    };
    for (const auto &c : cases) {
        auto got = read(row_of(c.format, c.manifest, K), folder());
        // Stops the test at an unexpected success and prints the request that came out, since
        // error() must not be called on a result that holds a value.
        ASSERT_FALSE(got) << c.name << ": " << shown(got->first);
        EXPECT_EQ(got.error(), c.text) << c.name;
    }
}

TEST_F(LegacyRead, PhoneAttachmentsAndTheirDescriptions) {
    // On Phone a photo is kept as base64 in photo.txt and other media as raw bytes in media.bin.
    // The request carries just the upload ids; the Upload entries tie each id to its file, with
    // the photo first.
    file(K + "/photo.txt");
    file(K + "/media.bin");
    // The photo already has an encoding, "x", which must give way to the one that matches the
    // file; otherwise the uploader would later read the base64 text as raw bytes.
    auto got =
        phone(R"({"text":"t","media":{"id":"m1","name":"a.mp4"},"photo":{"id":"p1","encoding":"x","w":1}})");
    expect_op(got, R"(send { conversation_id: 5 text: "t" client_message_id: "k1" photo_upload_id: "p1"
                             media_upload_id: "m1" })",
              "photo and media");
    ASSERT_TRUE(got);
    // An existing member keeps its place and takes the new value; the other one is appended.
    EXPECT_EQ(got->second,
              (std::vector<outbox::Upload>{
                  upload("p1", outbox::UploadKind::Photo, "k1/photo.txt",
                         R"({"id":"p1","encoding":"base64","w":1,"format":"phone"})"),
                  upload("m1", outbox::UploadKind::Media, "k1/media.bin",
                         R"({"id":"m1","name":"a.mp4","format":"phone","encoding":"binary"})")}));
}

TEST_F(LegacyRead, PhoneAlbumNamesFilesByObjectPosition) {
    // The number in the name counts objects, not array positions. In the manifest below the
    // leading 5 is skipped, so the item k1 at array index 1 uses album-0 and k2 uses album-1. The
    // extension follows the attachment: .txt for a photo, .bin for media.
    file(K + "/album-0.txt");
    file(K + "/album-1.bin");
    // The first item has both a photo and media, and the photo is taken. The item's width and
    // height go into the photo's description: width 10 is added, and the null height replaces the
    // photo's own 1. The media item's width 3 is not copied. The forwards are ignored because the
    // album comes first.
    const std::string manifest =
        R"({"text":"c","reply_to_id":2,"mentions":[{"user_id":4}],"entities":[{"type":"bold"}],
            "forwards":[{"message_id":1,"key":"k1"}],
            "album":[5,{"key":"k1","width":10,"height":null,"photo":{"id":"p0","height":1},"media":{"id":"no"}},
                     {"key":"k2","media":{"id":"m1"},"width":3}]})";
    auto got = phone(manifest);
    expect_op(got, R"(send_album { conversation_id: 5 text: "c" reply_to_id: 2
                         items { client_message_id: "k1" photo_upload_id: "p0" }
                         items { client_message_id: "k2" media_upload_id: "m1" }
                         mentions { user_id: 4 } entities { type: "bold" } })",
              "album");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->second,
              (std::vector<outbox::Upload>{
                  upload("p0", outbox::UploadKind::Photo, "k1/album-0.txt",
                         R"({"id":"p0","height":null,"width":10,"format":"phone","encoding":"base64"})"),
                  upload("m1", outbox::UploadKind::Media, "k1/album-1.bin",
                         R"({"id":"m1","format":"phone","encoding":"binary"})")}));

    // The same entry read again gives the same, and nothing on disk changed.
    auto again = phone(manifest);
    ASSERT_TRUE(again);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(got->first, again->first));
    EXPECT_EQ(got->second, again->second);
    // Reading an entry must not create, rename or remove anything, so the folder listing is
    // compared as a whole.
    std::vector<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(folder()))
        names.push_back(fs::relative(entry.path(), folder()).string());
    // Directory iteration has no specified order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"k1", "k1/album-0.txt", "k1/album-1.bin"}));
}

// The cases fix the order of checks, which decides the text a user gets when several things are
// wrong: first the attachment's id, then the entry's folder, then the file.
TEST_F(LegacyRead, MissingFilesAndTheOrderOfChecks) {
    fs::create_directories(folder() / K / "photo.txt"); // a folder, not a file
    // The first album item has its file and a second one has not, so album cases get past item 0
    // and fail where they are meant to.
    file(K + "/album-0.txt");
    // Lands beside the outbox folder, exactly where a files value of ".." would lead. The file is
    // really there, so the kLostFile expected for that case comes from refusing the folder name.
    file("../media.bin");
    struct Case {
        const char *name;
        std::string manifest;
        std::optional<std::string> files;
        std::string_view text;
    };
    // An album's first key is compared with the row's key after the items have been gone through,
    // and case matters: "K1" is not "k1". With its file present, that case gets as far as the
    // comparison and ends in kUnreadable.
    const Case cases[] = {
        {"no folder for the entry", R"({"media":{"id":"m"}})", std::nullopt, kLostFile},
        {"id checked before the folder", R"({"media":{"name":"x"}})", std::nullopt, kUnreadable},
        {"a folder in place of the file", R"({"photo":{"id":"p"}})", K, kLostFile},
        {"the file of another name", R"({"media":{"id":"m"}})", K, kLostFile},
        {"an unsafe folder name", R"({"media":{"id":"m"}})", std::string(".."), kLostFile},
        // The second item's missing file is met before the first item's key is compared.
        {"album item without its file",
         R"({"album":[{"key":"zz","photo":{"id":"a"}},{"key":"k2","photo":{"id":"b"}}]})", K, kLostFile},
        {"album item with neither", R"({"album":[{"key":"k1","photo":{"id":"a"}},{"key":"k2"}]})", K,
         kUnreadable},
        {"album first key in other case", R"({"album":[{"key":"K1","photo":{"id":"a"}}]})", K, kUnreadable},
        {"album item without key", R"({"album":[{"photo":{"id":"a"}}]})", K, kUnreadable},
    };
    for (const auto &c : cases) {
        auto got = phone(c.manifest, c.files);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.text) << c.name;
    }
}

TEST_F(LegacyRead, DesktopCandidatesStayInTheEntryFolder) {
    // The upload id's own file, and one reached through "..", which is never taken.
    file(K + "/up.data");
    // This is the file that upload id "../a" would reach from inside k1, since k1/../a.data is
    // a.data in the outbox folder.
    file("a.data");
    // The kind is compared with case: "Photo" is not "photo", so the file goes up as Media. Its
    // description still says base64, because Desktop files are stored that way whatever their
    // kind.
    auto by_upload_id = desktop(R"({"text":"t","uploadId":"up","attachment":{"kind":"Photo","name":"n"}})");
    expect_op(by_upload_id,
              R"(send { conversation_id: 5 text: "t" client_message_id: "k1" media_upload_id: "up" })",
              "by upload id");
    ASSERT_TRUE(by_upload_id);
    EXPECT_EQ(by_upload_id->second,
              (std::vector<outbox::Upload>{
                  upload("up", outbox::UploadKind::Media, "k1/up.data",
                         R"({"kind":"Photo","name":"n","format":"desktop","encoding":"base64"})")}));

    // Has to run before k1.data is written below. While that file is absent the upload id is the
    // remaining candidate, and its path leaves the entry's folder.
    auto escaping = desktop(R"({"uploadId":"../a","attachment":{"kind":"photo"}})");
    ASSERT_FALSE(escaping);
    EXPECT_EQ(escaping.error(), kLostFile);

    // The key's file comes before the upload id's.
    file(K + "/k1.data");
    // Both k1.data and up.data exist now, and the key's file is chosen. The request still names
    // the upload id "up": the id and the file name are independent.
    auto by_key = desktop(R"({"uploadId":"up","attachment":{"kind":"photo"}})");
    expect_op(by_key, R"(send { conversation_id: 5 client_message_id: "k1" photo_upload_id: "up" })",
              "by key");
    ASSERT_TRUE(by_key);
    ASSERT_EQ(by_key->second.size(), 1u);
    EXPECT_EQ(by_key->second[0].file, "k1/k1.data");
    EXPECT_EQ(by_key->second[0].kind, outbox::UploadKind::Photo);

    // The upload id that failed above succeeds here because the key's file is found first and the
    // id is not needed as a path. An attachment without a kind counts as Media.
    auto no_kind = desktop(R"({"uploadId":"../a","attachment":{}})");
    ASSERT_TRUE(no_kind);
    EXPECT_EQ(no_kind->second[0].kind, outbox::UploadKind::Media);
    EXPECT_EQ(no_kind->second[0].file, "k1/k1.data");
}

TEST_F(LegacyRead, DesktopAlbumIsPhotos) {
    // Each item looks for its own key's file first. Item k1 finds k1.data although its upload id
    // is u1; item k2 has no k2.data and falls back to u2.data.
    file(K + "/k1.data");
    file(K + "/u2.data");
    // The forwards list holds no objects, so it does not take precedence over the album.
    auto got = desktop(R"({"text":"c","replyTo":{"id":3},"forwards":[7],
        "album":[{"clientMessageId":"k1","uploadId":"u1","attachment":{"kind":"video"}},
                 {"clientMessageId":"k2","uploadId":"u2","attachment":{}}]})");
    expect_op(got, R"(send_album { conversation_id: 5 text: "c" reply_to_id: 3
                         items { client_message_id: "k1" photo_upload_id: "u1" }
                         items { client_message_id: "k2" photo_upload_id: "u2" } })",
              "desktop album");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->second.size(), 2u);
    // In a Desktop album the kind is not consulted: "video" is still sent as a Photo, while the
    // description keeps the original word.
    EXPECT_EQ(got->second[0], upload("u1", outbox::UploadKind::Photo, "k1/k1.data",
                                     R"({"kind":"video","format":"desktop","encoding":"base64"})"));
    EXPECT_EQ(got->second[1].file, "k1/u2.data");

    // u2.data exists, so the file check passes and the failure comes from the first item's key,
    // k2, which differs from the row's key, k1.
    auto other_key = desktop(R"({"album":[{"clientMessageId":"k2","uploadId":"u2","attachment":{}}]})");
    ASSERT_FALSE(other_key);
    EXPECT_EQ(other_key.error(), kUnreadable);
}

TEST_F(LegacyRead, LinksAreNotFollowed) {
    write_file(dir_.path() / "secret", "s");
    fs::create_directories(folder() / K);
    // The name and place are the ones a photo should have and the target exists, so being a link
    // is the one thing left that makes it count as lost.
    fs::create_symlink(dir_.path() / "secret", folder() / K / "photo.txt");
    auto linked_file = phone(R"({"photo":{"id":"p"}})");
    ASSERT_FALSE(linked_file);
    EXPECT_EQ(linked_file.error(), kLostFile);

    write_file(dir_.path() / "elsewhere" / "media.bin", "s");
    // Here the entry's folder is the link, and the media.bin inside it is an ordinary file.
    // Checking the last path component alone would let this through.
    fs::create_directory_symlink(dir_.path() / "elsewhere", folder() / "k2");
    auto linked_folder = phone(R"({"media":{"id":"m"}})", "k2");
    ASSERT_FALSE(linked_folder);
    EXPECT_EQ(linked_folder.error(), kLostFile);
}

// Decoding depends on the description stored with the upload: base64 is decoded when `encoding`
// says so, and in the other cases, including a missing or malformed description, the bytes are
// returned as they are.
TEST(LegacyReadUpload, DecodesBase64OnlyWhenAsked) {
    TempDir dir;
    const auto path = dir.path() / "f";
    const std::string base64 = R"({"id":"p","encoding":"base64"})";
    struct Case {
        const char *name;
        std::string bytes;
        std::optional<std::string> meta;
        std::expected<std::string, send::UploadError> result;
    };
    // Text that does not decode will not improve by trying again, so the error is final and tells
    // the user to attach the file anew.
    const auto lost = std::unexpected(send::UploadError::final_(std::string(kLostFile)));
    // Whitespace is trimmed at the ends but refused inside, and padding is required. "YWI=" gives
    // the two bytes "ab"; its third character carries two spare bits that must be zero. In "YWJ="
    // the J sets the lowest of them, so the text is refused instead of being read as "ab" too.
    const Case cases[] = {
        {"blanks at the ends", " YWJj\r\n", base64, "abc"},
        {"two bytes", "YWI=", base64, "ab"},
        {"line break inside", "YW\nJj", base64, lost},
        {"padding missing", "YWI", base64, lost},
        {"trailing bits set", "YWJ=", base64, lost},
        {"other alphabet", "YW-_", base64, lost},
        {"binary", "YWJj\r\n", R"({"encoding":"binary"})", "YWJj\r\n"},
        {"no description", "YWJj", std::nullopt, "YWJj"},
        {"description not JSON", "YWJj", "{encoding", "YWJj"},
        {"description not an object", "YWJj", R"(["base64"])", "YWJj"},
    };
    for (const auto &c : cases) {
        write_file(path, c.bytes);
        EXPECT_EQ(read_upload(path, c.meta), c.result) << c.name;
    }
    // A file that cannot be opened is a retry, unlike bad base64, and still carries a text to
    // show.
    auto missing = read_upload(dir.path() / "none", base64);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_retry());
    EXPECT_FALSE(missing.error().text().empty());
}

// From an older app's queue folder through the import to the server: the conversion is stored with
// its uploads, and the uploader reads the attachment back through its description.
TEST(LegacyDelivery, ImportedPhoneEntryIsSentWithItsPhoto) {
    Harness h;
    const std::string k = key(1);
    write_file(h.dir() / "queue" / k / "message.json",
               R"({"key":")" + k + R"(","status":"sending","conversation":"7","queued_at":1,"text":"t",
                   "photo":{"id":"ph-1"}})");
    // The trailing newline is part of the stored file; the uploader must get "abc" despite it.
    write_file(h.dir() / "queue" / k / "photo.txt", "YWJj\n");
    // This entry's reply id is not a number. The import still adds it, so the bad link has to
    // surface as a failed row in the queue and must not hold up the good entry.
    write_file(h.dir() / "queue" / "k2" / "message.json",
               R"({"key":"k2","status":"uncertain","conversation":"7","queued_at":2,"reply_to_id":"x"})");
    auto imported = wemb_store::import::import_outbox(h.db.store, h.dir() / "queue", h.outbox_config.folder);
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->added.size(), 2u);

    h.run([](Harness &h) -> asio::awaitable<void> {
        auto uploader = std::make_shared<FakeUploader>();
        std::vector<std::expected<std::string, send::UploadError>> bytes;
        // Reads the file the way a real uploader would, from the job's path and description, so
        // the test covers what the import stored and not just what the conversion returned.
        uploader->answer = [&](const send::UploadJob &job) {
            bytes.push_back(read_upload(job.path, job.meta));
            // An empty result names no stored file, so the request keeps the photo's upload id,
            // which is checked below.
            return send::UploadResult{};
        };
        Handler responder = [](const v1::ClientFrame &f) { return ack_send(f, 70); };
        auto connected = co_await h.connect({}, std::move(responder));
        CO_ASSERT(connected);
        auto box = co_await h.start_outbox(uploader);
        CO_ASSERT(box);
        // A delivered entry leaves the queue, so a single Failed row means both entries are
        // settled: one sent, the other given up.
        std::function<bool(const std::vector<outbox::Queued> &)> one_failed = [](const auto &rows) {
            return rows.size() == 1 && rows[0].status == outbox::OutboxStatus::Failed;
        };
        auto settled = co_await h.until_queued(std::move(one_failed));
        CO_ASSERT(settled);
        auto rows = h.queued();
        EXPECT_EQ(rows[0].key, "k2");
        EXPECT_EQ(rows[0].error, std::string(kBadLink));
        // One element also means one upload: the photo was read once, and the failed entry asked
        // for none.
        EXPECT_EQ(bytes, (std::vector<std::expected<std::string, send::UploadError>>{"abc"}));
        auto requests = h.requests();
        // The failed entry must not reach the server. The check also guards the indexing below.
        CO_ASSERT(requests.size() == 1);
        EXPECT_EQ(requests[0].send().client_message_id(), key(1));
        EXPECT_EQ(requests[0].send().photo_upload_id(), "ph-1");
        EXPECT_EQ(requests[0].send().text(), "t");
        EXPECT_EQ(requests[0].send().conversation_id(), 7);
    });
}

} // namespace
} // namespace wemb_sync::legacy
