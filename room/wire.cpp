#include "room/wire.hpp"

#include <cstdint>

namespace wemb_room::wire {

Json message_from(std::string_view text) {
    auto j = Json::parse(text, nullptr, false);
    if (!j.is_object())
        throw Malformed("a message that is no JSON object");
    return j;
}

namespace {
// The member, or nothing when it is missing; Malformed unless `is` holds for it.
template <class Is> const Json *member(const Json &message, const char *key, Is is, const char *kind) {
    auto it = message.find(key);
    if (it == message.end())
        return nullptr;
    if (!is(*it))
        throw Malformed(std::string("\"") + key + "\" is not " + kind);
    return &*it;
}

// What `from` reads of the member, which must be there and of its shape.
template <class T>
T required(const Json &message, const char *key, std::optional<T> (*from)(const Json &), const char *what) {
    auto it = message.find(key);
    auto value = it == message.end() ? std::nullopt : from(*it);
    if (!value)
        throw Malformed(std::string("\"") + key + "\" is no " + what);
    return std::move(*value);
}
} // namespace

std::string text_of(const Json &message, const char *key, std::string absent) {
    const auto *m = member(
        message, key, [](const Json &v) { return v.is_string(); }, "text");
    return m ? m->get<std::string>() : std::move(absent);
}

std::int64_t number_of(const Json &message, const char *key, std::int64_t absent) {
    // Unsigned values above the signed range are refused as well.
    const auto *m = member(
        message, key,
        [](const Json &v) {
            return v.is_number_integer() && (!v.is_number_unsigned() || v.get<std::uint64_t>() <= INT64_MAX);
        },
        "a whole number");
    return m ? m->get<std::int64_t>() : absent;
}

bool flag_of(const Json &message, const char *key, bool absent) {
    const auto *m = member(
        message, key, [](const Json &v) { return v.is_boolean(); }, "true or false");
    return m ? m->get<bool>() : absent;
}

Json to_json(const Publication &p) {
    return Json{{"sid", p.sid}, {"source", int(p.source)}, {"kind", int(p.kind)}, {"muted", p.muted}};
}

Json to_json(const Participant &p) {
    Json pubs = Json::array();
    for (const auto &pub : p.publications)
        pubs.push_back(to_json(pub));
    return Json{{"identity", p.identity}, {"attributes", p.attributes}, {"publications", pubs}};
}

std::optional<Publication> publication_from(const Json &j) {
    if (!j.is_object() || !j.contains("sid") || !j["sid"].is_string() || !j.contains("source") ||
        !j["source"].is_number_integer() || !j.contains("kind") || !j["kind"].is_number_integer() ||
        !j.contains("muted") || !j["muted"].is_boolean())
        return std::nullopt;
    const auto source = j["source"].get<std::int64_t>(), kind = j["kind"].get<std::int64_t>();
    if (source < 0 || source > int(TrackSource::ScreenshareAudio) || kind < 0 || kind > int(TrackKind::Video))
        return std::nullopt;
    return Publication{j["sid"].get<std::string>(), TrackSource(source), TrackKind(kind),
                       j["muted"].get<bool>()};
}

std::optional<Participant> participant_from(const Json &j) {
    if (!j.is_object() || !j.contains("identity") || !j["identity"].is_string() ||
        !j.contains("attributes") || !j["attributes"].is_object() || !j.contains("publications") ||
        !j["publications"].is_array())
        return std::nullopt;
    Participant p{j["identity"].get<std::string>(), {}, {}};
    for (const auto &[k, v] : j["attributes"].items()) {
        if (!v.is_string())
            return std::nullopt;
        p.attributes[k] = v.get<std::string>();
    }
    for (const auto &pub : j["publications"]) {
        auto parsed = publication_from(pub);
        if (!parsed)
            return std::nullopt;
        p.publications.push_back(std::move(*parsed));
    }
    return p;
}

std::map<std::string, std::string> changes_of(const Json &message, const char *key) {
    auto it = message.find(key);
    if (it == message.end() || !it->is_object())
        throw Malformed(std::string("\"") + key + "\" is no set of attributes");
    std::map<std::string, std::string> out;
    for (const auto &[k, v] : it->items()) {
        if (!v.is_string())
            throw Malformed(std::string("\"") + key + "\" holds a value that is no text");
        out.emplace(k, v.get<std::string>());
    }
    return out;
}

std::map<std::string, std::string> changed(std::map<std::string, std::string> attributes,
                                           const std::map<std::string, std::string> &changes) {
    for (const auto &[k, v] : changes)
        if (v.empty())
            attributes.erase(k);
        else
            attributes.insert_or_assign(k, v);
    return attributes;
}

std::size_t attribute_bytes(const std::map<std::string, std::string> &attributes) {
    std::size_t n = 0;
    for (const auto &[k, v] : attributes)
        n += k.size() + v.size();
    return n;
}

std::optional<Beyond> beyond_bounds(const std::map<std::string, std::string> &attributes) {
    if (attributes.size() > kMostAttributes || attribute_bytes(attributes) > kMostAttributeBytes)
        return Beyond::Attributes;
    return std::nullopt;
}

std::optional<Beyond> beyond_bounds(const Publication &p) {
    if (p.sid.empty() || p.sid.size() > kLongestSid)
        return Beyond::Publications;
    return std::nullopt;
}

std::optional<Beyond> beyond_bounds(const Participant &p) {
    if (p.identity.empty() || p.identity.size() > kLongestIdentity)
        return Beyond::Identity;
    if (auto attributes = beyond_bounds(p.attributes))
        return attributes;
    if (p.publications.size() > kMostPublications)
        return Beyond::Publications;
    for (const auto &pub : p.publications)
        if (auto beyond = beyond_bounds(pub))
            return beyond;
    return std::nullopt;
}

std::string room_text(std::string_view text) {
    constexpr std::size_t kShown = 200;
    if (text.size() <= kShown)
        return std::string(text);
    std::size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "…";
}

Participant participant_of(const Json &message, const char *key) {
    return required(message, key, &participant_from, "participant");
}

Publication publication_of(const Json &message, const char *key) {
    return required(message, key, &publication_from, "publication");
}

std::vector<std::uint8_t> media(std::string_view sid, std::span<const std::uint8_t> sealed) {
    std::vector<std::uint8_t> out;
    out.reserve(1 + sid.size() + sealed.size());
    out.push_back(std::uint8_t(sid.size()));
    out.insert(out.end(), sid.begin(), sid.end());
    out.insert(out.end(), sealed.begin(), sealed.end());
    return out;
}

std::optional<Media> parse_media(std::span<const std::uint8_t> message) {
    if (message.empty() || message.size() < 1 + std::size_t(message[0]))
        return std::nullopt;
    const std::size_t n = message[0];
    return Media{std::string(reinterpret_cast<const char *>(message.data() + 1), n), message.subspan(1 + n)};
}

} // namespace wemb_room::wire
