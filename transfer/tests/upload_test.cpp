// The send queue's uploads against the loopback storage and a scripted core: sealed objects in the
// single, parts and stored forms, checked by decrypting what the storage received; the plain way; the
// thumbnails; the refusals; and the memory an upload of 200 MB takes.
#include <fstream>

#include "base/text.hpp"
#include "demo/assets.hpp"
#include "store/tests/support.hpp"
#include "transfer/describe.hpp"
#include "transfer/picture.hpp"
#include "transfer/tests/fixture.hpp"

namespace wemb::media::testing {
namespace {

using wemb_store::outbox::UploadKind;
using wemb_sync::send::UploadError;
using wemb_sync::send::UploadJob;

// The storage side of the sealed way: begins, hands out part links, finishes.
struct Storage {
    // With "single" or "parts" the begin answer carries links; with any other text it carries just
    // the id and the mode.
    std::string mode = "single";
    // Size and count are sent as set, without a check that they agree, so a test can send a pair
    // that does not.
    std::uint64_t part_size = 0;
    std::uint32_t part_count = 0;
    // How many part links come with the begin answer; the client has to ask for the others by a
    // status request.
    std::uint32_t first_links = 64;
    std::string host;
    // Attached to every link, for the client to repeat in its PUT.
    std::map<std::string, std::string> headers = {{"x-storage-token", "s1"}};
    // Changes the finished object's id (to test its check).
    std::function<std::string(std::string)> finished = [](std::string id) { return id; };

    // Every begin request in order of arrival, a thumbnail's among them.
    std::vector<v1::MediaUploadBeginRequest> begun;
    int uploads = 0;

    // Uploads::received takes the upload id and part number back out of this path, so the two must
    // change together.
    v1::MediaLink link(const std::string &upload, std::uint32_t n) const {
        v1::MediaLink out;
        out.set_url(host + "/upload/" + upload + "/" + std::to_string(n));
        for (const auto &[name, value] : headers) {
            (*out.mutable_headers())[name] = value;
        }
        return out;
    }

    std::optional<v1::Response> answer(const v1::ClientFrame &frame) {
        v1::Response response;
        if (frame.has_media_upload_begin()) {
            begun.push_back(frame.media_upload_begin());
            // The counter supplies the eighth digit, so ids keep the shape of a UUID for up to
            // nine uploads.
            const std::string id = "0000000" + std::to_string(++uploads) + "-aaaa-4bbb-8ccc-dddddddddddd";
            auto *result = response.mutable_media_upload_begin();
            result->set_upload_id(id);
            result->set_mode(mode);
            if (mode == "single") {
                *result->mutable_single() = link(id, 1);
            } else if (mode == "parts") {
                result->set_part_size(part_size);
                result->set_part_count(part_count);
                // With one first link and four parts, just the link for part 1 is sent.
                for (std::uint32_t n = 1; n <= std::min(first_links, part_count); ++n) {
                    auto *part = result->add_parts();
                    part->set_number(n);
                    *part->mutable_link() = link(id, n);
                }
            }
            return response;
        }
        if (frame.has_media_upload_status()) {
            auto *result = response.mutable_media_upload_status();
            result->set_upload_id(frame.media_upload_status().upload_id());
            // Links are given for exactly the numbers asked, in the same order.
            for (auto n : frame.media_upload_status().numbers()) {
                auto *part = result->add_parts();
                part->set_number(n);
                *part->mutable_link() = link(frame.media_upload_status().upload_id(), n);
            }
            return response;
        }
        if (frame.has_media_upload_finish()) {
            response.mutable_media_upload_finish()->set_object(
                finished(frame.media_upload_finish().upload_id()));
            return response;
        }
        return std::nullopt;
    }
};

// Joins the storage script to the scripted core and lets the peer accept every PUT, so a test
// changes only the fields of storage that it is about.
class Uploads : public Service {
protected:
    Uploads() {
        storage.host = peer.base();
        // The storage is looked up at each call, so a test may assign a new Storage without
        // setting this callback again.
        on_frame([this](const v1::ClientFrame &frame) { return storage.answer(frame); });
        on_request([](const Seen &seen) -> std::optional<Answer> {
            if (seen.method == "PUT") {
                return Answer{200, ""};
            }
            return std::nullopt;
        });
        // The sealed way is the default here; the test of the plain way switches it off.
        server->set_encrypted(true);
    }

    std::filesystem::path write(const std::string &name, std::string_view bytes) {
        const auto path = dir.path() / name;
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the path is returned.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    UploadJob job(const std::filesystem::path &path, std::optional<std::string> meta, UploadKind kind,
                  std::string id = "9C1D2E3F-0000-4000-8000-000000000001") {
        // The conversation is 77 throughout. The default id has capital letters, which lets the
        // plain way's test see that the address carries it in lower case.
        return UploadJob{"k", std::move(id), path, std::move(meta), 77, kind};
    }

    // The stored object of one upload as the storage received it, its parts in order.
    std::string received(const std::string &upload) {
        // Sorted by number, so part 10 follows part 9, and the order of arrival does not matter. A
        // part sent twice counts once, with its later body. The bodies must be within the size the
        // peer keeps, or they come back empty.
        std::map<int, std::string> parts;
        for (const auto &seen : peer.seen()) {
            const std::string prefix = "/upload/" + upload + "/";
            if (seen.method == "PUT" && seen.target.starts_with(prefix)) {
                parts[std::stoi(seen.target.substr(prefix.size()))] = seen.body;
            }
        }
        std::string out;
        for (const auto &[n, body] : parts) {
            out += body;
        }
        return out;
    }

    // Checks that the storage holds the content sealed under the descriptor, read both ways.
    void expect_sealed(const v1::MediaFile &file, const std::string &content, const std::string &stored) {
        // The size is that of the content, while the digest below is taken over the sealed bytes.
        EXPECT_EQ(file.size(), content.size());
        // Ends the helper early, because the views of 32 bytes below need a key of that length.
        ASSERT_EQ(file.key().size(), 32u);
        const auto digest = *wemb_media::Sha256::of(
            std::span(reinterpret_cast<const std::uint8_t *>(stored.data()), stored.size()));
        EXPECT_EQ(file.sha256(), std::string(digest.begin(), digest.end()));
        const auto key = std::span(reinterpret_cast<const std::uint8_t *>(file.key().data()), 32);
        auto opened = wemb_media::decrypt(
            std::span(reinterpret_cast<const std::uint8_t *>(stored.data()), stored.size()), key.first<32>(),
            file.size(),
            std::span(reinterpret_cast<const std::uint8_t *>(file.sha256().data()), 32).first<32>());
        ASSERT_TRUE(opened) << opened.error().display();
        EXPECT_EQ(std::string(opened->begin(), opened->end()), content);
        // The second reader shares no code with the container, so an error made alike in sealing
        // and opening would still show.
        EXPECT_EQ(open_independently(stored, key, file.size()), content);
    }

    wemb_store::testing::TempDir dir;
    Storage storage;
};

TEST_F(Uploads, SealedInEachFormReachesTheStorageWhole) {
    const std::string content = content_of(150'000);
    const auto path = write("file.bin", content);
    // Sealing adds at least a 40-byte header and three 16-byte tags, so the object has 150,088
    // bytes or more. That takes three parts of 65,536 or four of 40,000.
    const std::uint64_t stored = *stored_size(content.size());
    struct Case {
        std::string mode;
        std::uint64_t part_size;
        std::uint32_t first_links;
        std::size_t puts;
    };
    const std::vector<Case> cases = {
        {"single", 0, 0, 1},
        {"parts", 65'536, 64, 3},
        {"parts", 40'000, 1, 4}, // links for the later parts come from a status request
        {"stored", 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode + " " + std::to_string(c.part_size));
        storage.mode = c.mode;
        storage.part_size = c.part_size;
        storage.part_count =
            c.part_size == 0 ? 0 : static_cast<std::uint32_t>((stored + c.part_size - 1) / c.part_size);
        storage.first_links = c.first_links;
        // The peer's record goes on through all the cases, so each one compares with the count
        // before it.
        const auto before = peer.count("PUT", "/upload/");
        auto result = run(server->upload(
            job(path, R"({"kind":"file","mime":"application/pdf","name":"Отчёт.pdf"})", UploadKind::Media)));
        ASSERT_TRUE(result) << result.error().text();
        // The sealed way returns a descriptor; the plain way succeeds with an empty value.
        ASSERT_TRUE(result->has_value());
        const v1::MediaFile &file = **result;
        EXPECT_EQ(peer.count("PUT", "/upload/"), before + c.puts);
        EXPECT_EQ(file.kind(), "file");
        EXPECT_EQ(file.mime(), "application/pdf");
        EXPECT_EQ(file.name(), "Отчёт.pdf");
        EXPECT_FALSE(file.has_thumbnail());
        // The service is told the size and digest of the sealed object, not those of the file.
        const auto &begin = storage.begun.back();
        EXPECT_EQ(begin.conversation_id(), 77);
        EXPECT_EQ(begin.size(), stored);
        EXPECT_EQ(begin.sha256(), file.sha256());
        // The length of a UUID written as text.
        EXPECT_EQ(begin.client_request_id().size(), 36u);
        EXPECT_FALSE(begin.has_purpose());
        EXPECT_EQ(file.object(),
                  "0000000" + std::to_string(storage.uploads) + "-aaaa-4bbb-8ccc-dddddddddddd");
        // In the stored form nothing is sent, so there are no received bytes to open.
        if (c.mode != "stored") {
            expect_sealed(file, content, received(file.object()));
            // The upload sends the headers that came with the link, but neither the account's
            // authorization nor a content type.
            for (const auto &seen : peer.seen()) {
                if (seen.method == "PUT") {
                    EXPECT_EQ(seen.header("x-storage-token"), "s1");
                    EXPECT_EQ(seen.header("Authorization"), "");
                    EXPECT_EQ(seen.header("Content-Type"), "");
                }
            }
        }
    }
    // Every upload sealed anew: a fresh key and request id each time.
    EXPECT_NE(storage.begun[0].sha256(), storage.begun[1].sha256());
    EXPECT_NE(storage.begun[0].client_request_id(), storage.begun[1].client_request_id());
}

TEST_F(Uploads, PartLinksAreAskedForInBatchesOf64) {
    const std::string content = content_of(1'000'000);
    const std::uint64_t stored = *stored_size(content.size());
    // Rounded up, which does not always give 130 parts: 131 bytes would give a part size of 2 and
    // so 66 parts. The assertion below confirms the count for this size.
    const std::uint64_t part_size = (stored + 129) / 130;
    ASSERT_EQ((stored + part_size - 1) / part_size, 130u);
    storage.mode = "parts";
    storage.part_size = part_size;
    // The begin answer brings links 1 to 64, so 66 more have to be asked for.
    storage.part_count = 130;
    auto result = run(server->upload(job(write("big.bin", content), std::nullopt, UploadKind::Media)));
    ASSERT_TRUE(result) << result.error().text();
    expect_sealed(**result, content, received((*result)->object()));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    for (const auto &frame : core->frames()) {
        if (frame.has_media_upload_status()) {
            const auto &numbers = frame.media_upload_status().numbers();
            asked.emplace_back(numbers[0], numbers[numbers.size() - 1]);
            // The numbers must run without gaps: from 65 to 128 there are 128 - 65 + 1 = 64.
            EXPECT_EQ(static_cast<std::uint32_t>(numbers.size()),
                      numbers[numbers.size() - 1] - numbers[0] + 1);
        }
    }
    EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{65, 128}, {129, 130}}));
}

TEST_F(Uploads, AnswersTheUploadCannotUseAreRefused) {
    const auto path = write("f.bin", content_of(10'000));
    const std::uint64_t stored = *stored_size(10'000);
    const UploadError bad = bad_answer();
    const UploadError unsafe = UploadError::final_("Небезопасный адрес загрузки.");
    struct Case {
        const char *name;
        std::function<void(Storage &)> set;
        UploadError error;
    };
    const std::vector<Case> cases = {
        {"too many parts",
         [&](Storage &s) {
             s.mode = "parts";
             // Two parts of this size already cover the object, so a count of 3 contradicts it.
             // For 10 bytes the size would be 6, and two parts would do.
             s.part_size = stored / 2 + 1;
             s.part_count = 3;
         },
         bad},
        {"no part size",
         [](Storage &s) {
             // With a size of zero no number of parts could cover the object.
             s.mode = "parts";
             s.part_size = 0;
             s.part_count = 1;
         },
         bad},
        {"an unknown mode", [](Storage &s) { s.mode = "later"; }, bad},
        {"a finished object in other letter case",
         [](Storage &s) { s.finished = [](std::string id) { return wemb_base::ascii_upper(id); }; }, bad},
        {"a link to another host", [](Storage &s) { s.host = "https://storage.example.org"; }, unsafe},
        {"a plain link", [&](Storage &s) { s.host = "http://127.0.0.1:" + std::to_string(peer.port()); },
         unsafe},
        {"a header that cannot be sent",
         [](Storage &s) {
             // A line break inside the value would end the header and let the rest be read as
             // another one.
             s.headers = {{"x-bad", "a\r\nb"}};
         },
         UploadError::retry("the header x-bad cannot be sent")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new Storage removes what the case before changed. The host is empty in it and has to
        // be set before the case makes its own change.
        storage = Storage();
        storage.host = peer.base();
        c.set(storage);
        const auto puts = peer.count("PUT", "");
        auto result = run(server->upload(job(path, std::nullopt, UploadKind::Media)));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        // An unusable address must be refused before anything is sent. Other cases may send the
        // object first, as a changed object id shows only at the finish.
        if (c.error == unsafe) {
            EXPECT_EQ(peer.count("PUT", ""), puts);
        }
    }

    // The single form without its link.
    on_frame([](const v1::ClientFrame &frame) -> std::optional<v1::Response> {
        // This replaces the storage script: it names the single mode but leaves the link out.
        v1::Response response;
        if (frame.has_media_upload_begin()) {
            response.mutable_media_upload_begin()->set_mode("single");
            return response;
        }
        return std::nullopt;
    });
    EXPECT_EQ(run(server->upload(job(path, std::nullopt, UploadKind::Media))).error(), bad);
}

TEST_F(Uploads, ServerErrorsAndAMissingCoreEndTheUpload) {
    const auto path = write("f.bin", content_of(1'000));
    struct Case {
        std::int32_t code;
        UploadError error;
    };
    for (const auto &c : std::vector<Case>{{429, UploadError::final_("Слишком часто")},
                                           {404, UploadError::final_("Слишком часто")},
                                           {500, UploadError::retry("Слишком часто")},
                                           {0, UploadError::retry("Слишком часто")}}) {
        // The message is the same in every case, so the code alone decides between a final error
        // and one worth another try.
        SCOPED_TRACE(c.code);
        // The callback refers to the loop's case, which is still there because run waits for the
        // upload to end.
        on_frame([&](const v1::ClientFrame &) -> std::optional<v1::Response> {
            v1::Response response;
            response.mutable_error()->set_code(c.code);
            response.mutable_error()->set_message("Слишком часто");
            return response;
        });
        EXPECT_EQ(run(server->upload(job(path, std::nullopt, UploadKind::Media))).error(), c.error);
    }
    // These two bytes do not decode as a server frame.
    core->answer_raw(std::string("\xff\xff"));
    EXPECT_EQ(run(server->upload(job(path, std::nullopt, UploadKind::Media))).error(), bad_answer());
    // The raw answer is cleared as well, or it would come back into force once the failure is
    // lifted.
    core->answer_raw(std::nullopt);
    core->fail_with("Нет соединения");
    EXPECT_EQ(run(server->upload(job(path, std::nullopt, UploadKind::Media))).error(),
              UploadError::retry("Нет соединения"));
    core->fail_with(std::nullopt);

    // The last part is the chat core, absent here. This server is separate from the fixture's, so
    // it needs its own encrypted setting.
    auto lone = Server::create(Parts{account->accounts, account->http, account->storage, nullptr});
    lone->set_encrypted(true);
    EXPECT_EQ(run(lone->upload(job(path, std::nullopt, UploadKind::Media))).error(),
              UploadError::retry("the chat is not open"));
    EXPECT_TRUE(
        run(lone->upload(job(dir.path() / "missing", std::nullopt, UploadKind::Media))).error().is_retry());

    // A file that holds fewer bytes than its size said, as one cut short while it is read, is never sealed
    // as if it were whole.
    const std::filesystem::path fewer = "/sys/devices/system/cpu/online";
    std::error_code no;
    if (std::filesystem::file_size(fewer, no) > 64) {
        // The system file reports a size, usually a whole memory page, far above the few bytes it
        // gives when read. The link brings it under the test's folder.
        std::filesystem::create_symlink(fewer, dir.path() / "cut.bin");
        EXPECT_EQ(run(server->upload(job(dir.path() / "cut.bin", std::nullopt, UploadKind::Media))).error(),
                  UploadError::retry("the file was cut short while it was read"));
    }
}

// The body reads its next window while the transport sends this one; a request sent again from its start,
// or read from anywhere, gets the same bytes.
TEST_F(Uploads, ASpoolBodyGivesTheSameBytesOnEveryPass) {
    Content content;
    content.bytes = content_of(2'500'000);
    content.folder = dir.path();
    auto sealed = Spool::seal(content);
    ASSERT_TRUE(sealed);
    const std::shared_ptr<const Spool> spool = std::move(*sealed);
    // The range begins inside the second 65,536-byte segment and stops 5 bytes before the end, so
    // neither edge falls on a segment border.
    const std::uint64_t start = 70'000;
    const std::uint64_t length = spool->stored() - start - 5;
    // The expected bytes are read directly from the spool, past the body and its reading ahead.
    std::string whole(length, '\0');
    ASSERT_EQ(*spool->read_at(start, std::span(reinterpret_cast<std::uint8_t *>(whole.data()), length)),
              length);
    auto body = spool_body(spool, start, length, std::make_shared<wemb_runtime::BlockingPool>("spool", 2));
    auto read = [&](std::uint64_t from, std::uint64_t to) {
        std::string out;
        std::vector<std::uint8_t> piece(65'536);
        while (from < to) {
            // The last piece is cut to what is left: 300,000 bytes are four pieces of 65,536 and
            // one of 37,856. Shorter reads are fine, since the loop moves on by what it got.
            auto got = run(
                body.read(from, std::span(piece).first(std::min<std::uint64_t>(piece.size(), to - from))));
            // A read of 0 before the end would repeat without end, so it breaks the loop. The
            // failure is added by hand because an assertion that returns does not fit a lambda
            // with a result.
            if (!got || *got == 0) {
                ADD_FAILURE() << "the body ended at " << from;
                break;
            }
            out.append(reinterpret_cast<const char *>(piece.data()), *got);
            from += *got;
        }
        return out;
    };
    // The passes jump on purpose: back to the start, away after 300,000 bytes, into the middle and
    // back again. Data read ahead for one pass must not turn up in the next.
    EXPECT_EQ(read(0, length), whole);
    EXPECT_EQ(read(0, 300'000), whole.substr(0, 300'000));
    EXPECT_EQ(read(1'500'000, length), whole.substr(1'500'000));
    EXPECT_EQ(read(0, length), whole);
    std::vector<std::uint8_t> past(8);
    // A read at the very end succeeds with 0 bytes rather than failing.
    EXPECT_EQ(*run(body.read(length, past)), 0u);
}

TEST_F(Uploads, PhotosAndVideosCarrySealedThumbnails) {
    wemb::attach::Picture picture{100, 50, std::vector<std::uint8_t>(100 * 50 * 4, 0x80)};
    const std::string photo = *wemb::attach::jpeg(picture, 100, 50, 90);
    auto result = run(server->upload(job(write("p.jpg", photo), std::nullopt, UploadKind::Photo)));
    ASSERT_TRUE(result) << result.error().text();
    const v1::MediaFile &file = **result;
    EXPECT_EQ(file.kind(), "photo");
    EXPECT_EQ(file.mime(), "image/jpeg");
    // The job has no metadata, and the picture's own size is not filled in from its content.
    EXPECT_FALSE(file.has_width() || file.has_height() || file.has_name());
    ASSERT_TRUE(file.has_thumbnail());
    const v1::MediaFile &thumb = file.thumbnail();
    EXPECT_EQ(thumb.kind(), "photo");
    EXPECT_EQ(thumb.mime(), "image/jpeg");
    // The longer side becomes 320 even for a smaller picture: 100 × 50 grows by 3.2 to 320 × 160.
    EXPECT_EQ(thumb.width(), 320u);
    EXPECT_EQ(thumb.height(), 160u);
    EXPECT_NE(thumb.object(), file.object());
    // The file first, then its thumbnail.
    ASSERT_EQ(storage.begun.size(), 2u);
    const std::string stored_thumb = received(thumb.object());
    // The thumbnail is an object of its own, opened with its own key rather than the photo's.
    auto opened = open_independently(
        stored_thumb, std::span(reinterpret_cast<const std::uint8_t *>(thumb.key().data()), 32),
        thumb.size());
    ASSERT_TRUE(opened);
    auto decoded = wemb::attach::decode(
        std::span(reinterpret_cast<const std::uint8_t *>(opened->data()), opened->size()));
    ASSERT_TRUE(decoded);
    // The size in the descriptor is compared with the picture that was really stored.
    EXPECT_EQ(decoded->width, 320u);
    EXPECT_EQ(decoded->height, 160u);

    const auto clip = wemb_demo::assets::encore_mp4();
    auto video = run(
        server->upload(job(write("v.mp4", clip),
                           R"({"kind":"video","mime":"video/mp4","width":640,"height":360,"duration":2.5})",
                           UploadKind::Media)));
    ASSERT_TRUE(video) << video.error().text();
    EXPECT_EQ((*video)->kind(), "video");
    // The metadata gives seconds and the descriptor milliseconds: 2.5 becomes 2500.
    EXPECT_EQ((*video)->duration_ms(), 2500u);
    EXPECT_EQ((*video)->width(), 640u);
    ASSERT_TRUE((*video)->has_thumbnail());
    EXPECT_LE(std::max((*video)->thumbnail().width(), (*video)->thumbnail().height()), 320u);

    // A picture that does not decode goes without a thumbnail; a failed thumbnail upload fails it all.
    auto broken = run(server->upload(job(write("b.jpg", "not a picture"), std::nullopt, UploadKind::Photo)));
    ASSERT_TRUE(broken);
    EXPECT_FALSE((*broken)->has_thumbnail());
    int begins = 0;
    on_frame([&](const v1::ClientFrame &frame) -> std::optional<v1::Response> {
        // Only begin requests are counted, as the left side is tested first. The second one
        // belongs to the thumbnail, so the photo itself has gone through by then.
        if (frame.has_media_upload_begin() && ++begins == 2) {
            v1::Response refused;
            refused.mutable_error()->set_code(413);
            refused.mutable_error()->set_message("Слишком большой файл");
            return refused;
        }
        return storage.answer(frame);
    });
    EXPECT_EQ(run(server->upload(job(write("p2.jpg", photo), std::nullopt, UploadKind::Photo))).error(),
              UploadError::final_("Слишком большой файл"));
}

TEST_F(Uploads, ThePlainWayPutsTheFileUnderItsUploadId) {
    server->set_encrypted(false);
    const std::string content = content_of(3'000);
    // Atomic because the test changes it while the handler reads it on the server's thread.
    std::atomic<unsigned> status{200};
    on_request([&](const Seen &seen) -> std::optional<Answer> {
        if (seen.method == "PUT") {
            return Answer{status.load(), ""};
        }
        return std::nullopt;
    });
    auto photo = run(server->upload(job(write("p.jpg", content), std::nullopt, UploadKind::Photo)));
    ASSERT_TRUE(photo) << photo.error().text();
    // No descriptor comes back, because nothing was sealed.
    EXPECT_FALSE(photo->has_value());
    auto seen = peer.seen().back();
    EXPECT_EQ(seen.target, "/chat/photos/9c1d2e3f-0000-4000-8000-000000000001?conversation_id=77");
    EXPECT_EQ(seen.header("Content-Type"), "image/jpeg");
    // The bearer is the chat ticket, unlike the sealed way, where no authorization goes with the
    // PUT.
    EXPECT_EQ(seen.header("Authorization"), "Bearer ticket-1");
    EXPECT_EQ(seen.body, content);

    // Without metadata both the name and the kind become "file", and the type is the general one
    // for bytes.
    ASSERT_TRUE(run(server->upload(job(write("f", content), std::nullopt, UploadKind::Media))));
    EXPECT_EQ(peer.seen().back().target,
              "/chat/media/9c1d2e3f-0000-4000-8000-000000000001?conversation_id=77&name=file&kind=file");
    EXPECT_EQ(peer.seen().back().header("Content-Type"), "application/octet-stream");
    // The name holds a space and an ampersand. Left as it is, the ampersand would end the name in
    // the query; it goes out as %26 and the space as a plus sign.
    ASSERT_TRUE(run(server->upload(
        job(write("g", content), R"({"name":"a b&c.txt","kind":"voice"})", UploadKind::Media))));
    EXPECT_EQ(
        peer.seen().back().target,
        "/chat/media/9c1d2e3f-0000-4000-8000-000000000001?conversation_id=77&name=a+b%26c.txt&kind=voice");

    struct Case {
        unsigned status;
        UploadKind kind;
        UploadError error;
    };
    // The texts for 413 depend on the kind of upload, and 201 is no success although it is a 2xx
    // status. The 401 case has to stay last: one after it would fetch a new ticket before the
    // sessions are counted below.
    const std::vector<Case> cases = {
        {429, UploadKind::Photo, UploadError::final_("Сервис занят. Повторите загрузку.")},
        {413, UploadKind::Photo, UploadError::final_("Фото слишком большое или достигнут лимит хранилища.")},
        {413, UploadKind::Media, UploadError::final_("Превышен размер вложения или лимит хранилища.")},
        {404, UploadKind::Media, UploadError::final_("Вложение недоступно.")},
        {400, UploadKind::Photo, UploadError::final_("Не удалось загрузить фото.")},
        {201, UploadKind::Photo, UploadError::retry("the server answered 201")},
        {401, UploadKind::Photo, UploadError::retry("the server answered 401")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        status = c.status;
        EXPECT_EQ(run(server->upload(job(dir.path() / "p.jpg", std::nullopt, c.kind))).error(), c.error);
    }
    // The 401 emptied the ticket cache.
    const auto sessions = peer.count("POST", "/chat/session");
    status = 200;
    ASSERT_TRUE(run(server->upload(job(dir.path() / "p.jpg", std::nullopt, UploadKind::Photo))));
    // Exactly one new session: the upload had to fetch a ticket again, and needed just one.
    EXPECT_EQ(peer.count("POST", "/chat/session"), sessions + 1);

    // Older queues keep Base64 text; what goes out is the decoded file.
    ASSERT_TRUE(
        run(server->upload(job(write("old", " aGVsbG8=\n"), R"({"encoding":"base64"})", UploadKind::Media))));
    EXPECT_EQ(peer.seen().back().body, "hello");
    // Space around the text is accepted, but this text lacks its closing padding and is refused
    // for good, since another try would read the same file.
    EXPECT_EQ(
        run(server->upload(job(write("old2", "aGVsbG8"), R"({"encoding":"base64"})", UploadKind::Media)))
            .error(),
        UploadError::final_("Вложение не сохранилось. Прикрепите файл заново."));
}

TEST(Describe, MetadataBecomesTheDescriptorsHints) {
    // A null pointer stands for a job without metadata, which is not the same as metadata that
    // cannot be read.
    auto described = [](const char *meta, bool photo) {
        v1::MediaFile file;
        describe(file, metadata_of(meta ? std::optional<std::string>(meta) : std::nullopt), photo);
        return file;
    };
    auto photo = described(nullptr, true);
    EXPECT_EQ(photo.kind(), "photo");
    EXPECT_EQ(photo.mime(), "image/jpeg");
    EXPECT_FALSE(photo.has_name());
    // Text that is not JSON is treated like missing metadata, not as an error.
    auto plain = described("not json", false);
    EXPECT_EQ(plain.kind(), "file");
    EXPECT_EQ(plain.mime(), "application/octet-stream");
    EXPECT_FALSE(plain.has_name());
    // Only the job's own kind makes a photo; metadata that claims it is overruled.
    EXPECT_EQ(described(R"({"kind":"photo"})", false).kind(), "file");

    auto voice =
        described(R"({"kind":"voice","duration":12.5,"waveform":[300,"x",7,-1,0],"width":10})", false);
    EXPECT_EQ(voice.kind(), "voice");
    EXPECT_EQ(voice.duration_ms(), 12'500u);
    // 300 is lowered to 255, while the text and the negative number are left out. The width is
    // dropped as well, since a voice message has none.
    EXPECT_EQ(std::vector<std::uint32_t>(voice.waveform().begin(), voice.waveform().end()),
              (std::vector<std::uint32_t>{255, 7, 0}));
    EXPECT_FALSE(voice.has_width());
    std::string many = "[";
    for (int i = 0; i < 70; ++i) {
        many += std::to_string(i) + (i < 69 ? "," : "]");
    }
    // Of 70 values, 64 are kept.
    EXPECT_EQ(described((R"({"kind":"voice","waveform":)" + many + "}").c_str(), false).waveform_size(), 64);

    for (const auto &[duration, ms] :
         std::vector<std::pair<std::string, std::optional<std::uint32_t>>>{{"0", std::nullopt},
                                                                           {"-3", std::nullopt},
                                                                           {"\"5\"", std::nullopt},
                                                                           {"0.0015", 2},
                                                                           {"1e12", 4'294'967'295u}}) {
        // Zero, negative and quoted durations leave the field unset. 0.0015 seconds is 1.5 ms and
        // rounds to 2, and a duration too long for 32 bits becomes the largest value.
        auto video = described((R"({"kind":"video","duration":)" + duration + "}").c_str(), false);
        EXPECT_EQ(video.has_duration_ms() ? std::optional<std::uint32_t>(video.duration_ms()) : std::nullopt,
                  ms)
            << duration;
    }
    const std::string long_mime(128, 'a');
    EXPECT_EQ(described((R"({"mime":")" + long_mime + R"("})").c_str(), false).mime(),
              "application/octet-stream");
    // An empty type falls back to the default, whereas an empty name is kept as it is.
    EXPECT_EQ(described(R"({"mime":""})", false).mime(), "application/octet-stream");
    EXPECT_EQ(described(R"({"mime":"text/plain","name":""})", false).mime(), "text/plain");
    EXPECT_TRUE(described(R"({"name":""})", false).has_name());
    // A width that does not fit is left out, not lowered to the limit as a duration is. 4294967296
    // is one more than 32 bits can hold.
    for (const char *width : {"4294967296", "-1", "1.5"}) {
        EXPECT_FALSE(
            described((std::string(R"({"kind":"video","width":)") + width + "}").c_str(), false).has_width())
            << width;
    }
    EXPECT_EQ(described(R"({"kind":"video","width":4294967295})", false).width(), 4'294'967'295u);

    EXPECT_EQ(thumbnail_size(100, 50), (std::pair<std::uint32_t, std::uint32_t>{320, 160}));
    EXPECT_EQ(thumbnail_size(4000, 3000), (std::pair<std::uint32_t, std::uint32_t>{320, 240}));
    // Scaling by 0.032 would leave a height of 0, so it is raised to 1.
    EXPECT_EQ(thumbnail_size(10'000, 1), (std::pair<std::uint32_t, std::uint32_t>{320, 1}));
}

TEST_F(Uploads, MemoryStaysNearOneSegmentDuring200MB) {
    constexpr std::size_t total = 200ull * 1024 * 1024;
    const auto path = dir.path() / "large.bin";
    {
        std::ofstream out(path, std::ios::binary);
        for (std::size_t done = 0; done < total; done += 1024 * 1024) {
            // The seed is the number of the megabyte, so no two pieces start alike, and only one
            // is in memory at a time.
            const std::string piece = content_of(1024 * 1024, static_cast<unsigned>(done >> 20));
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        }
    }
    // The peer shares the test's process, so bodies kept by it would count as memory of the
    // upload.
    peer.keep_bodies_up_to(0);
    const std::uint64_t stored = *stored_size(total);
    storage.mode = "parts";
    storage.part_size = 16ull * 1024 * 1024;
    // 200 MiB in parts of 16 MiB is 12.5, and with the sealing's additions still 13 parts, so all
    // links come with the begin answer.
    storage.part_count = static_cast<std::uint32_t>((stored + storage.part_size - 1) / storage.part_size);
    // Measured after the file is written and its pieces freed, so only what the upload adds is
    // counted.
    const std::size_t baseline = wemb_runtime::testing::heap_in_use();
    std::atomic<std::size_t> most{baseline};
    peer.on_body_piece([&] {
        const std::size_t now = wemb_runtime::testing::heap_in_use();
        std::size_t seen = most.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen,
        // and the loop ends once that is no smaller than now.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    });
    auto result = run(server->upload(job(path, std::nullopt, UploadKind::Media)));
    // Removed before the counter it refers to goes out of scope.
    peer.on_body_piece(nullptr);
    ASSERT_TRUE(result) << result.error().text();
    // No bodies were kept, so the parts are checked by the running digest, which equals the
    // object's because they arrive in order.
    const auto [digest, length] = peer.put_digest();
    EXPECT_EQ(length, stored);
    EXPECT_EQ((*result)->sha256(), std::string(digest.begin(), digest.end()));
    EXPECT_EQ((*result)->size(), total);
    RecordProperty("heap_above_baseline", std::to_string(most.load() - baseline));
    // The maximum began at the baseline, so the difference cannot go below zero.
    EXPECT_LT(most.load() - baseline, 4u * 1024 * 1024) << "bytes above the baseline";
}

} // namespace
} // namespace wemb::media::testing
