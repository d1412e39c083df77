#pragma once

// One I/O thread for a test peer, named "wemb-<role>". Stopping joins the thread first, so the
// peer's sockets can then be destroyed safely; the io_context (and the coroutines it still holds)
// goes last.

#include "runtime/runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <string>
#include <thread>

namespace wemb_net::testing {

class Loop {
public:
    explicit Loop(std::string role) : work_(io_.get_executor()) {
        thread_ = std::thread([this, role] {
            wemb_runtime::name_this_thread(role);
            io_.run();
        });
    }
    ~Loop() { stop(); }
    void stop() {
        io_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    boost::asio::io_context::executor_type executor() { return io_.get_executor(); }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

} // namespace wemb_net::testing
