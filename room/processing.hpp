#pragma once

// The microphone's sound processing over the WebRTC audio processing module: echo cancelling against
// what the speakers play, noise suppression and automatic gain, each switched by the audio device
// module's choice and read again at every frame.

#include <cstdint>
#include <memory>
#include <span>

namespace wemb_room {

struct AudioChoice;

class SoundProcessing {
public:
    explicit SoundProcessing(std::shared_ptr<AudioChoice> choice);
    ~SoundProcessing();
    SoundProcessing(const SoundProcessing &) = delete;
    SoundProcessing &operator=(const SoundProcessing &) = delete;

    // What one playback sends to the speakers, as it goes; any length of 48 kHz mono samples.
    void played(const void *source, std::span<const std::int16_t> samples);
    // A playback that ended leaves the echo reference.
    void ended(const void *source);
    // Cleans one 10 ms microphone frame in place (480 samples; other lengths pass untouched).
    void captured(std::span<std::int16_t> frame);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace wemb_room
