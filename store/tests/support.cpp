#include "store/tests/support.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "base/log.hpp"

namespace wemb_store::testing {

Key test_key(std::uint8_t seed) {
    std::array<std::uint8_t, Key::size> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return Key(bytes);
}

std::string file_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override {
        lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

LogCapture::LogCapture(const std::string &target)
    : logger_(wemb_base::logger(target)), sink_(std::make_shared<Sink>()), level_(logger_->level()) {
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::trace);
}

LogCapture::~LogCapture() {
    auto &sinks = logger_->sinks();
    std::erase(sinks, sink_);
    logger_->set_level(level_);
}

std::vector<std::string> LogCapture::messages() const {
    return sink_->lines();
}

std::size_t LogCapture::count(const std::string &prefix) const {
    std::size_t n = 0;
    for (const auto &line : messages())
        n += line.starts_with(prefix) ? 1 : 0;
    return n;
}

Store open_store(const std::filesystem::path &path, const Key &key) {
    auto store = Store::open(path, key);
    if (!store) {
        ADD_FAILURE() << "open failed: " << store.error().message();
        throw std::runtime_error("open failed");
    }
    return std::move(*store);
}

void exec(Connection &conn, const char *sql) {
    auto done = conn.execute_batch(sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().message();
}

std::int64_t scalar(Connection &conn, const char *sql) {
    auto stmt = conn.prepare(sql);
    if (!stmt) {
        ADD_FAILURE() << sql << ": " << stmt.error().message();
        return -1;
    }
    auto row = stmt->step();
    if (!row || !*row) {
        ADD_FAILURE() << sql << ": no row";
        return -1;
    }
    return stmt->int64(0).value_or(-1);
}

} // namespace wemb_store::testing
