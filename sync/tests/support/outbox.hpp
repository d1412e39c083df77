/*
 * Builds what an outbox test queues and the replies it scripts, tied together by the client
 * message key. The key goes into a send op, outgoing_of() joins the op with its uploads, and
 * ack_send() copies chat and key from the request into the message it returns. FakeUploader guards
 * its records with an atomic counter and a mutex, as uploads and the test may run on different
 * threads.
 */
#pragma once

// What the outbox tests build on the sync harness: keys, entries and answers, and an uploader that
// answers as the test says.

#include "proto/codec.hpp"
#include "store/outbox.hpp"
#include "sync/send_actor.hpp"
#include "sync/tests/support/harness.hpp"

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wemb_sync::send::testing {

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;
using namespace std::chrono_literals;

using wemb_store::testing::TempDir;
using wemb_store::testing::test_key;
using wemb_sync::testing::eventually;
using wemb_sync::testing::eventually_here;
using wemb_sync::testing::Handler;
using wemb_sync::testing::Harness;
using wemb_sync::testing::quiet;

// "0000000n-0000-4000-8000-00000000000n"-style keys that pass the key check.
inline std::string key(int n) {
    // A key is 36 characters, 37 bytes with the terminator. n prints in hexadecimal: key(10) gives
    // 0000000a-0000-4000-8000-00000000000a.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", n, n);
    return buf;
}

inline Op text_send(std::int64_t chat, const std::string &k, std::string text = "hi") {
    Op op;
    auto *s = op.mutable_send();
    s->set_conversation_id(chat);
    s->set_client_message_id(k);
    s->set_text(std::move(text));
    return op;
}

inline v1::Message message_for(std::int64_t chat, std::int64_t id, const std::string &k) {
    v1::Message m;
    m.set_id(id);
    m.set_conversation_id(chat);
    m.set_client_message_id(k);
    m.set_text("m");
    return m;
}

inline wemb_store::outbox::Upload
upload_of(std::string id, std::string file,
          wemb_store::outbox::UploadKind kind = wemb_store::outbox::UploadKind::Media,
          std::optional<std::string> meta = std::nullopt) {
    wemb_store::outbox::Upload u;
    u.id = std::move(id);
    u.kind = kind;
    u.file = std::move(file);
    u.meta = std::move(meta);
    return u;
}

inline Outgoing outgoing_of(Op op, std::vector<wemb_store::outbox::Upload> uploads = {},
                            std::optional<std::string> manifest = std::nullopt) {
    Outgoing out;
    out.op = std::move(op);
    out.uploads = std::move(uploads);
    out.manifest = std::move(manifest);
    return out;
}

// The message carries the fixed text of message_for(), not the text that was sent. The response id
// stays unset here, because Responder::serve() fills it in.
inline v1::Response ack_send(const v1::ClientFrame &f, std::int64_t id) {
    v1::Response r;
    *r.mutable_send()->mutable_message() =
        message_for(f.send().conversation_id(), id, f.send().client_message_id());
    return r;
}

inline v1::Response refuse(int code, std::string text) {
    v1::Response r;
    r.mutable_error()->set_code(code);
    r.mutable_error()->set_message(std::move(text));
    return r;
}

// An uploader whose answers the test sets per upload id; counts its calls.
class FakeUploader : public Uploader {
public:
    // Called without the mutex, so set it before an upload can start.
    std::function<UploadResult(const UploadJob &)> answer = [](const UploadJob &) { return UploadResult{}; };
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<std::string> ids;

    asio::awaitable<UploadResult> upload(UploadJob job) override {
        ++calls;
        {
            // Released before answer runs, so an answer may lock the mutex and read ids, which by
            // then include its own job.
            std::lock_guard lock(mutex);
            ids.push_back(job.id);
        }
        co_return answer(job);
    }
};

} // namespace wemb_sync::send::testing
