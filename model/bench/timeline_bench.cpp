// The cost of the timeline model: a 1,000-row history reset and 1,000 single-row inserts applied
// through the lists with the timeline model watching, against the same batches applied with no model.
#include "model/lists.hpp"
#include "model/lists_model.hpp"
#include "runtime/bench/figure.hpp"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

namespace {

using wemb::store::Json;

// The id is written as text, while created_at is a number that grows with the id, so rows are in
// time order.
Json row(std::int64_t id) {
    return Json{{"id", std::to_string(id)},
                {"sender_id", "2"},
                {"text", "сообщение номер " + std::to_string(id)},
                {"created_at", 1700000000 + id}};
}

struct Batches {
    Json reset;
    std::vector<Json> inserts;
};

// Builds all the JSON ahead of time so that its cost stays out of the measurement. The reset holds
// ids 1 to 1000; insert i goes to index 1000 + i with id 2000 + i, so each one lands at the end
// and ids never repeat.
Batches batches() {
    Batches b;
    Json rows = Json::array();
    for (int i = 0; i < 1000; ++i)
        rows.push_back(row(i + 1));
    b.reset = {{"history", {{"conversation_id", 5}, {"messages", {Json{{"reset", rows}}}}}}};
    for (int i = 0; i < 1000; ++i)
        b.inserts.push_back(
            {{"history",
              {{"conversation_id", 5},
               {"messages", {Json{{"insert", {{"index", 1000 + i}, {"row", row(2000 + i)}}}}}}}}});
    return b;
}

// Returns the mean milliseconds per round. Each round starts with fresh lists, since the insert
// positions are right only after the reset.
double run(const Batches &b, bool with_model, int rounds) {
    double total = 0;
    for (int r = 0; r < rounds; ++r) {
        wemb::store::Lists lists;
        std::unique_ptr<wemb::store::TimelineModel> model;
        if (with_model) {
            model = std::make_unique<wemb::store::TimelineModel>(
                QHash<int, QByteArray>{{Qt::UserRole, "id"}}, [&](std::size_t n, int) {
                    // The model asks for a row by index; an index with no row gives an invalid
                    // QVariant.
                    auto m = lists.row(n);
                    return m ? QVariant::fromValue<qint64>(m->id) : QVariant();
                });
            lists.watchers.messages = model.get();
        }
        // Timing starts after the model is attached and stops before the row count check.
        const auto start = std::chrono::steady_clock::now();
        lists.apply(b.reset);
        for (const auto &insert : b.inserts)
            lists.apply(insert);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (lists.messages.size() != 2000 || (model && model->rows() != 2000))
            std::fprintf(stderr, "unexpected row count\n");
    }
    return total / rounds;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const auto b = batches();
    constexpr int rounds = 20;
    // The result is dropped. These two rounds let caches and the allocator settle before the
    // rounds that count.
    run(b, true, 2); // warm up
    const double bare = run(b, false, rounds);
    const double modelled = run(b, true, rounds);
    std::printf("lists only:           %.3f ms per reset + 1000 inserts\n", bare);
    std::printf("with the timeline model: %.3f ms per reset + 1000 inserts\n", modelled);
    std::printf("ratio (model / lists only): %.3f\n", modelled / bare);
    return wemb_bench::exit_status();
}
