#include "app/run.hpp"
#include "app/start.hpp"
#include "chat-core/runtime.hpp"
#include "ui/heap.hpp"

#ifdef WEMB_PACKED_RELOCATIONS
// The loader applies packed relative relocations only for a program that needs their glibc version;
// a reference to the version's own symbol records that need in the link.
extern "C" const char GLIBC_ABI_DT_RELR;
[[gnu::used]] static const char *const packed_relocations = &GLIBC_ABI_DT_RELR;
#endif

int main(int argc, char **argv) {
    wemb::heap::limit_arenas();
    // Process start before any window: the command line, the log, the scratch folder, the server's
    // routes and the one running copy.
    auto started = wemb::main::start(argc, argv);
    if (!started)
        return 0; // another copy shows its window
    const int code = wemb::app::run(std::move(*started), argc, argv);
    // The core's workers are joined before the process's exit frees what they log and hash with.
    wemb_core::runtime::shutdown();
    return code;
}
