// Decoding under caps: each capped list keeps its first elements and counts the others without reading
// them, wherever the list lies and however its record's parts are merged; the rest decodes as decode does.
#include <gtest/gtest.h>

#include "codec_test.pb.h"
#include "proto/capped.hpp"
#include "proto/tests/hex.hpp"

#include <algorithm>
#include <chrono>

namespace wemb_proto {
namespace {

namespace t = ::wemb::codec_test;
using testing::hex;

Cap entities(std::size_t keep) {
    return cap_of<t::Message>(t::Message::kEntitiesFieldNumber, keep);
}
Cap preview_entities(std::size_t keep) {
    return cap_of<t::ReplyPreview>(t::ReplyPreview::kEntitiesFieldNumber, keep);
}

// A send of message `id` with `n` entities of offsets 0, 1, ... and a reply preview with `n` of its own.
t::ClientFrame send(std::int64_t id, int n) {
    t::ClientFrame f;
    auto &m = *f.mutable_send();
    m.set_id(id);
    m.set_text("текст");
    m.mutable_reply_preview()->set_id(7);
    for (int i = 0; i < n; ++i) {
        m.add_entities()->set_offset(i);
        m.mutable_reply_preview()->add_entities()->set_offset(100 + i);
    }
    return f;
}

std::vector<int> offsets(const google::protobuf::RepeatedPtrField<t::Entity> &list) {
    std::vector<int> out;
    for (const auto &e : list)
        out.push_back(e.offset());
    return out;
}

TEST(Capped, ListsKeepTheirFirstElementsAndCountTheRest) {
    const std::string bytes = encode(send(5, 6));
    const Cap caps[] = {entities(2), preview_entities(4)};
    auto got = decode_capped<t::ClientFrame>(bytes, caps);
    ASSERT_TRUE(got) << got.error().text();
    const auto &m = got->record.send();
    EXPECT_EQ(offsets(m.entities()), (std::vector<int>{0, 1}));
    EXPECT_EQ(offsets(m.reply_preview().entities()), (std::vector<int>{100, 101, 102, 103}));
    EXPECT_EQ(got->held, (std::vector<std::size_t>{6, 6}));
    // Everything the caps do not reach is as decode makes it.
    auto whole = *decode<t::ClientFrame>(bytes);
    whole.mutable_send()->mutable_entities()->DeleteSubrange(2, 4);
    whole.mutable_send()->mutable_reply_preview()->mutable_entities()->DeleteSubrange(4, 2);
    EXPECT_TRUE(equal(got->record, whole));

    // Under the caps nothing is cut, and no caps at all decode as decode does.
    got = decode_capped<t::ClientFrame>(encode(send(5, 2)), caps);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->record.send().entities_size(), 2);
    EXPECT_EQ(got->held, (std::vector<std::size_t>{2, 2}));
    got = decode_capped<t::ClientFrame>(bytes, {});
    ASSERT_TRUE(got);
    EXPECT_TRUE(equal(got->record, *decode<t::ClientFrame>(bytes)));
}

// A record in several parts merges as the decoder merges it: a list's count goes on across the parts of
// one record, starts afresh in each element of a list of records, and again once another member of a
// union has replaced its record.
TEST(Capped, MergedPartsCountOnAndReplacedMembersStartAgain) {
    const Cap caps[] = {entities(3)};
    t::ClientFrame ping;
    ping.mutable_ping();
    const struct {
        const char *what;
        std::string bytes;
        std::vector<int> kept;
    } cases[] = {
        {"one record in two parts", encode(send(5, 2)) + encode(send(5, 2)), {0, 1, 0}},
        {"a part after another member", encode(send(5, 2)) + encode(ping) + encode(send(5, 2)), {0, 1}},
    };
    for (const auto &c : cases) {
        auto got = decode_capped<t::ClientFrame>(c.bytes, caps);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(offsets(got->record.send().entities()), c.kept) << c.what;
        EXPECT_TRUE(got->record.has_send()) << c.what;
    }
}

TEST(Capped, PackedAndSingleNumbersAreCapped) {
    t::Scalars s;
    for (int i = 0; i < 1000; ++i) {
        s.add_i32s(i * 1000); // varints of several bytes
        s.add_f32s(std::uint32_t(i));
        s.add_reals(i + 0.5);
    }
    const Cap caps[] = {cap_of<t::Scalars>(t::Scalars::kI32SFieldNumber, 3),
                        cap_of<t::Scalars>(t::Scalars::kF32SFieldNumber, 2),
                        cap_of<t::Scalars>(t::Scalars::kRealsFieldNumber, 0)};
    auto got = decode_capped<t::Scalars>(encode(s), caps);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(std::vector<int>(got->record.i32s().begin(), got->record.i32s().end()),
              (std::vector<int>{0, 1000, 2000}));
    EXPECT_EQ(got->record.f32s_size(), 2);
    EXPECT_EQ(got->record.reals_size(), 0);
    EXPECT_EQ(got->held, (std::vector<std::size_t>{1000, 1000, 1000}));
    // One element per key, and a packed run after them that the cap cuts inside.
    got = decode_capped<t::Scalars>(hex("B0 01 01 B0 01 02 B2 01 03 03 04 05"), caps);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(std::vector<int>(got->record.i32s().begin(), got->record.i32s().end()),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(got->held[0], 5u);
}

// The elements beyond a cap are never decoded: one that would not decode costs nothing there, while a
// kept one fails the record; a frame the decoder refuses is refused.
TEST(Capped, OnlyKeptElementsAreDecodedAndBrokenFramesFail) {
    auto f = send(5, 4);
    f.mutable_send()->mutable_entities(3)->set_type("\xff");
    const std::string bytes = encode(f);
    ASSERT_FALSE(decode<t::ClientFrame>(bytes));
    const Cap three[] = {entities(3)}, four[] = {entities(4)};
    EXPECT_TRUE(decode_capped<t::ClientFrame>(bytes, three));
    EXPECT_FALSE(decode_capped<t::ClientFrame>(bytes, four));
    const std::string good = encode(send(5, 4));
    for (const std::string &broken : {good.substr(0, good.size() - 1), hex("1A 05 00"), hex("00"), hex("0F"),
                                      hex("0C"), hex("FF FF FF FF FF FF FF FF FF FF 01"), hex("1B 08 01")}) {
        EXPECT_FALSE(decode_capped<t::ClientFrame>(broken, three)) << testing::to_hex(broken);
        EXPECT_FALSE(decode<t::ClientFrame>(broken)) << testing::to_hex(broken);
    }
    // A group the decoder passes over is passed over whole.
    auto grouped = decode_capped<t::ClientFrame>(hex("FB 0F 08 01 FC 0F") + good, three);
    ASSERT_TRUE(grouped);
    EXPECT_EQ(grouped->record.send().entities_size(), 3);
}

// A chain of records on a capped path is walked to the decoder's depth and no further, so that a
// frame nested a million deep fails at once rather than exhausting the stack.
TEST(Capped, NestingStopsAtTheDecodersAllowance) {
    const Cap caps[] = {cap_of<t::Nest>(t::Nest::kValuesFieldNumber, 1)};
    // `depth` children below the top one, the deepest holding the values 1 and 2; written outside in.
    auto chain = [](int depth) {
        const std::string tail = hex("A2 01 02 01 02");
        std::vector<std::string> keys(std::size_t(depth), "\x0A");
        for (std::size_t size = tail.size(), i = keys.size(); i-- > 0;) {
            for (std::size_t len = size;; len >>= 7) {
                keys[i] += static_cast<char>(len >= 0x80 ? (len & 0x7F) | 0x80 : len);
                if (len < 0x80)
                    break;
            }
            size += keys[i].size();
        }
        std::string out;
        for (const auto &k : keys)
            out += k;
        return out + tail;
    };
    auto got = decode_capped<t::Nest>(chain(99), caps);
    ASSERT_TRUE(got) << got.error().text();
    const t::Nest *deepest = &got->record;
    while (deepest->has_child())
        deepest = &deepest->child();
    EXPECT_EQ(deepest->values_size(), 1);
    EXPECT_EQ(got->held[0], 2u);
    const auto deep = decode_capped<t::Nest>(chain(200'000), caps);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().cause, DecodeCause::RecursionLimitReached);
}

// A list of a million elements costs its keys: a small part of what decoding them takes.
TEST(Capped, AMillionElementsAreCountedQuickly) {
    t::ClientFrame f;
    auto &m = *f.mutable_send();
    for (int i = 0; i < 1'000'000; ++i)
        m.add_entities()->set_offset(i);
    const std::string bytes = encode(f);
    const Cap caps[] = {entities(50)};
    auto ms_of = [](auto run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // The best of three each, taken in turn: a loaded machine only ever adds time to one of them.
    std::expected<Capped<t::ClientFrame>, DecodeError> got;
    double capped = 1e9, whole = 1e9;
    for (int round = 0; round < 3; ++round) {
        capped = std::min(capped, ms_of([&] { got = decode_capped<t::ClientFrame>(bytes, caps); }));
        whole = std::min(whole, ms_of([&] { EXPECT_TRUE(decode<t::ClientFrame>(bytes)); }));
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->record.send().entities_size(), 50);
    EXPECT_EQ(got->held[0], 1'000'000u);
    EXPECT_LT(capped, whole / 2) << capped << " ms capped, " << whole << " ms whole";
}

} // namespace
} // namespace wemb_proto
