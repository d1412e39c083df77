/*
 * Asks the user whether an app may open and passes the decision on through a callback.
 * ask_consent() builds the state object, hands it to a QML dialog and ties its lifetime to that
 * dialog. An explicit answer goes through answer(); destruction of the state counts as a refusal.
 * Both end in give(), which lets just the first result through.
 */
#include "shell/apps/consent.hpp"

#include "text/i18n.hpp"
#include "ui/confirm.hpp"
#include "ui/root.hpp"

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace wemb::shell::app_window {

namespace {
QString trq(std::string_view russian) {
    // The view carries its own length, so the conversion does not rely on a terminating zero.
    const std::string_view text = i18n::tr(russian);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

ConsentTexts consent_texts(bool official) {
    if (official)
        return {trq("Официальное приложение Wemb"),
                trq("Его сделала команда Wemb, код проверен и открыт по ссылке. Данные, сохранённые в чате, "
                    "видят только его участники."),
                trq("Wemb никогда не просит пароли, коды из сообщений и данные карт — и в своих приложениях "
                    "тоже.")};
    return {
        trq("Это приложение сделал не Wemb"),
        trq("Его написал пользователь, а не команда Wemb. Wemb проверяет код автоматически, но не отвечает "
            "за то, что приложение показывает и спрашивает."),
        trq("Не вводите в нём пароли, коды из сообщений и данные карт: Wemb никогда не просит их внутри "
            "приложений.")};
}

Consent::Consent(QQuickWindow *window, ConsentRequest request, std::function<void(bool)> done)
    : window_(window), title_(QString::fromStdString(request.title)), texts_(consent_texts(request.official)),
      done_(std::move(done)) {
    for (const auto &line : request.lines)
        lines_.push_back(QString::fromStdString(line));
}

Consent::~Consent() {
    give(false);
}

// Empties done_ before calling it, so a repeated or re-entrant call finds nothing to run. After
// answer(true), the destructor's give(false) therefore does nothing.
void Consent::give(bool open) {
    auto done = std::exchange(done_, nullptr);
    if (done)
        done(open);
}

void Consent::answer(bool open) {
    give(open);
    ui::close_dialog(window_, dialog);
}

void ask_consent(QQuickWindow *window, ConsentRequest request, std::function<void(bool)> done) {
    auto *root = ui::RootItem::of(window);
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    // Without a root item or engine the refusal is delivered synchronously, before this function
    // returns.
    if (engine == nullptr) {
        done(false);
        return;
    }
    auto state = std::make_unique<Consent>(window, std::move(request), std::move(done));
    // The state has no parent yet; explicit C++ ownership keeps the QML engine's garbage collector
    // from deleting it.
    QQmlEngine::setObjectOwnership(state.get(), QQmlEngine::CppOwnership);
    auto *component = new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Apps/AppConsent.qml")), state.get());
    QObject *dialog =
        root->dialogs()->open(component, {{QStringLiteral("consent"), QVariant::fromValue(state.get())}});
    if (dialog == nullptr)
        return; // the state goes here and answers no
    // answer() closes the dialog through this pointer.
    state->dialog = dialog;
    // The answer goes with the dialog: closed any other way, it is no.
    state.release()->setParent(dialog);
}

} // namespace wemb::shell::app_window
