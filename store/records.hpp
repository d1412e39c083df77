#pragma once

#include <string_view>

#include "proto/codec.hpp"
#include "proto/records.hpp"
#include "store/connection.hpp"
#include "store/error.hpp"

namespace wemb_store {

// A stored record that does not decode is corrupt data.
template <wemb_proto::GeneratedRecord T> Result<T> decode_record(std::string_view bytes) {
    auto record = wemb_proto::decode<T>(bytes);
    if (!record)
        return fail(StoreError::corrupt(record.error().text()));
    return std::move(*record);
}

// The encoding of a record. The room is reserved first: the codec grows its string with
// resize_and_overwrite, which in this standard library hands a growing string's callback the new
// capacity instead of the size asked for, leaving stray bytes at the end.
inline Bytes encode_record(const wemb_proto::Record &record) {
    Bytes out;
    out.reserve(wemb_proto::encoded_length(record));
    wemb_proto::encode_append(record, out);
    return out;
}

} // namespace wemb_store
