// The hostile records made from the schema: every record the client decodes is listed, and each instance
// fits one frame, decodes through the strict codec, fills every field its type can reach, and holds its
// lists, texts and nesting as far as the frame allows.
#include "proto/codec.hpp"
#include "proto/tests/hostile/records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace wemb_proto::hostile {
namespace {

using FD = pb::FieldDescriptor;

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Decoded &d : decoded())
        out.push_back(d.name());
    return out;
}

TEST(HostileRecords, EveryAnswerAndLiveFrameOfTheSchemaIsListed) {
    const auto all = names();
    EXPECT_THAT(all, ::testing::IsSupersetOf({"answer list", "answer group_members", "answer readers",
                                              "answer poll_voters", "answer space_audit", "answer threads",
                                              "answer sticker_library", "error", "live changed",
                                              "live typing", "live presence", "live call", "live stories",
                                              "live app_present", "live ready", "live closed"}));
    for (const char *none : {"answer ping", "answer read", "answer mute", "answer identify", "live response"})
        EXPECT_THAT(all, ::testing::Not(::testing::Contains(std::string(none)))) << "carries nothing";
    // Every operation with a result that holds something is there, the same member answering it.
    const pb::OneofDescriptor *op = v1::ClientFrame::descriptor()->FindOneofByName("op");
    std::size_t answers = 0;
    for (int i = 0; i < op->field_count(); ++i) {
        const FD *answer = v1::Response::descriptor()->FindFieldByNumber(op->field(i)->number());
        if (answer && answer->name() != "error" && answer->message_type()->field_count() > 0)
            ++answers;
    }
    EXPECT_EQ(std::count_if(decoded().begin(), decoded().end(),
                            [](const Decoded &d) { return d.operation != nullptr; }),
              static_cast<std::ptrdiff_t>(answers));
    for (const Decoded &d : decoded()) {
        if (d.operation) {
            EXPECT_EQ(d.operation->number(), d.member->number()) << d.name();
        }
    }
}

// The fields of `m` and of every record it holds that are set, by their descriptors; the deepest
// nesting below `m`; the longest string.
struct Seen {
    std::set<const FD *> fields;
    int deepest = 0;
    std::size_t longest = 0;
};
void walk(const pb::Message &m, int depth, Seen &seen) {
    seen.deepest = std::max(seen.deepest, depth);
    const pb::Reflection *r = m.GetReflection();
    std::vector<const FD *> set;
    r->ListFields(m, &set);
    for (const FD *f : set) {
        seen.fields.insert(f);
        if (f->cpp_type() == FD::CPPTYPE_STRING) {
            if (f->is_repeated()) {
                for (int i = 0; i < r->FieldSize(m, f); ++i)
                    seen.longest =
                        std::max(seen.longest, r->GetRepeatedStringReference(m, f, i, nullptr).size());
            } else {
                seen.longest = std::max(seen.longest, r->GetStringReference(m, f, nullptr).size());
            }
        }
        if (f->cpp_type() != FD::CPPTYPE_MESSAGE)
            continue;
        if (f->is_repeated())
            for (int i = 0; i < r->FieldSize(m, f); ++i)
                walk(r->GetRepeatedMessage(m, f, i), depth + 1, seen);
        else
            walk(r->GetMessage(m, f), depth + 1, seen);
    }
}

// The fields a record of `type` can reach, a union's members other than the first of the frame's own
// unions included.
std::set<const FD *> reachable(const pb::Descriptor *type) {
    std::set<const FD *> out;
    std::set<const pb::Descriptor *> seen = {type};
    std::vector<const pb::Descriptor *> next = {type};
    while (!next.empty()) {
        const pb::Descriptor *d = next.back();
        next.pop_back();
        for (int i = 0; i < d->field_count(); ++i) {
            out.insert(d->field(i));
            if (const pb::Descriptor *held = d->field(i)->message_type(); held && seen.insert(held).second)
                next.push_back(held);
        }
    }
    return out;
}

const pb::Message &member_of(const v1::ServerFrame &frame, const Decoded &d) {
    const pb::Message &holder = d.live() ? static_cast<const pb::Message &>(frame)
                                         : static_cast<const pb::Message &>(frame.response());
    return holder.GetReflection()->GetMessage(holder, d.member);
}

// Every record at a small size, so that the whole table runs quickly under the sanitizers: each fits
// its room, decodes whole through the strict codec, and sets every field its type can reach but the
// union members not taken.
TEST(HostileRecords, EachFitsItsFrameDecodesAndFillsEveryField) {
    const Shape small{.count = 300, .text = 4096, .bytes = 256u << 10};
    for (const Decoded &d : decoded()) {
        const v1::ServerFrame frame = hostile::frame(d, small, 77);
        const std::string bytes = encode(frame);
        EXPECT_LE(bytes.size(), small.bytes) << d.name();
        auto back = decode<v1::ServerFrame>(bytes);
        ASSERT_TRUE(back) << d.name() << ": " << back.error().text();
        EXPECT_EQ(encode(*back), bytes) << d.name();
        if (!d.live()) {
            EXPECT_EQ(back->response().id(), 77u) << d.name();
        }
        Seen seen;
        walk(member_of(*back, d), 0, seen);
        for (const FD *f : reachable(d.member->message_type())) {
            if (!f->real_containing_oneof()) {
                EXPECT_TRUE(seen.fields.count(f)) << d.name() << ": " << f->full_name() << " is never set";
            }
        }
    }
}

// At full size: the lists hold their count or fill the frame, the strings reach a megabyte where a
// record has room for it, and a record that holds a Struct nests to the decoder's bound.
TEST(HostileRecords, FullSizeRecordsHoldTheirListsTextsAndNesting) {
    struct Case {
        const char *name;
        std::size_t count;
        std::function<void(const pb::Message &)> check;
    };
    const std::vector<Case> cases = {
        {"answer group_members", 10'000,
         [](const pb::Message &m) {
             const auto &page = static_cast<const v1::GroupMembersResult &>(m);
             EXPECT_EQ(page.members_size(), 10'000);
             std::set<std::int64_t> ids;
             for (const auto &member : page.members())
                 ids.insert(member.id());
             EXPECT_EQ(ids.size(), 10'000u) << "distinct ids";
         }},
        {"answer group_members", 100'000,
         [](const pb::Message &m) {
             const auto &page = static_cast<const v1::GroupMembersResult &>(m);
             EXPECT_GT(page.members_size(), 30'000) << "as many as the frame holds";
             EXPECT_LE(page.members_size(), 100'000);
         }},
        // A message of some fifty lists, strings and records shares the frame among them all.
        {"live changed", 10'000,
         [](const pb::Message &m) {
             const auto &changed = static_cast<const v1::Changed &>(m);
             EXPECT_GT(changed.ByteSizeLong(), kFrameBytes * 3 / 4) << "the frame is full";
             EXPECT_GT(changed.message().reactions_size(), 1000);
             EXPECT_GT(changed.message().text().size(), 64u << 10);
         }},
        {"answer space_audit", 10'000,
         [](const pb::Message &m) {
             const auto &page = static_cast<const v1::SpaceAuditResult &>(m);
             EXPECT_EQ(page.entries_size(), 10'000);
         }},
    };
    for (const auto &c : cases) {
        const auto it = std::find_if(decoded().begin(), decoded().end(),
                                     [&](const Decoded &d) { return d.name() == c.name; });
        ASSERT_NE(it, decoded().end()) << c.name;
        const v1::ServerFrame frame = hostile::frame(*it, Shape{.count = c.count});
        const std::string bytes = encode(frame);
        EXPECT_LE(bytes.size(), kFrameBytes) << c.name;
        auto back = decode<v1::ServerFrame>(bytes);
        ASSERT_TRUE(back) << c.name << ": " << back.error().text();
        Seen seen;
        walk(member_of(*back, *it), 0, seen);
        if (std::string(c.name) != "live changed") {
            EXPECT_EQ(seen.longest, std::size_t{1} << 20) << c.name << ": a string of a megabyte";
        }
        c.check(member_of(*back, *it));
        if (std::string(c.name) == "answer space_audit") {
            EXPECT_GE(seen.deepest + 2, kNesting - 3) << "the payload nests to the bottom";
        }
    }
}

// A seed keeps what it says (the event a change names, its chat), and the rest is filled around it.
TEST(HostileRecords, ASeedKeepsItsFieldsAndIsFilledAround) {
    const auto it = std::find_if(decoded().begin(), decoded().end(),
                                 [](const Decoded &d) { return d.name() == "live changed"; });
    ASSERT_NE(it, decoded().end());
    v1::Changed seed;
    seed.set_event("message");
    seed.set_conversation_id(206);
    seed.mutable_message()->set_conversation_id(206);
    const v1::ServerFrame frame =
        hostile::frame(*it, Shape{.count = 1000, .text = 1000, .bytes = 1u << 20}, 0, &seed);
    EXPECT_EQ(frame.changed().event(), "message");
    EXPECT_EQ(frame.changed().conversation_id(), 206);
    EXPECT_EQ(frame.changed().message().conversation_id(), 206);
    EXPECT_GT(frame.changed().message().reactions_size(), 10);
    EXPECT_GT(frame.changed().message().text().size(), 500u);
}

} // namespace
} // namespace wemb_proto::hostile
