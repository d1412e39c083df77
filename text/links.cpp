/*
 * Decides whether an address is one of the product's own links and takes the code or name out of
 * it. parse checks the host, cuts the path into pieces and accepts exactly two, with is_code and
 * is_name judging the second.
 */
#include "text/links.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"
#include "proto/rules/invites.hpp"
#include "text/url.hpp"

namespace wemb::links {

bool is_code(std::string_view text) {
    return wemb_proto::rules::invites::is_invite_code(text);
}

bool is_name(std::string_view text) {
    return text.size() >= 5 && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

std::optional<Target> parse(std::string_view address) {
    const auto url = url::parse(wemb_base::trim(address));
    if (!url || url->host.empty()) {
        return std::nullopt;
    }
    const std::string host = wemb_base::ascii_lower(url->host);
    if (std::find(kHosts.begin(), kHosts.end(), host) == kHosts.end() || !url->path.starts_with('/')) {
        return std::nullopt;
    }
    std::vector<std::string_view> pieces;
    const std::string_view path = std::string_view(url->path).substr(1);
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        // Empty pieces are dropped, so "/c//My_Group/" still gives "c" and "My_Group".
        if (slash > start) {
            pieces.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    // The code keeps its letter case, unlike a community name.
    if (pieces[0] == "join" && is_code(pieces[1])) {
        return Invite{std::string(pieces[1])};
    }
    if (pieces[0] == "c") {
        // Lower-cased before the check, since is_name refuses capitals: "My_Group" passes as
        // "my_group".
        std::string name = wemb_base::ascii_lower(pieces[1]);
        if (is_name(name)) {
            return Community{std::move(name)};
        }
    }
    return std::nullopt;
}

} // namespace wemb::links
