#pragma once

// The app view's files come from memory, never from the network: a request URL of the app origin
// becomes a path inside the package, and every answer carries the same security headers.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb_apps_sandbox {

// Bytes held once and shared by everyone who serves or keeps them; never changed.
using Bytes = std::shared_ptr<const std::string>;

// The app's files. Called on the window's thread while the host may hold the same package, so an
// implementation must be safe from any thread.
class Package {
public:
    virtual ~Package() = default;
    // The bytes under exactly `path` ("index.html", "js/app.js"), shared, not copied; null for none.
    virtual Bytes file(std::string_view path) const = 0;
};

// A package held in memory, path to bytes.
class MemoryPackage : public Package {
public:
    explicit MemoryPackage(std::vector<std::pair<std::string, std::string>> files);
    Bytes file(std::string_view path) const override;

private:
    std::vector<std::pair<std::string, Bytes>> files_;
};

// The virtual host of the app origin; the reserved .localhost domain never resolves to the network.
inline constexpr std::string_view kAppHost = "app.brask.localhost";
// The custom scheme, also accepted as "brask-app://localhost/".
inline constexpr std::string_view kScheme = "brask-app";
inline constexpr std::string_view kPolicy =
    "default-src 'none'; script-src 'self' 'unsafe-inline' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; media-src 'self' data: blob:; connect-src 'self'; "
    "frame-src 'none'; child-src 'none'; worker-src 'none'; form-action 'none'; base-uri 'none'";

// Where the app view starts: "brask-app://localhost/index.html". The web engine serves a custom scheme
// only under its own name, so the app origin is the scheme form; the https form of the app host is still
// accepted by package_path.
std::string index_url();

// The options of one app view, shared by its handlers.
struct Options {
    std::optional<std::string> script; // put into every HTML page
    std::shared_ptr<std::atomic<bool>> navigated = std::make_shared<std::atomic<bool>>(false);
};

// A stretch of shared bytes.
struct Piece {
    Bytes bytes;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::string_view view() const { return std::string_view(*bytes).substr(offset, size); }
};

struct Response {
    std::uint16_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    // The body in stretches, in order, each shared with the package or the server that made it.
    std::vector<Piece> body;
    std::size_t size() const;
    // The whole body as one text, copied.
    std::string text() const;
};

// The package path a request URL names, or none when it is refused (another origin, a bad escape,
// bytes that are not UTF-8, "." or ".." parts, a leading "/", a backslash, the reserved "_brask/").
std::optional<std::string> package_path(std::string_view url);

// The content type by the extension, from a short fixed table; none is never served.
std::optional<std::string_view> mime(std::string_view path);

// The page with the policy and the page script in front of its own content.
std::string with_head(std::string_view page, const std::optional<std::string> &script);

Response respond(std::uint16_t status, std::string_view content_type, std::string body);

// The answers of one app view. What it makes of its pages (their head with the page script, a page whose
// bytes needed mending) is made once and shared, like the package's files, by every answer: what a page
// asks for, however often at once, holds no copies of them. Used on one thread.
class Server {
public:
    Server(std::shared_ptr<const Package> package, Options options);
    Response serve(std::string_view method, std::string_view url);

private:
    std::shared_ptr<const Package> package_;
    Options options_;
    Bytes head_;
    std::map<std::string, Bytes, std::less<>> mended_;
};

// One answer of a server of its own.
Response serve(const Package &package, std::string_view method, std::string_view url, const Options &options);

} // namespace wemb_apps_sandbox
