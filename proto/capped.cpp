#include "proto/capped.hpp"

#include "proto/codec_internal.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

namespace wemb_proto::detail {

namespace pb = google::protobuf;

// Named apart: the codec's files are compiled together in batches.
namespace capping {
namespace {

constexpr std::uint32_t kVarint = 0, kFixed64 = 1, kDelimited = 2, kStartGroup = 3, kEndGroup = 4,
                        kFixed32 = 5;

DecodeError failure(DecodeCause cause, std::uint64_t value = 0) {
    DecodeError e;
    e.cause = cause;
    e.value = value;
    return e;
}

std::optional<std::uint64_t> read_varint(std::string_view bytes, std::size_t &at) {
    if (at < bytes.size() && (static_cast<std::uint8_t>(bytes[at]) & 0x80) == 0)
        return static_cast<std::uint8_t>(bytes[at++]);
    std::uint64_t value = 0;
    for (int i = 0; i < 10 && at < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[at++]);
        value |= std::uint64_t(b & 0x7f) << (7 * i);
        if ((b & 0x80) == 0)
            return value;
    }
    return std::nullopt;
}

void write_varint(std::uint64_t value, std::string &out) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

bool packable(const pb::FieldDescriptor *field) {
    return field->is_repeated() && field->cpp_type() != pb::FieldDescriptor::CPPTYPE_STRING &&
           field->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE;
}

// The width of a packed element of `field`: 4 or 8 for fixed kinds, 0 for varints.
std::size_t fixed_width(const pb::FieldDescriptor *field) {
    switch (field->type()) {
    case pb::FieldDescriptor::TYPE_FIXED32:
    case pb::FieldDescriptor::TYPE_SFIXED32:
    case pb::FieldDescriptor::TYPE_FLOAT:
        return 4;
    case pb::FieldDescriptor::TYPE_FIXED64:
    case pb::FieldDescriptor::TYPE_SFIXED64:
    case pb::FieldDescriptor::TYPE_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// The counts of one record: its capped lists so far, and the singular records under it, which later parts
// of the same record merge into.
struct Counts {
    std::vector<std::pair<int, std::size_t>> seen;
    std::vector<std::pair<int, std::unique_ptr<Counts>>> singular;

    std::size_t &of(int number) {
        for (auto &[n, count] : seen)
            if (n == number)
                return count;
        return seen.emplace_back(number, 0).second;
    }
    Counts &under(int number) {
        for (auto &[n, counts] : singular)
            if (n == number)
                return *counts;
        return *singular.emplace_back(number, std::make_unique<Counts>()).second;
    }
    // A member of a union replaces the others: their counts start again when they come back.
    void replaced(const pb::FieldDescriptor *member) {
        const pb::OneofDescriptor *oneof = member->real_containing_oneof();
        std::erase_if(singular, [&](const auto &entry) {
            const auto *field = member->containing_type()->FindFieldByNumber(entry.first);
            return entry.first != member->number() && field && field->real_containing_oneof() == oneof;
        });
    }
};

class Walk {
public:
    Walk(const pb::Descriptor *root, std::span<const Cap> caps, std::vector<std::size_t> &held)
        : caps_(caps), held_(held) {
        held_.assign(caps.size(), 0);
        find_paths(root);
    }

    std::expected<void, DecodeError> record(std::string_view bytes, const pb::Descriptor *type,
                                            Counts &counts, std::string &out, int depth) {
        if (depth > kNestingAllowance)
            return std::unexpected(failure(DecodeCause::RecursionLimitReached));
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t start = at;
            const auto key = read_varint(bytes, at);
            if (!key)
                return std::unexpected(failure(DecodeCause::InvalidVarint));
            if (*key > std::numeric_limits<std::uint32_t>::max())
                return std::unexpected(failure(DecodeCause::InvalidKeyValue, *key));
            const auto wire = std::uint32_t(*key & 7);
            const int number = int(*key >> 3);
            if (number == 0)
                return std::unexpected(failure(DecodeCause::InvalidTagValue));
            const pb::FieldDescriptor *field = type->FindFieldByNumber(number);
            if (field && field->real_containing_oneof())
                counts.replaced(field);
            const int cap = field ? cap_index(field) : -1;
            if (wire != kDelimited) {
                if (auto skipped = skip(bytes, at, wire, number, depth); !skipped)
                    return skipped;
                // One element of an unpacked list of numbers.
                if (cap >= 0 && packable(field) && !take(cap, counts.of(number), 1))
                    continue;
                out.append(bytes.substr(start, at - start));
                continue;
            }
            const auto value = delimited(bytes, at);
            if (!value)
                return std::unexpected(value.error());
            const bool record_type = field && field->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE;
            if (cap >= 0 && packable(field)) {
                const auto kept = packed(*value, field, cap, counts.of(number));
                if (!kept)
                    return std::unexpected(kept.error());
                if (!kept->empty()) {
                    write_varint(*key, out);
                    write_varint(kept->size(), out);
                    out.append(*kept);
                }
                continue;
            }
            if (cap >= 0 && !take(cap, counts.of(number), 1)) {
                // The elements past a full list mostly follow one another: passed over in one loop.
                take(cap, counts.of(number), pass_run(bytes, at, *key));
                continue;
            }
            if (record_type && on_path(field->message_type())) {
                Counts fresh;
                Counts &inner = field->is_repeated() ? fresh : counts.under(number);
                std::string kept;
                if (auto done = record(*value, field->message_type(), inner, kept, depth + 1); !done)
                    return done;
                write_varint(*key, out);
                write_varint(kept.size(), out);
                out.append(kept);
                continue;
            }
            out.append(bytes.substr(start, at - start));
        }
        return {};
    }

private:
    // The record types from which a capped field can be reached: only their fields are walked, every
    // other value is copied whole.
    void find_paths(const pb::Descriptor *root) {
        std::vector<const pb::Descriptor *> all, stack{root};
        std::unordered_set<const pb::Descriptor *> seen{root};
        while (!stack.empty()) {
            const pb::Descriptor *d = stack.back();
            stack.pop_back();
            all.push_back(d);
            for (int i = 0; i < d->field_count(); ++i)
                if (const pb::Descriptor *m = d->field(i)->message_type(); m && seen.insert(m).second)
                    stack.push_back(m);
        }
        for (const Cap &c : caps_)
            if (c.field)
                paths_.insert(c.field->containing_type());
        for (bool grew = true; grew;) {
            grew = false;
            for (const pb::Descriptor *d : all) {
                if (paths_.contains(d))
                    continue;
                for (int i = 0; i < d->field_count(); ++i)
                    if (const pb::Descriptor *m = d->field(i)->message_type(); m && paths_.contains(m)) {
                        paths_.insert(d);
                        grew = true;
                        break;
                    }
            }
        }
    }
    bool on_path(const pb::Descriptor *type) const { return paths_.contains(type); }

    // A cap on a field that is no list caps nothing: a later value of it replaces the earlier one.
    int cap_index(const pb::FieldDescriptor *field) const {
        for (std::size_t i = 0; i < caps_.size(); ++i)
            if (caps_[i].field == field && field->is_repeated())
                return int(i);
        return -1;
    }

    // Counts `n` more elements of cap `cap`; whether the first of them is still kept.
    bool take(int cap, std::size_t &count, std::size_t n) {
        const bool kept = count < caps_[std::size_t(cap)].keep;
        count += n;
        held_[std::size_t(cap)] = std::max(held_[std::size_t(cap)], count);
        return kept;
    }

    // Passes over the length-delimited values of key `key` that follow at `at`; how many there were.
    static std::size_t pass_run(std::string_view bytes, std::size_t &at, std::uint64_t key) {
        std::size_t n = 0;
        while (at < bytes.size()) {
            std::size_t next = at;
            const auto k = read_varint(bytes, next);
            if (!k || *k != key)
                break;
            const auto length = read_varint(bytes, next);
            if (!length || *length > bytes.size() - next)
                break;
            at = next + std::size_t(*length);
            ++n;
        }
        return n;
    }

    static std::expected<std::string_view, DecodeError> delimited(std::string_view bytes, std::size_t &at) {
        const auto length = read_varint(bytes, at);
        if (!length)
            return std::unexpected(failure(DecodeCause::InvalidVarint));
        if (*length > bytes.size() - at)
            return std::unexpected(failure(DecodeCause::DelimitedLengthExceeded));
        const auto value = bytes.substr(at, std::size_t(*length));
        at += std::size_t(*length);
        return value;
    }

    // Passes over the value of a key of wire type `wire` (anything but a length-delimited one).
    std::expected<void, DecodeError> skip(std::string_view bytes, std::size_t &at, std::uint32_t wire,
                                          int number, int depth) {
        switch (wire) {
        case kVarint:
            if (!read_varint(bytes, at))
                return std::unexpected(failure(DecodeCause::InvalidVarint));
            return {};
        case kFixed64:
        case kFixed32: {
            const std::size_t width = wire == kFixed64 ? 8 : 4;
            if (bytes.size() - at < width)
                return std::unexpected(failure(DecodeCause::BufferUnderflow));
            at += width;
            return {};
        }
        case kStartGroup:
            return group(bytes, at, number, depth + 1);
        case kEndGroup:
            return std::unexpected(failure(DecodeCause::UnexpectedEndGroupTag));
        default:
            return std::unexpected(failure(DecodeCause::InvalidWireTypeValue, wire));
        }
    }

    // Passes over a group up to its own end key.
    std::expected<void, DecodeError> group(std::string_view bytes, std::size_t &at, int number, int depth) {
        if (depth > kNestingAllowance)
            return std::unexpected(failure(DecodeCause::RecursionLimitReached));
        while (at < bytes.size()) {
            const auto key = read_varint(bytes, at);
            if (!key)
                return std::unexpected(failure(DecodeCause::InvalidVarint));
            if (*key > std::numeric_limits<std::uint32_t>::max())
                return std::unexpected(failure(DecodeCause::InvalidKeyValue, *key));
            const auto wire = std::uint32_t(*key & 7);
            const int inner = int(*key >> 3);
            if (inner == 0)
                return std::unexpected(failure(DecodeCause::InvalidTagValue));
            if (wire == kEndGroup) {
                if (inner == number)
                    return {};
                return std::unexpected(failure(DecodeCause::UnexpectedEndGroupTag));
            }
            if (wire == kDelimited) {
                if (auto value = delimited(bytes, at); !value)
                    return std::unexpected(value.error());
            } else if (auto skipped = skip(bytes, at, wire, inner, depth); !skipped) {
                return skipped;
            }
        }
        return std::unexpected(failure(DecodeCause::BufferUnderflow));
    }

    // The kept prefix of a packed run of numbers; empty when none of it is kept.
    std::expected<std::string_view, DecodeError>
    packed(std::string_view run, const pb::FieldDescriptor *field, int cap, std::size_t &count) {
        const std::size_t room =
            count < caps_[std::size_t(cap)].keep ? caps_[std::size_t(cap)].keep - count : 0;
        std::size_t elements = 0, end = run.size();
        if (const std::size_t width = fixed_width(field)) {
            if (run.size() % width != 0)
                return std::unexpected(failure(DecodeCause::BufferUnderflow));
            elements = run.size() / width;
            end = std::min(elements, room) * width;
        } else {
            for (std::size_t at = 0; at < run.size();) {
                if (!read_varint(run, at))
                    return std::unexpected(failure(DecodeCause::InvalidVarint));
                if (++elements == room)
                    end = at;
            }
            if (elements <= room)
                end = run.size();
            else if (room == 0)
                end = 0;
        }
        take(cap, count, elements);
        return run.substr(0, end);
    }

    std::span<const Cap> caps_;
    std::vector<std::size_t> &held_;
    std::unordered_set<const pb::Descriptor *> paths_;
};

} // namespace
} // namespace capping

std::expected<std::string, DecodeError> capped_bytes(std::string_view bytes, const pb::Descriptor *type,
                                                     std::span<const Cap> caps,
                                                     std::vector<std::size_t> &held) {
    capping::Walk walk(type, caps, held);
    capping::Counts counts;
    std::string out;
    if (auto done = walk.record(bytes, type, counts, out, 0); !done)
        return std::unexpected(std::move(done.error()));
    return out;
}

} // namespace wemb_proto::detail
