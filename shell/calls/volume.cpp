#include "shell/calls/volume.hpp"

#include "model/store_text.hpp"

#include <algorithm>
#include <cmath>

namespace wemb::shell::voice {

namespace {

std::map<std::string, float> &map_of(settings::Settings &s, bool screen) {
    return screen ? s.stream_volumes : s.volumes;
}

} // namespace

float stored_volume(const settings::Settings &s, const std::string &user, bool screen) {
    const auto &map = screen ? s.stream_volumes : s.volumes;
    const auto it = map.find(user);
    if (it == map.end() || std::isnan(it->second))
        return 1.0f;
    return std::clamp(it->second, 0.0f, kMostVolume);
}

void store_volume(settings::Settings &s, const std::string &user, bool screen, double percent) {
    if (std::isnan(percent))
        return;
    const double whole = std::clamp(std::round(percent), 0.0, double(kMostVolume) * 100.0);
    const float volume = float(whole / 100.0);
    auto &map = map_of(s, screen);
    if (std::abs(volume - 1.0f) <= 0.005f)
        map.erase(user);
    else
        map[user] = volume;
}

int volume_percent(const settings::Settings &s, const std::string &user, bool screen) {
    return int(std::lround(double(stored_volume(s, user, screen)) * 100.0));
}

QString volume_label(bool screen) {
    return screen ? store::text::tr("Громкость трансляции") : store::text::tr("Громкость");
}

QString percent_text(int percent) {
    return QString::number(percent) + QChar(0x00A0) + QLatin1Char('%');
}

std::vector<VolumeSend> volume_changes(const std::vector<wemb::calls::room::Member> &members,
                                       const settings::Settings &s, Applied &applied) {
    std::vector<VolumeSend> out;
    for (const auto &m : members)
        for (const bool screen : {false, true}) {
            const float volume = stored_volume(s, m.user, screen);
            const auto key = std::make_pair(m.identity, screen);
            const auto it = applied.find(key);
            if (it != applied.end() && it->second == volume)
                continue;
            applied[key] = volume;
            out.push_back({m.identity, volume, screen});
        }
    return out;
}

} // namespace wemb::shell::voice
