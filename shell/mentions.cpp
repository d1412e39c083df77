#include "shell/mentions.hpp"

#include "model/store_text.hpp"
#include "text/mentions.hpp"

namespace wemb::shell {

std::vector<store::Mention> mentions_in(const std::string &text, const std::vector<Picked> &picked) {
    std::vector<wemb::mentions::Pick> picks;
    picks.reserve(picked.size());
    for (const auto &[name, id] : picked)
        picks.emplace_back(store::utf8(name), id);
    std::vector<store::Mention> out;
    for (const auto &m : wemb::mentions::find(text, picks)) {
        store::Mention mention;
        mention.role = m.has_role_id();
        mention.id = mention.role ? m.role_id() : m.user_id();
        mention.offset = m.offset();
        mention.length = m.length();
        out.push_back(mention);
    }
    return out;
}

} // namespace wemb::shell
