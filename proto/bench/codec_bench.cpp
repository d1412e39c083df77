// The codec layer against the bare stock parser and serializer on the same bytes, in the same run:
// a `messages` answer of 50 messages, and a `send` request. Prints the ratios at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "proto/codec.hpp"
#include "proto/records.hpp"
#include "runtime/bench/figure.hpp"

namespace {

namespace v1 = wemb_proto::v1;

v1::ServerFrame messages_answer() {
    v1::ServerFrame frame;
    v1::Response *response = frame.mutable_response();
    response->set_id(42);
    v1::MessagesResult *result = response->mutable_messages();
    for (int i = 0; i < 50; ++i) {
        v1::Message *m = result->add_messages();
        m->set_id(100000 + i);
        m->set_conversation_id(777);
        m->set_sender_id(10 + i % 7);
        m->set_text(
            "Привет! Встречаемся завтра в 10:00 у главного корпуса, не забудьте конспекты по матанализу №" +
            std::to_string(i));
        m->set_client_message_id("3f2b6c1e-8d4a-4b7e-9a10-" + std::to_string(100000000000 + i));
        m->set_created_at(1700000000 + static_cast<std::uint32_t>(i) * 60);
        if (i % 5 == 0) {
            m->set_edited_at(1700000100 + static_cast<std::uint32_t>(i) * 60);
        }
        m->set_sender_name("Анна Петрова");
        for (int e = 0; e < 3; ++e) {
            v1::TextEntity *entity = m->add_entities();
            entity->set_type(e == 0 ? "bold" : e == 1 ? "italic" : "text_link");
            entity->set_offset(e * 10);
            entity->set_length(7);
            if (e == 2) {
                entity->set_url("https://lms.example.edu/course/42");
            }
        }
        if (i % 2 == 0) {
            m->set_reply_to_id(100000 + i - 1);
            v1::ReplyPreview *reply = m->mutable_reply_preview();
            reply->set_id(100000 + i - 1);
            reply->set_sender_name("Иван Сидоров");
            reply->set_text("А во сколько начинается лекция?");
            v1::TextEntity *entity = reply->add_entities();
            entity->set_type("bold");
            entity->set_length(4);
        }
        for (const char *emoji : {"👍", "❤️", "😂"}) {
            v1::Reaction *reaction = m->add_reactions();
            reaction->set_emoji(emoji);
            reaction->set_count(1 + i % 4);
            reaction->set_me(i % 3 == 0);
        }
        if (i % 4 == 0) {
            v1::Mention *mention = m->add_mentions();
            mention->set_user_id(12);
            mention->set_offset(0);
            mention->set_length(5);
        }
    }
    result->set_next_cursor("cursor-100000");
    return frame;
}

v1::ClientFrame send_request() {
    v1::ClientFrame frame;
    frame.set_id(1234);
    v1::SendRequest *send = frame.mutable_send();
    send->set_conversation_id(777);
    send->set_text("Коллеги, презентацию к семинару выложил в общую папку, посмотрите до пятницы 🙏");
    send->set_client_message_id("9c1f3a7e-2b4d-4e8f-a6b0-1234567890ab");
    send->set_reply_to_id(100049);
    for (int e = 0; e < 2; ++e) {
        v1::TextEntity *entity = send->add_entities();
        entity->set_type("bold");
        entity->set_offset(e * 12);
        entity->set_length(8);
    }
    v1::Mention *mention = send->add_mentions();
    mention->set_user_id(15);
    mention->set_length(7);
    return frame;
}

template <class T> void decode_layer(benchmark::State &state, const std::string &bytes) {
    for (auto _ : state) {
        auto record = wemb_proto::decode<T>(bytes);
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

template <class T> void decode_stock(benchmark::State &state, const std::string &bytes) {
    for (auto _ : state) {
        T record;
        benchmark::DoNotOptimize(record.ParseFromString(bytes));
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

template <class T> void encode_layer(benchmark::State &state, const T &record) {
    for (auto _ : state) {
        std::string out = wemb_proto::encode(record);
        benchmark::DoNotOptimize(out);
    }
}

template <class T> void encode_stock(benchmark::State &state, const T &record) {
    for (auto _ : state) {
        std::string out;
        benchmark::DoNotOptimize(record.SerializeToString(&out));
        benchmark::DoNotOptimize(out);
    }
}

// The ratio of two workloads measured in alternating batches, the fastest batch of each counting, so
// that load on a shared machine disturbs both alike.
template <class Layer, class Stock> double interleaved_ratio(Layer layer, Stock stock) {
    using Clock = std::chrono::steady_clock;
    auto batch = [](auto &work, int n) {
        const auto start = Clock::now();
        for (int i = 0; i < n; ++i) {
            work();
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / n;
    };
    int n = 1;
    while (batch(stock, n) * n < 0.002) { // batches of about 2 ms
        n *= 2;
    }
    double best_layer = 1e9, best_stock = 1e9;
    for (int round = 0; round < 40; ++round) {
        best_stock = std::min(best_stock, batch(stock, n));
        best_layer = std::min(best_layer, batch(layer, n));
    }
    return best_layer / best_stock;
}

} // namespace

int main(int argc, char **argv) {
    static const v1::ServerFrame answer = messages_answer();
    static const v1::ClientFrame send = send_request();
    static const std::string answer_bytes = wemb_proto::encode(answer);
    static const std::string send_bytes = wemb_proto::encode(send);
    std::printf("ServerFrame: %zu bytes, ClientFrame: %zu bytes\n", answer_bytes.size(), send_bytes.size());

    benchmark::RegisterBenchmark("decode/ServerFrame/stock",
                                 [](benchmark::State &s) { decode_stock<v1::ServerFrame>(s, answer_bytes); });
    benchmark::RegisterBenchmark("decode/ServerFrame/layer",
                                 [](benchmark::State &s) { decode_layer<v1::ServerFrame>(s, answer_bytes); });
    benchmark::RegisterBenchmark("encode/ServerFrame/stock",
                                 [](benchmark::State &s) { encode_stock(s, answer); });
    benchmark::RegisterBenchmark("encode/ServerFrame/layer",
                                 [](benchmark::State &s) { encode_layer(s, answer); });
    benchmark::RegisterBenchmark("decode/ClientFrame/stock",
                                 [](benchmark::State &s) { decode_stock<v1::ClientFrame>(s, send_bytes); });
    benchmark::RegisterBenchmark("decode/ClientFrame/layer",
                                 [](benchmark::State &s) { decode_layer<v1::ClientFrame>(s, send_bytes); });
    benchmark::RegisterBenchmark("encode/ClientFrame/stock",
                                 [](benchmark::State &s) { encode_stock(s, send); });
    benchmark::RegisterBenchmark("encode/ClientFrame/layer",
                                 [](benchmark::State &s) { encode_layer(s, send); });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nlayer / stock, fastest of alternating batches:\n");
    wemb_bench::figure(
        "decode ServerFrame, layer against stock",
        interleaved_ratio([] { benchmark::DoNotOptimize(wemb_proto::decode<v1::ServerFrame>(answer_bytes)); },
                          [] {
                              v1::ServerFrame f;
                              benchmark::DoNotOptimize(f.ParseFromString(answer_bytes));
                          }),
        "x", 1.10, wemb_bench::Aim::AtMost, "fastest of alternating batches");
    std::printf("encode ServerFrame  %.3f\n",
                interleaved_ratio([] { benchmark::DoNotOptimize(wemb_proto::encode(answer)); },
                                  [] {
                                      std::string out;
                                      benchmark::DoNotOptimize(answer.SerializeToString(&out));
                                  }));
    wemb_bench::figure(
        "decode ClientFrame, layer against stock",
        interleaved_ratio([] { benchmark::DoNotOptimize(wemb_proto::decode<v1::ClientFrame>(send_bytes)); },
                          [] {
                              v1::ClientFrame f;
                              benchmark::DoNotOptimize(f.ParseFromString(send_bytes));
                          }),
        "x", 1.10, wemb_bench::Aim::AtMost, "fastest of alternating batches");
    std::printf("encode ClientFrame  %.3f\n",
                interleaved_ratio([] { benchmark::DoNotOptimize(wemb_proto::encode(send)); },
                                  [] {
                                      std::string out;
                                      benchmark::DoNotOptimize(send.SerializeToString(&out));
                                  }));
    return wemb_bench::exit_status();
}
