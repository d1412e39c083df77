#include "shell/calls/state.hpp"

#include "shell/entity.hpp"

namespace wemb::shell::call {

Live::Live(Shell &shell) : QObject(&shell), shell_(shell) {
    apply_audio();
    shell.set_call_presence(this, this);
}

Live &Live::of(Shell &shell) {
    return entity_of<Live>(shell);
}

void Live::apply_audio() {
    const auto &s = shell_.settings();
    sound_people = s.sound_people;
    sound_microphone = s.sound_microphone;
    sound_ringing = s.sound_ringing;
    if (call && call->media)
        call->media->audio(wemb::calls::media::AudioChoice::of(s));
}

std::optional<std::int64_t> Live::voice_section() const {
    if (voice)
        return voice->channel();
    return std::nullopt;
}

} // namespace wemb::shell::call
