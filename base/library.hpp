#pragma once

// Libraries of the program's own that it opens only when first needed, so that a start maps none of
// what they link.

#include <expected>
#include <string>

namespace wemb_base::library {

// Opens the library `name` beside the running program, else the file `built` (where the build made it:
// the tests' programs live in other folders), until the caller closes it; the text says why not.
std::expected<void *, std::string> open_beside(const char *name, const char *built);

} // namespace wemb_base::library
