#include "net/error.hpp"

namespace wemb_net::error {

const wemb_proto::v1::Error *RequestError::server() const {
    if (auto *s = std::get_if<Server>(&value_))
        return &s->error;
    return nullptr;
}

std::string RequestError::to_string() const {
    struct Text {
        std::string operator()(const NotConnected &) const { return "Дождитесь подключения к чату."; }
        std::string operator()(const Interrupted &) const {
            return "Соединение прервано. Подтверждение не получено.";
        }
        std::string operator()(const NoAck &) const {
            return "Нет подтверждения от сервера. Можно повторить отправку.";
        }
        std::string operator()(const Server &s) const { return s.error.message(); }
        std::string operator()(const Stopped &) const { return "Чат остановлен."; }
        std::string operator()(const BadResponse &) const { return "Некорректный ответ сервера."; }
    };
    return std::visit(Text{}, value_);
}

std::string to_string(const RequestError &e) {
    return e.to_string();
}

} // namespace wemb_net::error
