#include "demo/operations/families.hpp"
#include "demo/operations/message_family.hpp"

#include <google/protobuf/struct.pb.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace wemb_demo::operations::stories {

namespace {

namespace pb = google::protobuf;

struct Row {
    Id author;
    int picture;
    std::string_view caption;
};

// The fixed demo stories; ids and ages follow from the row's place.
constexpr std::array<Row, 6> kTable{{
    {102, 1, "Ночной город"},
    {102, 6, "Саундчек перед концертом"},
    {104, 2, "Озеро утром"},
    {104, 3, "Вдоль реки"},
    {104, 4, "Долина"},
    {106, 5, "Рабочее место на сегодня"},
}};
constexpr std::array<Id, 3> kAuthors{102, 104, 106};
constexpr Id kFirstId = 9001;
constexpr std::uint32_t kHour = 3600;
constexpr std::uint32_t kLifetime = 86400;

constexpr std::string_view kNoAuthor = "Нужен автор.";

v1::Story story(const State &state, std::size_t row) {
    const auto &r = kTable[row];
    const std::uint32_t now = state.now();
    // The first story is eight hours old, each next one an hour younger.
    const std::uint32_t date = state::before(now, static_cast<std::uint32_t>(8 - row) * kHour);
    v1::Story s;
    s.set_id(kFirstId + static_cast<Id>(row));
    s.set_user_id(r.author);
    s.set_date(date);
    s.set_expires_at(date > std::numeric_limits<std::uint32_t>::max() - kLifetime
                         ? std::numeric_limits<std::uint32_t>::max()
                         : date + kLifetime);
    auto *media = s.mutable_media();
    media->set_kind("photo");
    const auto key = "demo-story:" + std::to_string(r.picture);
    media->set_url(key);
    media->set_poster(key);
    media->set_width(540);
    media->set_height(960);
    s.set_caption(std::string(r.caption));
    s.set_allow_sharing(true);
    s.set_active(true);
    s.set_can_reply(true);
    return s;
}

std::vector<v1::Story> stories_of(const State &state, Id author) {
    std::vector<v1::Story> out;
    for (std::size_t row = 0; row < kTable.size(); ++row)
        if (kTable[row].author == author)
            out.push_back(story(state, row));
    return out;
}

} // namespace

std::optional<Id> number(const pb::Struct &request, std::string_view key) {
    auto it = request.fields().find(std::string(key));
    if (it == request.fields().end())
        return std::nullopt;
    const auto &value = it->second;
    switch (value.kind_case()) {
    case pb::Value::kNumberValue: {
        const double n = value.number_value();
        if (std::isnan(n))
            return 0;
        // 2^63 is exact as a double; the cast below is only taken strictly inside the range.
        constexpr double limit = 9223372036854775808.0;
        if (n >= limit)
            return std::numeric_limits<Id>::max();
        if (n <= -limit)
            return std::numeric_limits<Id>::min();
        return static_cast<Id>(n);
    }
    case pb::Value::kStringValue:
        return messages::parse_cursor(value.string_value());
    default:
        return std::nullopt;
    }
}

std::optional<v1::StoryPeer> peer(const State &state, Id user) {
    auto stories = stories_of(state, user);
    if (stories.empty())
        return std::nullopt;
    v1::StoryPeer p;
    p.set_user_id(user);
    p.set_max_id(stories.back().id());
    auto seen = state.story_seen.find(user);
    p.set_max_read_id(seen == state.story_seen.end() ? 0 : seen->second);
    p.set_count(static_cast<std::uint32_t>(stories.size()));
    for (auto &s : stories)
        *p.add_stories() = std::move(s);
    return p;
}

std::vector<v1::Person> people(const State &state) {
    std::vector<v1::Person> out;
    for (const Id author : kAuthors)
        if (auto it = state.people.find(author); it != state.people.end())
            out.push_back(it->second);
    return out;
}

namespace {

template <class Result> void add_people(const State &state, Result *result) {
    for (auto &person : people(state))
        *result->add_users() = std::move(person);
}

bool all_read(const v1::StoryPeer &p) {
    return !p.has_max_id() || (p.has_max_read_id() && p.max_read_id() >= p.max_id());
}

Outcome feed(const State &state) {
    std::vector<v1::StoryPeer> peers;
    for (const Id author : kAuthors)
        if (auto p = peer(state, author))
            peers.push_back(std::move(*p));
    std::stable_partition(peers.begin(), peers.end(), [](const v1::StoryPeer &p) { return !all_read(p); });
    v1::Response r;
    auto *result = r.mutable_stories_feed();
    for (auto &p : peers)
        *result->add_peers() = std::move(p);
    add_people(state, result);
    return Outcome::of(std::move(r));
}

Outcome of_author(const State &state, const pb::Struct &request) {
    const auto author = number(request, "user_id");
    if (!author)
        return error(400, std::string(kNoAuthor));
    v1::Response r;
    auto *result = r.mutable_stories_peer();
    result->set_user_id(*author);
    if (auto p = peer(state, *author)) {
        result->set_max_id(p->max_id());
        result->set_max_read_id(p->max_read_id());
        *result->mutable_stories() = std::move(*p->mutable_stories());
    }
    result->set_close_friends(false);
    result->set_hidden(false);
    result->set_notify(false);
    add_people(state, result);
    return Outcome::of(std::move(r));
}

Outcome get(const State &state, const pb::Struct &request) {
    v1::Response r;
    auto *result = r.mutable_stories_get();
    for (auto &s : stories_of(state, number(request, "user_id").value_or(0)))
        *result->add_stories() = std::move(s);
    add_people(state, result);
    return Outcome::of(std::move(r));
}

Outcome read(State &state, const pb::Struct &request) {
    const auto author = number(request, "user_id");
    const auto max_id = number(request, "max_id");
    if (!author || !max_id)
        return error(400, std::string(kNoAuthor));
    auto &seen = state.story_seen[*author];
    seen = std::max(seen, *max_id);
    v1::Response r;
    r.mutable_stories_read()->set_max_read_id(seen);
    return Outcome::of(std::move(r));
}

} // namespace

Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kStoriesFeed:
        return feed(state);
    case Op::kStoriesPeer:
        return of_author(state, operation.stories_peer());
    case Op::kStoriesGet:
        return get(state, operation.stories_get());
    case Op::kStoriesRead:
        return read(state, operation.stories_read());
    case Op::kStoriesView:
        return empty(v1::Response::kStoriesView);
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::stories
