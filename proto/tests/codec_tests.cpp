// The codec over a schema of its own: wire types and field forms that the chat schema does not use,
// the places where the stock runtime is laxer than the rules, the nesting allowance, and the agreement
// of the fast and the exact encoder.
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codec_test.pb.h"
#include "proto/codec.hpp"
#include "proto/codec_internal.hpp"
#include "proto/tests/hex.hpp"

namespace wemb_proto {
namespace {

namespace t = ::wemb::codec_test;
using testing::hex;
using testing::to_hex;

// Success gives the word "decoded", so an input that wrongly passes shows up as a plain text
// mismatch.
template <class T> std::string error_text(std::string_view bytes) {
    auto decoded = decode<T>(bytes);
    return decoded ? std::string("decoded") : decoded.error().text();
}

// Holds negative, extreme and fixed-width numbers, present fields with default values, lists and
// maps. It leaves out the forms that need the exact encoder, such as a plain -0 or a map entry
// with a default key or value; the round-trip test asserts this first.
t::Scalars full_scalars() {
    t::Scalars s;
    s.set_i32(-7);
    s.set_i64(-1);
    s.set_u32(4000000000u);
    s.set_u64(std::numeric_limits<std::uint64_t>::max());
    s.set_s32(-3);
    s.set_s64(std::numeric_limits<std::int64_t>::min());
    s.set_flag(true);
    s.set_real(std::nan(""));
    s.set_small(1.5f);
    s.set_f32(0xDEADBEEF);
    s.set_f64(1);
    s.set_sf32(-2);
    s.set_sf64(-3);
    s.set_text("Привет");
    s.set_data(std::string("\0\xFF", 2));
    // These optional fields hold their defaults on purpose: being present, they must still be
    // written.
    s.set_maybe_real(0.0);
    s.set_maybe_i32(0);
    s.set_maybe_data("");
    s.add_reals(-0.0); // list elements are written as they are
    s.add_reals(2.5);
    s.add_f32s(1);
    s.add_s64s(-1);
    s.add_i32s(-1);
    s.add_i32s(300);
    s.add_blobs("");
    s.mutable_card();
    (*s.mutable_cards())["b"].set_line("x");
    (*s.mutable_cards())["a"].set_line("y");
    (*s.mutable_weights())[-1] = 0.25;
    (*s.mutable_weights())[7] = -1;
    s.set_far("far");
    return s;
}

TEST(Codec, EveryFieldFormRoundTripsAndBothEncodersAgree) {
    const t::Scalars s = full_scalars();
    ASSERT_FALSE(detail::needs_exact_encoder(s));
    const std::string fast = encode(s);
    EXPECT_EQ(fast, detail::encode_exact(s));
    EXPECT_EQ(fast.size(), encoded_length(s));

    auto back = decode<t::Scalars>(fast);
    ASSERT_TRUE(back) << back.error().text();
    // The NaN in `real` makes the records unequal, so the round trip is compared by bytes;
    // equality is tested after both sides get an ordinary number.
    EXPECT_EQ(encode(*back), fast);
    EXPECT_TRUE(std::isnan(back->real()));
    EXPECT_FALSE(equal(*back, s)) << "a NaN is not equal to itself";
    back->set_real(1);
    t::Scalars same = s;
    same.set_real(1);
    EXPECT_TRUE(equal(*back, same));
}

// The stock C++ writer emits a plain -0, whose bits are not zero, and writes both halves of each
// map entry. The expected bytes here leave out a plain -0 and any default half of an entry, but
// keep an optional -0.
TEST(Codec, ExactEncodingWhereTheStockWriterDiffers) {
    struct Case {
        const char *name;
        t::Scalars record;
        const char *bytes;
    };
    std::vector<Case> cases;
    auto add = [&](const char *name, auto fill, const char *bytes) {
        t::Scalars s;
        fill(s);
        cases.push_back({name, s, bytes});
    };
    add(
        "plain double -0", [](t::Scalars &s) { s.set_real(-0.0); }, "");
    add(
        "plain float -0", [](t::Scalars &s) { s.set_small(-0.0f); }, "");
    // Key 81 01 is 129, which is field 16 with wire type 1; the last byte, 80, is the sign of the
    // little-endian double.
    add(
        "optional double -0", [](t::Scalars &s) { s.set_maybe_real(-0.0); }, "81 01 00 00 00 00 00 00 00 80");
    add(
        "map entry of defaults", [](t::Scalars &s) { (*s.mutable_weights())[0] = 0.0; }, "D2 01 00");
    // Only the key is written: three bytes, 0A 01 6B, with nothing for the empty card.
    add(
        "map entry with default value", [](t::Scalars &s) { (*s.mutable_cards())["k"]; },
        "CA 01 03 0A 01 6B");
    add(
        "map entry with default key", [](t::Scalars &s) { (*s.mutable_cards())[""].set_line("v"); },
        "CA 01 05 12 03 0A 01 76");
    // The first entry is just its key, 08 01. The second has length 0B, two bytes of key and nine
    // of value, so one map mixes both forms.
    add(
        "map value holding -0",
        [](t::Scalars &s) {
            (*s.mutable_weights())[1] = -0.0;
            (*s.mutable_weights())[2] = 1.0;
        },
        "D2 01 02 08 01 D2 01 0B 08 02 11 00 00 00 00 00 00 F0 3F");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.record), detail::encode_exact(c.record));
        EXPECT_EQ(to_hex(encode(c.record)), c.bytes);
        EXPECT_EQ(encoded_length(c.record), hex(c.bytes).size());
        // Starting from a byte already in the string shows that appending keeps what is there.
        std::string appended = "\x01";
        encode_append(c.record, appended);
        EXPECT_EQ(to_hex(appended), to_hex(hex("01 ") + hex(c.bytes)));
    }

    // Nested below a union and a list, and a Struct value with an empty key.
    t::ClientFrame frame;
    frame.mutable_scalars()->set_real(-0.0);
    // A member of a union is written even when its record encodes to nothing: B2 09 is field 150,
    // then length 0.
    EXPECT_EQ(to_hex(encode(frame)), "B2 09 00");
    // Setting this member replaces `scalars` in the union, so only field 107 remains. Its one
    // entry has an empty key and an empty value and shrinks to 0A 00.
    frame.mutable_story_send()->mutable_fields()->insert({"", google::protobuf::Value()});
    EXPECT_EQ(to_hex(encode(frame)), "DA 06 02 0A 00");
}

// Protobuf maps have no fixed iteration order, so the encoder must sort. Bytes compare as
// unsigned: "B" (42) comes before "a" (61), and the key starting with C3 comes last, where a
// signed comparison would put it first.
TEST(Codec, StructKeysAreWrittenInByteOrder) {
    t::ClientFrame frame;
    auto &fields = *frame.mutable_story_send()->mutable_fields();
    for (const char *key : {"b", "a", "\xC3\xA9", "B", "ab"}) {
        fields[key].set_bool_value(true);
    }
    const std::string bytes = encode(frame);
    std::vector<std::string> keys;
    auto back = decode<t::ClientFrame>(bytes);
    ASSERT_TRUE(back);
    // Entries follow one another: 0A len 0A klen key 12 02 20 01.
    std::size_t at = 3;
    while (at < bytes.size()) {
        const std::size_t len = static_cast<unsigned char>(bytes[at + 1]);
        const std::size_t key_len = static_cast<unsigned char>(bytes[at + 3]);
        keys.push_back(bytes.substr(at + 4, key_len));
        // `len` does not count the entry's own key and length bytes, hence the 2.
        at += 2 + len;
    }
    EXPECT_THAT(keys, ::testing::ElementsAre("B", "a", "ab", "b", "\xC3\xA9"));
    EXPECT_EQ(bytes, detail::encode_exact(frame));
}

// Texts are compared whole, so the order of the pairs matters too: the innermost field comes
// first, as in "Card.line: Scalars.cards:".
TEST(Codec, DecodingFailuresNameTheirPlace) {
    struct Case {
        const char *bytes;
        const char *text;
    };
    const std::string prefix = "failed to decode Protobuf message: ";
    // A packed run of doubles with length 9 fails in two ways. With 18 bytes after the length the
    // second double can be read but passes the run's end, so the length is exceeded; with 9 the
    // buffer itself runs out. The key 88 80 80 80 10 is 8 plus 2^32, too large for 32 bits. In a
    // ten-byte varint the last byte can add only bit 63, so 02 or 7F there is invalid.
    const Case cases[] = {
        // Wire types 1 and 5, sparse numbers, packed runs of fixed-width values.
        {"55 01 00 00", "Scalars.f32: buffer underflow"},
        {"50 01", "Scalars.f32: invalid wire type: Varint (expected ThirtyTwoBit)"},
        {"09 00 00 00 00 00 00 00 00", "Scalars.i32: invalid wire type: SixtyFourBit (expected Varint)"},
        {"9A 01 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         "Scalars.reals: delimited length exceeded"},
        {"9A 01 09 00 00 00 00 00 00 00 00 00", "Scalars.reals: buffer underflow"},
        {"99 01 00", "Scalars.reals: buffer underflow"},
        {"98 01 00", "Scalars.reals: invalid wire type: Varint (expected SixtyFourBit)"},
        {"80 EA 30 01", "Scalars.far: invalid wire type: Varint (expected LengthDelimited)"},
        {"B2 01 01 80", "Scalars.i32s: invalid varint"},
        // Inside a map entry: only the map's own pair.
        {"CA 01 02 08 00", "Scalars.cards: invalid wire type: Varint (expected LengthDelimited)"},
        {"CA 01 04 12 02 0A 05", "Card.line: Scalars.cards: buffer underflow"},
        {"D2 01 02 11 00", "Scalars.weights: buffer underflow"},
        // The stock parser takes these; the rules do not.
        {"88 80 80 80 10 05", "invalid key value: 4294967304"},
        {"08 FF FF FF FF FF FF FF FF FF 02", "Scalars.i32: invalid varint"},
        {"B2 01 0A FF FF FF FF FF FF FF FF FF 7F", "Scalars.i32s: invalid varint"},
        {"7A 80 80 80 80 80 80 80 80 80 02", "Scalars.data: invalid varint"},
        {"B8 01 00", "Scalars.blobs: invalid wire type: Varint (expected LengthDelimited)"},
        {"C2 01 02 08 01", "Card.line: Scalars.card: invalid wire type: Varint (expected LengthDelimited)"},
        {"0B 0C", "Scalars.i32: invalid wire type: StartGroup (expected Varint)"},
        {"93 03 0E", "invalid wire type value: 6"}, // a bad key inside an unknown group
        {"07", "invalid wire type value: 7"},
        {"04", "invalid tag value: 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(error_text<t::Scalars>(hex(c.bytes)), prefix + c.text);
    }
}

TEST(Codec, LongVarintsThatTheStockParserRefuses) {
    // Keys and lengths written with more bytes than they need, up to ten, read as their values; the
    // stock parser takes at most five for either.
    struct Case {
        const char *bytes;
        const char *canonical;
    };
    // The canonical column is what encoding gives back: padding is gone from keys and lengths, and
    // the unknown field has disappeared.
    const Case cases[] = {
        {"88 80 80 80 80 00 01", "08 01"},                            // a six-byte key
        {"A2 80 80 80 80 80 80 80 80 00 01 61", "22 01 61"},          // a ten-byte key
        {"22 81 80 80 80 80 80 00 61", "22 01 61"},                   // a seven-byte length
        {"4A 87 80 80 80 80 00 88 80 80 80 80 00 02", "4A 02 08 02"}, // both, inside a record
        {"F8 81 80 80 80 80 00 01 08 03", "08 03"},                   // an unknown field's key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        auto decoded = decode<t::Message>(hex(c.bytes));
        ASSERT_TRUE(decoded) << decoded.error().text();
        EXPECT_EQ(to_hex(encode(*decoded)), c.canonical);
        // Merging is run on the same bytes. `listened`, set beforehand, must survive, and as field
        // 28 (E0 01) it is written after the fields that were merged in.
        t::Message merged;
        merged.set_listened(true);
        ASSERT_TRUE(merge(merged, hex(c.bytes)));
        EXPECT_EQ(to_hex(encode(merged)), to_hex(hex(c.canonical) + hex("E0 01 01")));
    }
    // Here the tenth byte still asks for another one. The key is never completed, so the error
    // names no field.
    EXPECT_EQ(error_text<t::Message>(hex("88 80 80 80 80 80 80 80 80 80 00 01")),
              "failed to decode Protobuf message: invalid varint");
}

TEST(Codec, UnionsStructsAndEntriesAddTheirPairs) {
    // story_send { fields { "k": Value { list_value { values { string_value: FF } } } } }
    const std::string bad = hex("DA 06 0E 0A 0C 0A 01 6B 12 07 32 05 0A 03 1A 01 FF");
    // Errors are gathered from the inside out, and a failure in a union member is reported under
    // the union's name, `kind` or `op`, not the member's.
    EXPECT_EQ(error_text<t::ClientFrame>(bad),
              "failed to decode Protobuf message: Value.kind: ListValue.values: Value.kind: Struct.fields: "
              "ClientFrame.op: invalid string value: data is not UTF-8 encoded");
    EXPECT_EQ(error_text<t::ClientFrame>(hex("B8 09 00")),
              "failed to decode Protobuf message: ClientFrame.op: invalid wire type: Varint (expected "
              "SixtyFourBit)");
    // The inner record fails at its key, before any field of its own is known, so only the
    // enclosing `op` is named.
    EXPECT_EQ(error_text<t::ClientFrame>(hex("1A 01 00")),
              "failed to decode Protobuf message: ClientFrame.op: invalid tag value: 0");
}

// Scalars.text holding `body` (shorter than 128 bytes).
std::string text_field(const std::string &body) {
    // 0x72 is field 14 with wire type 2, and the length fits one byte under the limit stated
    // above.
    std::string field(1, '\x72');
    field += static_cast<char>(body.size());
    field += body;
    return field;
}

TEST(Codec, StrictUtf8) {
    // In order: an overlong NUL, a surrogate, a value past U+10FFFF, a lead byte that UTF-8 never
    // uses, an overlong three-byte form, a lone continuation byte, a cut-off sequence and an
    // overlong four-byte form.
    const char *invalid[] = {"C0 80",    "ED A0 80", "F4 90 80 80", "F5 80 80 80",
                             "E0 9F BF", "80",       "C3",          "F0 8F BF BF"};
    for (const char *text : invalid) {
        SCOPED_TRACE(text);
        const std::string body = hex(text);
        EXPECT_EQ(error_text<t::Scalars>(text_field(body)),
                  "failed to decode Protobuf message: Scalars.text: invalid string value: data is not UTF-8 "
                  "encoded");
    }
    // The edges that must pass: U+FFFF and U+10FFFF, the last one-byte character, and ordinary
    // text mixing lengths.
    for (const char *text : {"EF BF BF", "F4 8F BF BF", "7F", "D0 9F 20 E2 80 A6"}) {
        SCOPED_TRACE(text);
        const std::string body = hex(text);
        auto decoded = decode<t::Scalars>(text_field(body));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->text(), body);
    }
    EXPECT_TRUE(decode<t::Scalars>(hex("7A 02 C0 80"))) << "bytes take any octets";
}

TEST(Codec, UnknownFieldsAreDroppedAtEveryDepth) {
    // An unknown varint beside `line` inside a Card that sits in a map entry, one inside a Struct value,
    // and unknown fields of every wire type at the top.
    t::ClientFrame frame;
    auto &card = (*frame.mutable_scalars()->mutable_cards())["k"];
    card.set_line("x");
    const std::string known = encode(frame);
    // 08 07 sets the frame's id, field 1. It is written first in any case, so the input without
    // its unknown tail is already in the encoder's order.
    std::string input = hex("08 07") + known;
    // Field 1007 in five forms: varint, eight bytes, four bytes, delimited, and a group holding a
    // varint.
    input += hex("F8 3E 01 F9 3E 00 00 00 00 00 00 00 00 FD 3E 00 00 00 00 FA 3E 01 00 FB 3E 08 01 FC 3E");
    auto decoded = decode<t::ClientFrame>(input);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(encode(*decoded), hex("08 07") + known);

    // Inside nested records the stock parser keeps them; the layer must not.
    auto holder = decode<t::ClientFrame>(hex("B2 09 07 C2 01 04 0A 01 7A 10 05"));
    ASSERT_FALSE(holder) << "Card's length is 4: the unknown varint runs past it";
    holder = decode<t::ClientFrame>(hex("B2 09 08 C2 01 05 0A 01 7A 10 05"));
    ASSERT_TRUE(holder) << holder.error().text();
    // Both enclosing lengths shrink by the two dropped bytes, 08 to 06 and 05 to 03.
    EXPECT_EQ(to_hex(encode(*holder)), "B2 09 06 C2 01 03 0A 01 7A");
    // Looks into the inner record itself, because an encoder that skips unknown fields would hide
    // one that had been kept.
    EXPECT_TRUE(holder->scalars().card().GetReflection()->GetUnknownFields(holder->scalars().card()).empty());

    // Inside a map entry and inside a Struct value.
    auto entry = decode<t::ServiceInfo>(hex("52 07 08 05 18 01 12 01 78"));
    ASSERT_TRUE(entry) << entry.error().text();
    // The unknown varint 18 01 stood between the entry's key and value; the value after it is
    // still read.
    EXPECT_EQ(to_hex(encode(*entry)), "52 05 08 05 12 01 78");
    auto in_struct = decode<t::ClientFrame>(hex("DA 06 09 0A 07 0A 01 6B 12 02 38 01"));
    ASSERT_TRUE(in_struct) << in_struct.error().text();
    EXPECT_EQ(to_hex(encode(*in_struct)), "DA 06 05 0A 03 0A 01 6B")
        << "an empty value is left out of its entry";
}

// A Nest chain: `depth` records below the top one, the deepest holding `tail`.
std::string nest_chain(int depth, const std::string &tail) {
    std::string inner = tail;
    for (int i = 0; i < depth; ++i) {
        std::string field = "\x0A";
        std::size_t len = inner.size();
        while (len >= 0x80) {
            field += static_cast<char>((len & 0x7F) | 0x80);
            len >>= 7;
        }
        field += static_cast<char>(len);
        inner = field + inner;
    }
    return inner;
}

TEST(Codec, NestingAllowanceOfOneHundred) {
    EXPECT_TRUE(decode<t::Nest>(nest_chain(100, "")));
    EXPECT_TRUE(decode<t::Nest>(nest_chain(100, hex("10 05")))) << "plain fields decode at the 100th level";
    const std::string limit = "failed to decode Protobuf message: ";
    std::string expected = limit;
    for (int i = 0; i <= 100; ++i) { // the 100th record's own pair and those of all above it
        expected += "Nest.child: ";
    }
    // The record that is one too deep fails before its contents are read, so even an empty one is
    // refused.
    EXPECT_EQ(error_text<t::Nest>(nest_chain(101, "")), expected + "recursion limit reached");
    EXPECT_EQ(error_text<t::Nest>(nest_chain(100, hex("0A 00"))), expected + "recursion limit reached");
    // An unknown field at the 100th level, which the stock parser would take.
    std::string at_limit = limit;
    for (int i = 0; i < 100; ++i) {
        at_limit += "Nest.child: ";
    }
    // Skipping an unknown field uses up a level of its own, unlike the known plain field that
    // passed at this depth above.
    EXPECT_EQ(error_text<t::Nest>(nest_chain(100, hex("18 01"))), at_limit + "recursion limit reached");
    // A group at the 99th level: the group itself may be skipped, the varint inside it may not.
    std::string at_99 = limit;
    for (int i = 0; i < 99; ++i) {
        at_99 += "Nest.child: ";
    }
    // The group takes the last level and the varint inside it would need one more; one record
    // fewer makes room for both.
    EXPECT_EQ(error_text<t::Nest>(nest_chain(99, hex("1B 08 01 1C"))), at_99 + "recursion limit reached");
    EXPECT_TRUE(decode<t::Nest>(nest_chain(98, hex("1B 08 01 1C"))));
    // Unknown groups nested in one another use the allowance too.
    const auto groups = [](int n) {
        return std::string(static_cast<std::size_t>(n), '\x1B') +
               std::string(static_cast<std::size_t>(n), '\x1C');
    };
    // With nothing inside the innermost group, one hundred of them use the allowance exactly.
    EXPECT_TRUE(decode<t::Nest>(groups(100)));
    EXPECT_EQ(error_text<t::Nest>(groups(101)), limit + "recursion limit reached");
}

TEST(Codec, NestingAllowanceWithLongRecords) {
    // Lengths of three bytes: with the longer tail every record has one, with the shorter only the outer
    // ones beyond the first 16 KiB, the inner ones two.
    const auto failure = [](std::string inner, int records, const char *cause) {
        std::string out = "failed to decode Protobuf message: " + inner;
        for (int i = 0; i < records; ++i) {
            out += "Nest.child: ";
        }
        return out + cause;
    };
    // 8192 values of two bytes make 16384, the first size whose length needs three bytes. 8150
    // make 16300, and with three bytes added by each wrap the length reaches 16384 after 28 of
    // them, so the switch falls inside the chain.
    for (int values : {8192, 8150}) {
        SCOPED_TRACE(values);
        std::string tail;
        for (int i = 0; i < values; ++i) {
            tail += hex("10 05");
        }
        auto decoded = decode<t::Nest>(nest_chain(100, tail));
        ASSERT_TRUE(decoded) << decoded.error().text();
        const t::Nest *deepest = &*decoded;
        // One step for each wrapped record ends at the one that holds the tail.
        for (int i = 0; i < 100; ++i) {
            deepest = &deepest->child();
        }
        EXPECT_EQ(deepest->value(), 5);
        EXPECT_EQ(error_text<t::Nest>(nest_chain(101, tail)), failure("", 101, "recursion limit reached"));
        // The unknown field comes after thousands of good ones, so the limit must still hold at
        // the end of a long record.
        EXPECT_EQ(error_text<t::Nest>(nest_chain(100, tail + hex("18 01"))),
                  failure("", 100, "recursion limit reached"));
        // Known fields are allowed at this level, so the cut-off varint is reported as itself and
        // not as the recursion limit.
        EXPECT_EQ(error_text<t::Nest>(nest_chain(100, tail + hex("10 80"))),
                  failure("Nest.value: ", 100, "invalid varint"));
    }
}

// Decoding gives what the strict walk alone would: the same verdict, the same error, and no unknown field
// kept; most of the inputs here are taken by the stock parser, so they test the common path.
template <class T> void expect_strict_verdict(const std::string &bytes) {
    auto decoded = decode<T>(bytes);
    bool saw_unknown = false;
    const auto walked = detail::strict_walk(*detail::decode_plan(T::descriptor()), bytes, true, saw_unknown);
    // A fatal assertion leaves only this helper, so the calling loop goes on to its next input.
    ASSERT_EQ(decoded.has_value(), walked.has_value()) << to_hex(bytes);
    if (!decoded) {
        EXPECT_EQ(decoded.error(), walked.error()) << to_hex(bytes);
        return;
    }
    T bare = *decoded;
    bare.DiscardUnknownFields();
    EXPECT_EQ(decoded->ByteSizeLong(), bare.ByteSizeLong()) << "an unknown field kept: " << to_hex(bytes);
}

TEST(Codec, EveryChangedByteGetsTheStrictVerdict) {
    t::ClientFrame sent;
    sent.set_id(300);
    t::Message *m = sent.mutable_send();
    m->set_id(1700000000123);
    m->set_text("Привет, как дела?");
    m->set_client_message_id("c-1");
    m->set_views(0);
    for (int i = 0; i < 2; ++i) {
        t::Entity *e = m->add_entities();
        e->set_type("bold");
        // Offset 200 needs a two-byte varint and length -1 a ten-byte one, which puts continuation
        // bytes within reach of the changes below.
        e->set_offset(i * 200);
        e->set_length(-1);
    }
    m->mutable_reply_preview()->set_id(5);
    m->mutable_reply_preview()->add_entities()->set_length(3);
    t::ClientFrame scalars;
    *scalars.mutable_scalars() = full_scalars();
    scalars.mutable_scalars()->clear_far();
    // An unknown varint, fixed and delimited field at the top, beside the known ones.
    const std::string unknown = hex("F8 3E 96 01 F9 3E 00 00 00 00 00 00 00 00 FA 3E 01 00");
    for (const std::string &frame : {encode(sent), encode(scalars), encode(sent) + unknown}) {
        SCOPED_TRACE(to_hex(frame));
        expect_strict_verdict<t::ClientFrame>(frame);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // Each proper prefix is tried, the empty one included, so the input is cut at every
            // possible place.
            expect_strict_verdict<t::ClientFrame>(frame.substr(0, i));
            const auto byte = static_cast<unsigned char>(frame[i]);
            // Flipping the top bit lengthens or shortens a varint, while steps of one move a key
            // to a neighbouring wire type or a length off by one. The cast back to char wraps, so
            // FF plus one becomes 00.
            for (unsigned value : {0x00u, 0x01u, 0x7Fu, 0x80u, 0xFFu, byte ^ 0x80u, byte + 1u, byte - 1u}) {
                std::string changed = frame;
                changed[i] = static_cast<char>(value);
                expect_strict_verdict<t::ClientFrame>(changed);
            }
        }
    }
}

TEST(Codec, FailureLeavesNoPartialRecord) {
    t::Message held;
    held.set_id(9);
    held.set_text("kept");
    // A good id comes before the invalid text, so the failure happens after something could
    // already have been stored.
    const std::string bad = hex("08 01 22 01 FF");
    EXPECT_FALSE(decode_into(held, bad));
    EXPECT_TRUE(equal(held, t::Message())) << "decode_into replaces, and on failure leaves the default";

    // The failed decode above reset the record, so the id is set again to give the merge something
    // to preserve.
    held.set_id(9);
    // The text "a" is well formed and comes first, yet it must not reach `held`: a merge takes
    // effect whole or not at all.
    EXPECT_FALSE(merge(held, hex("22 01 61 4A 02 08"))); // a text, then a cut-off reply preview
    EXPECT_EQ(held.id(), 9);
    EXPECT_EQ(held.text(), "");
}

TEST(Codec, MergeFollowsTheDecodingRules) {
    t::Message held;
    held.set_id(1);
    held.set_text("a");
    held.mutable_reply_preview()->set_id(5);
    held.mutable_reply_preview()->add_entities()->set_type("bold");
    // id 0 written explicitly replaces, the reply preview merges, an unknown field is dropped.
    ASSERT_TRUE(merge(held, hex("08 00 4A 06 1A 02 68 69 22 00 F8 01 01")));
    // Copying from a separately decoded record would miss this zero, since a plain field at its
    // default counts as absent in a message merge.
    EXPECT_EQ(held.id(), 0);
    EXPECT_EQ(held.text(), "a");
    EXPECT_EQ(held.reply_preview().id(), 5);
    EXPECT_EQ(held.reply_preview().text(), "hi");
    // Lists grow on merging: the empty entity 22 00 is added after the "bold" one.
    EXPECT_EQ(held.reply_preview().entities_size(), 2);
    EXPECT_TRUE(held.GetReflection()->GetUnknownFields(held).empty());
}

TEST(Codec, EqualityWithPresence) {
    t::Message a, b;
    a.set_client_message_id("");
    EXPECT_FALSE(equal(a, b)) << "present and empty differs from absent";
    b.set_client_message_id("");
    EXPECT_TRUE(equal(a, b));

    t::ClientFrame fa, fb;
    fa.mutable_ping();
    EXPECT_FALSE(equal(fa, fb));
    fb.mutable_identify();
    EXPECT_FALSE(equal(fa, fb)) << "another member";
    // Choosing `ping` drops `identify`, because a union holds one member at a time.
    fb.mutable_ping();
    EXPECT_TRUE(equal(fa, fb));
    fa.set_level(-0.0);
    fb.set_level(0.0);
    EXPECT_TRUE(equal(fa, fb)) << "-0 equals 0";

    t::ServiceInfo ma, mb;
    // The two maps get the same pairs in opposite orders.
    for (int i = 0; i < 20; ++i) {
        (*ma.mutable_names())[i] = std::to_string(i);
        (*mb.mutable_names())[19 - i] = std::to_string(19 - i);
    }
    EXPECT_TRUE(equal(ma, mb)) << "maps compare by content";
    (*mb.mutable_names())[3] = "x";
    EXPECT_FALSE(equal(ma, mb));
    EXPECT_FALSE(equal(ma, t::Message())) << "records of different types";

    t::Message parsed;
    // Uses the stock parser directly, because `decode` would drop the unknown field that this
    // check needs.
    ASSERT_TRUE(parsed.ParseFromString(std::string("\xb8\x3e\x01", 3))); // field 999, varint 1
    ASSERT_FALSE(parsed.GetReflection()->GetUnknownFields(parsed).empty());
    EXPECT_TRUE(equal(parsed, t::Message())) << "unknown fields do not count";
}

TEST(Codec, DebugText) {
    t::ClientFrame frame;
    frame.set_id(5);
    frame.mutable_ping();
    EXPECT_EQ(debug_text(frame), "ClientFrame { id: 5, op: Some(Ping(Empty)) }");
    EXPECT_EQ(union_debug_text(frame, "op"), "Ping(Empty)");
    frame.mutable_story_send();
    // A member that is set but empty prints its record; "None" is kept for a union with no member.
    EXPECT_EQ(union_debug_text(frame, "op"), "StorySend(Struct { fields: {} })");
    frame.clear_op();
    EXPECT_EQ(union_debug_text(frame, "op"), "None");

    t::Message m;
    m.set_id(1);
    m.set_text("a\"b\n");
    m.mutable_reply_preview()->set_id(2);
    // An optional field set to false must print as Some(false), unlike `views`, which is never set
    // and prints as None.
    m.set_listened(false);
    EXPECT_EQ(debug_text(m),
              "Message { id: 1, text: \"a\\\"b\\n\", client_message_id: None, reply_preview: "
              "Some(ReplyPreview { id: 2, text: \"\", entities: [] }), entities: [], listened: "
              "Some(false), views: None }");

    t::Identify identify;
    identify.set_ticket("secret-ticket");
    identify.add_capabilities("apps");
    const std::string text = debug_text(identify);
    // A hidden value keeps its presence and its length, 13 for "secret-ticket", while the plain
    // list beside it is shown in full.
    EXPECT_EQ(text, "Identify { ticket: Some(<hidden, 13 bytes>), resume: None, capabilities: [\"apps\"] }");

    t::ServiceInfo names;
    (*names.mutable_names())[2] = "b";
    (*names.mutable_names())[-1] = "a";
    names.add_users(3);
    // Map keys print in numeric order, -1 before 2, though they were added the other way round.
    EXPECT_EQ(debug_text(names), "ServiceInfo { users: [3], names: {-1: \"a\", 2: \"b\"} }");
}

TEST(Codec, PlansAreBuiltSafelyFromManyThreads) {
    // The first decode of a type builds its plan; several threads may get there at once.
    std::vector<std::thread> threads;
    std::atomic<int> decoded{0};
    const std::string bytes = encode(full_scalars());
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                // Threads add to an atomic counter and assert nothing themselves; each decode gets
                // a fresh record that lives until the end of the statement, so the threads share
                // only the input bytes and what the codec keeps.
                decoded += decode_into(*std::make_unique<t::Scalars>(), bytes).has_value() ? 1 : 0;
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    // Four threads with fifty decodes each make 200, so a single failed decode shows.
    EXPECT_EQ(decoded.load(), 200);
}

} // namespace
} // namespace wemb_proto
