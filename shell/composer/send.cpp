// Sending from the composer: the composer empties at once and its content goes to the store as a plain
// message, one message per attachment, albums of photos, or the edit of an earlier message.
#include "shell/composer/send.hpp"

#include "model/store_text.hpp"
#include "shell/composer/composer.hpp"
#include "shell/mentions.hpp"
#include "shell/shell.hpp"

namespace wemb::shell {

namespace send {

std::vector<Piece> plan(const std::vector<bool> &photos, bool albums) {
    std::vector<Piece> out;
    std::vector<std::size_t> shots, files;
    for (std::size_t i = 0; i < photos.size(); ++i)
        (albums && photos[i] ? shots : files).push_back(i);
    for (std::size_t at = 0; at < shots.size(); at += kAlbum) {
        const std::size_t end = std::min(shots.size(), at + kAlbum);
        Piece p;
        p.kind = end - at == 1 ? Piece::Kind::Attachment : Piece::Kind::Album;
        p.items.assign(shots.begin() + std::ptrdiff_t(at), shots.begin() + std::ptrdiff_t(end));
        out.push_back(std::move(p));
    }
    for (auto i : files)
        out.push_back(Piece{Piece::Kind::Attachment, {i}});
    return out;
}

} // namespace send

void composer::Composer::send_with(qint64 chat, bool silent) {
    const QString whole = input_.text();
    const QString text = whole.trimmed();
    if (text.isEmpty() && tray_.empty())
        return;
    // Without a chat core nothing can go: the composer keeps what it holds.
    if (!shell_.store().core) {
        shell_.on_failure(store::text::tr("Нет соединения"));
        return;
    }
    const bool editing = std::holds_alternative<Edit>(composing_);
    // An edit carries no attachments: they stay in the tray for the next message.
    std::vector<attach::Prepared> taken =
        editing ? std::vector<attach::Prepared>{} : std::exchange(tray_, {});
    input_.set_text(QString());
    const Composing target = std::exchange(composing_, std::monostate{});
    const std::vector<Picked> picked = std::exchange(picked_mentions_, {});
    end_mention();

    store::Store &s = shell_.store();
    const std::string utf8 = store::utf8(text);
    const bool formatting = s.lists.connection.has("formatting");

    if (const auto *edit = std::get_if<Edit>(&target)) {
        store::Words words;
        words.text = utf8;
        words.mentions = mentions_in(utf8, picked);
        words = store::Words::formatted(std::move(words), formatting);
        // A refused edit comes back to the composer with its words, unless the user went on meanwhile.
        QPointer<composer::Composer> self(this);
        s.edit_message(edit->message, words).then(this, [self, chat, whole, target, picked](store::Ack ack) {
            if (ack || !self || self->shell_.conversation() != chat || !self->input_.text().isEmpty() ||
                !std::holds_alternative<std::monostate>(self->composing_))
                return;
            self->composing_ = target;
            self->picked_mentions_ = picked;
            self->input_.set_text(whole, int(whole.size()));
            self->shell_.repaint();
        });
        shell_.repaint();
        return;
    }

    store::Words words = [&] {
        store::Words w;
        if (const auto *reply = std::get_if<Reply>(&target)) {
            w.reply_to = reply->message;
            if (reply->source)
                w.reply_chat = reply->source->first;
// GCC 12 at -O1 takes the empty optional's string for uninitialised when the quote is copied in.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
            w.quote = reply->quote;
#pragma GCC diagnostic pop
        }
        if (s.composer_link) {
            if (s.composer_link->chat == chat) {
                if (s.composer_link->dismissed)
                    w.no_link_preview = true;
                else if (s.composer_link->card)
                    w.link_preview = store::utf8(s.composer_link->url);
            }
            s.composer_link.reset();
        }
        w.text = utf8;
        w.mentions = mentions_in(utf8, picked);
        w.silent = silent;
        return store::Words::formatted(std::move(w), formatting);
    }();

    // A refused message gives its words, its reply and its files back to the composer, while it still
    // shows this chat and holds nothing new.
    QPointer<composer::Composer> self(this);
    auto give_back = [self, chat, whole, target](bool with_text, std::vector<attach::Prepared> files) {
        return [self, chat, whole, target, with_text, files = std::move(files)](store::Ack ack) mutable {
            if (ack || !self || self->shell_.conversation() != chat)
                return;
            if (with_text && self->input_.text().isEmpty()) {
                self->input_.set_text(whole, int(whole.size()));
                if (std::holds_alternative<Reply>(target) &&
                    std::holds_alternative<std::monostate>(self->composing_))
                    self->set_composing(target);
            }
            for (auto &f : files)
                if (self->tray_.size() < kTraySize)
                    self->tray_.push_back(std::move(f));
            self->shell_.repaint();
        };
    };

    std::vector<bool> photos;
    for (const auto &a : taken)
        photos.push_back(a.photo);
    const bool albums = s.lists.connection.has("albums");
    bool first = true;
    for (const auto &piece : send::plan(photos, albums)) {
        std::vector<attach::Prepared> files;
        for (auto i : piece.items)
            files.push_back(taken[i]);
        auto back = give_back(first && !text.isEmpty(), files);
        auto answer = piece.kind == send::Piece::Kind::Album
                          ? s.send_album(chat, store::Words::take(words), std::move(files))
                          : s.send_attachment(chat, store::Words::take(words), std::move(files.front()));
        answer.then(this, std::move(back));
        first = false;
    }
    if (taken.empty())
        s.send(chat, std::move(words)).then(this, give_back(true, {}));

    s.save_draft(chat, QString());
    shell_.stop_typing();
    s.go_to_end();
    shell_.repaint();
}

void composer::Composer::set_composing(Composing target) {
    composing_ = std::move(target);
    shell_.repaint();
}

void composer::Composer::cancel_composing() {
    if (std::holds_alternative<Edit>(composing_))
        input_.set_text(QString());
    composing_ = std::monostate{};
    shell_.repaint();
}

} // namespace wemb::shell
