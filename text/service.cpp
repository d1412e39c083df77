#include "text/service.hpp"

#include <limits>

#include "proto/rules/common.hpp"
#include "text/i18n.hpp"
#include "text/json_number.hpp"
#include "text/shown.hpp"

namespace wemb::service {

namespace {

using i18n::fill;
using i18n::tr;

template <class Json> const Json *member(const Json &object, const char *name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

template <class Json> std::optional<std::string> nonempty_text(const Json &object, const char *name) {
    const Json *value = member(object, name);
    if (value == nullptr || !value->is_string() || value->template get_ref<const std::string &>().empty()) {
        return std::nullopt;
    }
    return value->template get<std::string>();
}

template <class Json> bool truth(const Json &object, const char *name) {
    const Json *value = member(object, name);
    return value != nullptr && value->is_boolean() && value->template get<bool>();
}

struct Naming {
    const Service &service;
    std::optional<std::int64_t> reader;

    // A person's name, isolated from the sentence it goes into.
    std::optional<std::string> name_of(std::int64_t id) const {
        const auto found = service.names.find(id);
        return found == service.names.end() ? std::nullopt : std::optional(text::isolated(found->second));
    }

    // The one person of the record: "вас" for the reader.
    std::string person() const {
        if (!service.user) {
            return std::string(tr("участника"));
        }
        if (reader && *service.user == *reader) {
            return std::string(tr("вас"));
        }
        return name_of(*service.user).value_or(std::string(tr("участника")));
    }

    // The people of the record: their names when every one is known, else a count.
    std::string people() const {
        std::string joined;
        bool all = true;
        for (const std::int64_t id : service.users) {
            std::optional<std::string> text =
                reader && id == *reader ? std::optional(std::string(tr("вас"))) : name_of(id);
            if (!text) {
                all = false;
                break;
            }
            if (!joined.empty()) {
                joined += ", ";
            }
            joined += *text;
        }
        if (all && !service.users.empty()) {
            return joined;
        }
        if (service.users.size() == 1) {
            return std::string(tr("участника"));
        }
        return fill(tr("{count} участников"), {{"count", service.users.size()}});
    }

    // The new owner: "Вы" for the reader.
    std::string target() const {
        if (!service.user) {
            return std::string(tr("Участник"));
        }
        if (reader && *service.user == *reader) {
            return std::string(tr("Вы"));
        }
        return name_of(*service.user).value_or(std::string(tr("Участник")));
    }
};

} // namespace

template <class Json> std::optional<Service> parse(const Json &value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto type = nonempty_text(value, "type");
    if (!type) {
        return std::nullopt;
    }
    Service service;
    service.type = std::move(*type);
    if (const Json *call = member(value, "call"); call != nullptr && call->is_object()) {
        CallRecord record;
        record.video = truth(*call, "video");
        record.reason = nonempty_text(*call, "reason");
        if (const Json *duration = member(*call, "duration")) {
            if (const auto seconds =
                    json::unsigned_at_most(*duration, std::numeric_limits<std::uint32_t>::max())) {
                record.duration = static_cast<std::uint32_t>(*seconds);
            }
        }
        service.call = std::move(record);
    }
    service.title = nonempty_text(value, "title").value_or(std::string());
    if (const Json *users = member(value, "users"); users != nullptr && users->is_array()) {
        for (const Json &id : *users) {
            if (const auto read = json::number(id)) {
                service.users.push_back(*read);
            }
        }
    }
    if (const Json *user = member(value, "user")) {
        service.user = json::number(*user);
    }
    service.role = nonempty_text(value, "role");
    service.via = nonempty_text(value, "via");
    service.removed = truth(value, "removed");
    if (const Json *names = member(value, "names"); names != nullptr && names->is_object()) {
        for (auto it = names->begin(); it != names->end(); ++it) {
            const auto id = wemb_proto::rules::parse_decimal_id(it.key());
            if (id && it.value().is_string()) {
                service.names[*id] = it.value().template get<std::string>();
            }
        }
    }
    return service;
}

template std::optional<Service> parse(const nlohmann::json &);
template std::optional<Service> parse(const nlohmann::ordered_json &);

std::string CallRecord::title(bool outgoing) const {
    const std::string_view noun = video ? tr("видеозвонок") : tr("звонок");
    std::string_view adjective;
    if (!reason || *reason == "hangup") {
        adjective = outgoing ? tr("Исходящий") : tr("Входящий");
    } else if (*reason == "declined") {
        adjective = outgoing ? tr("Отменённый") : tr("Отклонённый");
    } else {
        adjective = outgoing ? tr("Отменённый") : tr("Пропущенный");
    }
    return std::string(adjective) + " " + std::string(noun);
}

std::string CallRecord::line(bool outgoing) const {
    std::string out = title(outgoing);
    if (!duration || (reason && *reason != "hangup")) {
        return out;
    }
    const std::uint64_t seconds = *duration;
    std::string talk;
    if (seconds < 60) {
        talk = fill(tr("{seconds} с"), {{"seconds", seconds}});
    } else {
        // Whole minutes, rounded.
        const std::uint64_t rounded = seconds + 30;
        const std::uint64_t minutes = rounded / 60 % 60;
        if (rounded < 3600) {
            talk = fill(tr("{minutes} мин"), {{"minutes", minutes}});
        } else if (minutes != 0) {
            talk = fill(tr("{hours} ч {minutes} мин"), {{"hours", rounded / 3600}, {"minutes", minutes}});
        } else {
            talk = fill(tr("{hours} ч"), {{"hours", rounded / 3600}});
        }
    }
    return out + " \u00B7 " + talk;
}

std::string describe(const Service &service, std::optional<std::string_view> sender_name,
                     std::int64_t sender_id, std::optional<std::int64_t> reader_id) {
    const bool mine = reader_id && *reader_id == sender_id;
    const std::string who = sender_name ? text::isolated(*sender_name) : std::string(tr("Участник"));
    const std::string title = text::isolated(service.title);
    const Naming naming{service, reader_id};
    const std::string_view type = service.type;
    // The reader's own wording, or everyone else's with the sender's name (both translated).
    auto say = [&](std::string_view own, std::string_view others,
                   std::initializer_list<i18n::Arg> args = {}) -> std::string {
        std::vector<i18n::Arg> all(args);
        all.emplace_back("who", i18n::Own{who});
        return i18n::fill(mine ? own : others, all);
    };

    if (type == "create") {
        return say(tr("Вы создали группу «{title}»"), tr("{who} создал(а) группу «{title}»"),
                   {{"title", i18n::Own{title}}});
    }
    if (type == "add") {
        const std::string people = naming.people();
        return say(tr("Вы добавили {a0}"), tr("{who} добавил(а) {a0}"), {{"a0", i18n::Own{people}}});
    }
    if (type == "remove") {
        const std::string person = naming.person();
        return say(tr("Вы исключили {a0}"), tr("{who} исключил(а) {a0}"), {{"a0", i18n::Own{person}}});
    }
    if (type == "leave") {
        return say(tr("Вы покинули группу"), tr("{who} покинул(а) группу"));
    }
    if (type == "join") {
        if (service.via == "link") {
            return say(tr("Вы присоединились к группе по ссылке"),
                       tr("{who} присоединился(-лась) к группе по ссылке"));
        }
        if (service.via == "request") {
            const std::string people = naming.people();
            return say(tr("Вы приняли в группу {a0}"), tr("{who} принял(а) в группу {a0}"),
                       {{"a0", i18n::Own{people}}});
        }
        return say(tr("Вы присоединились к группе"), tr("{who} присоединился(-лась) к группе"));
    }
    if (type == "role") {
        if (service.role == "owner") {
            const std::string target = naming.target();
            if (target == tr("Вы")) {
                return std::string(tr("Теперь вы владелец группы"));
            }
            return fill(tr("{target} теперь владелец группы"), {{"target", i18n::Own{target}}});
        }
        const std::string person = naming.person();
        if (service.role == "admin") {
            return say(tr("Вы назначили {person} администратором"),
                       tr("{who} назначил(а) {person} администратором"), {{"person", i18n::Own{person}}});
        }
        return say(tr("Вы сняли {person} с должности администратора"),
                   tr("{who} снял(а) {person} с должности администратора"), {{"person", i18n::Own{person}}});
    }
    if (type == "title") {
        return say(tr("Вы изменили название группы на «{title}»"),
                   tr("{who} изменил(а) название группы на «{title}»"), {{"title", i18n::Own{title}}});
    }
    if (type == "photo") {
        if (service.removed) {
            return say(tr("Вы удалили фото группы"), tr("{who} удалил(а) фото группы"));
        }
        return say(tr("Вы изменили фото группы"), tr("{who} изменил(а) фото группы"));
    }
    if (type == "pin") {
        return say(tr("Вы закрепили {what}"), tr("{who} закрепил(а) {what}"),
                   {{"what", i18n::Own{tr("сообщение")}}});
    }
    if (type == "video_chat") {
        return say(tr("Вы начали видеочат"), tr("{who} начал(а) видеочат"));
    }
    if (type == "video_chat_end") {
        return std::string(tr("Видеочат завершён"));
    }
    if (type == "call") {
        return service.call ? service.call->line(mine) : std::string(tr("Звонок"));
    }
    return std::string(tr("Изменение в группе"));
}

} // namespace wemb::service
