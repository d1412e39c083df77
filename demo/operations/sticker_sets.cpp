#include "demo/assets.hpp"

#include "base/hex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "demo/operations/message_family.hpp"

#include <google/protobuf/struct.pb.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace wemb_demo::operations::sticker_sets {

namespace {

using Fields = google::protobuf::Map<std::string, google::protobuf::Value>;

constexpr std::size_t kTitleLimit = 64;
constexpr std::size_t kMaxEmoji = 3;
constexpr int kSetLimit = 120;
constexpr std::int32_t kOwnSetsLimit = 50;
constexpr std::size_t kFavoritesLimit = 5;
constexpr std::int32_t kUploadSide = 512;
constexpr std::string_view kNoSet = "Набор не найден.";

std::string text(const Fields &fields, const std::string &key) {
    auto it = fields.find(key);
    return it != fields.end() && it->second.kind_case() == google::protobuf::Value::kStringValue
               ? it->second.string_value()
               : std::string();
}

bool flag(const Fields &fields, const std::string &key) {
    auto it = fields.find(key);
    return it != fields.end() && it->second.kind_case() == google::protobuf::Value::kBoolValue &&
           it->second.bool_value();
}

// One sticker of a request: its file and one to three emoji; nothing when either is missing.
std::optional<v1::StickerItem> made_item(const Fields &fields, std::uint64_t index) {
    const std::string file = text(fields, "file");
    v1::StickerItem item;
    if (auto it = fields.find("emoji");
        it != fields.end() && it->second.kind_case() == google::protobuf::Value::kListValue)
        for (const auto &value : it->second.list_value().values())
            if (value.kind_case() == google::protobuf::Value::kStringValue)
                item.add_emoji(value.string_value());
    const auto emoji = static_cast<std::size_t>(item.emoji_size());
    if (file.empty() || emoji == 0 || emoji > kMaxEmoji)
        return std::nullopt;
    item.set_id(std::to_string(index));
    item.set_file(file);
    return item;
}

bool in_library(const State &state, std::string_view set) {
    return std::find(state.sticker_library.begin(), state.sticker_library.end(), set) !=
           state.sticker_library.end();
}

const v1::StickerSetResult *stored(const State &state, std::string_view name) {
    auto it = std::find_if(state.sticker_sets.begin(), state.sticker_sets.end(),
                           [&](const v1::StickerSetResult &s) { return s.set() == name; });
    return it == state.sticker_sets.end() ? nullptr : &*it;
}
v1::StickerSetResult *stored(State &state, std::string_view name) {
    return const_cast<v1::StickerSetResult *>(stored(std::as_const(state), name));
}

v1::StickerLibraryResult library(const State &state) {
    v1::StickerLibraryResult result;
    for (const auto &name : state.sticker_library) {
        if (name == stickers::kMadeSet)
            *result.add_sets() = stickers::made_set(true, state.say(stickers::kMadeTitle));
        else if (const auto *set = stored(state, name))
            *result.add_sets() = *set;
    }
    for (const auto &[set, id] : state.sticker_favorites) {
        auto made = stickers::made(set, id);
        if (!made)
            continue;
        auto *favorite = result.add_favorites();
        favorite->set_set(set);
        favorite->set_id(id);
        favorite->add_emoji(made->emoji);
        favorite->set_file(made->file);
    }
    return result;
}

Outcome upload_begin(State &state) {
    const Id id = state.next_id();
    v1::Response r;
    auto *result = r.mutable_sticker_upload_begin();
    result->set_token(wemb_base::hex::of_number(static_cast<std::uint64_t>(id), 32));
    result->set_path(std::string(stickers::kUploadPrefix) + result->token());
    result->set_max_bytes(stickers::kUploadBytes);
    result->set_side(kUploadSide);
    return Outcome::of(std::move(r));
}

Outcome create(State &state, const Fields &fields) {
    const std::string title(wemb_base::trim(text(fields, "title")));
    const std::size_t length = wemb_base::utf8::length(title);
    if (length == 0 || length > kTitleLimit)
        return error(400, "Название — от 1 до 64 символов.");
    std::optional<v1::StickerItem> first;
    if (auto it = fields.find("stickers"); it != fields.end() &&
                                           it->second.kind_case() == google::protobuf::Value::kListValue &&
                                           !it->second.list_value().values().empty()) {
        const auto &value = it->second.list_value().values(0);
        // Only the first sticker is taken; the others are added one by one later.
        if (value.kind_case() == google::protobuf::Value::kStructValue)
            first = made_item(value.struct_value().fields(), 1);
    }
    if (!first)
        return error(400, "Нужен хотя бы один стикер.");

    v1::StickerSetResult set;
    set.set_set("set_" + std::to_string(state.next_id()));
    set.set_title(title);
    set.set_mine(true);
    set.set_cover(first->file());
    set.set_added(true);
    set.set_archived(false);
    *set.add_stickers() = std::move(*first);
    state.sticker_library.insert(state.sticker_library.begin(), set.set());
    state.sticker_sets.push_back(set);
    v1::Response r;
    *r.mutable_sticker_set_create() = std::move(set);
    return Outcome::of(std::move(r));
}

Outcome get(State &state, const Fields &fields) {
    const std::string name = text(fields, "set");
    v1::Response r;
    if (const auto *set = stored(state, name))
        *r.mutable_sticker_set() = *set;
    else if (name == stickers::kMadeSet)
        *r.mutable_sticker_set() =
            stickers::made_set(in_library(state, stickers::kMadeSet), state.say(stickers::kMadeTitle));
    else
        return missing(std::string(kNoSet));
    return Outcome::of(std::move(r));
}

Outcome add(State &state, const Fields &fields) {
    auto *set = stored(state, text(fields, "set"));
    if (!set)
        return missing(std::string(kNoSet));
    if (set->stickers_size() >= kSetLimit)
        return error(429, "В наборе уже 120 стикеров.");
    auto item = made_item(fields, static_cast<std::uint64_t>(set->stickers_size()) + 1);
    if (!item)
        return error(400, "У стикера — от 1 до 3 эмодзи.");
    *set->add_stickers() = std::move(*item);
    v1::Response r;
    *r.mutable_sticker_add() = *set;
    return Outcome::of(std::move(r));
}

Outcome mine(const State &state) {
    v1::Response r;
    auto *result = r.mutable_sticker_sets_mine();
    for (const auto &set : state.sticker_sets)
        *result->add_sets() = set;
    result->set_limit(kOwnSetsLimit);
    return Outcome::of(std::move(r));
}

Outcome library_add(State &state, const Fields &fields) {
    if (text(fields, "set") != stickers::kMadeSet)
        return missing(std::string(kNoSet));
    if (!in_library(state, stickers::kMadeSet))
        state.sticker_library.insert(state.sticker_library.begin(), std::string(stickers::kMadeSet));
    v1::Response r;
    *r.mutable_sticker_library_add() = stickers::made_set(true, state.say(stickers::kMadeTitle));
    return Outcome::of(std::move(r));
}

Outcome library_remove(State &state, const Fields &fields) {
    std::erase(state.sticker_library, text(fields, "set"));
    v1::Response r;
    r.mutable_sticker_library_remove()->set_done(true);
    return Outcome::of(std::move(r));
}

Outcome favorite(State &state, const Fields &fields) {
    const std::string sticker = text(fields, "sticker");
    if (!stickers::made(stickers::kMadeSet, sticker))
        return missing("Стикер не найден.");
    const std::pair<std::string, std::string> pair{std::string(stickers::kMadeSet), sticker};
    std::erase(state.sticker_favorites, pair);
    if (flag(fields, "on")) {
        state.sticker_favorites.insert(state.sticker_favorites.begin(), pair);
        if (state.sticker_favorites.size() > kFavoritesLimit)
            state.sticker_favorites.resize(kFavoritesLimit);
    }
    v1::Response r;
    *r.mutable_sticker_favorite() = library(state);
    return Outcome::of(std::move(r));
}

} // namespace

Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kStickerUploadBegin:
        return upload_begin(state);
    case Op::kStickerSetCreate:
        return create(state, operation.sticker_set_create().fields());
    case Op::kStickerSet:
        return get(state, operation.sticker_set().fields());
    case Op::kStickerAdd:
        return add(state, operation.sticker_add().fields());
    case Op::kStickerSetsMine:
        return mine(state);
    case Op::kStickerLibrary: {
        v1::Response r;
        *r.mutable_sticker_library() = library(state);
        return Outcome::of(std::move(r));
    }
    case Op::kStickerLibraryAdd:
        return library_add(state, operation.sticker_library_add().fields());
    case Op::kStickerLibraryRemove:
        return library_remove(state, operation.sticker_library_remove().fields());
    case Op::kStickerFavorite:
        return favorite(state, operation.sticker_favorite().fields());
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::sticker_sets
