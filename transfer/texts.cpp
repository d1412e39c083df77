/*
 * Holds one process-wide translator pointer in an atomic, so tr() may run while another thread
 * installs one; null returns the Russian text.
 */
#include "transfer/texts.hpp"

#include <atomic>

namespace wemb::media {

namespace {
std::atomic<Translator> installed{nullptr};
} // namespace

void use_translator(Translator translator) {
    installed.store(translator);
}

std::string tr(std::string_view russian) {
    const Translator translate = installed.load();
    return std::string(translate ? translate(russian) : russian);
}

} // namespace wemb::media
