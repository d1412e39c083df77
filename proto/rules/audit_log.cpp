#include "proto/rules/audit_log.hpp"

#include <algorithm>
#include <charconv>

namespace wemb_proto::rules::audit {

namespace {

const google::protobuf::Value *payload_value(const v1::SpaceAuditEntry &entry, std::string_view key) {
    if (!entry.has_payload()) {
        return nullptr;
    }
    const auto &fields = entry.payload().fields();
    const auto found = fields.find(std::string(key));
    if (found == fields.end() || found->second.kind_case() == google::protobuf::Value::kNullValue ||
        found->second.kind_case() == google::protobuf::Value::KIND_NOT_SET) {
        return nullptr;
    }
    return &found->second;
}

bool present(const v1::SpaceAuditEntry &entry, std::string_view key) {
    return payload_value(entry, key) != nullptr;
}

} // namespace

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == ',' || text[at] == '\n' || text[at] == '\r') {
            std::string word = trim(text.substr(start, at - start));
            if (!word.empty()) {
                words.push_back(std::move(word));
            }
            start = at + 1;
        }
    }
    return words;
}

std::optional<std::int32_t> mention_limit(bool on, std::string_view typed) {
    if (!on) {
        return 0;
    }
    const std::string clean = trim(typed);
    std::string_view digits = clean;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        return digits.starts_with('-') ? 1 : 50;
    }
    if (error != std::errc{}) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(std::clamp<long long>(value, 1, 50));
}

std::expected<void, RuleError> check_automod(const v1::SpaceAutomodRequest &request) {
    if (request.max_mentions() < 0 || request.max_mentions() > 50) {
        return std::unexpected(RuleError{"Упоминаний — от 1 до 50."});
    }
    return {};
}

std::vector<std::string> stored_words(const v1::SpaceAutomodRequest &request) {
    std::vector<std::string> words;
    for (const auto &word : request.words()) {
        std::string clean = unicode_lower(trim(word));
        if (!clean.empty()) {
            words.push_back(std::move(clean));
        }
    }
    return words;
}

std::optional<v1::SpaceAuditRequest> next_audit_page(const v1::SpaceAuditRequest &asked,
                                                     const v1::SpaceAuditResult &page) {
    if (page.entries_size() < kPageSize) {
        return std::nullopt;
    }
    v1::SpaceAuditRequest next;
    next.set_space_id(asked.space_id());
    next.set_before_id(page.entries(page.entries_size() - 1).id());
    return next;
}

std::optional<std::string> payload_text(const v1::SpaceAuditEntry &entry, std::string_view key) {
    const auto *value = payload_value(entry, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    switch (value->kind_case()) {
    case google::protobuf::Value::kStringValue:
        return value->string_value();
    case google::protobuf::Value::kBoolValue:
        return value->bool_value() ? "true" : "false";
    case google::protobuf::Value::kNumberValue:
        if (const auto number = payload_number(*value)) {
            return std::to_string(*number);
        }
        return std::nullopt;
    default:
        return std::string();
    }
}

std::optional<std::int64_t> payload_id(const v1::SpaceAuditEntry &entry, std::string_view key) {
    const auto *value = payload_value(entry, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return payload_number(*value);
}

AuditLine audit_line(const v1::SpaceAuditEntry &entry) {
    const std::string_view action = entry.action();
    // The first key present decides; `with_id` lines name a role or section by the key's value.
    auto first = [&](std::initializer_list<std::pair<std::string_view, LineKind>> keys, LineKind otherwise,
                     bool with_id) {
        for (const auto &[key, kind] : keys) {
            if (present(entry, key)) {
                return AuditLine{kind, with_id ? payload_id(entry, key) : std::nullopt};
            }
        }
        return AuditLine{otherwise, std::nullopt};
    };
    if (action == "info") {
        return first({{"owner", LineKind::InfoOwner}, {"rules", LineKind::InfoRules}}, LineKind::InfoDetails,
                     false);
    }
    if (action == "roles") {
        return first({{"added", LineKind::RoleAdded},
                      {"removed", LineKind::RoleRemoved},
                      {"changed", LineKind::RoleChanged}},
                     LineKind::RolesOrdered, true);
    }
    if (action == "rights") {
        return {LineKind::Timeout, std::nullopt};
    }
    if (action == "member") {
        return first({{"roles", LineKind::MemberRoles}, {"admin", LineKind::MemberAdmin}},
                     LineKind::MemberNickname, false);
    }
    if (action == "members") {
        return first({{"banned", LineKind::MemberBanned}, {"unbanned", LineKind::MemberUnbanned}},
                     LineKind::MemberRemoved, false);
    }
    if (action == "automod") {
        if (entry.has_actor_id()) {
            return {LineKind::AutomodChanged, std::nullopt};
        }
        const auto reason = payload_text(entry, "reason").value_or("");
        if (reason == "words") {
            return {LineKind::StoppedWords, std::nullopt};
        }
        if (reason == "links") {
            return {LineKind::StoppedLinks, std::nullopt};
        }
        if (reason == "invites") {
            return {LineKind::StoppedInvites, std::nullopt};
        }
        if (reason == "mentions") {
            return {LineKind::StoppedMentions, std::nullopt};
        }
        return {LineKind::StoppedRules, std::nullopt};
    }
    if (action == "structure") {
        return first({{"added", LineKind::SectionAdded},
                      {"removed", LineKind::SectionRemoved},
                      {"permissions", LineKind::SectionPermissions},
                      {"changed", LineKind::SectionChanged}},
                     LineKind::SectionsOrdered, true);
    }
    if (action == "thread_locked") {
        return {LineKind::ThreadLocked, std::nullopt};
    }
    if (action == "thread_unlocked") {
        return {LineKind::ThreadUnlocked, std::nullopt};
    }
    if (action == "message_deleted") {
        return {LineKind::MessageDeleted, payload_id(entry, "section")};
    }
    return {LineKind::Other, std::nullopt};
}

} // namespace wemb_proto::rules::audit
