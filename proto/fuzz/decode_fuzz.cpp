// Any input to the frame decoders: never a crash, a leak or an exception, and the codec agrees with
// itself: the strict walk and the decoder give the same verdict, what decodes encodes the same by the
// fast and the exact encoder, and decodes again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "proto/codec.hpp"
#include "proto/codec_internal.hpp"
#include "proto/records.hpp"

namespace {

namespace v1 = wemb_proto::v1;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <class T> void check(std::string_view bytes) {
    auto decoded = wemb_proto::decode<T>(bytes);
    bool saw_unknown = false;
    const auto walked = wemb_proto::detail::strict_walk(*wemb_proto::detail::decode_plan(T::descriptor()),
                                                        bytes, true, saw_unknown);
    require(decoded.has_value() == walked.has_value());
    if (!decoded) {
        require(decoded.error() == walked.error());
        require(!decoded.error().text().empty());
        return;
    }
    const std::string again = wemb_proto::encode(*decoded);
    require(again.size() == wemb_proto::encoded_length(*decoded));
    require(again == wemb_proto::detail::encode_exact(*decoded));
    auto back = wemb_proto::decode<T>(again);
    require(back.has_value());
    require(wemb_proto::encode(*back) == again);
    require(!wemb_proto::debug_text(*decoded).empty());

    // Merging the same bytes into what they decoded to succeeds as well.
    T merged = *decoded;
    require(wemb_proto::merge(merged, bytes).has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    check<v1::ServerFrame>(bytes);
    check<v1::ClientFrame>(bytes);
    return 0;
}
