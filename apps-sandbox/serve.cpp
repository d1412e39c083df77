#include "apps-sandbox/serve.hpp"

#include "base/hex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <array>

namespace wemb_apps_sandbox {

namespace {

// Strict: a "%" without two hexadecimal digits fails, "+" stays.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int hi = i + 1 < text.size() ? wemb_base::hex::value_of(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? wemb_base::hex::value_of(text[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// U+FEFF, then Unicode white space, at the start.
std::string_view without_lead(std::string_view page) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    while (page.starts_with(kBom))
        page.remove_prefix(kBom.size());
    while (!page.empty()) {
        const auto cp = wemb_base::utf8::next(page);
        if (!cp.valid || !wemb_base::is_white_space(cp.value))
            break;
        page.remove_prefix(cp.size);
    }
    return page;
}

// The head every page gets in front: the doctype, the policy and the page script.
std::string head_of(const std::optional<std::string> &script) {
    std::string out = "<!doctype html><meta http-equiv=\"Content-Security-Policy\" content=\"";
    out += kPolicy;
    out += "\">";
    if (script) {
        out += "<script>";
        std::string_view rest = *script;
        for (auto at = rest.find("</script"); at != std::string_view::npos; at = rest.find("</script")) {
            out += rest.substr(0, at);
            out += "<\\/script";
            rest.remove_prefix(at + 8);
        }
        out += rest;
        out += "</script>";
    }
    return out;
}

// What of a page follows the head: without its lead and its own doctype.
std::string_view page_of(std::string_view page) {
    page = without_lead(page);
    constexpr std::string_view kDoctype = "<!doctype";
    if (page.size() >= kDoctype.size() &&
        wemb_base::equal_ascii_nocase(page.substr(0, kDoctype.size()), kDoctype)) {
        if (const auto close = page.find('>'); close != std::string_view::npos)
            page.remove_prefix(close + 1);
    }
    return page;
}

Bytes shared(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

Piece whole(Bytes bytes) {
    const auto size = bytes->size();
    return Piece{std::move(bytes), 0, size};
}

Response answer(std::uint16_t status, std::string_view content_type, std::vector<Piece> body) {
    return Response{status,
                    {{"Content-Type", std::string(content_type)},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Cache-Control", "no-store"},
                     {"Content-Security-Policy", std::string(kPolicy)}},
                    std::move(body)};
}

} // namespace

MemoryPackage::MemoryPackage(std::vector<std::pair<std::string, std::string>> files) {
    for (auto &[name, bytes] : files)
        files_.emplace_back(std::move(name), std::make_shared<const std::string>(std::move(bytes)));
}

Bytes MemoryPackage::file(std::string_view path) const {
    for (const auto &[name, bytes] : files_)
        if (name == path)
            return bytes;
    return nullptr;
}

std::size_t Response::size() const {
    std::size_t n = 0;
    for (const auto &piece : body)
        n += piece.size;
    return n;
}

std::string Response::text() const {
    std::string out;
    out.reserve(size());
    for (const auto &piece : body)
        out += piece.view();
    return out;
}

std::string index_url() {
    return std::string(kScheme) + "://localhost/index.html";
}

std::optional<std::string> package_path(std::string_view url) {
    const std::array<std::string, 3> prefixes = {"https://" + std::string(kAppHost) + "/",
                                                 "http://" + std::string(kAppHost) + "/",
                                                 std::string(kScheme) + "://localhost/"};
    std::string_view rest;
    bool found = false;
    for (const auto &prefix : prefixes)
        if (url.starts_with(prefix)) {
            rest = url.substr(prefix.size());
            found = true;
            break;
        }
    if (!found)
        return std::nullopt;
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    if (rest.empty())
        return "index.html";
    auto path = percent_decoded(rest);
    if (!path || !wemb_base::utf8::valid(*path))
        return std::nullopt;
    std::string_view parts = *path;
    for (std::size_t start = 0;;) {
        const auto end = parts.find('/', start);
        const auto part =
            parts.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "." || part == "..")
            return std::nullopt;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (path->starts_with('/') || path->find('\\') != std::string::npos || path->starts_with("_brask/"))
        return std::nullopt;
    return path;
}

std::optional<std::string_view> mime(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == path.size())
        return std::nullopt;
    const auto ext = wemb_base::ascii_lower(path.substr(dot + 1));
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"json", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"wasm", "application/wasm"},
        {"mp3", "audio/mpeg"},
        {"ogg", "audio/ogg"},
        {"woff2", "font/woff2"},
    };
    for (const auto &[name, type] : kTypes)
        if (name == ext)
            return type;
    return std::nullopt;
}

std::string with_head(std::string_view page, const std::optional<std::string> &script) {
    return head_of(script) + std::string(page_of(page));
}

Response respond(std::uint16_t status, std::string_view content_type, std::string body) {
    return answer(status, content_type,
                  body.empty() ? std::vector<Piece>{} : std::vector<Piece>{whole(shared(std::move(body)))});
}

Server::Server(std::shared_ptr<const Package> package, Options options)
    : package_(std::move(package)), options_(std::move(options)) {}

Response Server::serve(std::string_view method, std::string_view url) {
    if (method != "GET")
        return respond(403, "text/plain", {});
    const auto path = package_path(url);
    if (!path)
        return respond(404, "text/plain", {});
    const auto type = mime(*path);
    auto bytes = package_->file(*path);
    if (!type || !bytes)
        return respond(404, "text/plain", {});
    if (!type->starts_with("text/html"))
        return answer(200, *type, {whole(std::move(bytes))});
    if (!head_)
        head_ = shared(head_of(options_.script));
    // A page read as UTF-8 with U+FFFD in place of each invalid sequence: its own bytes when they are
    // valid, else the mended bytes, made once.
    if (!wemb_base::utf8::valid(*bytes)) {
        auto &mended = mended_[*path];
        if (!mended)
            mended = shared(wemb_base::utf8::replace_invalid(*bytes));
        bytes = mended;
    }
    const auto page = page_of(*bytes);
    return answer(
        200, *type,
        {whole(head_), Piece{bytes, static_cast<std::size_t>(page.data() - bytes->data()), page.size()}});
}

Response serve(const Package &package, std::string_view method, std::string_view url,
               const Options &options) {
    // The package is only borrowed for the one answer.
    return Server(std::shared_ptr<const Package>(std::shared_ptr<const Package>(), &package), options)
        .serve(method, url);
}

} // namespace wemb_apps_sandbox
