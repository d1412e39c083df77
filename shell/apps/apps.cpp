#include "shell/apps/apps.hpp"

#include "apps-sandbox/apart.hpp"
#include "apps-sandbox/json.hpp"
#include "model/session.hpp"
#include "model/store.hpp"
#include "shell/apps/consent.hpp"
#include "shell/entity.hpp"
#include "text/i18n.hpp"
#include "ui/confirm.hpp"
#include "ui/root.hpp"
#include "ui/toasts.hpp"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <spdlog/spdlog.h>

#include <limits>

namespace wemb::shell {

namespace {

namespace bridge = apps::bridge;
namespace sandbox = app_window::sandbox;
using app_window::Json;
using app_window::Refusal;

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString trq(std::string_view russian) {
    return q(i18n::tr(russian));
}

std::string manifest_text() {
    for (const auto &[path, bytes] : apps::demo::DemoApps::files())
        if (path == "brask.app.json")
            return bytes;
    return {};
}

// Card-less openings share one key.
constexpr std::int64_t kNoMessage = std::numeric_limits<std::int64_t>::min();

constexpr auto kCardGap = std::chrono::seconds(1);
// Cards set while one waits for the gap: more in that second is a flood.
constexpr std::size_t kWaitingCards = 32;
// What the window holds of the page's that it has not handled yet; a text beyond is refused.
constexpr std::size_t kHeldOuts = 256;
constexpr std::size_t kHeldBytes = 4 * 1024 * 1024;
// The most of a UI-thread turn the page's waiting requests take, one at least.
constexpr qint64 kTurnMs = 8;

} // namespace

Apps::Apps(Shell &shell)
    : QObject(&shell), shell_(&shell), demo_(std::make_shared<apps::demo::DemoApps>(manifest_text())) {
    open_window = [](sandbox::Spec spec, sandbox::OnOut on_out,
                     sandbox::OnClosed on_closed) -> std::optional<Sender> {
        auto handle = sandbox::open(std::move(spec), std::move(on_out), std::move(on_closed));
        if (!handle)
            return std::nullopt;
        return Sender([handle = *handle](sandbox::Command c) { return handle.post(std::move(c)); });
    };
    ask = [this](app_window::ConsentRequest request, std::function<void(bool)> done) {
        if (!shell_) {
            done(false);
            return;
        }
        app_window::ask_consent(shell_->window(), std::move(request), std::move(done));
    };
}

Apps::~Apps() = default;

Apps &Apps::of(Shell &shell) {
    return entity_of<Apps>(shell);
}

std::vector<AppWindow *> Apps::windows() const {
    std::vector<AppWindow *> out;
    for (auto *w : findChildren<AppWindow *>(QString(), Qt::FindDirectChildrenOnly))
        out.push_back(w);
    return out;
}

void Apps::fail(const QString &text) const {
    if (shell_)
        if (auto *root = ui::RootItem::of(shell_->window()))
            root->toasts()->push(text, ui::Toasts::Kind::Error);
}

void Apps::toast(const QString &text) const {
    if (shell_)
        if (auto *root = ui::RootItem::of(shell_->window()))
            root->toasts()->push(text);
}

void Apps::open_instance(std::optional<std::int64_t> message, const std::string &app,
                         std::optional<std::string> start, std::optional<std::int64_t> chat) {
    const std::int64_t key = message.value_or(kNoMessage);
    if (!opening_.insert(key).second)
        return;
    const session::Session *session = shell_ ? shell_->session() : nullptr;
    if (session && !session->demo() && session->apps()) {
        auto live = std::make_shared<app_window::Live>();
        live->message = message;
        if (!message)
            live->input = app_window::Live::Input{app, std::move(start)};
        live->apps = session->apps();
        live->store = &shell_->store();
        live->wall = shell_->context().wall;
        app_window::live_prepared(
            live, this, ask, [this, key, chat, message, live](app_window::Preparation preparation) {
                opening_.erase(key);
                if (auto *refused = std::get_if<Refusal>(&preparation))
                    fail(q(refused->message));
                else if (auto *prepared = std::get_if<app_window::Prepared>(&preparation))
                    show_app(std::move(*prepared), chat, message, live);
            });
        return;
    }
    // A start parameter is the live service's.
    (void)start;
    QMetaObject::invokeMethod(
        this,
        [this, key, message, app, chat] {
            auto prepared = app_window::offline_prepared(*demo_, app, message);
            opening_.erase(key);
            if (!prepared) {
                fail(q(prepared.error().message));
                return;
            }
            show_app(std::move(*prepared), chat, message);
        },
        Qt::QueuedConnection);
}

void Apps::show_app(app_window::Prepared prepared, std::optional<std::int64_t> chat,
                    std::optional<std::int64_t> message, std::shared_ptr<app_window::Live> live) {
    if (!shell_)
        return;
    const theme::Palette palette = theme::current().value_or(theme::Palette::light());
    const auto look = app_window::look(palette, prepared);
    AppWindow::Setup setup;
    setup.host = app_window::host(prepared, look, chat.has_value());
    auto spec = app_window::spec(prepared, look);
    setup.prepared = std::move(prepared);
    setup.chat = chat;
    setup.message = message;
    setup.live = std::move(live);
    const people::People *people = shell_->people();
    setup.own_name = people && people->account() ? people->account()->full_name.toStdString()
                                                 : std::string(i18n::tr("Вы"));
    auto *window = new AppWindow(*this, std::move(setup));
    QPointer<AppWindow> alive(window);
    auto sender = open_window(
        std::move(spec),
        [alive](sandbox::Out out) {
            if (alive)
                alive->take(std::move(out));
        },
        [alive] {
            if (alive)
                alive->closed();
        });
    if (!sender) {
        delete window;
        fail(trq("Не удалось открыть приложение"));
        return;
    }
    window->attach(std::move(*sender));
}

void AppWindow::attach(Apps::Sender sender) {
    send_ = std::move(sender);
    if (!live_ || !apps_)
        return;
    follow_ = new app_window::Follow(
        live_, host_, [this](const char *name, Json data) { event(name, std::move(data)); },
        [this](std::string script) {
            if (send_)
                send_(sandbox::command::Script{std::move(script)});
        },
        *apps_->shell().context().clock, this);
    follow_->start();
}

AppWindow::AppWindow(Apps &apps, Setup setup)
    : QObject(&apps), apps_(&apps), prepared_(std::move(setup.prepared)), chat_(setup.chat),
      message_(setup.message), own_name_(std::move(setup.own_name)), host_(std::move(setup.host)),
      live_(std::move(setup.live)) {}

void AppWindow::take(sandbox::Out out) {
    if (closed_)
        return;
    // Said at once: the window closes right after.
    if (const auto *grown = std::get_if<sandbox::out::Overgrown>(&out)) {
        spdlog::warn("apps: {} closed: its engine held {} MiB of the client's memory", prepared_.app,
                     grown->mib);
        if (apps_)
            apps_->fail(q(i18n::fill(i18n::tr("«{name}» закрыто: приложение заняло слишком много памяти."),
                                     {{"name", prepared_.name}})));
        return;
    }
    if (const auto *m = std::get_if<sandbox::out::Message>(&out)) {
        if (queue_.size() >= kHeldOuts || held_bytes_ + m->text.size() > kHeldBytes) {
            refuse(m->text);
            return;
        }
        held_bytes_ += m->text.size();
    } else if (std::holds_alternative<sandbox::out::Input>(out) && !queue_.empty() &&
               std::holds_alternative<sandbox::out::Input>(queue_.back())) {
        return; // presses in a row tell no more than the first
    }
    queue_.push_back(std::move(out));
    pump();
}

void AppWindow::refuse(const std::string &text) {
    // Refused unread: a text held back may be megabytes, too long to read on this thread.
    if (const auto id = bridge::request_id(text))
        deliver(bridge::failure(*id, "rate_limited"));
}

void AppWindow::closed() {
    if (closed_)
        return;
    closed_ = true;
    queue_.clear();
    held_bytes_ = 0;
    // A copy the page asked for still goes; what else waits goes with the window.
    copies_.flush();
    // The subscription ends with the window.
    delete follow_.data();
    if (!busy_)
        deleteLater();
}

void AppWindow::pump() {
    // A request finished at once goes on in this loop, not one call deeper; one waiting for its turn
    // goes on then.
    if (pumping_ || yielded_)
        return;
    pumping_ = true;
    QElapsedTimer turn;
    turn.start();
    while (!busy_ && !closed_ && !queue_.empty()) {
        // What piled up while a request was out is handled over several turns of the UI thread.
        if (turn.elapsed() >= kTurnMs) {
            yielded_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    yielded_ = false;
                    pump();
                },
                Qt::QueuedConnection);
            break;
        }
        auto out = std::move(queue_.front());
        queue_.pop_front();
        if (const auto *m = std::get_if<sandbox::out::Message>(&out))
            held_bytes_ -= m->text.size();
        busy_ = true;
        handle(std::move(out));
    }
    pumping_ = false;
}

void AppWindow::next() {
    busy_ = false;
    if (closed_) {
        deleteLater();
        return;
    }
    pump();
}

void AppWindow::deliver(const Json &message) {
    if (send_)
        send_(sandbox::command::Script{bridge::deliver(message)});
}

void AppWindow::event(const char *name, Json data) {
    Json e = Json::object();
    e["event"] = name;
    e["data"] = std::move(data);
    deliver(e);
}

void AppWindow::handle(sandbox::Out out) {
    std::visit(
        [this](auto &o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, sandbox::out::Message>) {
                request(std::move(o.text));
            } else if constexpr (std::is_same_v<T, sandbox::out::Button>) {
                event(o.main ? "ui.mainButton.clicked" : "ui.secondaryButton.clicked", Json::object());
                next();
            } else if constexpr (std::is_same_v<T, sandbox::out::Menu>) {
                chosen(o.id);
            } else if constexpr (std::is_same_v<T, sandbox::out::Popup>) {
                popup_answer(o.index);
                next();
            } else if constexpr (std::is_same_v<T, sandbox::out::Overgrown>) {
                next(); // said in take()
            } else {
                host_.last_input = std::chrono::steady_clock::now();
                next();
            }
        },
        out);
}

void AppWindow::request(std::string text) {
    if (text.size() <= bridge::kReadAtOnce) {
        dispatch(bridge::read_request(text));
        return;
    }
    // A long text is read apart: reading one of the largest a page may send takes much of a turn of the
    // UI thread. The window stays busy meanwhile, so requests keep their order.
    auto reading = [](std::string text) -> boost::asio::awaitable<std::optional<bridge::Request>> {
        auto read_it = [text = std::move(text)] { return bridge::read_request(text); };
        auto read = co_await apps::apart(std::move(read_it));
        co_return read ? std::move(*read) : std::nullopt;
    }(std::move(text));
    session::when_done(wemb_runtime::background(std::move(reading)),
                       [self = QPointer<AppWindow>(this)](auto read) {
                           if (!self)
                               return;
                           if (self->closed_) {
                               self->next();
                               return;
                           }
                           self->dispatch(read ? std::move(*read) : std::nullopt);
                       });
}

void AppWindow::dispatch(std::optional<bridge::Request> r) {
    if (!r) {
        next();
        return;
    }
    auto outcome = host_.handle(r->id, r->method, std::move(r->params));
    std::visit(
        [this](auto &o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, bridge::outcome::Done>) {
                if (o.reply)
                    deliver(*o.reply);
                for (const auto &a : o.actions)
                    act(a);
                next();
            } else if constexpr (std::is_same_v<T, bridge::outcome::Storage>) {
                if (live_) {
                    live_storage(std::move(o));
                } else {
                    storage(o);
                    next();
                }
            } else if constexpr (std::is_same_v<T, bridge::outcome::People>) {
                people(o);
            } else if constexpr (std::is_same_v<T, bridge::outcome::Card>) {
                card(o);
            } else if constexpr (std::is_same_v<T, bridge::outcome::Share>) {
                share(o);
                next();
            } else if constexpr (std::is_same_v<T, bridge::outcome::OpenApp>) {
                open_app(o);
                next();
            } else {
                match(o);
            }
        },
        outcome);
}

void AppWindow::act(const bridge::Action &action) {
    std::visit(
        [this](const auto &a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, bridge::action::Close>) {
                if (send_)
                    send_(sandbox::command::Close{});
            } else if constexpr (std::is_same_v<T, bridge::action::Toast>) {
                toast(a.text);
            } else if constexpr (std::is_same_v<T, bridge::action::Copy>) {
                if (!apps_)
                    return;
                auto &clock = *apps_->shell().context().clock;
                copies_.ask(
                    [text = a.text] {
                        if (auto *clipboard = QGuiApplication::clipboard())
                            clipboard->setText(q(text));
                    },
                    clock, this);
                // A copy the user did not just ask for says which app made it; the page's own toasts
                // cannot push that notice out.
                if (a.named)
                    copied_.ask(
                        [this] {
                            if (apps_)
                                apps_->toast(
                                    q(i18n::fill(i18n::tr("«{name}» скопировало текст в буфер обмена"),
                                                 {{"name", prepared_.name}})));
                        },
                        clock, this);
            } else if constexpr (std::is_same_v<T, bridge::action::Changed>) {
                Json changes = Json::array();
                for (const auto &c : a.changes)
                    changes.push_back(c);
                event("storage.changed", Json{{"changes", std::move(changes)}});
            } else if constexpr (std::is_same_v<T, bridge::action::Buttons>) {
                if (send_)
                    send_(sandbox::command::Buttons{a.main, a.secondary});
            } else if constexpr (std::is_same_v<T, bridge::action::Popup>) {
                if (send_)
                    send_(sandbox::command::Popup{app_window::titled(a.popup, prepared_.name)});
            }
        },
        action);
}

void AppWindow::storage(const bridge::outcome::Storage &s) {
    if (!apps_)
        return;
    auto &demo = apps_->demo();
    const std::string context = host_.context;
    const std::int64_t after = host_.seq;
    std::optional<bridge::Action> changed;
    std::expected<Json, Refusal> result = std::visit(
        [&](const auto &what) -> std::expected<Json, Refusal> {
            using T = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<T, bridge::outcome::Snapshot>) {
                auto shot = demo.snapshot(context);
                if (shot)
                    host_.seq = apps::signed_integer(apps::member(*shot, "seq")).value_or(0);
                return shot;
            } else if constexpr (std::is_same_v<T, bridge::outcome::Write>) {
                auto written = demo.write(context, what.params);
                if (written)
                    changed = host_.heard(demo.changes(context, after));
                return written;
            } else {
                return demo.write(context, what.write);
            }
        },
        s.what);
    answer_storage(s.id, std::move(result), std::move(changed));
}

void AppWindow::answer_storage(std::uint64_t id, std::expected<Json, Refusal> result,
                               std::optional<bridge::Action> changed) {
    deliver(result ? bridge::Host::answer(id, std::move(*result))
                   : bridge::failure(id, result.error().code, result.error().message));
    if (changed)
        act(*changed);
}

void AppWindow::live_storage(bridge::outcome::Storage s) {
    // The service's answer is written as the page's reply apart from the UI thread, and let go there: it
    // may be megabytes, longer to write than a turn of the UI thread. The write's own changes come with
    // its answer, so that the page sees them in order, made into their script apart as well.
    struct Step {
        std::expected<std::string, Refusal> reply;
        std::int64_t seq = 0;
        std::optional<bridge::ChangesScript> changes;
    };
    const std::uint64_t id = s.id;
    const std::string context = host_.context;
    const std::int64_t after = host_.seq;
    const bool snapshot = std::holds_alternative<bridge::outcome::Snapshot>(s.what);
    const bool changes = std::holds_alternative<bridge::outcome::Write>(s.what);
    // The page's write goes on as it came, not copied: it may be as large as a request.
    Json body;
    if (auto *w = std::get_if<bridge::outcome::Write>(&s.what))
        body = std::move(w->params);
    else if (auto *p = std::get_if<bridge::outcome::Private>(&s.what))
        body = std::move(p->write);
    auto step = [id, snapshot, changes, body = std::move(body),
                 after](apps::live::LiveApps &apps, std::string context,
                        std::string token) mutable -> apps::live::Task<Step> {
        return [](apps::live::LiveApps &apps, std::string context, std::string token, std::uint64_t id,
                  bool snapshot, bool changes, Json body, std::int64_t after) -> apps::live::Task<Step> {
            const auto reply =
                [id](Json result) -> boost::asio::awaitable<std::expected<std::string, Refusal>> {
                auto writing = [id, result = std::move(result)]() mutable {
                    return bridge::deliver(bridge::Host::answer(id, std::move(result)));
                };
                auto text = co_await wemb::apps::apart(std::move(writing));
                if (!text)
                    co_return std::unexpected(app_window::unavailable());
                co_return std::move(*text);
            };
            if (snapshot) {
                auto shot = co_await apps.snapshot(std::move(context), std::move(token));
                if (!shot)
                    co_return Step{std::unexpected(shot.error()), 0, {}};
                const auto seq = wemb::apps::signed_integer(wemb::apps::member(*shot, "seq")).value_or(0);
                auto text = co_await reply(std::move(*shot));
                co_return Step{std::move(text), seq, {}};
            }
            auto written = co_await apps.write(context, token, std::move(body));
            if (!written)
                co_return Step{std::unexpected(written.error()), 0, {}};
            std::optional<bridge::ChangesScript> made;
            if (changes) {
                auto page = co_await apps.changes(std::move(context), std::move(token), after);
                if (page) {
                    auto making = [list = std::move(page->changes), after]() mutable {
                        return bridge::changes_script(std::move(list), after);
                    };
                    auto built = co_await wemb::apps::apart(std::move(making));
                    if (built)
                        made = std::move(*built);
                }
            }
            auto text = co_await reply(std::move(*written));
            co_return Step{std::move(text), 0, std::move(made)};
        }(apps, std::move(context), std::move(token), id, snapshot, changes, std::move(body), after);
    };
    app_window::call<Step>(live_, this, context, std::move(step),
                           [this, id, snapshot, after](std::expected<Step, Refusal> r) {
                               if (r && !r->reply)
                                   r = std::unexpected(r->reply.error());
                               if (!r) {
                                   answer_storage(id, std::unexpected(r.error()), std::nullopt);
                                   next();
                                   return;
                               }
                               if (snapshot)
                                   host_.seq = r->seq;
                               if (send_)
                                   send_(sandbox::command::Script{std::move(*r->reply)});
                               if (r->changes) {
                                   if (host_.seq == after) {
                                       host_.seq = r->changes->top;
                                       if (send_)
                                           send_(sandbox::command::Script{std::move(r->changes->script)});
                                   } else if (follow_) {
                                       // Made for a number the page has passed: the stream's way
                                       // brings what is still new.
                                       follow_->catch_up(r->changes->top);
                                   }
                               }
                               next();
                           });
}

void AppWindow::page(
    std::optional<std::string> cursor,
    std::function<void(std::expected<std::pair<std::vector<Json>, std::optional<std::string>>, Refusal>)>
        done) {
    if (!apps_ || !chat_) {
        done(std::unexpected(Refusal{std::string(i18n::tr("Чат закрыт.")), "internal"}));
        return;
    }
    auto answer = apps_->shell().store().app_members(*chat_, std::move(cursor), true);
    answer.then(this, [this, done = std::move(done)](store::Result<store::AppPage> r) {
        if (!r) {
            done(std::unexpected(Refusal{r.error().toStdString(), "internal"}));
            return;
        }
        auto accounts = app_window::unknown_accounts(r->first, known_);
        auto finish = [this, done, page = std::move(*r)] {
            auto list = app_window::entries(page.first, known_, host_.user, own_name_);
            done(std::pair{std::move(list), page.second});
        };
        if (!live_ || accounts.empty()) {
            for (const auto &account : accounts)
                known_.ids[account] = app_window::offline_person(account);
            finish();
            return;
        }
        using Ids = std::map<std::string, std::string>;
        app_window::call<Ids>(
            live_, this, host_.context,
            [accounts = std::move(accounts)](apps::live::LiveApps &apps, std::string context,
                                             std::string token) {
                return apps.people(std::move(context), std::move(token), accounts);
            },
            [this, done, finish](std::expected<Ids, Refusal> ids) {
                if (!ids) {
                    done(std::unexpected(ids.error()));
                    return;
                }
                for (auto &[account, person] : *ids)
                    known_.ids[account] = person;
                finish();
            });
    });
}

void AppWindow::people(const bridge::outcome::People &p) {
    const std::uint64_t id = p.id;
    if (!chat_) {
        deliver(bridge::failure(id, "internal", i18n::tr("Чат закрыт.")));
        next();
        return;
    }
    if (const auto *names = std::get_if<bridge::people::Names>(&p.what)) {
        this->names(id, names->ids, 0);
        return;
    }
    page(std::get<bridge::people::Members>(p.what).cursor, [this, id](auto r) {
        if (!r) {
            deliver(bridge::failure(id, r.error().code, r.error().message));
        } else {
            Json members = Json::array();
            for (auto &e : r->first)
                members.push_back(std::move(e));
            Json result = Json::object();
            result["members"] = std::move(members);
            result["cursor"] = r->second ? Json(*r->second) : Json();
            deliver(bridge::Host::answer(id, std::move(result)));
        }
        next();
    });
}

void AppWindow::names(std::uint64_t id, std::vector<std::string> ids, int pages) {
    if (!app_window::names_need_page(ids, known_, pages)) {
        deliver(bridge::Host::answer(id, app_window::names_of(ids, known_)));
        next();
        return;
    }
    page(known_.cursor, [this, id, ids = std::move(ids), pages](auto r) mutable {
        if (!r) {
            deliver(bridge::failure(id, r.error().code, r.error().message));
            next();
            return;
        }
        known_.done = !r->second.has_value();
        known_.cursor = r->second;
        names(id, std::move(ids), pages + 1);
    });
}

void AppWindow::card(const bridge::outcome::Card &c) {
    const std::uint64_t id = c.id;
    if (!message_) {
        deliver(bridge::failure(id, "forbidden", i18n::tr("Карточка есть только у экземпляра в чате.")));
        next();
        return;
    }
    // A faster page is slowed down, not refused: cards set meanwhile wait, the newest standing for them
    // all, and the window goes on with what follows.
    if (!waiting_card_)
        waiting_card_.emplace();
    if (waiting_card_->ids.size() >= kWaitingCards) {
        deliver(bridge::failure(id, "rate_limited"));
        next();
        return;
    }
    waiting_card_->card = c.card;
    waiting_card_->ids.push_back(id);
    send_card();
    next();
}

void AppWindow::send_card() {
    if (!apps_ || !waiting_card_ || card_timed_ || card_sent_)
        return;
    auto &clock = *apps_->shell().context().clock;
    const auto now = clock.now();
    if (last_card_ && now - *last_card_ < kCardGap) {
        card_timed_ = true;
        clock.after(*last_card_ + kCardGap - now, this, [this] {
            card_timed_ = false;
            send_card();
        });
        return;
    }
    last_card_ = now;
    auto card = std::move(*waiting_card_);
    waiting_card_.reset();
    std::optional<QString> text;
    if (card.card.text)
        text = q(*card.card.text);
    card_sent_ = true;
    auto answer = apps_->shell().store().set_app_card(*message_, text, card.card.turn, card.card.turn_others);
    answer.then(this, [this, ids = std::move(card.ids)](store::Ack ack) {
        card_sent_ = false;
        for (const auto id : ids)
            deliver(ack ? bridge::Host::answer(id, true)
                        : bridge::failure(id, "forbidden", ack.error().toStdString()));
        send_card();
    });
}

void AppWindow::toast(std::string text) {
    if (!apps_)
        return;
    toasts_.ask(
        [this, text = std::move(text)] {
            if (apps_)
                apps_->toast(q(text));
        },
        *apps_->shell().context().clock, this);
}

void Paced::ask(std::function<void()> effect, store::Clock &clock, QObject *context) {
    const auto now = clock.now();
    if (!waiting_ && (!last_ || now - *last_ >= gap_)) {
        last_ = now;
        effect();
        return;
    }
    waiting_ = std::move(effect);
    if (std::exchange(timed_, true))
        return;
    clock.after(*last_ + gap_ - now, context, [this, &clock] {
        timed_ = false;
        last_ = clock.now();
        flush();
    });
}

void Paced::flush() {
    if (auto effect = std::exchange(waiting_, nullptr))
        effect();
}

void AppWindow::share(const bridge::outcome::Share &s) {
    const std::uint64_t id = s.id;
    if (picking_) {
        deliver(bridge::failure(id, "rate_limited", i18n::tr("Выбор чата уже открыт")));
        return;
    }
    if (!apps_) {
        deliver(bridge::Host::answer(id, false));
        return;
    }
    picking_ = true;
    Shell &shell = apps_->shell();
    if (shell.context().raise)
        shell.context().raise();
    QPointer<AppWindow> alive(this);
    const std::string app = prepared_.app;
    const auto start = s.start;
    shell.routes().pick_chat(
        trq("Отправить"), trq("Отправить в чат"),
        [alive, id, app, start](std::int64_t chat, const QString &name) {
            if (!alive || !alive->apps_)
                return;
            // True only once the message is queued; a send that could not be queued answers false (the
            // store's own failure notice says why).
            alive->apps_->shell()
                .store()
                .send_app(chat, app, start)
                .then(alive, [alive, id, name](store::Ack ack) {
                    alive->picking_ = false;
                    if (ack && alive->apps_)
                        alive->apps_->toast(
                            q(i18n::fill(i18n::tr("Отправлено в «{name}»"), {{"name", name.toStdString()}})));
                    alive->deliver(bridge::Host::answer(id, ack.has_value()));
                });
        },
        [alive, id] {
            if (!alive)
                return;
            alive->picking_ = false;
            alive->deliver(bridge::Host::answer(id, false));
        });
}

void AppWindow::open_app(const bridge::outcome::OpenApp &o) {
    deliver(bridge::Host::answer(o.id, true));
    if (apps_)
        apps_->open_instance(std::nullopt, o.app, o.start, std::nullopt);
    if (send_)
        send_(sandbox::command::Close{});
}

// GCC 12 warns falsely that the unset payload of an empty optional, expected or variant is read once
// it is moved inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void AppWindow::match(const bridge::outcome::Match &m) {
    if (!live_) {
        if (!m.operation)
            deliver(bridge::Host::answer(m.id, nullptr));
        else
            deliver(bridge::failure(m.id, "unsupported",
                                    i18n::tr("В демонстрации партии в чате не идут — сыграйте с ботами.")));
        next();
        return;
    }
    const std::uint64_t id = m.id;
    auto operation = m.operation;
    auto once = [operation](apps::live::LiveApps &apps, std::string context, std::string token) {
        return operation ? apps.match_act(std::move(context), std::move(token), *operation)
                         : apps.match_get(std::move(context), std::move(token));
    };
    auto answer = [this, id](std::expected<Json, Refusal> r) {
        deliver(r ? bridge::Host::answer(id, std::move(*r))
                  : bridge::failure(id, r.error().code, r.error().message));
        next();
    };
    app_window::call<Json>(live_, this, host_.context, once,
                           [this, once, answer, operation](std::expected<Json, Refusal> r) {
                               // An operation lost on the way is sent once more.
                               if (!r && r.error().code == "offline" && operation) {
                                   app_window::call<Json>(live_, this, host_.context, once, answer);
                                   return;
                               }
                               answer(std::move(r));
                           });
}
#pragma GCC diagnostic pop

void AppWindow::popup_answer(std::optional<std::uint64_t> index) {
    if (!host_.popup)
        return;
    auto pending = std::move(*host_.popup);
    host_.popup.reset();
    const std::string answer =
        index && *index < pending.ids.size() ? pending.ids[static_cast<std::size_t>(*index)] : pending.closed;
    deliver(bridge::Host::answer(pending.request, answer));
}

void AppWindow::restart() {
    host_.main = {};
    host_.secondary = {};
    if (send_)
        send_(sandbox::command::Reload{});
}

void AppWindow::chosen(std::uint32_t id) {
    if (!apps_) {
        next();
        return;
    }
    if (id == app_window::item::kCopyLink) {
        if (prepared_.link) {
            if (auto *clipboard = QGuiApplication::clipboard())
                clipboard->setText(q(*prepared_.link));
            apps_->toast(trq("Ссылка скопирована"));
        }
        next();
        return;
    }
    if (id == app_window::item::kRestart) {
        restart();
        next();
        return;
    }
    if (id >= app_window::kReasons.front().id && id <= app_window::kReasons.back().id) {
        report(app_window::kReasons[id - app_window::kReasons.front().id].key);
        return;
    }
    if (id != app_window::item::kErase) {
        next();
        return;
    }
    // The answer comes once: the erase button's, or "no" when the confirm goes any other way.
    struct Once {
        std::function<void(bool)> fn;
        ~Once() {
            if (fn)
                fn(false);
        }
    };
    QPointer<AppWindow> alive(this);
    auto once = std::make_shared<Once>();
    once->fn = [alive](bool yes) {
        if (!alive)
            return;
        QMetaObject::invokeMethod(
            alive,
            [alive, yes] {
                if (yes && alive->apps_)
                    alive->erase();
                else
                    alive->next();
            },
            Qt::QueuedConnection);
    };
    ui::Ask ask;
    ask.title = q(i18n::fill(i18n::tr("Удалить ваши данные в «{name}»?"), {{"name", prepared_.name}}));
    ask.text = trq("Остальные участники увидят приложение без них.");
    ask.action = trq("Удалить");
    ask.danger = true;
    ask.run = [once] {
        auto fn = std::exchange(once->fn, nullptr);
        if (fn)
            fn(true);
    };
    // The confirm is the main window's: it comes forward, above the app's window.
    if (apps_->shell().context().raise)
        apps_->shell().context().raise();
    if (!ui::ask(apps_->shell().window(), std::move(ask))) {
        // No window to ask in: nothing changes.
        return;
    }
}

void AppWindow::report(const char *reason) {
    if (!live_) {
        // The offline back-end takes the report without sending it anywhere.
        apps_->toast(trq("Жалоба отправлена. Её рассмотрят в течение суток."));
        next();
        return;
    }
    auto task = app_window::detail::holding(
        live_->apps, std::string(), std::string(),
        [app = prepared_.app, reason = std::string(reason)](
            apps::live::LiveApps &apps, std::string, std::string) { return apps.report(app, reason); });
    QPointer<AppWindow> alive(this);
    session::when_done(wemb_runtime::background(std::move(task)), [alive](auto outcome) {
        if (!alive)
            return;
        if (alive->apps_) {
            if (!outcome)
                alive->apps_->fail(q(app_window::unavailable().message));
            else if (!*outcome)
                alive->apps_->fail(q(outcome->error().message));
            else
                alive->apps_->toast(trq("Жалоба отправлена. Её рассмотрят в течение суток."));
        }
        alive->next();
    });
}

void AppWindow::erase() {
    if (!live_) {
        auto context = apps_->demo().context(host_.context);
        if (context)
            app_window::erase_own(**context);
        erased(context.has_value());
        return;
    }
    app_window::call<std::string>(
        live_, this, host_.context,
        [](apps::live::LiveApps &apps, std::string context, std::string token) {
            return apps.erase(std::move(context), std::move(token));
        },
        [this](std::expected<std::string, Refusal> r) { erased(r.has_value()); });
}

void AppWindow::erased(bool done) {
    if (!done && apps_)
        apps_->fail(trq("Не удалось удалить данные."));
    else if (done)
        restart();
    next();
}

} // namespace wemb::shell
