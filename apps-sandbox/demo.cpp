#include "apps-sandbox/demo.hpp"

#include "apps-sandbox/embedded.hpp"
#include "apps-sandbox/json.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "text/i18n.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

namespace wemb::apps::demo {

namespace {

using wemb::apps::member;
using wemb::i18n::tr;
constexpr auto integer = wemb::apps::signed_integer;

constexpr std::uint64_t kValueBytes = 16'384;
constexpr std::uint64_t kLogValueBytes = 4'096;
constexpr std::uint64_t kPrivateBytes = 262'144;
constexpr std::size_t kLogEntries = 10'000;
constexpr std::size_t kCounterKeys = 1'000;
constexpr std::int64_t kAmount = 1'000'000;
// Each store's part of a snapshot, as the private items are held: the whole text at most this.
constexpr std::uint64_t kStoreBytes = 262'144;
// The change records kept for readers, by number and by text; a reader further behind resets.
constexpr std::size_t kHistoryRecords = 1'000;
constexpr std::uint64_t kHistoryBytes = 1'048'576;
// Write ids remembered for a repeated write.
constexpr std::size_t kWriteIds = 1'000;
constexpr std::uint64_t kEmptyLog = std::string_view(R"({"type":"log","entries":[]})").size();
constexpr std::uint64_t kEmptyCounter =
    std::string_view(R"({"type":"counter","totals":{},"mine":{}})").size();

std::unexpected<Refusal> refuse(std::string_view text, std::string_view code) {
    return std::unexpected(Refusal{std::string(tr(text)), std::string(code)});
}

bool has(const Json &object, std::string_view key) {
    return object.is_object() && object.contains(key);
}

std::string_view kind_for(std::string_view op) {
    if (op == "slot.set" || op == "slot.clear")
        return "slot";
    if (op == "log.append" || op == "log.retract")
        return "log";
    if (op == "doc.set")
        return "doc";
    if (op == "counter.add")
        return "counter";
    return {};
}

// The effect of one operation: the result and the change record without "seq" and "store".
struct Applied {
    Json result;
    Json change;
};

std::int64_t seq_of(const Json &record) {
    return integer(member(record, "seq")).value_or(0);
}

// The parts of a snapshot, one per kind of store.
Json entry_of(const LogEntry &e) {
    return Json{
        {"entry", e.id}, {"user", e.user}, {"value", e.value}, {"at", e.at}, {"retracted", e.retracted}};
}
// An entry's bytes in its log's part, with the comma before it.
std::uint64_t entry_bytes(const LogEntry &e) {
    return size(entry_of(e)) + 1;
}
Json log_part(const std::vector<LogEntry> *entries) {
    Json out = Json::array();
    if (entries)
        for (const auto &e : *entries)
            out.push_back(entry_of(e));
    return Json{{"type", "log"}, {"entries", std::move(out)}};
}
Json slot_part(const std::map<std::string, Json> *slots) {
    Json out = Json::object();
    if (slots)
        for (const auto &[user, value] : *slots)
            out[user] = value;
    return Json{{"type", "slot"}, {"slots", std::move(out)}};
}
Json doc_part(const std::pair<Json, std::int64_t> *doc) {
    return Json{{"type", "doc"}, {"value", doc ? doc->first : Json()}, {"version", doc ? doc->second : 0}};
}
Json counter_part(const std::map<std::string, std::map<std::string, std::int64_t>> *counters) {
    Json totals = Json::object();
    Json mine = Json::object();
    if (counters)
        for (const auto &[counter, amounts] : *counters) {
            std::int64_t total = 0;
            for (const auto &[user, amount] : amounts)
                total += amount;
            totals[counter] = total;
            if (const auto own = amounts.find(std::string(kSelf)); own != amounts.end())
                mine[counter] = own->second;
        }
    return Json{{"type", "counter"}, {"totals", std::move(totals)}, {"mine", std::move(mine)}};
}

template <class Map> const typename Map::mapped_type *found_in(const Map &map, const std::string &key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// A counter key's bytes in its storage's part: its total, and the own amount when there is one.
std::uint64_t counter_bytes(const std::string &key, std::int64_t total, std::int64_t mine) {
    const auto piece = [&](std::int64_t amount) {
        return size(Json(key)) + std::to_string(amount).size() + 2;
    };
    return piece(total) + (mine != 0 ? piece(mine) : 0);
}

// Counts the logs' and counters' bytes again when the context was changed from outside since the last
// count.
void count_stores(Context &c) {
    if (c.counted == c.seq)
        return;
    c.bytes.clear();
    for (const auto &[name, entries] : c.logs) {
        std::uint64_t bytes = kEmptyLog;
        for (const auto &e : entries)
            bytes += entry_bytes(e);
        c.bytes[name] = bytes;
    }
    for (const auto &[name, counters] : c.counters)
        c.bytes[name] = size(counter_part(&counters));
    c.counted = c.seq;
}

} // namespace

void Context::record(Json change) {
    history_bytes += size(change);
    changes.push_back(std::move(change));
    while (changes.size() > 1 && (changes.size() > kHistoryRecords || history_bytes > kHistoryBytes)) {
        history_bytes -= std::min(history_bytes, size(changes.front()));
        dropped = std::max(dropped, seq_of(changes.front()));
        changes.pop_front();
    }
}

std::int64_t now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : seconds;
}

std::uint64_t size(const Json &value) {
    try {
        return value.dump().size();
    } catch (const Json::exception &) {
        return std::numeric_limits<std::uint64_t>::max();
    }
}

DemoApps::DemoApps(std::string_view manifest_text) : manifest_(Json::parse(manifest_text, nullptr, false)) {
    if (manifest_.is_discarded())
        manifest_ = Json();
    const auto &stores = member(manifest_, "stores");
    if (!stores.is_object())
        return;
    for (const auto &[name, declaration] : stores.items()) {
        Store store;
        const auto &type = member(declaration, "type");
        store.kind = type.is_string() ? type.get<std::string>() : std::string();
        store.per_user_limit = integer(member(declaration, "per_user_limit"));
        stores_.emplace_back(name, std::move(store));
    }
}

void DemoApps::open(const std::string &key) {
    contexts_.try_emplace(key);
}

std::expected<Context *, Refusal> DemoApps::context(const std::string &key) {
    const auto it = contexts_.find(key);
    if (it == contexts_.end())
        return refuse("Приложение недоступно.", "not_found");
    return &it->second;
}

std::expected<Json, Refusal> DemoApps::snapshot(const std::string &key) {
    auto found = context(key);
    if (!found)
        return std::unexpected(found.error());
    const Context &c = **found;
    Json stores = Json::object();
    for (const auto &[name, store] : stores_) {
        if (store.kind == "log")
            stores[name] = log_part(found_in(c.logs, name));
        else if (store.kind == "doc")
            stores[name] = doc_part(found_in(c.docs, name));
        else if (store.kind == "slot")
            stores[name] = slot_part(found_in(c.slots, name));
        else if (store.kind == "counter")
            stores[name] = counter_part(found_in(c.counters, name));
    }
    return Json{{"seq", c.seq}, {"private", c.private_items}, {"stores", std::move(stores)}};
}

std::expected<Json, Refusal> DemoApps::write(const std::string &key, const Json &params) {
    auto found = context(key);
    if (!found)
        return std::unexpected(found.error());
    Context &c = **found;
    const auto &op_value = member(params, "op");
    const std::string op = op_value.is_string() ? op_value.get<std::string>() : std::string();
    if (op == "private.set") {
        const auto &items = member(params, "items");
        if (!items.is_object())
            return refuse("Нужен объект items.", "unsupported");
        for (const auto &[k, v] : items.items())
            if (!v.is_string())
                return refuse("В localStorage только строки.", "unsupported");
        if (size(items) > kPrivateBytes)
            return refuse("Хранилище приложения заполнено.", "too_large");
        c.private_items = items;
        return Json{{"ok", true}};
    }
    const auto &write_id = member(params, "write_id");
    if (!write_id.is_string() || !wemb_base::is_uuid_text(write_id.get_ref<const std::string &>()))
        return refuse("Нужен write_id (UUID).", "unsupported");
    const auto id = wemb_base::ascii_lower(write_id.get_ref<const std::string &>());
    if (const auto seen = c.write_ids.find(id); seen != c.write_ids.end())
        return seen->second;
    const auto needed = kind_for(op);
    if (needed.empty())
        return refuse("Неизвестная операция.", "unsupported");
    const auto &store_value = member(params, "store");
    if (!store_value.is_string())
        return refuse("Не указано хранилище.", "unsupported");
    const auto &name = store_value.get_ref<const std::string &>();
    const Store *store = nullptr;
    for (const auto &[declared, s] : stores_)
        if (declared == name)
            store = &s;
    if (!store)
        return refuse("Такого хранилища нет в манифесте.", "unsupported");
    if (store->kind != needed)
        return refuse("Операция не подходит к типу хранилища.", "unsupported");

    count_stores(c);
    const std::int64_t n = c.seq + 1;
    const std::string self(kSelf);
    const auto &value = member(params, "value");
    Applied applied;
    if (op == "slot.set" || op == "doc.set" || op == "log.append") {
        if (!has(params, "value"))
            return refuse("Не указано значение.", "unsupported");
    }
    if (op == "slot.set") {
        if (size(value) > kValueBytes)
            return refuse("Значение больше 16 КиБ.", "too_large");
        std::map<std::string, Json> slots;
        if (const auto *had = found_in(c.slots, name))
            slots = *had;
        slots[self] = value;
        if (size(slot_part(&slots)) > kStoreBytes)
            return refuse("Хранилище приложения заполнено.", "too_large");
        c.slots[name] = std::move(slots);
        applied = {Json{}, Json{{"op", "slot"}, {"user", self}, {"value", value}}};
    } else if (op == "slot.clear") {
        if (const auto it = c.slots.find(name); it != c.slots.end())
            it->second.erase(self);
        applied = {Json{}, Json{{"op", "slot"}, {"user", self}, {"value", nullptr}}};
    } else if (op == "log.append") {
        if (size(value) > kLogValueBytes)
            return refuse("Запись журнала больше 4 КиБ.", "too_large");
        auto &log = c.logs[name];
        if (log.size() >= kLogEntries)
            return refuse("Хранилище приложения заполнено.", "too_large");
        const auto at = now();
        LogEntry entry{n, self, value, at, false};
        const auto bytes = entry_bytes(entry);
        auto &used = c.bytes.try_emplace(name, kEmptyLog).first->second;
        if (used + bytes > kStoreBytes)
            return refuse("Хранилище приложения заполнено.", "too_large");
        used += bytes;
        log.push_back(std::move(entry));
        applied = {Json{{"entry", n}, {"at", at}},
                   Json{{"op", "log"}, {"entry", n}, {"user", self}, {"value", value}, {"at", at}}};
    } else if (op == "log.retract") {
        const auto entry = integer(member(params, "entry"));
        if (!entry)
            return refuse("Не указана запись.", "unsupported");
        const auto log = c.logs.find(name);
        LogEntry *target = nullptr;
        if (log != c.logs.end())
            for (auto &e : log->second)
                if (e.id == *entry)
                    target = &e;
        if (!target)
            return refuse("Записи нет.", "not_found");
        if (target->user != self)
            return refuse("Убрать можно только свою запись.", "forbidden");
        auto &used = c.bytes.try_emplace(name, kEmptyLog).first->second;
        used -= std::min(used, entry_bytes(*target));
        target->retracted = true;
        target->value = nullptr;
        used += entry_bytes(*target);
        applied = {Json{}, Json{{"op", "retract"}, {"entry", *entry}}};
    } else if (op == "doc.set") {
        if (size(value) > kValueBytes)
            return refuse("Значение больше 16 КиБ.", "too_large");
        const auto doc = c.docs.find(name);
        const std::int64_t current = doc == c.docs.end() ? 0 : doc->second.second;
        const std::int64_t given = integer(member(params, "version")).value_or(0);
        if (given != current)
            return std::unexpected(Refusal{
                wemb::i18n::fill(tr("Документ уже изменён: версия {current}."), {{"current", current}}),
                "conflict"});
        c.docs[name] = {value, current + 1};
        applied = {Json{{"version", current + 1}},
                   Json{{"op", "doc"}, {"value", value}, {"version", current + 1}, {"by", self}}};
    } else {
        const auto &counter_key = member(params, "key");
        if (!counter_key.is_string() || counter_key.get_ref<const std::string &>().empty() ||
            wemb_base::utf8::length(counter_key.get_ref<const std::string &>()) > 64 ||
            !wemb_base::utf8::valid(counter_key.get_ref<const std::string &>()))
            return refuse("Нужен ключ счётчика до 64 символов.", "unsupported");
        const auto amount = integer(member(params, "amount"));
        if (!amount || *amount == 0 || *amount > kAmount || *amount < -kAmount)
            return refuse("Нужно ненулевое число до миллиона.", "unsupported");
        const auto &ck = counter_key.get_ref<const std::string &>();
        const auto storage_it = c.counters.find(name);
        const std::map<std::string, std::int64_t> *own_key = nullptr;
        std::size_t keys = 0;
        if (storage_it != c.counters.end()) {
            keys = storage_it->second.size();
            if (const auto k = storage_it->second.find(ck); k != storage_it->second.end())
                own_key = &k->second;
        }
        const auto own =
            own_key ? own_key->find(self) : std::map<std::string, std::int64_t>::const_iterator{};
        const bool has_own = own_key && own != own_key->end();
        if (!has_own && keys >= kCounterKeys)
            return refuse("Хранилище приложения заполнено.", "too_large");
        const std::int64_t before = has_own ? own->second : 0;
        std::int64_t mine = 0;
        if (__builtin_add_overflow(before, *amount, &mine))
            return refuse("Слишком большое число.", "unsupported");
        if (const auto limit = store->per_user_limit;
            limit && (*limit < 0 || mine > *limit || mine < -*limit))
            return std::unexpected(Refusal{wemb::i18n::fill(tr("Можно не больше {limit} от одного человека."),
                                                            {{"limit", *store->per_user_limit}}),
                                           "forbidden"});
        // The key's total must fit as well, or the snapshot's sum would overflow later.
        std::int64_t total = mine;
        std::int64_t total_before = before;
        bool others = false;
        if (own_key)
            for (const auto &[user, a] : *own_key)
                if (user != self) {
                    others = true;
                    total_before += a;
                    if (__builtin_add_overflow(total, a, &total))
                        return refuse("Слишком большое число.", "unsupported");
                }
        auto &used = c.bytes.try_emplace(name, kEmptyCounter).first->second;
        const std::uint64_t was = own_key ? counter_bytes(ck, total_before, before) : 0;
        const std::uint64_t will = mine != 0 || others ? counter_bytes(ck, total, mine) : 0;
        if (used - std::min(used, was) + will > kStoreBytes)
            return refuse("Хранилище приложения заполнено.", "too_large");
        used = used - std::min(used, was) + will;
        auto &storage = c.counters[name];
        auto &amounts = storage[ck];
        if (mine == 0)
            amounts.erase(self);
        else
            amounts[self] = mine;
        if (amounts.empty())
            storage.erase(ck);
        applied = {Json{{"total", total}, {"mine", mine}},
                   Json{{"op", "counter"}, {"key", ck}, {"total", total}, {"user", self}, {"mine", mine}}};
    }
    c.seq = n;
    c.counted = n;
    applied.change["seq"] = n;
    applied.change["store"] = name;
    c.record(std::move(applied.change));
    Json result = applied.result.is_object() ? applied.result : Json::object();
    result["seq"] = n;
    c.write_ids[id] = result;
    c.write_order.push_back(id);
    while (c.write_order.size() > kWriteIds) {
        c.write_ids.erase(c.write_order.front());
        c.write_order.pop_front();
    }
    return result;
}

std::vector<Json> DemoApps::changes(const std::string &key, std::int64_t after) const {
    const auto it = contexts_.find(key);
    if (it == contexts_.end())
        return {};
    const Context &c = it->second;
    if (c.dropped > 0 && after < c.dropped)
        return {Json{{"seq", c.seq}, {"op", "reset"}}};
    // Records are in the order of their numbers.
    const auto first = std::partition_point(c.changes.begin(), c.changes.end(),
                                            [after](const Json &record) { return seq_of(record) <= after; });
    return std::vector<Json>(first, c.changes.end());
}

std::vector<std::pair<std::string, std::string>> DemoApps::files() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[path, bytes] : wemb_apps_sandbox::embedded::builtin_files())
        out.emplace_back(std::string(path), std::string(bytes));
    return out;
}

} // namespace wemb::apps::demo
