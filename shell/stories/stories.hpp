// The story viewer: the stories of the home page's strip watched author after author over the window,
// each story for 6 seconds before the next comes by itself, each one shown after its author's stories
// arrived reported to the server as viewed and read; closing it reloads the stories feed.
#pragma once

#include "model/rows.hpp"
#include "ui-tools/clock.hpp"
#include "ui/entity.hpp"
#include "ui/palette.hpp"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace wemb::store {
class Task;
}

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::stories {

using wemb::stories::Author;
using wemb::stories::Item;

inline constexpr std::chrono::seconds kStoryPeriod{6};
inline constexpr std::chrono::milliseconds kStoryTick{100};

// The viewer's state while it is open.
struct Watching {
    // The strip's authors as they were when the viewer opened.
    std::vector<Author> authors;
    std::size_t author = 0;
    // The current author's stories: the feed's copy, then the fetched list.
    std::vector<Item> items;
    std::size_t story = 0;
    store::Instant started;
    std::uint64_t generation = 0;
    bool loading = true;
};

// The card in a viewport of w × h: 9:16, 48 px of margin in height (at least 200 px), 120 px in width.
QSizeF card_size(double width, double height);
// "только что", "{a0} мин назад" or "{a0} ч назад" of a story dated `date` at Unix time `now`.
QString age_text(std::int64_t now, std::uint32_t date);
// The first story after the author's read mark; 0 when all are read.
std::size_t first_unread(const std::vector<Item> &items, std::int64_t max_read_id);
// Where the story shown (position `story` of `before`) is in `after`; 0 when it is not there.
std::size_t relocated(const std::vector<Item> &before, std::size_t story, const std::vector<Item> &after);
// Whether a story shown for `elapsed` has had its time.
bool due(std::chrono::steady_clock::duration elapsed);

struct StoryPlan {
    Q_GADGET
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(double width MEMBER width)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int userFace READ user_face)
    Q_PROPERTY(QVariant face MEMBER face)
    Q_PROPERTY(QString age MEMBER age)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(int body MEMBER body)
    Q_PROPERTY(QString note MEMBER note)
    Q_PROPERTY(QImage picture MEMBER picture)
    Q_PROPERTY(bool bar MEMBER bar)
    Q_PROPERTY(bool video MEMBER video)
    Q_PROPERTY(QString caption MEMBER caption)
public:
    bool shown = false;
    double width = 0;
    double height = 0;
    QString name;
    qint64 user_id = 0;
    // The face colour by its index: the id would round above 2^53 in a view.
    int user_face() const { return theme::person_index(user_id); }
    // The author's picture; null without one (the initials show).
    QVariant face;
    QString age;
    // Each story's fill, 0 to 1 (`Stories::fill` gives them to the view one by one).
    QList<qreal> segments;
    int count = 0;
    // A `Stories::Body`.
    int body = 0;
    QString note;
    QImage picture;
    // The bottom bar: a caption or the video line.
    bool bar = false;
    bool video = false;
    QString caption;
};

class Stories : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(StoryState)
    QML_UNCREATABLE("the story viewer is reached through StoryViews.of")
    // Whether a story is being watched (the viewer is made the first time it is).
    Q_PROPERTY(bool watched READ open NOTIFY changed)

public:
    // The card's background only, a note, or the story's picture.
    enum Body { Blank, Note, Picture };
    Q_ENUM(Body)

    explicit Stories(Shell &shell);
    ~Stories() override;
    static Stories &of(Shell &shell);

    const std::optional<Watching> &watching() const { return watching_; }
    bool open() const { return watching_.has_value(); }

    // A click on the strip's entry at `index` of the store's authors.
    Q_INVOKABLE void open_at(int index);
    // The next (+1) or the previous (-1) story.
    Q_INVOKABLE void step(int direction);
    Q_INVOKABLE void close();
    Q_INVOKABLE QVariant plan(double width, double height, quint64 revision) const;
    // The fill of the progress segment of story `index`, 0 to 1.
    Q_INVOKABLE double fill(int index, quint64 revision) const;

private:
    void load_author();
    void show_story();
    void tick(std::uint64_t generation);

    Shell *shell_;
    std::optional<Watching> watching_;
    std::unique_ptr<store::Task> fetch_;
    std::unique_ptr<store::Task> tick_;
};

// The QML door to the shells' story viewers.
class StoryViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::stories::Stories *of(QObject *shell) const;
};

} // namespace wemb::shell::stories
