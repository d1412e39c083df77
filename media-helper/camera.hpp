#pragma once

// The camera over V4L2: the capture devices /dev/videoN (named after their card) and a capture thread
// ("wemb-camera") that asks for NV12 or YUYV at the caller's size and hands each picture, converted to
// I420 in a buffer of its own, to a video source.

#include "media-helper/devices.hpp"

#include <cstdint>
#include <span>

namespace wemb_media {

std::vector<DeviceEntry> list_v4l2_cameras();

bool start_v4l2_camera(std::shared_ptr<wemb_room::VideoSource> source,
                       std::shared_ptr<std::atomic<bool>> stop, std::optional<std::string> device,
                       std::uint32_t width, std::uint32_t height);

// One picture of the device's format (NV12 or YUYV, rows `width` pixels) into a new I420 frame; none
// when the bytes are fewer than the picture needs.
std::shared_ptr<const wemb_room::I420Frame> camera_picture(std::uint32_t fourcc,
                                                           std::span<const std::uint8_t> bytes,
                                                           std::uint32_t width, std::uint32_t height);

} // namespace wemb_media
