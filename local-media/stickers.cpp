#include "local-media/stickers.hpp"

#include <nlohmann/json.hpp>
#include <rlottie.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace wemb::stickers {

namespace embedded {
#define WEMB_ANIMATION(symbol) std::string_view symbol();
#include "local-media/animations.inc"
#undef WEMB_ANIMATION
std::string_view set_description();
} // namespace embedded

const std::string_view ITEMS[13] = {"hello",    "thanks",  "laugh",    "done",  "hooray",
                                    "sad",      "waiting", "confused", "tired", "running-late",
                                    "in-class", "hug",     "bye"};
const std::string_view SCENES[8] = {"scene-hello",   "scene-empty-chats", "scene-not-found", "scene-saved",
                                    "scene-friends", "scene-communities", "scene-offline",   "scene-groups"};
const std::string_view MARKS[3] = {"composer-plus", "composer-record", "composer-sticker"};

namespace {

template <std::size_t N> bool among(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool known(std::string_view name) {
    if (among(ITEMS, name) || among(MARKS, name) || among(SCENES, name))
        return true;
    return name.ends_with("-dark") && among(SCENES, name.substr(0, name.size() - 5));
}

// The embedded file of a known name.
std::string_view file_of(std::string_view name) {
    struct Named {
        std::string_view name;
        std::string_view (*text)();
    };
    static const Named files[] = {
#define WEMB_ANIMATION(symbol) {#symbol, &embedded::symbol},
#include "local-media/animations.inc"
#undef WEMB_ANIMATION
    };
    // The symbols are the names with "_" for "-".
    std::string symbol(name);
    std::replace(symbol.begin(), symbol.end(), '-', '_');
    for (const auto &f : files)
        if (f.name == symbol)
            return f.text();
    return {};
}

} // namespace

namespace set {

std::vector<Entry> read(std::string_view description) {
    std::vector<Entry> out;
    const auto json = nlohmann::json::parse(description, nullptr, false);
    if (!json.is_object() || !json.contains("stickers") || !json["stickers"].is_array())
        return out;
    auto text = [](const nlohmann::json &o, const char *key) {
        const auto it = o.find(key);
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (const auto &e : json["stickers"]) {
        if (!e.is_object())
            continue;
        const auto name = e.find("name");
        if (name == e.end() || !name->is_string() || !among(ITEMS, name->get<std::string>()))
            continue;
        out.push_back({name->get<std::string>(), text(e, "emoji"), text(e, "title")});
    }
    return out;
}

const std::vector<Entry> &SET() {
    static const std::vector<Entry> entries = read(embedded::set_description());
    return entries;
}

} // namespace set

Composition::~Composition() = default;

double Composition::length() const {
    return std::max(1.0, out_point - in_point);
}

std::shared_ptr<const Composition> Composition::parse(const std::string &json, const std::string &key) {
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object())
        return nullptr;
    auto number = [&](const char *k) -> std::optional<double> {
        const auto it = doc.find(k);
        if (it == doc.end() || !it->is_number())
            return std::nullopt;
        const double v = it->get<double>();
        return std::isfinite(v) ? std::optional(v) : std::nullopt;
    };
    const auto w = number("w"), h = number("h"), ip = number("ip"), op = number("op"), fr = number("fr");
    if (!w || !h || !ip || !op || !fr || *w < 1 || *h < 1 || *w > 4096 || *h > 4096 || *fr <= 0 ||
        *fr > 240 || *ip < 0 || *op < *ip || *op > 1e6)
        return nullptr;
    // The model cache of the renderer stays off: the process keeps its own, one per name.
    auto model = rlottie::Animation::loadFromData(json, key, "", false);
    if (!model)
        return nullptr;
    auto c = std::make_shared<Composition>();
    c->width = static_cast<std::uint32_t>(*w);
    c->height = static_cast<std::uint32_t>(*h);
    c->in_point = *ip;
    c->out_point = *op;
    c->frame_rate = *fr;
    if (const auto nm = doc.find("nm"); nm != doc.end() && nm->is_string())
        c->name = nm->get<std::string>();
    c->model_ = std::move(model);
    return c;
}

std::shared_ptr<const Composition> composition(std::string_view name) {
    if (!known(name))
        return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const Composition>, std::less<>> read;
    std::lock_guard hold(lock);
    if (const auto it = read.find(name); it != read.end())
        return it->second;
    auto parsed = Composition::parse(std::string(file_of(name)), std::string(name));
    read.emplace(std::string(name), parsed);
    return parsed;
}

QImage painted(const Composition &animation, double frame, std::uint16_t size, std::optional<Rgb> tint) {
    if (size == 0 || !animation.model_)
        return {};
    // The renderer writes premultiplied ARGB words: the framework's premultiplied picture as it is.
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    picture.fill(Qt::transparent);
    const double first = std::max(0.0, frame - animation.in_point);
    {
        std::lock_guard hold(animation.lock_);
        rlottie::Surface surface(reinterpret_cast<std::uint32_t *>(picture.bits()), size, size,
                                 static_cast<std::size_t>(picture.bytesPerLine()));
        animation.model_->renderSync(static_cast<std::size_t>(first), surface, true);
    }
    if (tint) {
        // A tint replaces the colour and keeps the coverage: in premultiplied form, the tint times alpha.
        for (int y = 0; y < size; ++y) {
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < size; ++x) {
                const int a = qAlpha(row[x]);
                row[x] = qRgba(tint->r * a / 255, tint->g * a / 255, tint->b * a / 255, a);
            }
        }
    }
    return picture;
}

Rgb tint_of(float h, float s, float l) {
    const float c = (1 - std::fabs(2 * l - 1)) * s;
    const float x = c * (1 - std::fabs(std::fmod(6 * h, 2.0f) - 1));
    const float m = l - c / 2;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(std::floor(6 * h))) {
    case 0:
    case 6:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    auto byte = [m](float v) {
        return static_cast<std::uint8_t>(std::clamp(std::round((v + m) * 255), 0.0f, 255.0f));
    };
    return {byte(r), byte(g), byte(b)};
}

std::chrono::steady_clock::time_point began() {
    static const auto first = std::chrono::steady_clock::now();
    return first;
}

double loop_frame(const Composition &animation, double seconds, bool animations) {
    const double length = animation.length();
    double p = length * 0.5;
    if (animations) {
        p = std::fmod(seconds * animation.frame_rate, length);
        if (p < 0)
            p += length;
    }
    return animation.in_point + std::floor(p);
}

MarkFrame mark_frame(const Composition &animation, std::optional<double> seconds, bool animations) {
    double m = animation.in_point;
    bool playing = false;
    if (seconds && animations) {
        const double p = *seconds * animation.frame_rate + animation.in_point;
        if (p < animation.out_point) {
            m = std::max(p, animation.in_point);
            playing = true;
        }
    }
    return {static_cast<std::uint32_t>(std::clamp(std::floor(m), 0.0, 4294967295.0)), playing};
}

HoverFrame hover_frame(const Composition &animation, std::optional<double> seconds,
                       std::optional<double> left, bool animations) {
    const double length = animation.length();
    const double rest = animation.in_point + std::floor(length * 0.5);
    if (!seconds || !animations || *seconds < 0 || animation.frame_rate <= 0)
        return {rest, false};
    if (left) {
        const double loop = length / animation.frame_rate;
        if (*seconds >= std::ceil(std::max(*left, 0.0) / loop) * loop)
            return {rest, false};
    }
    const double p = std::fmod(length * 0.5 + *seconds * animation.frame_rate, length);
    return {animation.in_point + std::floor(p), true};
}

const QImage *Shown::find(std::string_view name, std::uint64_t key, double frame, std::uint16_t size) const {
    for (const auto &e : entries_)
        if (e.key == key && e.name == name)
            return e.frame == frame && e.size == size ? &e.picture : nullptr;
    return nullptr;
}

std::vector<QImage> Shown::put(std::string_view name, std::uint64_t key, double frame, std::uint16_t size,
                               QImage picture) {
    std::vector<QImage> gone;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->key == key && it->name == name) {
            gone.push_back(std::move(it->picture));
            entries_.erase(it);
            break;
        }
    entries_.push_back({std::move(picture), std::string(name), key, frame, size});
    while (entries_.size() > limit_) {
        gone.push_back(std::move(entries_.front().picture));
        entries_.erase(entries_.begin());
    }
    return gone;
}

bool carried(std::string_view set, std::string_view name) {
    return set == kBuiltInSet && among(ITEMS, name);
}

} // namespace wemb::stickers
