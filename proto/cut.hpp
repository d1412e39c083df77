// The one cut of a peer's text meant for one line (a name, a title, a chat's last text, a label): its
// first characters, so that a megabyte of it is never stored, copied or laid out for that line.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <string>

namespace wemb_proto {

inline constexpr std::size_t kLineCharacters = 256;
// What ends a text that was cut.
inline constexpr char32_t kCutMark = U'\u2026';

// `utf8` cut in place to kLineCharacters code points, ending in the cut mark when anything was left out;
// a cut string holds no more memory than what it keeps.
void cut_line(std::string &utf8);
// Every string of `record` and of the records in it cut as cut_line cuts: for a record that is kept as
// it came and drawn from.
void cut_lines(google::protobuf::Message &record);
// Whether cut_lines would change `record`, read without a copy.
bool needs_cut(const google::protobuf::Message &record);

// Whether a string field is kept whole by the cuts below: a text with bounds of its own where it is shown,
// an address that is opened rather than drawn.
using KeptWhole = bool (*)(const google::protobuf::FieldDescriptor &field);
// As cut_lines and needs_cut, leaving whole the strings of every field `whole` names.
void cut_lines(google::protobuf::Message &record, KeptWhole whole);
bool needs_cut(const google::protobuf::Message &record, KeptWhole whole);

} // namespace wemb_proto
