#pragma once

// The account client as the chat connection's ticket source.

#include "net/link.hpp"
#include "session/accounts.hpp"

namespace wemb_session {

class AccountTickets : public wemb_net::transport::TicketSource {
public:
    explicit AccountTickets(Accounts accounts) : accounts_(std::move(accounts)) {}
    asio::awaitable<std::expected<wemb_net::transport::Endpoint, wemb_net::transport::TicketError>>
    ticket() override {
        return accounts_.ticket();
    }

private:
    Accounts accounts_;
};

} // namespace wemb_session
