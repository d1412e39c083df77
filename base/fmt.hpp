#pragma once

// libfmt holds the formatting of char buffers, compiled once: without this declaration each unit that
// logs or formats compiles all of it again (the float and integer writers included), some 2 CPU-s and
// 600 KB of code a unit under the sanitizers. The precompiled headers take this header, so that every
// unit sees it before its first use.

#include <fmt/core.h>

#if FMT_VERSION >= 90000 && FMT_VERSION < 100000
extern template void fmt::detail::vformat_to<char>(fmt::detail::buffer<char> &, fmt::string_view,
                                                   fmt::basic_format_args<fmt::buffer_context<char>>,
                                                   fmt::detail::locale_ref);
#endif
