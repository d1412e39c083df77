#include "transfer/video.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wemb::video::decode {

std::pair<std::uint32_t, std::uint32_t> fitted(std::uint32_t width, std::uint32_t height,
                                               std::uint32_t most) {
    const std::uint32_t longer = std::max(width, height);
    if (most == 0 || longer <= most)
        return {width, height};
    const double scale = double(most) / double(longer);
    auto side = [scale](std::uint32_t v) {
        const double half = std::round(double(v) * scale * 0.5);
        const double clamped = std::clamp(half, 0.0, 4294967295.0);
        const std::uint64_t even = std::uint64_t(clamped) * 2;
        return even < 3 ? std::uint32_t{2} : std::uint32_t(std::min<std::uint64_t>(even, 4294967294u));
    };
    return {side(width), side(height)};
}

bool frame_fits(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0 || width > kMostFrameBytes || height > kMostFrameBytes)
        return false;
    return width * height * 4 <= kMostFrameBytes;
}

std::uint32_t quarter_turns(double counter_clockwise) {
    if (!std::isfinite(counter_clockwise))
        return 0;
    const long quarters = std::lround(-counter_clockwise / 90.0);
    return std::uint32_t(((quarters % 4) + 4) % 4);
}

Pixels turned(const Pixels &pixels, std::uint32_t &width, std::uint32_t &height, std::uint32_t quarters) {
    quarters %= 4;
    const std::uint32_t w = width, h = height;
    if (quarters == 0)
        return pixels;
    Pixels out(pixels.size());
    const std::uint32_t ow = quarters == 2 ? w : h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t tx = 0, ty = 0;
            if (quarters == 1) {
                tx = h - 1 - y;
                ty = x;
            } else if (quarters == 2) {
                tx = w - 1 - x;
                ty = h - 1 - y;
            } else {
                tx = y;
                ty = w - 1 - x;
            }
            std::memcpy(&out[(std::size_t(ty) * ow + tx) * 4], &pixels[(std::size_t(y) * w + x) * 4], 4);
        }
    if (quarters != 2)
        std::swap(width, height);
    return out;
}

Reader::Reader(Input input) : input_(std::move(input)) {}

std::uint64_t Reader::size() const {
    if (const auto *bytes = std::get_if<std::string>(&input_))
        return bytes->size();
    return std::get<std::shared_ptr<Stream>>(input_)->size();
}

std::expected<std::size_t, std::string> Reader::read(std::span<std::uint8_t> buffer) {
    if (const auto *bytes = std::get_if<std::string>(&input_)) {
        if (position_ >= bytes->size())
            return 0;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer.size(), bytes->size() - position_));
        std::memcpy(buffer.data(), bytes->data() + position_, n);
        position_ += n;
        return n;
    }
    auto &stream = *std::get<std::shared_ptr<Stream>>(input_);
    std::size_t total = 0;
    while (total < buffer.size()) {
        auto got = stream.read_at(position_, buffer.subspan(total));
        if (!got) {
            if (total == 0)
                return std::unexpected(got.error());
            break;
        }
        if (*got == 0)
            break;
        const std::size_t n = std::min(*got, buffer.size() - total);
        total += n;
        position_ += n;
    }
    return total;
}

} // namespace wemb::video::decode
