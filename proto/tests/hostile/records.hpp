// Hostile records made from the schema itself: for any record type, an instance whose repeated fields
// and maps hold many elements, whose strings are long, and whose recursive records nest as deep as the
// decoder takes, all within one frame of the chat link; and the list of every record the client decodes,
// read from the embedded descriptor set, so that a record added to the schema is made with no new code.
#pragma once

#include "proto/records.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wemb_proto::hostile {

namespace pb = google::protobuf;

// The largest frame the chat link carries, and the nesting the decoder allows in one frame.
inline constexpr std::size_t kFrameBytes = 16u << 20;
inline constexpr int kNesting = 100;

// What a hostile instance holds. Repeated fields and maps get `count` elements, strings and bytes
// `text` bytes, as far as `bytes` allow: the room is shared out evenly among a record's fields in
// their order; a list's first element takes half of the list's room and is filled as the record is,
// the others are lean (short strings, lists of one), and elements that no longer fit are left out.
// Every integer is distinct within an instance (ids never collide), and a record that can hold itself
// nests until `nesting` levels below the frame.
struct Shape {
    std::size_t count = 10'000;
    std::size_t text = 1u << 20;
    std::size_t bytes = kFrameBytes - (64u << 10);
    int nesting = kNesting;
    // Levels above the instance in its frame (a result sits two below its ServerFrame).
    int depth = 0;
};

// Fills the fields of `record` that are unset as `shape` says, within `shape.bytes`; set scalars and
// strings stay as they are (a seed names what must hold, such as a change's event), set records are
// filled further, and repeated fields get elements after those they hold. Of a union, the member that
// is set is filled, else the first. Returns the encoded size of what it holds.
std::size_t fill(pb::Message &record, const Shape &shape);

// A hostile instance of `type`: of its generated class when the process has one, else dynamic.
std::unique_ptr<pb::Message> make(const pb::Descriptor &type, const Shape &shape);

// A record the client decodes: the result of one of its operations (a member of Response.result,
// under the number of the ClientFrame operation that asks for it, or the error any operation may get),
// or a frame the server sends on its own (a member of ServerFrame other than the response).
struct Decoded {
    // The member of Response.result or of ServerFrame, in the generated pool.
    const pb::FieldDescriptor *member = nullptr;
    // The ClientFrame operation it answers; none for a live frame and for the error.
    const pb::FieldDescriptor *operation = nullptr;
    bool live() const;
    // "answer group_members", "error", "live typing".
    std::string name() const;
};

// Every record the client decodes, in the schema's order: answers first, then live frames. Results
// that carry nothing (Empty) are left out.
const std::vector<Decoded> &decoded();

// The server's frame that carries a hostile instance of `record` as `shape` says, for request `id`
// (an answer) or on its own; `seed`, when given, is the instance to fill (of the member's type).
wemb_proto::v1::ServerFrame frame(const Decoded &record, Shape shape, std::uint32_t id = 0,
                                  const pb::Message *seed = nullptr);

// The ClientFrame operation of `frame`, none for one without.
const pb::FieldDescriptor *operation_of(const wemb_proto::v1::ClientFrame &frame);

} // namespace wemb_proto::hostile
