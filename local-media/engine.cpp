// The program's side of local media's entries in the media library.
#include "local-media/engine.hpp"

#include "ui-tools/text.hpp"

namespace wemb {

using store::text::tr;

namespace recorder {

// Looks up a named entry of a media library at the time of each call, runs it and turns what it
// gives into the program's own results. Encoding, probing and the microphone answer a failure with
// one translated text, whether the library did not load or the entry gave nothing. Encoders,
// decoders, outputs and device watches answer both cases with null instead. An encoder or decoder
// also takes over the lookup's hold on the library, because its methods go on running that
// library's code after the lookup has ended.
std::expected<std::string, QString> encode_m4a(const std::vector<std::int16_t> &pcm, std::uint32_t rate) {
    const QString failure = tr("Не удалось записать голосовое сообщение");
    auto encode = media_engine::entry<local_media_engine::EncodeM4a>(media_engine::Library::Media,
                                                                     local_media_engine::kEncodeM4a);
    if (!encode)
        return std::unexpected(failure);
    auto bytes = (*encode)(pcm, rate);
    if (!bytes)
        return std::unexpected(failure);
    return std::move(*bytes);
}

std::unique_ptr<Encoder> Encoder::open(std::uint32_t rate) {
    auto open = media_engine::entry<local_media_engine::OpenEncoder>(media_engine::Library::Media,
                                                                     local_media_engine::kOpenEncoder);
    if (!open)
        return nullptr;
    auto encoder = (*open)(rate);
    // The hold moves only after the entry has run, so the lookup keeps the library through the
    // call. A null coder leaves the hold with the lookup, which drops it on return.
    if (encoder)
        encoder->library = std::move(open->hold);
    return encoder;
}

std::expected<Probe, QString> probe(const std::string &bytes) {
    const QString failure = tr("Не удалось воспроизвести сообщение");
    auto probe = media_engine::entry<local_media_engine::ProbeM4a>(media_engine::Library::Media,
                                                                   local_media_engine::kProbeM4a);
    if (!probe)
        return std::unexpected(failure);
    auto found = (*probe)(bytes);
    if (!found)
        return std::unexpected(failure);
    return std::move(*found);
}

// The bytes are moved into the entry, so a failed open does not give them back. A rate or channel
// count of 0 is passed on as it is and resolved by the entry.
std::unique_ptr<Decoder> Decoder::open(std::string bytes, int rate, int channels) {
    auto open = media_engine::entry<local_media_engine::OpenM4a>(media_engine::Library::Media,
                                                                 local_media_engine::kOpenM4a);
    if (!open)
        return nullptr;
    auto decoder = (*open)(std::move(bytes), rate, channels);
    if (decoder)
        decoder->library = std::move(open->hold);
    return decoder;
}

Microphone default_microphone() {
    // The lookup sits inside the returned function: making the microphone opens nothing, and each
    // call tries the library and the device anew.
    return []() -> std::expected<std::unique_ptr<Input>, QString> {
        const QString failure = tr("Микрофон не найден или к нему нет доступа");
        auto open = media_engine::entry<local_media_engine::OpenMicrophone>(
            media_engine::Library::Sound, local_media_engine::kOpenMicrophone);
        if (!open)
            return std::unexpected(failure);
        auto input = (*open)();
        // Null becomes an error here, so a caller that gets a value need not test the pointer.
        if (!input)
            return std::unexpected(failure);
        return input;
    };
}

} // namespace recorder

namespace sound {

std::unique_ptr<Output> Output::open(int rate, int channels) {
    auto open = media_engine::entry<local_media_engine::OpenOutput>(media_engine::Library::Sound,
                                                                    local_media_engine::kOpenOutput);
    return open ? (*open)(rate, channels) : nullptr;
}

std::unique_ptr<DeviceWatch> DeviceWatch::start(std::function<void()> changed) {
    auto watch = media_engine::entry<local_media_engine::WatchDevices>(media_engine::Library::Sound,
                                                                       local_media_engine::kWatchDevices);
    // Null means that `changed` will not be called, as there is then no watch to call it.
    return watch ? (*watch)(std::move(changed)) : nullptr;
}

} // namespace sound

} // namespace wemb
