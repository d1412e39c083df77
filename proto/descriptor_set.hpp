// The serialized FileDescriptorSet of the 14 schema files (with source information), embedded at build
// time; constant for the life of the process.
#pragma once

#include <string_view>

namespace wemb_proto {

std::string_view descriptor_set();

} // namespace wemb_proto
