#include "media-helper/commands.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <span>

namespace wemb_media {
namespace {

using Fault = std::string;
using Read = std::optional<Fault>; // nothing when the value was taken

// Named apart from Value: a pair holding a Value would have to be complete inside Value itself.
struct Member;

// A JSON value as the line wrote it: members keep their input order and their repetitions, and an
// integer too large for 64 bits stays an integer.
struct Value {
    enum class Kind : std::uint8_t {
        Null,
        Bool,
        Negative,
        Unsigned,
        BigInteger,
        Float,
        String,
        Array,
        Object
    };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t negative = 0;
    std::uint64_t unsigned_value = 0;
    double number = 0;
    std::string text; // a string, or a number as written
    std::vector<Value> items;
    std::vector<Member> members;

    bool is_number() const {
        return kind == Kind::Negative || kind == Kind::Unsigned || kind == Kind::BigInteger ||
               kind == Kind::Float;
    }
    double as_double() const {
        switch (kind) {
        case Kind::Negative:
            return double(negative);
        case Kind::Unsigned:
            return double(unsigned_value);
        default:
            return number;
        }
    }
};

struct Member {
    std::string name;
    Value value;
};

Value of_kind(Value::Kind kind) {
    Value v;
    v.kind = kind;
    return v;
}

std::string describe(const Value &v) {
    switch (v.kind) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Bool:
        return v.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Negative:
    case Value::Kind::Unsigned:
    case Value::Kind::BigInteger:
        return "integer `" + v.text + "`";
    case Value::Kind::Float:
        return "floating point `" + v.text + "`";
    case Value::Kind::String:
        return "string \"" + v.text + "\"";
    case Value::Kind::Array:
        return "sequence";
    case Value::Kind::Object:
        break;
    }
    return "map";
}

Fault invalid_type(const Value &v, std::string_view expected) {
    return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}
Fault invalid_value(const Value &v, std::string_view expected) {
    return "invalid value: " + describe(v) + ", expected " + std::string(expected);
}
Fault invalid_length(std::size_t n, std::string_view expected) {
    return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}
std::string in_sequence(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}

constexpr std::array<std::string_view, 23> kTags = {
    "connect", "disconnect", "microphone", "camera",     "publish",   "key",     "devices", "talk",
    "audio",   "meter",      "preview",    "echo",       "shortcuts", "sources", "share",   "unshare",
    "deafen",  "screens",    "watch",      "hide_video", "silence",   "volume",  "quit",
};
constexpr std::array<std::string_view, 23> kNames = {
    "Connect", "Disconnect", "Microphone", "Camera",    "Publish",   "Key",     "Devices", "Talk",
    "",        "Meter",      "Preview",    "Echo",      "Shortcuts", "Sources", "Share",   "Unshare",
    "Deafen",  "Screens",    "Watch",      "HideVideo", "Silence",   "Volume",  "Quit",
};

Fault unknown_variant(std::string_view found) {
    std::string text = "unknown variant `" + std::string(found) + "`, expected one of ";
    for (std::size_t i = 0; i < kTags.size(); ++i)
        text += (i ? ", `" : "`") + std::string(kTags[i]) + "`";
    return text;
}

// Reads standard input's bytes for the JSON reader and counts how many it has taken, so that faults can
// give their column and the end of the command can be found.
struct CountingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    const char *at = nullptr;
    std::size_t *taken = nullptr;

    reference operator*() const { return *at; }
    CountingIterator &operator++() {
        ++at;
        ++*taken;
        return *this;
    }
    CountingIterator operator++(int) {
        auto old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator &o) const { return at == o.at; }
};

constexpr std::size_t kDepthLimit = 128;

// Builds the value of one line and reads the tag while it goes, so that tag faults and syntax faults
// come out in input order.
class Reader {
public:
    using json = nlohmann::json;
    explicit Reader(const std::size_t *taken) : taken_(taken) {}

    Value root;
    int tag = -1;
    std::optional<Fault> fault;

    bool null() { return put(Value{}); }
    bool boolean(bool b) {
        Value v = of_kind(Value::Kind::Bool);
        v.boolean = b;
        return put(std::move(v));
    }
    bool number_integer(json::number_integer_t n) {
        Value v = of_kind(n < 0 ? Value::Kind::Negative : Value::Kind::Unsigned);
        v.negative = n;
        v.unsigned_value = std::uint64_t(n);
        v.text = std::to_string(n);
        return put(std::move(v));
    }
    bool number_unsigned(json::number_unsigned_t n) {
        Value v = of_kind(Value::Kind::Unsigned);
        v.unsigned_value = n;
        v.text = std::to_string(n);
        return put(std::move(v));
    }
    bool number_float(json::number_float_t n, const std::string &written) {
        // The reader gives an integer beyond 64 bits as a float; it stays an integer out of range.
        const bool integer = written.find_first_of(".eE") == std::string::npos;
        Value v = of_kind(integer ? Value::Kind::BigInteger : Value::Kind::Float);
        v.number = n;
        v.text = written;
        return put(std::move(v));
    }
    bool string(std::string &s) {
        Value v = of_kind(Value::Kind::String);
        v.text = std::move(s);
        return put(std::move(v));
    }
    bool binary(json::binary_t &) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(Value::Kind::Object); }
    bool start_array(std::size_t) { return open(Value::Kind::Array); }
    bool key(std::string &k) {
        if (stack_.size() == 1 && k == "do") {
            if (tag_seen_)
                return fail("duplicate field `do`");
            tag_seen_ = true;
            tag_next_ = true;
            return true;
        }
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex) {
        if (fault)
            return false;
        fault = syntax_text(ex.what()) + position();
        return false;
    }

private:
    std::string position() const { return " at line 1 column " + std::to_string(*taken_); }
    bool fail(std::string_view text) {
        fault = std::string(text) + position();
        return false;
    }

    std::string syntax_text(std::string_view what) const {
        if (what.find("missing closing quote") != std::string_view::npos && *taken_ == end_)
            return "EOF while parsing a string";
        if (what.find("unexpected end of input") != std::string_view::npos) {
            if (stack_.empty())
                return "EOF while parsing a value";
            return stack_.back()->kind == Value::Kind::Object ? "EOF while parsing an object"
                                                              : "EOF while parsing a list";
        }
        // The reader's own words, without the bytes it quotes back.
        constexpr std::string_view lead = "syntax error while parsing ";
        auto at = what.find(lead);
        std::string text(at == std::string_view::npos ? what : what.substr(at));
        if (auto cut = text.find("; last read: '"); cut != std::string::npos) {
            auto close = text.find("'", cut + 14);
            text.erase(cut, close == std::string::npos ? std::string::npos : close + 1 - cut);
        }
        return text;
    }

    // A value in the tag's place.
    bool take_tag(const Value &v) {
        if (v.kind != Value::Kind::String)
            return fail(invalid_type(v, "variant identifier"));
        for (std::size_t i = 0; i < kTags.size(); ++i)
            if (kTags[i] == v.text) {
                tag = int(i);
                return true;
            }
        return fail(unknown_variant(v.text));
    }

    bool at_tag() const {
        if (stack_.size() != 1)
            return false;
        return stack_.back()->kind == Value::Kind::Object ? tag_next_ : !tag_seen_;
    }

    bool put(Value v) {
        if (stack_.empty())
            return fail(invalid_type(v, "internally tagged enum Command"));
        if (at_tag()) {
            tag_seen_ = true;
            tag_next_ = false;
            return take_tag(v);
        }
        Value &parent = *stack_.back();
        if (parent.kind == Value::Kind::Array)
            parent.items.push_back(std::move(v));
        else
            parent.members.push_back(Member{std::move(key_), std::move(v)});
        return true;
    }

    bool open(Value::Kind kind) {
        if (stack_.size() + 1 >= kDepthLimit)
            return fail("recursion limit exceeded");
        if (stack_.empty()) {
            root.kind = kind;
            stack_.push_back(&root);
            return true;
        }
        if (at_tag())
            return fail(invalid_type(of_kind(kind), "variant identifier"));
        Value &parent = *stack_.back();
        Value *child;
        if (parent.kind == Value::Kind::Array)
            child = &parent.items.emplace_back(of_kind(kind));
        else
            child = &parent.members.emplace_back(Member{std::move(key_), of_kind(kind)}).value;
        stack_.push_back(child);
        return true;
    }

    bool close() {
        stack_.pop_back();
        if (stack_.empty() && !tag_seen_)
            return fail("missing field `do`");
        return true;
    }

public:
    std::size_t end_ = 0;

private:
    const std::size_t *taken_;
    std::vector<Value *> stack_;
    std::string key_;
    bool tag_seen_ = false;
    bool tag_next_ = false;
};

// Readers of the member types.

std::expected<bool, Fault> read_bool(const Value &v) {
    if (v.kind != Value::Kind::Bool)
        return std::unexpected(invalid_type(v, "a boolean"));
    return v.boolean;
}

std::expected<std::string, Fault> read_text(const Value &v) {
    if (v.kind != Value::Kind::String)
        return std::unexpected(invalid_type(v, "a string"));
    return v.text;
}

std::expected<std::optional<std::string>, Fault> read_text_or_null(const Value &v) {
    if (v.kind == Value::Kind::Null)
        return std::optional<std::string>();
    return read_text(v);
}

template <class U> std::expected<U, Fault> read_unsigned(const Value &v, std::string_view expected) {
    switch (v.kind) {
    case Value::Kind::Unsigned:
        if (v.unsigned_value <= std::numeric_limits<U>::max())
            return U(v.unsigned_value);
        [[fallthrough]];
    case Value::Kind::Negative:
    case Value::Kind::BigInteger:
        return std::unexpected(invalid_value(v, expected));
    default:
        return std::unexpected(invalid_type(v, expected));
    }
}

std::expected<double, Fault> read_f64(const Value &v) {
    if (!v.is_number())
        return std::unexpected(invalid_type(v, "f64"));
    return v.as_double();
}

std::expected<std::optional<float>, Fault> read_f32_or_null(const Value &v) {
    if (v.kind == Value::Kind::Null)
        return std::optional<float>();
    if (!v.is_number())
        return std::unexpected(invalid_type(v, "f32"));
    const double d = v.as_double();
    // Past the largest float by half a unit in the last place, the nearest float is infinity.
    constexpr double beyond = double(std::numeric_limits<float>::max()) + 0x1p103;
    if (std::abs(d) >= beyond)
        return std::optional<float>(
            std::copysign(std::numeric_limits<float>::infinity(), float(d < 0 ? -1 : 1)));
    return std::optional<float>(float(d));
}

std::expected<std::unordered_map<std::string, std::string>, Fault> read_text_map(const Value &v) {
    if (v.kind != Value::Kind::Object)
        return std::unexpected(invalid_type(v, "a map"));
    std::unordered_map<std::string, std::string> map;
    for (const auto &[name, value] : v.members) {
        auto text = read_text(value);
        if (!text)
            return std::unexpected(text.error());
        map[name] = std::move(*text);
    }
    return map;
}

template <class T, class F> std::expected<std::vector<T>, Fault> read_list(const Value &v, F element) {
    if (v.kind != Value::Kind::Array)
        return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.items.size());
    for (const auto &item : v.items) {
        auto e = element(item);
        if (!e)
            return std::unexpected(e.error());
        out.push_back(std::move(*e));
    }
    return out;
}

std::expected<KeyPair, Fault> read_key_pair(const Value &v) {
    constexpr std::string_view expected = "an array of length 2";
    if (v.kind != Value::Kind::Array)
        return std::unexpected(invalid_type(v, expected));
    std::array<std::uint32_t, 2> pair{};
    for (std::size_t i = 0; i < 2; ++i) {
        if (i >= v.items.size())
            return std::unexpected(invalid_length(i, expected));
        auto n = read_unsigned<std::uint32_t>(v.items[i], "u32");
        if (!n)
            return std::unexpected(n.error());
        pair[i] = *n;
    }
    if (v.items.size() > 2)
        return std::unexpected(invalid_length(v.items.size(), in_sequence(2)));
    return KeyPair{pair[0], pair[1]};
}

// The members of a record: each with its name, whether it must be given, and how its value is read
// into the record.
template <class Out> struct Field {
    std::string_view name;
    bool required;
    Read (*read)(const Value &, Out &);
};

template <class T> Read store(std::expected<T, Fault> r, T &into) {
    if (!r)
        return std::move(r.error());
    into = std::move(*r);
    return std::nullopt;
}

#define WEMB_FIELD(Out, member, required, reader)                                                            \
    Field<Out> {                                                                                             \
#member, required, [](const Value &v, Out &out) -> Read { return store(reader(v), out.member); }     \
    }

template <class Out>
std::expected<Out, Fault> read_named(const std::vector<Member> &members, std::span<const Field<Out>> fields,
                                     std::size_t skip = 0) {
    Out out;
    std::array<bool, 16> seen{};
    for (std::size_t m = skip; m < members.size(); ++m) {
        const auto &[name, value] = members[m];
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name != name)
                continue;
            if (seen[i])
                return std::unexpected("duplicate field `" + name + "`");
            seen[i] = true;
            if (auto fault = fields[i].read(value, out))
                return std::unexpected(std::move(*fault));
            break;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !seen[i])
            return std::unexpected("missing field `" + std::string(fields[i].name) + "`");
    return out;
}

template <class Out>
std::expected<Out, Fault> read_positional(std::span<const Value> items, std::span<const Field<Out>> fields,
                                          std::string_view length_text) {
    Out out;
    const std::size_t given = items.size();
    for (std::size_t i = 0; i < fields.size() && i < given; ++i)
        if (auto fault = fields[i].read(items[i], out))
            return std::unexpected(std::move(*fault));
    for (std::size_t i = given; i < fields.size(); ++i)
        if (fields[i].required)
            return std::unexpected(invalid_length(i, length_text));
    if (given > fields.size())
        return std::unexpected(invalid_length(given, in_sequence(fields.size())));
    return out;
}

const Field<Relay> kRelayFields[] = {
    Field<Relay>{"urls", true,
                 [](const Value &v, Relay &out) -> Read {
                     return store(read_list<std::string>(v, read_text), out.urls);
                 }},
    WEMB_FIELD(Relay, username, true, read_text),
    WEMB_FIELD(Relay, credential, true, read_text),
};

std::expected<Relay, Fault> read_relay(const Value &v) {
    if (v.kind == Value::Kind::Object)
        return read_named<Relay>(v.members, kRelayFields);
    if (v.kind == Value::Kind::Array)
        return read_positional<Relay>(v.items, kRelayFields, "struct Relay with 3 elements");
    return std::unexpected(invalid_type(v, "struct Relay"));
}

using namespace command;

constexpr auto read_u32 = [](const Value &v) { return read_unsigned<std::uint32_t>(v, "u32"); };
constexpr auto read_u64 = [](const Value &v) { return read_unsigned<std::uint64_t>(v, "u64"); };

const Field<Connect> kConnect[] = {
    WEMB_FIELD(Connect, url, true, read_text),
    WEMB_FIELD(Connect, token, true, read_text),
    WEMB_FIELD(Connect, microphone, true, read_bool),
    WEMB_FIELD(Connect, camera, true, read_bool),
    Field<Connect>{"relays", false,
                   [](const Value &v, Connect &out) -> Read {
                       return store(read_list<Relay>(v, read_relay), out.relays);
                   }},
};
const Field<Microphone> kMicrophone[] = {WEMB_FIELD(Microphone, on, true, read_bool)};
const Field<Camera> kCamera[] = {WEMB_FIELD(Camera, on, true, read_bool)};
// GCC 12 warns falsely that moving the map read in frees memory it did not allocate once the move is
// inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
const Field<Publish> kPublish[] = {WEMB_FIELD(Publish, attributes, true, read_text_map)};
#pragma GCC diagnostic pop
const Field<Key> kKey[] = {
    WEMB_FIELD(Key, identity, true, read_text),
    WEMB_FIELD(Key, key, true, read_text),
    WEMB_FIELD(Key, index, false, read_u32),
};
const Field<Talk> kTalk[] = {
    WEMB_FIELD(Talk, push, true, read_bool),
    WEMB_FIELD(Talk, key, false, read_u32),
    WEMB_FIELD(Talk, release, false, read_u64),
};
const Field<Audio> kAudio[] = {
    WEMB_FIELD(Audio, choice.recording, false, read_text_or_null),
    WEMB_FIELD(Audio, choice.playout, false, read_text_or_null),
    WEMB_FIELD(Audio, choice.noise_suppression, false, read_bool),
    WEMB_FIELD(Audio, choice.echo_cancellation, false, read_bool),
    WEMB_FIELD(Audio, choice.auto_gain, false, read_bool),
    WEMB_FIELD(Audio, choice.sensitivity, false, read_f32_or_null),
    WEMB_FIELD(Audio, choice.camera, false, read_text_or_null),
    WEMB_FIELD(Audio, choice.camera_height, false, read_u32),
};
const Field<Meter> kMeter[] = {WEMB_FIELD(Meter, on, true, read_bool)};
const Field<Preview> kPreview[] = {WEMB_FIELD(Preview, on, true, read_bool)};
const Field<Echo> kEcho[] = {WEMB_FIELD(Echo, on, true, read_bool)};
const Field<Shortcuts> kShortcuts[] = {
    WEMB_FIELD(Shortcuts, on, true, read_bool),
    Field<Shortcuts>{"keys", false,
                     [](const Value &v, Shortcuts &out) -> Read {
                         return store(read_list<KeyPair>(v, read_key_pair), out.keys);
                     }},
};
const Field<Share> kShare[] = {
    WEMB_FIELD(Share, window, false, read_bool),
    WEMB_FIELD(Share, id, true, read_u64),
    WEMB_FIELD(Share, height, false, read_u32),
    WEMB_FIELD(Share, fps, false, read_u32),
    Field<Share>{"exclude", false,
                 [](const Value &v, Share &out) -> Read {
                     return store(read_list<std::uint64_t>(v, read_u64), out.exclude);
                 }},
};
const Field<Deafen> kDeafen[] = {WEMB_FIELD(Deafen, on, true, read_bool)};
const Field<Screens> kScreens[] = {WEMB_FIELD(Screens, on_demand, true, read_bool)};
const Field<Watch> kWatch[] = {WEMB_FIELD(Watch, identity, true, read_text),
                               WEMB_FIELD(Watch, on, true, read_bool)};
const Field<HideVideo> kHideVideo[] = {WEMB_FIELD(HideVideo, identity, true, read_text),
                                       WEMB_FIELD(HideVideo, on, true, read_bool)};
const Field<Silence> kSilence[] = {WEMB_FIELD(Silence, identity, true, read_text),
                                   WEMB_FIELD(Silence, on, true, read_bool)};
const Field<Volume> kVolume[] = {
    WEMB_FIELD(Volume, identity, true, read_text),
    WEMB_FIELD(Volume, volume, true, read_f64),
    WEMB_FIELD(Volume, screen, false, read_bool),
};

#undef WEMB_FIELD

// The audio fields are named as the wire names them, without the record's prefix.
template <class Out> std::span<const Field<Out>> without_prefix(std::span<const Field<Out>> fields) {
    static std::vector<Field<Out>> renamed = [&] {
        std::vector<Field<Out>> r(fields.begin(), fields.end());
        for (auto &f : r)
            if (auto dot = f.name.find('.'); dot != std::string_view::npos)
                f.name = f.name.substr(dot + 1);
        return r;
    }();
    return renamed;
}

template <class Out>
std::expected<Command, Fault> read_kind(const Value &root, std::span<const Field<Out>> fields) {
    std::expected<Out, Fault> out = [&] {
        if (root.kind == Value::Kind::Object)
            return read_named<Out>(root.members, fields);
        const auto n = fields.size();
        const auto name = kNames[Command(std::in_place_type<Out>).index()];
        std::string length_text = "struct variant Command::" + std::string(name) + " with " +
                                  std::to_string(n) + (n == 1 ? " element" : " elements");
        return read_positional<Out>(root.items, fields, length_text);
    }();
    if (!out)
        return std::unexpected(std::move(out.error()));
    return Command(std::move(*out));
}

template <class Out> std::expected<Command, Fault> read_empty(const Value &root) {
    if (root.kind == Value::Kind::Array && !root.items.empty())
        return std::unexpected(invalid_length(root.items.size(), in_sequence(0)));
    return Command(Out{});
}

std::expected<Command, Fault> read_members(int tag, const Value &root) {
    switch (tag) {
    case 0:
        return read_kind<Connect>(root, kConnect);
    case 1:
        return read_empty<Disconnect>(root);
    case 2:
        return read_kind<Microphone>(root, kMicrophone);
    case 3:
        return read_kind<Camera>(root, kCamera);
    case 4:
        return read_kind<Publish>(root, kPublish);
    case 5:
        return read_kind<Key>(root, kKey);
    case 6:
        return read_empty<Devices>(root);
    case 7:
        return read_kind<Talk>(root, kTalk);
    case 8:
        return read_kind<Audio>(root, without_prefix<Audio>(kAudio));
    case 9:
        return read_kind<Meter>(root, kMeter);
    case 10:
        return read_kind<Preview>(root, kPreview);
    case 11:
        return read_kind<Echo>(root, kEcho);
    case 12:
        return read_kind<Shortcuts>(root, kShortcuts);
    case 13:
        return read_empty<Sources>(root);
    case 14:
        return read_kind<Share>(root, kShare);
    case 15:
        return read_empty<Unshare>(root);
    case 16:
        return read_kind<Deafen>(root, kDeafen);
    case 17:
        return read_kind<Screens>(root, kScreens);
    case 18:
        return read_kind<Watch>(root, kWatch);
    case 19:
        return read_kind<HideVideo>(root, kHideVideo);
    case 20:
        return read_kind<Silence>(root, kSilence);
    case 21:
        return read_kind<Volume>(root, kVolume);
    default:
        return read_empty<Quit>(root);
    }
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::expected<Command, std::string> parse_command(std::string_view line) {
    std::size_t taken = 0;
    Reader reader(&taken);
    reader.end_ = line.size();
    CountingIterator first{line.data(), &taken};
    CountingIterator last{line.data() + line.size(), &taken};
    if (!nlohmann::json::sax_parse(first, last, &reader, nlohmann::json::input_format_t::json, false))
        return std::unexpected(reader.fault.value_or("EOF while parsing a value at line 1 column 0"));
    // The array form's tag is its first element, which the reader did not keep.
    auto command = read_members(reader.tag, reader.root);
    if (!command)
        return command;
    for (std::size_t i = taken; i < line.size(); ++i)
        if (!is_space(line[i]))
            return std::unexpected("trailing characters at line 1 column " + std::to_string(i + 1));
    return command;
}

} // namespace wemb_media
