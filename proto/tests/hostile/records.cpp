#include "proto/tests/hostile/records.hpp"

#include "proto/descriptor_set.hpp"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace wemb_proto::hostile {

namespace {

using FD = pb::FieldDescriptor;
using pb::io::CodedOutputStream;

std::size_t tag_size(const FD *field) {
    return CodedOutputStream::VarintSize32(static_cast<std::uint32_t>(field->number()) << 3);
}

// What a length-delimited field of `length` bytes costs in its record.
std::size_t delimited(const FD *field, std::size_t length) {
    return tag_size(field) + CodedOutputStream::VarintSize64(length) + length;
}

// Whether a record of `type` can hold another record of `type`, through any chain of fields.
bool recursive(const pb::Descriptor *type) {
    static std::mutex mutex;
    static std::map<const pb::Descriptor *, bool> known;
    std::lock_guard lock(mutex);
    if (auto it = known.find(type); it != known.end())
        return it->second;
    std::set<const pb::Descriptor *> seen;
    std::vector<const pb::Descriptor *> next = {type};
    bool found = false;
    while (!next.empty() && !found) {
        const pb::Descriptor *d = next.back();
        next.pop_back();
        for (int i = 0; i < d->field_count() && !found; ++i) {
            const pb::Descriptor *held = d->field(i)->message_type();
            if (held == nullptr)
                continue;
            if (held == type)
                found = true;
            else if (seen.insert(held).second)
                next.push_back(held);
        }
    }
    known[type] = found;
    return found;
}

class Maker {
public:
    explicit Maker(const Shape &shape) : shape_(shape) {}

    // Fills `m`, `depth` levels below the frame, within `room` bytes, and gives its encoded size. A
    // lean record (every element of a list after its first) keeps its strings short and its lists to
    // one element, so that a list of a hundred thousand stays a list of small records; a record met
    // again below one of its own kind holds only the chain that goes deeper. `deep` prefers a union's
    // member that nests, so that one chain (down the first elements) goes to the bottom.
    std::size_t fill(pb::Message &m, std::size_t room, int depth, bool deep, bool lean) {
        const pb::Descriptor *d = m.GetDescriptor();
        const pb::Reflection *r = m.GetReflection();
        const bool again = std::find(path_.begin(), path_.end(), d) != path_.end();
        path_.push_back(d);
        const bool short_texts = lean || again;
        std::size_t used = m.ByteSizeLong();
        std::vector<const FD *> heavy;
        std::vector<const FD *> members;
        for (int i = 0; i < d->real_oneof_decl_count(); ++i)
            members.push_back(member(m, d->oneof_decl(i), depth, deep));
        for (int i = 0; i < d->field_count(); ++i) {
            const FD *f = d->field(i);
            if (f->real_containing_oneof() && std::find(members.begin(), members.end(), f) == members.end())
                continue;
            if (f->is_repeated()) {
                heavy.push_back(f);
                continue;
            }
            if (f->cpp_type() == FD::CPPTYPE_MESSAGE) {
                if (depth + 1 <= shape_.nesting)
                    heavy.push_back(f);
                continue;
            }
            if (r->HasField(m, f))
                continue;
            if (f->cpp_type() == FD::CPPTYPE_STRING) {
                std::string value = text(f, 0);
                used += delimited(f, value.size());
                r->SetString(&m, f, std::move(value));
                heavy.push_back(f);
                continue;
            }
            used += scalar(m, f);
        }
        // Strings first, whose length is bounded, then lists, then records, which take what is left.
        const auto rank = [](const FD *f) {
            return f->is_repeated() ? 1 : f->cpp_type() == FD::CPPTYPE_MESSAGE ? 2 : 0;
        };
        std::stable_sort(heavy.begin(), heavy.end(),
                         [&](const FD *a, const FD *b) { return rank(a) < rank(b); });
        for (std::size_t k = 0; k < heavy.size(); ++k) {
            const FD *f = heavy[k];
            const std::size_t share = (room > used ? room - used : 0) / (heavy.size() - k);
            if (f->is_repeated()) {
                const std::size_t count = again  ? (deep ? 1 : 0)
                                          : lean ? std::min<std::size_t>(1, shape_.count)
                                                 : shape_.count;
                used += list(m, f, share, depth, count, lean || again, deep);
            } else if (f->cpp_type() == FD::CPPTYPE_MESSAGE) {
                const bool was = r->HasField(m, f);
                const std::size_t before = was ? r->GetMessage(m, f).ByteSizeLong() : 0;
                pb::Message *held = r->MutableMessage(&m, f);
                const std::size_t inner = share > tag_size(f) + 3 ? share - tag_size(f) - 3 : 0;
                const std::size_t after = fill(*held, inner, depth + 1, deep, lean);
                used += delimited(f, after) - (was ? delimited(f, before) : 0);
            } else {
                const std::size_t now = r->GetStringReference(m, f, nullptr).size();
                const std::size_t fits = share > tag_size(f) + 4 ? share - tag_size(f) - 4 : 0;
                const std::size_t want =
                    std::min({shape_.text, fits + now, short_texts ? kLeanText : shape_.text});
                if (want > now) {
                    std::string value = text(f, want);
                    used += value.size() - now;
                    r->SetString(&m, f, std::move(value));
                }
            }
        }
        path_.pop_back();
        return used;
    }

private:
    std::uint64_t next() { return ++counter_; }

    // The member of `oneof` to fill: the one set, else one that nests when `deep` and there is room
    // below, else the next in turn among those that fit at this depth.
    const FD *member(const pb::Message &m, const pb::OneofDescriptor *oneof, int depth, bool deep) {
        if (const FD *set = m.GetReflection()->GetOneofFieldDescriptor(m, oneof))
            return set;
        std::vector<const FD *> fit, nesting;
        for (int i = 0; i < oneof->field_count(); ++i) {
            const FD *f = oneof->field(i);
            const bool record = f->cpp_type() == FD::CPPTYPE_MESSAGE;
            // A record that holds itself needs a few levels for each turn it takes.
            if (record && depth + 4 > shape_.nesting)
                continue;
            fit.push_back(f);
            if (record && recursive(f->message_type()))
                nesting.push_back(f);
        }
        if (deep && !nesting.empty())
            return nesting[chosen_++ % nesting.size()];
        if (fit.empty())
            return oneof->field(0);
        return fit[chosen_++ % fit.size()];
    }

    // A distinct text for `field` of at least its distinct prefix and at most `length` bytes: letters
    // of two bytes each, so that a cut in the middle of one shows; bytes fields get the same bytes.
    std::string text(const FD *field, std::size_t length) {
        std::string out(1, 's');
        out += std::to_string(next());
        if (length <= out.size())
            return out;
        out.reserve(length);
        if (field->type() == FD::TYPE_BYTES) {
            out.resize(length, '\xff');
            return out;
        }
        while (out.size() + 2 <= length)
            out += "ы";
        if (out.size() < length)
            out += 'x';
        return out;
    }

    // Sets the scalar `f` of `m` to its next value; gives what it costs.
    std::size_t scalar(pb::Message &m, const FD *f) {
        const pb::Reflection *r = m.GetReflection();
        const std::uint64_t n = next();
        switch (f->cpp_type()) {
        case FD::CPPTYPE_INT32:
            r->SetInt32(&m, f, static_cast<std::int32_t>(n & 0x7fffffff));
            return tag_size(f) + 5;
        case FD::CPPTYPE_INT64:
            r->SetInt64(&m, f, static_cast<std::int64_t>(n));
            return tag_size(f) + 10;
        case FD::CPPTYPE_UINT32:
            r->SetUInt32(&m, f, static_cast<std::uint32_t>(n));
            return tag_size(f) + 5;
        case FD::CPPTYPE_UINT64:
            r->SetUInt64(&m, f, n);
            return tag_size(f) + 10;
        case FD::CPPTYPE_DOUBLE:
            r->SetDouble(&m, f, static_cast<double>(n));
            return tag_size(f) + 8;
        case FD::CPPTYPE_FLOAT:
            r->SetFloat(&m, f, static_cast<float>(n));
            return tag_size(f) + 4;
        case FD::CPPTYPE_BOOL:
            r->SetBool(&m, f, true);
            return tag_size(f) + 1;
        case FD::CPPTYPE_ENUM: {
            const pb::EnumDescriptor *e = f->enum_type();
            r->SetEnum(&m, f, e->value(static_cast<int>(n % static_cast<std::uint64_t>(e->value_count()))));
            return tag_size(f) + 5;
        }
        default:
            return 0;
        }
    }

    // Adds one scalar element to the list `f`; gives what it costs.
    std::size_t add_scalar(pb::Message &m, const FD *f) {
        const pb::Reflection *r = m.GetReflection();
        const std::uint64_t n = next();
        switch (f->cpp_type()) {
        case FD::CPPTYPE_INT32:
            r->AddInt32(&m, f, static_cast<std::int32_t>(n & 0x7fffffff));
            return tag_size(f) + 5;
        case FD::CPPTYPE_INT64:
            r->AddInt64(&m, f, static_cast<std::int64_t>(n));
            return tag_size(f) + 10;
        case FD::CPPTYPE_UINT32:
            r->AddUInt32(&m, f, static_cast<std::uint32_t>(n));
            return tag_size(f) + 5;
        case FD::CPPTYPE_UINT64:
            r->AddUInt64(&m, f, n);
            return tag_size(f) + 10;
        case FD::CPPTYPE_DOUBLE:
            r->AddDouble(&m, f, static_cast<double>(n));
            return tag_size(f) + 8;
        case FD::CPPTYPE_FLOAT:
            r->AddFloat(&m, f, static_cast<float>(n));
            return tag_size(f) + 4;
        case FD::CPPTYPE_BOOL:
            r->AddBool(&m, f, n % 2 == 1);
            return tag_size(f) + 1;
        case FD::CPPTYPE_ENUM: {
            const pb::EnumDescriptor *e = f->enum_type();
            r->AddEnum(&m, f, e->value(static_cast<int>(n % static_cast<std::uint64_t>(e->value_count()))));
            return tag_size(f) + 5;
        }
        default:
            return 0;
        }
    }

    // Adds elements to the list or map `f` up to `count`, within `room`; gives what they cost. The first
    // element of a list of many takes half the room, as a record of its own would; the others are lean.
    // The first element of a chain that goes deeper is kept whatever it costs: it costs a few bytes.
    std::size_t list(pb::Message &m, const FD *f, std::size_t room, int depth, std::size_t count, bool lean,
                     bool deep) {
        const pb::Reflection *r = m.GetReflection();
        const std::size_t held = static_cast<std::size_t>(r->FieldSize(m, f));
        if (held >= count)
            return 0;
        const bool record = f->cpp_type() == FD::CPPTYPE_MESSAGE;
        if (record && depth + 1 > shape_.nesting)
            return 0;
        std::size_t spent = 0;
        for (std::size_t i = held; i < count; ++i) {
            const std::size_t left = room > spent ? room - spent : 0;
            const std::size_t each = i == 0 && count > 1 ? left / 2 : left / (count - i);
            std::size_t cost = 0;
            if (record) {
                pb::Message *element = r->AddMessage(&m, f);
                const std::size_t inner = each > tag_size(f) + 3 ? each - tag_size(f) - 3 : 0;
                cost = delimited(f, fill(*element, inner, depth + 1, deep && i == 0, lean || i > 0));
            } else if (f->cpp_type() == FD::CPPTYPE_STRING) {
                const std::size_t fits = each > tag_size(f) + 3 ? each - tag_size(f) - 3 : 0;
                std::string value =
                    text(f, std::min({shape_.text, fits, lean || i > 0 ? kLeanText : shape_.text}));
                cost = delimited(f, value.size());
                r->AddString(&m, f, std::move(value));
            } else {
                cost = add_scalar(m, f);
            }
            if (spent + cost > room && !(deep && i == 0)) {
                r->RemoveLast(&m, f);
                break;
            }
            spent += cost;
        }
        return spent;
    }

    // What a lean record's strings hold at most: a distinct prefix and a few letters.
    static constexpr std::size_t kLeanText = 24;

    Shape shape_;
    std::vector<const pb::Descriptor *> path_;
    std::uint64_t counter_ = 0;
    std::size_t chosen_ = 0;
};

const pb::FieldDescriptor *generated_member(const pb::Descriptor *generated, const std::string &name) {
    return generated->FindFieldByName(name);
}

} // namespace

std::size_t fill(pb::Message &record, const Shape &shape) {
    Maker maker(shape);
    return maker.fill(record, shape.bytes, shape.depth, true, false);
}

std::unique_ptr<pb::Message> make(const pb::Descriptor &type, const Shape &shape) {
    static pb::DynamicMessageFactory dynamic;
    const pb::Message *prototype = pb::MessageFactory::generated_factory()->GetPrototype(&type);
    if (prototype == nullptr)
        prototype = dynamic.GetPrototype(&type);
    std::unique_ptr<pb::Message> out(prototype->New());
    fill(*out, shape);
    return out;
}

bool Decoded::live() const {
    return member->containing_type() == v1::ServerFrame::descriptor();
}

std::string Decoded::name() const {
    if (live())
        return "live " + member->name();
    if (operation == nullptr)
        return member->name();
    return "answer " + operation->name();
}

const std::vector<Decoded> &decoded() {
    static const std::vector<Decoded> all = [] {
        // The schema as the program embeds it; the members found there are then taken from the
        // generated pool, whose classes the instances are made of.
        pb::FileDescriptorSet set;
        const std::string_view bytes = descriptor_set();
        set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        pb::DescriptorPool pool;
        for (const auto &file : set.file())
            pool.BuildFile(file);
        const pb::Descriptor *client = pool.FindMessageTypeByName(v1::ClientFrame::descriptor()->full_name());
        const pb::Descriptor *server = pool.FindMessageTypeByName(v1::ServerFrame::descriptor()->full_name());
        const pb::Descriptor *response = pool.FindMessageTypeByName(v1::Response::descriptor()->full_name());
        std::vector<Decoded> out;
        if (client == nullptr || server == nullptr || response == nullptr)
            return out;
        const pb::OneofDescriptor *result = response->FindOneofByName("result");
        const pb::OneofDescriptor *op = client->FindOneofByName("op");
        const FD *error = nullptr;
        for (int i = 0; i < result->field_count(); ++i)
            if (result->field(i)->message_type() ==
                pool.FindMessageTypeByName(v1::Error::descriptor()->full_name()))
                error = result->field(i);
        for (int i = 0; i < op->field_count(); ++i) {
            const FD *operation = op->field(i);
            const FD *answer = response->FindFieldByNumber(operation->number());
            if (answer == nullptr || answer == error || answer->containing_oneof() != result ||
                answer->message_type() == nullptr || answer->message_type()->field_count() == 0)
                continue;
            out.push_back({generated_member(v1::Response::descriptor(), answer->name()),
                           generated_member(v1::ClientFrame::descriptor(), operation->name())});
        }
        if (error != nullptr)
            out.push_back({generated_member(v1::Response::descriptor(), error->name()), nullptr});
        const pb::OneofDescriptor *frames = server->FindOneofByName("frame");
        for (int i = 0; i < frames->field_count(); ++i) {
            const FD *f = frames->field(i);
            if (f->message_type() == response || f->message_type() == nullptr ||
                f->message_type()->field_count() == 0)
                continue;
            out.push_back({generated_member(v1::ServerFrame::descriptor(), f->name()), nullptr});
        }
        std::erase_if(out, [](const Decoded &d) { return d.member == nullptr; });
        return out;
    }();
    return all;
}

v1::ServerFrame frame(const Decoded &record, Shape shape, std::uint32_t id, const pb::Message *seed) {
    v1::ServerFrame out;
    pb::Message *holder = &out;
    int depth = 1;
    if (!record.live()) {
        auto *response = out.mutable_response();
        response->set_id(id);
        holder = response;
        depth = 2;
    }
    pb::Message *instance = holder->GetReflection()->MutableMessage(holder, record.member);
    if (seed != nullptr && seed->GetDescriptor() == instance->GetDescriptor())
        instance->CopyFrom(*seed);
    const std::size_t around = out.ByteSizeLong() - instance->ByteSizeLong() + 16;
    shape.bytes = shape.bytes > around ? shape.bytes - around : 0;
    shape.depth = depth;
    fill(*instance, shape);
    return out;
}

const pb::FieldDescriptor *operation_of(const v1::ClientFrame &frame) {
    return frame.GetReflection()->GetOneofFieldDescriptor(
        frame, v1::ClientFrame::descriptor()->FindOneofByName("op"));
}

} // namespace wemb_proto::hostile
