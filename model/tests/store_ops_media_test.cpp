// The picture map with a media facade the test answers and real decoding of pictures the test makes;
// clips and voice messages one at a time; saving files on real temporary files; the sticker maker's
// upload steps.
#include "model/tests/store_ops_support.hpp"
#include "runtime/tests/wait.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>

#include "transfer/media.hpp"

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

namespace wemb::store {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A state without a picture gives 0 × 0, so a check made before the picture is ready fails on its
// sizes instead of following a null pointer.
std::pair<std::uint32_t, std::uint32_t> size_of(const PhotoState &s) {
    return s.picture ? std::pair{s.picture->width, s.picture->height} : std::pair{0u, 0u};
}

// Follows one queue through its limits: a repeated request joins the first, four downloads run,
// the fifth waits, and a finished one hands over its place.
TEST(StorePhotos, OneDownloadPerIdAtMostFourAtATime) {
    Ops f;
    EXPECT_EQ(f.store->photo("file:a").state, PhotoState::State::Loading);
    EXPECT_EQ(f.store->photo("file:a").state, PhotoState::State::Loading);
    EXPECT_EQ(f.media->photos.size(), 1u) << "asked twice, queued once";
    // With file:a running, b, c and d take the three places left and e has to wait: 4 downloads at
    // the facade, 1 id in the queue.
    for (const char *id : {"file:b", "file:c", "file:d", "file:e"})
        f.store->photo(id);
    EXPECT_EQ(f.media->photos.size(), 4u);
    EXPECT_EQ(f.store->photo_queue.size(), 1u);
    // The oldest waiting request is the one answered, here file:a. The tests rely on that order
    // throughout, since the answers they give name no id.
    FakeMedia::give(f.media->photos, png(10, 10));
    drain();
    EXPECT_EQ(f.store->photo("file:a").state, PhotoState::State::Ready);
    ASSERT_EQ(f.media->photos.size(), 4u) << "the fifth starts once the first is stored";
    EXPECT_EQ(f.media->photos.back().first, "file:e");
    EXPECT_EQ(f.store->photo_downloads, 4u);
    // A photo whose view goes: a picture already there stays, one still waiting leaves the queue.
    f.store->photo_left("file:a");
    EXPECT_EQ(f.store->photo("file:a").state, PhotoState::State::Ready);
    // The downloads of b, c, d and e still hold all four places, so f can only queue. Leaving then
    // removes it from both the queue and the map, with no download to stop.
    f.store->photo("file:f");
    EXPECT_EQ(f.store->photo_queue.size(), 1u);
    f.store->photo_left("file:f");
    EXPECT_TRUE(f.store->photo_queue.empty());
    EXPECT_FALSE(f.store->photos.contains("file:f"));
}

// Photos that arrive in one turn are all shown, and told to the views once: each telling plans every
// view again.
TEST(StorePhotos, PhotosArrivingTogetherAreToldOnce) {
    Ops f;
    const std::vector<std::string> ids = {"file:a", "file:b", "file:c", "file:d"};
    for (const auto &id : ids)
        f.store->photo(id);
    ASSERT_EQ(f.media->photos.size(), ids.size());
    // The list is moved out before the answers are given: a callback that led to a new request
    // would otherwise add to the vector being walked.
    for (auto &[id, done] : std::exchange(f.media->photos, {}))
        done(png(10, 10));
    // All four decodes end on the thread pool before the spy is attached, so their results are
    // waiting together when the event loop turns. Without the wait a slow decode could come in a
    // later turn and be told separately.
    QThreadPool::globalInstance()->waitForDone();
    QSignalSpy told(f.store.get(), &Store::changed);
    drain();
    EXPECT_EQ(told.size(), 1);
    for (const auto &id : ids)
        EXPECT_EQ(f.store->photo(id).state, PhotoState::State::Ready) << id;
    // One that arrives alone is told as well.
    f.store->photo("file:e");
    FakeMedia::give(f.media->photos, png(10, 10));
    drain();
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(f.store->photo("file:e").state, PhotoState::State::Ready);
}

// The kind is read from the id's prefix, and the longer side is brought down to that kind's bound
// with the proportions kept. An id without a known prefix, such as "ab", gets the same 800 as a
// file.
TEST(StorePhotos, EachKindDecodesWithinItsBound) {
    struct Case {
        const char *id;
        int width, height;
        std::pair<std::uint32_t, std::uint32_t> decoded;
    };
    // Worked sizes: 1000 × 500 within 256 becomes 256 × 128; for 1000 × 3200 the height is the
    // longer side, so 1600 gives 500 × 1600. 300 × 200 is already below 800 and is not enlarged.
    const std::vector<Case> cases = {
        {"person:7", 1000, 500, {256, 128}},      {"group:5:ab", 300, 300, {256, 256}},
        {"link:x", 256, 100, {256, 100}},         {"story:9", 2000, 1000, {1600, 800}},
        {"storyfile:9", 1000, 3200, {500, 1600}}, {"file:q", 1200, 900, {800, 600}},
        {"file:r", 300, 200, {300, 200}},         {"ab", 1600, 1600, {800, 800}},
    };
    Ops f;
    for (const auto &c : cases) {
        // The first call starts the download and the later one reads the result. Each case is
        // answered before the next begins, so the facade holds a single request and the answer
        // cannot reach another id.
        f.store->photo(c.id);
        FakeMedia::give(f.media->photos, png(c.width, c.height));
        drain();
        const auto state = f.store->photo(c.id);
        ASSERT_EQ(state.state, PhotoState::State::Ready) << c.id;
        EXPECT_EQ(size_of(state), c.decoded) << c.id;
    }
    // Bytes that are no picture fail, as does a download; a failed id stays failed until forgotten.
    f.store->photo("file:bad");
    FakeMedia::give(f.media->photos, std::string("not a picture"));
    f.store->photo("file:gone");
    FakeMedia::give(f.media->photos,
                    Result<std::string>(std::unexpected(QStringLiteral("Не удалось загрузить фото"))));
    drain();
    EXPECT_EQ(f.store->photo("file:bad").state, PhotoState::State::Failed);
    EXPECT_EQ(f.store->photo("file:gone").state, PhotoState::State::Failed);
    // The two reads just above found failed entries and started nothing. Were a failure to ask
    // again by itself, each drawing of the view would send another download.
    EXPECT_TRUE(f.media->photos.empty());
    f.store->forget_photo("file:gone");
    EXPECT_EQ(f.store->photo("file:gone").state, PhotoState::State::Loading);
    EXPECT_EQ(f.media->photos.size(), 1u) << "asked again after forgetting";
}

// The bound of a face is 128 times the screen scale, held between 128 and 512; stories and files
// keep theirs at any scale.
TEST(StorePhotos, FacesDecodeForTheDensestScreen) {
    struct Case {
        const char *id;
        double scale;
        std::uint32_t bound;
    };
    // 1.25 gives 128 × 1.25 = 160 and 3 gives 384. A scale of 0 would give 0 and is raised to 128;
    // 16 would give 2048 and is cut to 512.
    const std::vector<Case> cases = {
        {"person:7", 1, 128}, {"group:5:ab", 1.25, 160}, {"link:x", 2, 256},   {"person:7", 3, 384},
        {"person:7", 0, 128}, {"person:7", 16, 512},     {"story:9", 1, 1600}, {"file:q", 3, 800},
    };
    for (const auto &c : cases)
        EXPECT_EQ(photo_bound(c.id, c.scale), c.bound) << c.id << " at " << c.scale;
}

// Pictures count at width × height × 4 bytes. Two full stories, 20,480,000 bytes, fit together; a
// third of 6,400,000 would make 26,880,000, which is over the budget, so one has to go.
TEST(StorePhotos, TheBudgetEvictsTheLeastRecentlyUsed) {
    Ops f;
    // Takes one picture the whole way from request to stored, so that the order of the calls is
    // also the order of arrival and of use.
    auto arrive = [&](const std::string &id, int w, int h) {
        f.store->photo(id);
        FakeMedia::give(f.media->photos, png(w, h));
        drain();
    };
    // Stories decode within 1600 px: 10,240,000 bytes each at full size.
    arrive("story:1", 1600, 1600);
    arrive("story:2", 1600, 1600);
    EXPECT_EQ(f.store->photo_bytes, 2u * 10'240'000);
    f.store->photo("story:1"); // used: story:2 is now the least recent
    arrive("story:3", 1600, 1000);
    // The map is looked at directly because photo() would change what is being checked: it counts
    // as a use, and for an evicted id it would start a new download.
    EXPECT_FALSE(f.store->photos.contains("story:2"));
    EXPECT_TRUE(f.store->photos.contains("story:1"));
    EXPECT_EQ(f.store->photo_bytes, 10'240'000u + 6'400'000u);
    // The front is the next to be evicted. The order was 1, 2; using story:1 made it 2, 1; story:3
    // joined at the back and story:2 left from the front.
    EXPECT_EQ(f.store->recent_photos, (std::deque<std::string>{"story:1", "story:3"}));
    ASSERT_EQ(f.retired.size(), 1u) << "an evicted picture goes to the window's retirement";
    EXPECT_EQ(f.retired[0]->width, 1600u);

    // Forgetting never drives the count below zero, and forgets each id once.
    f.store->forget_photo("story:1");
    // The second call finds no entry and must subtract nothing: the count is unsigned, so taking
    // 10,240,000 off twice would wrap it round to a huge number.
    f.store->forget_photo("story:1");
    f.store->forget_photo("story:3");
    EXPECT_EQ(f.store->photo_bytes, 0u);
    EXPECT_TRUE(f.store->recent_photos.empty());
}

// Eviction spares the picture that has just arrived, even when it is over the budget by itself.
// Otherwise its view would find it missing, ask for it again and lose it again.
TEST(StorePhotos, OnePictureAboveTheBudgetStaysAlone) {
    // A decoder that makes pictures of the size the bytes name, for a budget real pictures cannot pass.
    struct Big : Ops {
        // The picture gets a size but no pixels, so the byte count expected below can only come
        // from width × height × 4 and not from the length of a buffer.
        Big()
            : Ops([](const std::string &bytes, std::uint32_t, const pictures::Stop &, pictures::Budget *) {
                  auto p = std::make_shared<pictures::Picture>();
                  p->width = static_cast<std::uint32_t>(std::stoul(bytes));
                  p->height = 1024;
                  return pictures::Shared(p);
              }) {}
    } f;
    f.store->photo("file:a");
    f.store->photo("file:b");
    // 2560 × 1024 × 4 = 10,485,760 bytes, which fits, so file:a is stored first and is there to be
    // evicted.
    FakeMedia::give(f.media->photos, std::string("2560")); // 10 MiB
    drain();
    // 7680 × 1024 × 4 = 31,457,280 bytes. Evicting file:a does not bring the total under the
    // budget, yet file:b stays.
    FakeMedia::give(f.media->photos, std::string("7680")); // 30 MiB
    drain();
    EXPECT_FALSE(f.store->photos.contains("file:a"));
    EXPECT_EQ(f.store->photo("file:b").state, PhotoState::State::Ready);
    EXPECT_EQ(f.store->photo_bytes, 7680u * 1024 * 4);
}

// Forgetting does not take back a download already handed to the facade. Its answer still comes
// and has to free its place without touching the map or telling the views.
TEST(StorePhotos, AnAnswerForAForgottenIdIsReleased) {
    Ops f;
    QSignalSpy changed(f.store.get(), &Store::changed);
    f.store->photo("file:a");
    f.store->forget_photo("file:a");
    FakeMedia::give(f.media->photos, png(20, 20));
    drain();
    EXPECT_FALSE(f.store->photos.contains("file:a"));
    // Nothing visible changed, so nothing is told; a signal here would make the views plan again
    // for no reason.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(f.retired.empty()) << "a forgotten download's picture is not even decoded";
    // The place is given back although the result was dropped. If it were not, four forgotten
    // downloads would block the queue for good.
    EXPECT_EQ(f.store->photo_downloads, 0u);

    // Asked again while the first download runs: the first one stopped, the second is the one applied.
    f.store->photo("file:b");
    f.store->forget_photo("file:b");
    f.store->photo("file:b");
    // Both requests carry the same id, so the id cannot tell their answers apart; each download
    // needs a mark of its own that forgetting can set.
    ASSERT_EQ(f.media->photos.size(), 2u);
    FakeMedia::give(f.media->photos, png(30, 30));
    drain();
    // The 30 × 30 answer belongs to the stopped request, so the entry goes on loading. The
    // different sizes show which of the two was applied.
    EXPECT_EQ(f.store->photo("file:b").state, PhotoState::State::Loading);
    FakeMedia::give(f.media->photos, png(40, 40));
    drain();
    EXPECT_EQ(size_of(f.store->photo("file:b")), (std::pair{40u, 40u}));
    EXPECT_TRUE(f.retired.empty());

    // Wiping the account's data retires every ready picture.
    f.store->drop_photos();
    EXPECT_TRUE(f.store->photos.empty());
    // The one retired picture is the 40 × 40 one of file:b; nothing else was ever stored in this
    // test.
    EXPECT_EQ(f.retired.size(), 1u);
}

// A photo whose view went while it decoded: the decode stops where it is, the photo is no longer
// loading, and the next view that draws it asks for it again.
TEST(StorePhotos, ADecodeStopsWhenItsPhotoLeavesTheView) {
    // A decoder that holds its thread until it is told to stop. The flags are atomic because the
    // decoding thread writes them while the test's thread reads them.
    struct Slow : Ops {
        std::atomic<bool> decoding{false}, stopped{false};
        // Decodes start after the construction, so the decoder may reach the members made after Ops.
        Slow()
            : Ops([this](const std::string &, std::uint32_t, const pictures::Stop &stop,
                         pictures::Budget *) -> pictures::Shared {
                  decoding = true;
                  // The wait ends after 30 seconds even when no stop comes, so a store that never
                  // raises the flag fails the check of stopped instead of hanging the run.
                  wemb_runtime::testing::wait_until([&] { return stop->load(); }, std::chrono::seconds(30),
                                                    std::chrono::milliseconds(1));
                  stopped = stop->load();
                  return nullptr;
              }) {}
    } f;
    f.store->photo("file:slow");
    FakeMedia::give(f.media->photos, png(20, 20));
    // The photo may leave only once the decoder is running. Leaving earlier would test a stopped
    // download or a decode that never began.
    wemb_runtime::testing::wait_until([&] { return f.decoding.load(); }, std::chrono::seconds(30),
                                      std::chrono::milliseconds(1));
    ASSERT_TRUE(f.decoding);
    f.store->photo_left("file:slow");
    drain();
    EXPECT_TRUE(f.stopped);
    EXPECT_FALSE(f.store->photos.contains("file:slow"));
    // A stopped decode gives its place back like a finished one, and its null result is not
    // recorded as a failure: the next call loads again.
    EXPECT_EQ(f.store->photo_downloads, 0u);
    EXPECT_EQ(f.store->photo("file:slow").state, PhotoState::State::Loading);
    EXPECT_EQ(f.media->photos.size(), 1u) << "drawn again, it is asked for again";
}

// The viewer holds one photo outside the map. Opening another replaces it at once, and a late
// answer is matched with the photo open at that moment.
TEST(StorePhotos, TheFullSizePhotoKeepsTheLastOpened) {
    Ops f;
    f.store->open_full_photo("file:a");
    f.store->open_full_photo("file:b");
    ASSERT_EQ(f.media->photos.size(), 2u);
    FakeMedia::give(f.media->photos, png(3000, 1500));
    drain();
    ASSERT_EQ(f.retired.size(), 1u) << "A's picture arrived after B was opened";
    // 3000 × 1500 was brought down to 2560 × 1280: the viewer's bound is 2560 on the longer side,
    // above the 1600 of stories. The picture was decoded in full before it was found to be late.
    EXPECT_EQ(f.retired[0]->width, 2560u);
    EXPECT_EQ(f.store->full_photo->id, "file:b");
    EXPECT_FALSE(f.store->full_photo->picture);
    FakeMedia::give(f.media->photos, png(100, 100));
    drain();
    ASSERT_TRUE(f.store->full_photo->picture);
    EXPECT_EQ(f.store->photo_bytes, 0u) << "the full-size photo is outside the budget";
    EXPECT_FALSE(f.store->full_photo->failed);

    f.store->close_full_photo();
    EXPECT_FALSE(f.store->full_photo);
    // The first was A's late picture, the second is B's, which goes to retirement on closing.
    EXPECT_EQ(f.retired.size(), 2u);

    // A failure marks the photo open when it came, and only that one: bytes that are no picture, a
    // download that failed, and one that failed after another photo was opened.
    for (const bool downloaded : {true, false}) {
        // The second pass opens the id that has just failed. Opening starts afresh, with a new
        // download and the failed mark cleared, so a failure here does not last as it does in the
        // photo map.
        f.store->open_full_photo("file:d");
        if (downloaded)
            FakeMedia::give(f.media->photos, std::string("not a picture"));
        else
            FakeMedia::give(f.media->photos, Result<std::string>(std::unexpected(
                                                 QStringLiteral("Не удалось загрузить фото"))));
        drain();
        EXPECT_TRUE(f.store->full_photo->failed) << downloaded;
    }
    f.store->open_full_photo("file:e");
    f.store->open_full_photo("file:f");
    // E was asked for first, so this failure is E's, and it comes while F is open.
    FakeMedia::give(f.media->photos, Result<std::string>(std::unexpected(QStringLiteral("-"))));
    drain();
    EXPECT_EQ(f.store->full_photo->id, "file:f");
    EXPECT_FALSE(f.store->full_photo->failed) << "E's failure is not F's";
    FakeMedia::give(f.media->photos, png(100, 100));
    drain();
    ASSERT_TRUE(f.store->full_photo->picture);
    EXPECT_FALSE(f.store->full_photo->failed);
    f.store->close_full_photo();

    auto file = f.store->photo_file("file:c");
    ASSERT_TRUE(file);
    auto bytes = hold(*file);
    // The bytes are passed on exactly as they came. They are no picture, so any decoding on the
    // way would have failed.
    FakeMedia::give(f.media->photos, std::string("encoded"));
    EXPECT_EQ(**bytes, "encoded");
    f.store->media.reset();
    EXPECT_FALSE(f.store->photo_file("file:c"));
    // Without a media facade nothing could ever fill the viewer, so it stays shut rather than open
    // and waiting.
    f.store->open_full_photo("file:c");
    EXPECT_FALSE(f.store->full_photo);
}

// A message deleted on the server, told by its "deleted" change: its copies leave the shared media and
// the preview at once; its picture leaves the cache and the open viewer once its row is no longer drawn,
// since a drawn row would only fetch it again.
TEST(StorePhotos, ADeletedMessageLeavesItsViewsAndThenItsPictures) {
    Ops f;
    Message gone;
    gone.id = 904;
    gone.photo = Photo{std::nullopt, std::nullopt, QStringLiteral("file:p")};
    Message kept = gone;
    kept.id = 905;
    kept.photo->id = QStringLiteral("file:q");
    f.store->shared = Shared{{gone, kept}, std::nullopt, "media", 201, 0, false, false};
    f.store->preview = Preview{{gone, kept}, {}, {"media"}, 201};
    f.store->lists.history_chat = 201;
    // This list is what counts as drawn. The shared media and the preview hold copies of the same
    // messages, but they do not keep a picture in the cache.
    f.store->lists.messages = {gone, kept};
    for (const char *key : {"file:p", "file:q"}) {
        f.store->photo(key);
        FakeMedia::give(f.media->photos, png(10, 10));
    }
    f.store->open_full_photo("file:p");
    FakeMedia::give(f.media->photos, png(10, 10));
    drain();
    QSignalSpy told(f.store.get(), &Store::media_gone);

    v1::ServerFrame frame;
    auto &change = *frame.mutable_changed();
    change.set_event("deleted");
    change.set_conversation_id(201);
    change.set_message_id(904);
    // The frame goes in under the store's current generation, as does the batch below.
    ASSERT_TRUE(f.store->apply_frame(frame, f.store->generation));
    ASSERT_EQ(f.store->shared->items.size(), 1u);
    EXPECT_EQ(f.store->shared->items[0].id, 905);
    ASSERT_EQ(f.store->preview->media.size(), 1u);
    EXPECT_EQ(f.store->preview->media[0].id, 905);
    EXPECT_EQ(f.store->photo("file:p").state, PhotoState::State::Ready) << "its row is still drawn";
    EXPECT_EQ(told.count(), 0);

    // The core's batch takes the row away.
    f.store->lists.messages = {kept};
    // The batch itself carries nothing. Applying it is what compares the deleted photos with the
    // rows now in the list, and file:p no longer has one.
    ASSERT_TRUE(f.store->apply_batch(Json::object(), f.store->generation));
    EXPECT_FALSE(f.store->photos.contains("file:p"));
    EXPECT_TRUE(f.store->photos.contains("file:q"));
    EXPECT_FALSE(f.store->full_photo);
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toStringList(), QStringList{"file:p"});
    // The wait ends with the telling. An id left here would be looked at again after each later
    // batch.
    EXPECT_TRUE(f.store->deleted_media.empty());
}

Message card_message(std::int64_t id, FileKind kind, std::string key) {
    Message m;
    m.id = id;
    m.sender_id = 2;
    FileCard card;
    card.id = qtext(key);
    card.kind = kind;
    m.file_card = card;
    return m;
}

TEST(StoreClips, OneClipAtATimeAndItsToggles) {
    Ops f;
    f.batch({{"connection", connected(1)}});
    // Counted after the connection is up, so whatever connecting itself sends does not hide or
    // imitate a "listened" request.
    const auto requests = f.core().requests.size();
    f.store->play_clip(card_message(10, FileKind::Video, "v1"));
    EXPECT_EQ(f.store->clips.fetching, "v1");
    EXPECT_EQ(f.core().requests.size(), requests) << "a plain video is not marked listened";
    f.store->play_clip(card_message(10, FileKind::Video, "v1")); // pressed again while fetching
    // Pressing again during the fetch starts a second one for the same key. The first answer
    // starts the clip and clears the fetching mark, so the second finds nobody waiting.
    ASSERT_EQ(f.media->playables.size(), 2u);
    FakeMedia::give(f.media->playables, std::string("clip"));
    ASSERT_EQ(f.clips.size(), 1u);
    EXPECT_EQ(f.clips_started[0].second.side, 1920u);
    EXPECT_FALSE(f.clips_started[0].second.loop);
    FakeMedia::give(f.media->playables, std::string("clip"));
    EXPECT_EQ(f.clips.size(), 1u) << "the second fetch is dropped";

    // The key now belongs to the clip being watched, so each press goes to its player: two
    // presses, two toggles.
    f.store->play_clip(card_message(10, FileKind::Video, "v1"));
    f.store->play_clip(card_message(10, FileKind::Video, "v1"));
    EXPECT_EQ(f.clips[0]->toggles, 2);
    EXPECT_TRUE(f.media->playables.empty()) << "toggling fetches nothing";

    // A voice message ends the clip; a round clip stops the voice message and is marked listened.
    f.store->play_voice(card_message(11, FileKind::Voice, "a1"));
    EXPECT_FALSE(f.store->clips.watched);
    EXPECT_EQ(f.store->voice_loading, "a1");
    expect_frame(f.sent(), "voice_listened { message_id: 11 }");
    // Clip and voice message exclude each other in both directions. Starting the round clip clears
    // voice_loading at once, while the fetch of a1 is still under way.
    f.store->play_clip(card_message(12, FileKind::VideoMessage, "r1"));
    EXPECT_FALSE(f.store->voice_loading);
    expect_frame(f.sent(), "voice_listened { message_id: 12 }");
    FakeMedia::give(f.media->keeps, std::string("voice"));
    // Only Play is looked for, since the list may also hold commands of other kinds that do no
    // harm here.
    EXPECT_TRUE(std::none_of(f.voice.begin(), f.voice.end(), [](const player::Command &c) {
        return std::holds_alternative<player::Play>(c);
    })) << "a replaced voice message is not played";
    FakeMedia::give(f.media->playables, std::string("round"));
    EXPECT_EQ(f.clips_started.back().second.side, 640u);
    ASSERT_TRUE(f.store->clips.watched);
    EXPECT_TRUE(f.store->clips.watched->round);

    // A failed fetch is shown only while it is still the one asked for.
    QSignalSpy failures(f.store.get(), &Store::failure);
    f.store->play_clip(card_message(13, FileKind::Video, "v2"));
    FakeMedia::give(f.media->playables,
                    Result<std::string>(std::unexpected(QStringLiteral("Не удалось скачать файл"))));
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Не удалось скачать файл");
    EXPECT_FALSE(f.store->clips.fetching);
}

// A clip becomes broken in two ways: its file cannot be had, or its player reports a failure.
// Playing the same key again takes the mark off, and playing another key leaves it.
TEST(StoreClips, AClipThatDidNotPlayStaysBrokenUntilTriedAgain) {
    Ops f;
    const Message v1 = card_message(30, FileKind::Video, "v1");
    f.store->play_clip(v1);
    FakeMedia::give(f.media->playables,
                    Result<std::string>(std::unexpected(QStringLiteral("Не удалось скачать файл"))));
    EXPECT_EQ(f.store->clips.broken, std::set<std::string>{"v1"}) << "not prepared";

    // Tried again: it decodes no further than its start, and closing the viewer keeps it broken.
    f.store->play_clip(v1);
    EXPECT_TRUE(f.store->clips.broken.empty());
    FakeMedia::give(f.media->playables, std::string("clip"));
    ASSERT_EQ(f.clips.size(), 1u);
    // Setting the flag tells the store nothing. It is read when the clip goes, on closing or on
    // being replaced, so it has to be looked at before the player is let go.
    f.clips[0]->failed = true;
    f.store->close_clip();
    EXPECT_EQ(f.store->clips.broken, std::set<std::string>{"v1"}) << "did not decode";

    // A failed clip replaced by another is kept too; one that plays is not.
    f.store->play_clip(v1);
    FakeMedia::give(f.media->playables, std::string("clip"));
    ASSERT_EQ(f.clips.size(), 2u);
    f.clips[1]->failed = true;
    // Replacing reads the flag of the clip that leaves, the second v1. Starting v2 must not clear
    // that mark, and closing v2, which played, must not add one.
    f.store->play_clip(card_message(31, FileKind::Video, "v2"));
    FakeMedia::give(f.media->playables, std::string("clip"));
    EXPECT_EQ(f.store->clips.broken, std::set<std::string>{"v1"});
    f.store->close_clip();
    EXPECT_EQ(f.store->clips.broken, std::set<std::string>{"v1"});
}

TEST(StoreClips, VoiceMessagesPlayThroughThePlayer) {
    Ops f;
    f.store->play_voice(card_message(20, FileKind::Voice, "a1"));
    FakeMedia::give(f.media->keeps, std::string("voice bytes"));
    ASSERT_FALSE(f.voice.empty());
    // Gives null when the last command is not a Play, so a wrong command fails the assertion
    // instead of throwing.
    const auto *play = std::get_if<player::Play>(&f.voice.back());
    ASSERT_TRUE(play);
    EXPECT_EQ(play->key, "a1");
    EXPECT_EQ(f.store->voice_loading, "a1") << "pending until the player starts";
    f.store->player_update(player::Started{"a1"});
    EXPECT_FALSE(f.store->voice_loading);
    // The player has a1 by now, so the same key sends a Toggle and fetches nothing.
    f.store->play_voice(card_message(20, FileKind::Voice, "a1"));
    EXPECT_TRUE(std::holds_alternative<player::Toggle>(f.voice.back()));

    QSignalSpy failures(f.store.get(), &Store::failure);
    f.store->play_voice(card_message(21, FileKind::Voice, "a2"));
    FakeMedia::give(f.media->keeps,
                    Result<std::string>(std::unexpected(QStringLiteral("Не удалось скачать файл"))));
    EXPECT_EQ(failures.count(), 1);
    // The mark goes with the failure as well; otherwise the message would look as if it were
    // loading for ever.
    EXPECT_FALSE(f.store->voice_loading);

    f.store->media.reset();
    f.voice.clear();
    f.store->play_voice(card_message(22, FileKind::Voice, "a3"));
    EXPECT_TRUE(f.voice.empty()) << "without media nothing happens";
}

// Lists every entry, hidden ones included, so a forgotten part file shows up whatever its name.
// The names are sorted because directory iteration has no fixed order.
std::vector<fs::path> files_in(const fs::path &folder) {
    std::vector<fs::path> out;
    for (const auto &e : fs::directory_iterator(folder))
        out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened reads as empty, so a missing target fails the comparison of
// contents.
std::string read(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(StoreSaving, FilesAreWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    Ops f;
    QSignalSpy failures(f.store.get(), &Store::failure);
    const auto target = folder / "report.pdf";
    {
        std::ofstream old(target);
        old << "the old file";
    }
    f.store->save_file(target, "file:1", MediaKind::File);
    // Two saves of one file make two fetches but one entry in the set. Either may finish first,
    // and the later one writes the same target again without harm.
    f.store->save_file(target, "file:1", MediaKind::File);
    EXPECT_EQ(f.store->saving, (std::set<std::string>{"file:1"}));
    FakeMedia::give(f.media->fetches, std::string("%PDF new contents"));
    drain();
    EXPECT_TRUE(f.store->saving.empty()) << "the first finished save clears the entry";
    FakeMedia::give(f.media->fetches, std::string("%PDF new contents"));
    drain();
    EXPECT_EQ(read(target), "%PDF new contents");
    EXPECT_EQ(files_in(folder), std::vector<fs::path>{"report.pdf"});
    EXPECT_EQ(failures.count(), 0);
    char mark[64] = {};
    const auto n = ::getxattr(target.c_str(), "user.Zone.Identifier", mark, sizeof mark);
    // A negative result means the attribute could not be read, as on a file system without user
    // attributes, and the save still counts. Otherwise the value must match exactly; it has no
    // closing zero, hence the string built from its length.
    if (n >= 0) {
        EXPECT_EQ(std::string(mark, static_cast<std::size_t>(n)), "[ZoneTransfer]\r\nZoneId=3\r\n");
    }

    // A target whose folder is a regular file cannot be written: a failure, and no part file anywhere.
    const auto blocked = folder / "plain";
    {
        std::ofstream file(blocked);
        file << "x";
    }
    f.store->save_file(blocked / "voice.m4a", "file:2", MediaKind::Voice);
    FakeMedia::give(f.media->fetches, std::string("audio"));
    drain();
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), "Не удалось сохранить файл");
    EXPECT_EQ(files_in(folder), (std::vector<fs::path>{"plain", "report.pdf"}));

    // A file that cannot be had carries the media layer's text.
    f.store->save_file(folder / "x.bin", "file:3", MediaKind::File);
    FakeMedia::give(f.media->fetches,
                    Result<std::string>(std::unexpected(QStringLiteral("Не удалось скачать файл"))));
    drain();
    EXPECT_EQ(failures.takeLast()[0].toString(), "Не удалось скачать файл");

    // With a media cache the facade copies from the cache; its failure text is shown.
    f.media->has_cache = true;
    f.store->save_file(folder / "cached.bin", "file:4", MediaKind::File);
    // With has_cache set the request goes to saves instead of fetches: the facade writes the file
    // itself and reports only how that ended.
    ASSERT_EQ(f.media->saves.size(), 1u);
    EXPECT_EQ(std::get<1>(f.media->saves[0]), folder / "cached.bin");
    std::get<2>(f.media->saves[0])(std::unexpected(QStringLiteral("Не удалось сохранить файл")));
    drain();
    EXPECT_EQ(failures.takeLast()[0].toString(), "Не удалось сохранить файл");
    EXPECT_TRUE(f.store->saving.empty());
}

// The store's pictures go through the one decoder: a cut-off picture and one whose stated size would
// pass the memory limit are refused, a whole one comes within its bound.
TEST(StorePictures, CutOffAndOversizedPicturesAreRefused) {
    // Real encoders make the bytes, so the cut and altered copies below differ from a valid file
    // only where the test changes them.
    auto encoded = [](const char *format) {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes.toStdString();
    };
    const std::string jpeg = encoded("JPG"), png = encoded("PNG");
    const auto whole = decode_picture(jpeg, 60);
    ASSERT_TRUE(whole);
    // 120 × 80 within 60 is halved to 60 × 40, and at 4 bytes a pixel that makes 9,600 bytes.
    EXPECT_EQ(std::pair(whole->width, whole->height), std::pair(60u, 40u));
    EXPECT_EQ(whole->bgra.size(), 60u * 40u * 4u);
    EXPECT_TRUE(decode_picture(png, 800));
    // The JPEG loses a third of its data. The PNG loses only its last 12 bytes, the closing IEND
    // chunk (length, type and checksum, 4 bytes each), so all its pixels are there and it is still
    // refused.
    for (const auto &[name, bytes] : std::vector<std::pair<const char *, std::string>>{
             {"jpeg", jpeg.substr(0, jpeg.size() * 2 / 3)}, {"png", png.substr(0, png.size() - 12)}})
        EXPECT_FALSE(decode_picture(bytes, 800)) << name << " cut off";

    // A PNG whose header says 60,000 × 60,000 pixels: 14 GB to decode.
    std::string huge = png;
    // PNG numbers are big-endian, so the highest byte goes first: 60,000 is written as 00 00 EA
    // 60.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            huge[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    // The width starts at byte 16, after the 8-byte signature and the length and type of the IHDR
    // chunk; the height follows at 20.
    put(16, 60000);
    put(20, 60000);
    // The header's checksum has to be made again for the new size. With the old one the picture
    // could be refused as damaged, and the memory limit would go untested.
    std::uint32_t crc = 0xFFFFFFFFu;
    // Bytes 12 to 28 are the chunk's type and its 13 bytes of data, the part a PNG checksum
    // covers; the length before them is left out. The result is stored at 29.
    for (std::size_t i = 12; i < 29; ++i) {
        // The cast to an unsigned byte matters: where char is signed, a byte such as 0xEA would
        // otherwise be widened with ones and spoil the upper bits.
        crc ^= static_cast<std::uint8_t>(huge[i]);
        // One bit at a time: 0 - (crc & 1) is all ones when the lowest bit is set and zero when it
        // is not, so the polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    EXPECT_FALSE(decode_picture(huge, 800));
}

TEST(StoreSaving, TheWriterNeverLeavesAPartFile) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    EXPECT_TRUE(wemb::media::save_bytes("one", folder / "a.txt"));
    EXPECT_TRUE(wemb::media::save_bytes("two", folder / "a.txt"));
    EXPECT_EQ(read(folder / "a.txt"), "two");
    struct stat st {};
    ASSERT_EQ(::stat((folder / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a saved file is the user's alone";
    // A part file someone left with the old fixed name is neither reused nor harmed.
    {
        std::ofstream stale(folder / "b.wemb-part");
        stale << "someone else's";
    }
    EXPECT_TRUE(wemb::media::save_bytes("mine", folder / "b.txt"));
    EXPECT_EQ(read(folder / "b.wemb-part"), "someone else's");
    // A missing folder is not created for the file; the save simply fails.
    EXPECT_FALSE(wemb::media::save_bytes("x", folder / "missing" / "c.txt"));
    EXPECT_FALSE(wemb::media::save_bytes("x", folder)) << "a folder is no target";
    EXPECT_EQ(files_in(folder), (std::vector<fs::path>{"a.txt", "b.txt", "b.wemb-part"}));
}

// Walks the chain: ask for an upload link, check it, send the bytes to the media host, then name
// the returned file in a set request. Each step can end the chain with its own text, and no later
// step then runs.
TEST(StoreStickerMaker, EachStepAndItsFailure) {
    // Checks that the link was asked for before answering it. The answer's path and limit are what
    // each case varies.
    auto begin = [](Ops &f, int max_bytes, std::string path) {
        expect_frame(f.sent(), "sticker_upload_begin { }");
        v1::Response r;
        r.mutable_sticker_upload_begin()->set_token("t");
        r.mutable_sticker_upload_begin()->set_path(std::move(path));
        r.mutable_sticker_upload_begin()->set_max_bytes(max_bytes);
        f.reply(r);
    };
    struct Case {
        const char *what;
        int max_bytes;
        std::string path;
        bool uploads;
        QString failure;
    };
    const std::string png = "0123456789";
    const std::vector<QString> smile = {QStringLiteral("🙂")};
    // The limit is inclusive: the 10 bytes pass at 10 and fail at 9. The path must be the upload
    // prefix and one name; the refused ones would lead the upload elsewhere, so they are stopped
    // before any byte is sent.
    const std::vector<Case> cases = {
        {"one byte too many", 9, "/stickers/upload/abc", false, "Картинка слишком большая"},
        {"no closing slash", 100, "/stickers/upload", false,
         "Не удалось загрузить стикер: некорректный ответ сервера"},
        {"a way out of the path", 100, "/stickers/upload/../admin", false,
         "Не удалось загрузить стикер: некорректный ответ сервера"},
        {"an escaped dot", 100, "/stickers/upload/%2e%2e", false,
         "Не удалось загрузить стикер: некорректный ответ сервера"},
        {"a query", 100, "/stickers/upload/a?b=c", false,
         "Не удалось загрузить стикер: некорректный ответ сервера"},
        {"another host", 100, "//evil/stickers/upload/a", false,
         "Не удалось загрузить стикер: некорректный ответ сервера"},
        {"exactly the limit", 10, "/stickers/upload/A-b_9", true, ""},
    };
    // A new store for each case, so the count of uploads starts at zero and the last request is
    // that case's own.
    for (const auto &c : cases) {
        Ops f;
        auto made = hold(f.store->make_sticker(ExistingSet{"mine"}, png, smile));
        begin(f, c.max_bytes, c.path);
        EXPECT_EQ(f.media->stickers.size(), c.uploads ? 1u : 0u) << c.what;
        if (!c.uploads) {
            ASSERT_TRUE(*made) << c.what;
            EXPECT_EQ((*made)->error(), c.failure) << c.what;
        }
    }

    // The set request: an existing set names itself beside the sticker; the library reloads after.
    Ops f;
    f.batch({{"connection", connected(1, Json::array({"sticker_sets"}))}});
    auto made = hold(f.store->make_sticker(ExistingSet{"mine"}, png, smile));
    begin(f, 100, "/stickers/upload/x1");
    EXPECT_EQ(f.media->sticker_bodies.back(), png);
    EXPECT_EQ(f.media->stickers.front().first, "/stickers/upload/x1");
    // The media host's answer is the id of the stored file, and it travels on unchanged as the
    // "file" field of the set request.
    FakeMedia::give(f.media->stickers, std::string("f00d"));
    expect_frame(
        f.sent(),
        R"(sticker_add { fields { key: "emoji" value { list_value { values { string_value: "🙂" } } } }
                              fields { key: "file" value { string_value: "f00d" } }
                              fields { key: "set" value { string_value: "mine" } } })");
    f.answer(R"(sticker_add { set: "mine" title: "Мои" })");
    ASSERT_TRUE(*made);
    EXPECT_EQ(**made, "Мои") << "the set's title, not its id";
    expect_frame(f.sent(), "sticker_library { }");

    // A new set sends its title and a list of the one sticker.
    auto fresh = hold(f.store->make_sticker(NewSet{QStringLiteral("Коты")}, png,
                                            {QStringLiteral("😺"), QStringLiteral("🐱")}));
    begin(f, 100, "/stickers/upload/x2");
    FakeMedia::give(f.media->stickers, std::string("beef"));
    expect_frame(f.sent(), R"(sticker_set_create {
        fields { key: "stickers" value { list_value { values { struct_value {
          fields { key: "emoji" value { list_value { values { string_value: "😺" } values { string_value: "🐱" } } } }
          fields { key: "file" value { string_value: "beef" } } } } } } }
        fields { key: "title" value { string_value: "Коты" } } })");
    // The server's own words reach the caller as they are; the store's fixed text is kept for
    // answers it cannot use, as with "typing" below.
    f.refuse("Набор полон");
    EXPECT_EQ((**fresh).error(), "Набор полон");

    // The media host's failure ends it; so does a set answer of another kind.
    auto refused = hold(f.store->make_sticker(ExistingSet{"mine"}, png, smile));
    begin(f, 100, "/stickers/upload/x3");
    FakeMedia::give(f.media->stickers,
                    Result<std::string>(std::unexpected(QStringLiteral("Файл слишком большой"))));
    EXPECT_EQ((**refused).error(), "Файл слишком большой");
    auto odd = hold(f.store->make_sticker(ExistingSet{"mine"}, png, smile));
    begin(f, 100, "/stickers/upload/x4");
    FakeMedia::give(f.media->stickers, std::string("f1"));
    f.answer("typing { }");
    EXPECT_EQ((**odd).error(), "Не удалось сохранить стикер: некорректный ответ сервера");
    auto no_link = hold(f.store->make_sticker(ExistingSet{"mine"}, png, smile));
    f.refuse("Нельзя");
    EXPECT_EQ((**no_link).error(), "Нельзя") << "the link request's refusal says why";

    f.store->media.reset();
    auto none = hold(f.store->make_sticker(ExistingSet{"mine"}, png, smile));
    EXPECT_EQ((**none).error(), "Нет соединения");

    // One to three emoji, none empty, or nothing is asked of the server.
    Ops g;
    const auto asked = g.core().requests.size();
    // No emoji, one empty emoji, and four: either side of the allowed range, and a right count
    // with an unusable value.
    for (const auto &emoji : std::vector<std::vector<QString>>{
             {},
             {QString()},
             {QStringLiteral("🙂"), QStringLiteral("🙃"), QStringLiteral("😉"), QStringLiteral("😊")}}) {
        auto wrong = hold(g.store->make_sticker(ExistingSet{"mine"}, png, emoji));
        // The result is there at once, before any answer was given, which shows that the check
        // comes ahead of the link request.
        ASSERT_TRUE(*wrong);
        EXPECT_EQ((**wrong).error(), "У стикера — от 1 до 3 эмодзи.");
    }
    EXPECT_EQ(g.core().requests.size(), asked) << "nothing asked of the server";
}

} // namespace
} // namespace wemb::store
