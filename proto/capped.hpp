// Decoding with bounded lists: a peer's record whose lists run to a million elements decodes with the
// first few of each, the others passed over by their keys and lengths alone. One mechanism for every page
// a server sends; what a list keeps is the caller's bound.
#pragma once

#include "proto/codec.hpp"

#include <google/protobuf/descriptor.h>

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_proto {

// A repeated field of a record type, and how many of its elements one record of that type keeps.
struct Cap {
    const google::protobuf::FieldDescriptor *field = nullptr;
    std::size_t keep = 0;
};

// The cap on repeated field `number` of record type T.
template <GeneratedRecord T> Cap cap_of(int number, std::size_t keep) {
    return {T::descriptor()->FindFieldByNumber(number), keep};
}

// A record decoded under caps, and for each cap (in the order given) the most elements that one record
// of its type held on the wire, those passed over included: the count a view shows beside what it keeps.
template <class T> struct Capped {
    T record;
    std::vector<std::size_t> held;
};

namespace detail {
// `bytes` as a record of `type` with every capped list cut to what it keeps: the elements beyond it are
// left out unread, everything else is copied as it is for the decoder to judge. Elements that a record
// gets again in a later part of the same (merged) record count on. Fails where the decoder would.
std::expected<std::string, DecodeError> capped_bytes(std::string_view bytes,
                                                     const google::protobuf::Descriptor *type,
                                                     std::span<const Cap> caps,
                                                     std::vector<std::size_t> &held);
} // namespace detail

// Decodes `bytes` as T as decode<T> does, except that each capped list keeps only its first elements:
// the cost of a hostile record is its bytes' keys and what is kept, never its elements beyond the cap.
template <GeneratedRecord T>
std::expected<Capped<T>, DecodeError> decode_capped(std::string_view bytes, std::span<const Cap> caps) {
    std::vector<std::size_t> held;
    auto kept = detail::capped_bytes(bytes, T::descriptor(), caps, held);
    if (!kept)
        return std::unexpected(std::move(kept.error()));
    std::expected<Capped<T>, DecodeError> out(std::in_place);
    if (auto done = decode_into(out->record, *kept); !done)
        return std::unexpected(std::move(done.error()));
    out->held = std::move(held);
    return out;
}

} // namespace wemb_proto
