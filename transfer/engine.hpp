// The media libraries beside the program, each opened at the first use of one of its entries, so that a
// start maps none of what they link: FFmpeg's readers and coders (the video decoder, voice files, the
// picture fitting; FFmpeg alone brings over ninety libraries with its encoders), and the sound devices
// of Qt Multimedia (the output and the microphone), apart, so that a shown video maps none of the sound
// server's. FFmpeg's is let go again once nothing it made has lived for a while; the sound devices' stays
// for the process, as Qt Multimedia keeps its sound server's thread and objects until the end. Entries are
// plain functions found by name; what they hand out are objects behind the interfaces of the modules
// that use them, each holding its library while it lives.
#pragma once

#include "transfer/video.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>

// Marks a function of a media library that the program finds by name.
#define WEMB_MEDIA_ENTRY __attribute__((visibility("default")))

namespace wemb::media_engine {

enum class Library { Media, Sound };

// Keeps a library loaded while any copy lives: beside each object the library made (their interfaces
// carry one), and for the length of a call into it. None for a library that stays.
using Hold = std::shared_ptr<const void>;

template <class Function> struct Entry {
    Function *call = nullptr;
    Hold hold;

    template <class... Args> decltype(auto) operator()(Args &&...args) const {
        return call(std::forward<Args>(args)...);
    }
};

// The address of the entry `name` with a hold on its library, which the first call (on any thread) loads;
// the text says why it is missing.
std::expected<std::pair<void *, Hold>, std::string> find(Library library, const char *name);

template <class Function>
std::expected<Entry<Function>, std::string> entry(Library library, const char *name) {
    auto found = find(library, name);
    if (!found)
        return std::unexpected(std::move(found.error()));
    return Entry<Function>{reinterpret_cast<Function *>(found->first), std::move(found->second)};
}

// How long FFmpeg's library stays loaded after its last hold went: long enough that a chat's clips and a
// voice message played again find it there.
inline constexpr std::chrono::seconds kKeptIdle{30};
// The tests' shorter wait.
void let_go_after(std::chrono::milliseconds idle);
// Whether the library is loaded now.
bool loaded(Library library);

using OpenVideo = std::expected<std::unique_ptr<video::decode::Source>, std::string>(video::Input input,
                                                                                     bool sound,
                                                                                     std::uint32_t most);
inline constexpr const char *kOpenVideo = "wemb_video_open";

} // namespace wemb::media_engine
