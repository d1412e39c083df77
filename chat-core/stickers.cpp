#include "chat-core/stickers.hpp"

#include "proto/rules/common.hpp"
#include "proto/rules/sticker_ops.hpp"

#include <algorithm>

namespace wemb_core::stickers {

namespace {

namespace asio = boost::asio;
namespace rules = wemb_proto::rules::stickers;
using Failed = std::unexpected<std::string>;

constexpr std::string_view kNoConnection = "Нет соединения";
constexpr std::string_view kSaveFailed = "Не удалось сохранить стикер";

// The request is built only once the size and the path passed their checks.
asio::awaitable<std::expected<std::string, std::string>>
put(const MediaEndpoint &endpoint, const wemb_proto::v1::StickerUploadResult &place, std::string png) {
    auto request = rules::upload_request(place, png.size(), endpoint.base);
    if (!request)
        co_return Failed(request.error().text);
    wemb_http::HttpRequest http_request;
    http_request.url = std::move(request->url);
    http_request.method = wemb_http::Method::Put;
    http_request.content_type = std::string(request->content_type);
    http_request.body = std::move(png);
    auto reply = co_await endpoint.http->send(std::move(http_request));
    if (!reply)
        co_return Failed(std::string(rules::kUploadFailed));
    auto file = rules::upload_reply(reply->status, reply->body);
    if (!file)
        co_return Failed(file.error().text);
    co_return std::move(*file);
}

asio::awaitable<std::expected<std::string, std::string>>
keep_in_demo(const std::shared_ptr<wemb_net::demo::Link> &demo,
             const wemb_proto::v1::StickerUploadResult &place, std::string png) {
    if (auto checked = rules::check_upload(place, png.size()); !checked)
        co_return Failed(checked.error().text);
    co_return co_await demo->keep_sticker(place.path(), std::move(png));
}

} // namespace

asio::awaitable<std::expected<std::string, std::string>> make(wemb_net::client::ChatClient chat,
                                                              PictureStore store, std::string png,
                                                              std::vector<std::string> emoji, Target target) {
    using wemb_net::error::RequestError;
    if (auto checked = rules::check_emoji(emoji); !checked)
        co_return Failed(std::move(checked.error().text));
    if (auto *endpoint = std::get_if<MediaEndpoint>(&store); endpoint && !endpoint->http)
        co_return Failed(std::string(rules::kUploadFailed));
    if (auto *demo = std::get_if<std::shared_ptr<wemb_net::demo::Link>>(&store); demo && !*demo)
        co_return Failed(std::string(rules::kUploadFailed));

    wemb_net::wire::Op begin;
    *begin.mutable_sticker_upload_begin() = rules::empty_request();
    auto begun = co_await chat.request(std::move(begin));
    if (!begun)
        co_return Failed(std::string(begun.error().is<RequestError::NotConnected>() ? kNoConnection
                                                                                    : rules::kUploadFailed));
    if (!*begun || !(*begun)->has_sticker_upload_begin())
        co_return Failed(std::string(rules::kUploadFailed));
    const auto place = (*begun)->sticker_upload_begin();

    // Either way the size and the path are checked before anything is stored.
    std::expected<std::string, std::string> stored;
    if (auto *endpoint = std::get_if<MediaEndpoint>(&store))
        stored = co_await put(*endpoint, place, std::move(png));
    else
        stored = co_await keep_in_demo(std::get<std::shared_ptr<wemb_net::demo::Link>>(store), place,
                                       std::move(png));
    if (!stored)
        co_return Failed(std::move(stored.error()));
    const std::string file = std::move(*stored);

    wemb_net::wire::Op save;
    const bool new_set = std::holds_alternative<NewSet>(target);
    auto request = new_set ? rules::set_create_request(std::get<NewSet>(target).title, file, emoji)
                           : rules::add_request(std::get<OwnSet>(target).set, file, emoji);
    if (!request)
        co_return Failed(request.error().text);
    if (new_set)
        *save.mutable_sticker_set_create() = std::move(*request);
    else
        *save.mutable_sticker_add() = std::move(*request);
    auto saved = co_await chat.request(std::move(save));
    if (!saved) {
        if (saved.error().is<RequestError::NotConnected>())
            co_return Failed(std::string(kNoConnection));
        const auto *refusal = saved.error().server();
        co_return Failed(refusal && !refusal->message().empty() ? refusal->message()
                                                                : std::string(kSaveFailed));
    }
    if (!*saved)
        co_return Failed(std::string(kSaveFailed));
    const auto &answer = **saved;
    if (new_set ? !answer.has_sticker_set_create() : !answer.has_sticker_add())
        co_return Failed(std::string(kSaveFailed));
    co_return new_set ? answer.sticker_set_create().title() : answer.sticker_add().title();
}

} // namespace wemb_core::stickers
