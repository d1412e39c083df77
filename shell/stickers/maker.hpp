// The sticker maker: a picture fitted into its canvas, a round brush that erases its background or
// brings it back, a white outline, the one to three emoji the sticker stands for and the set that
// receives it. Saving composes the sticker, refuses a PNG over 1 MiB with its text, and makes it
// through the store.
#pragma once

#include "local-media/sticker_maker.hpp"
#include "shell/input.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::sticker_maker {

// The brushes: their names and radii in canvas pixels.
struct Brush {
    const char *name;
    float radius;
};
inline constexpr Brush kBrushes[] = {{"Тонкая", 8.0f}, {"Средняя", 20.0f}, {"Толстая", 40.0f}};
// The canvas box on screen, in logical pixels.
inline constexpr double kBox = 320;

class StickerEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the picture it edits")
    Q_PROPERTY(QImage preview READ preview NOTIFY changed)
    Q_PROPERTY(bool erasing READ erasing NOTIFY changed)
    Q_PROPERTY(int brush READ brush NOTIFY changed)
    Q_PROPERTY(QStringList brushes READ brushes CONSTANT)
    Q_PROPERTY(bool outline READ outline NOTIFY changed)
    Q_PROPERTY(bool canUndo READ can_undo NOTIFY changed)
    Q_PROPERTY(QStringList choices READ choices NOTIFY changed)
    Q_PROPERTY(int chosen READ chosen NOTIFY changed)
    Q_PROPERTY(bool nothingLeft READ nothing_left NOTIFY changed)
    Q_PROPERTY(bool saveDisabled READ save_disabled NOTIFY changed)
    Q_PROPERTY(QString saveWhy READ save_why NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(wemb::shell::TextInput *emojiInput READ emoji_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *nameInput READ name_input CONSTANT)

public:
    StickerEditor(Shell &shell, wemb::sticker_maker::Rgba picture);

    QImage preview() const { return preview_; }
    bool erasing() const { return erasing_; }
    int brush() const { return brush_; }
    QStringList brushes() const;
    bool outline() const { return outline_; }
    bool can_undo() const { return undo_.size() > 0; }
    // "Новый набор", then the user's own sets once they are loaded.
    QStringList choices() const;
    // The position of the chosen set among the choices (0: a new set).
    int chosen() const;
    bool nothing_left() const;
    bool save_disabled() const;
    // What Save waits for, beside it while it is dimmed: the emoji, then a new set's title; empty when
    // nothing is missing or the picture's own line says it.
    QString save_why() const;
    bool saving() const { return saving_; }
    QString error() const { return error_.value_or(QString()); }
    TextInput *emoji_input() { return &emoji_input_; }
    TextInput *name_input() { return &name_input_; }
    const wemb::sticker_maker::Maker &maker() const { return maker_; }

    // The emoji typed and the new set's title, trimmed.
    std::pair<std::vector<QString>, QString> typed() const;
    // Something would be lost by closing: a painted mask, emoji or a title.
    bool has_changes() const;
    void set_sets(std::vector<std::pair<std::string, QString>> sets);

    // The pointer on the canvas box, in its own logical pixels.
    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void move(double x, double y, bool held);
    Q_INVOKABLE void release();
    Q_INVOKABLE void set_erasing(bool erasing);
    Q_INVOKABLE void set_brush(int brush);
    Q_INVOKABLE void set_outline(bool outline);
    Q_INVOKABLE void choose(int choice);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void save();
    // "Отмена": closes at once, or asks first when something would be lost.
    Q_INVOKABLE void cancel();
    // "Не сохранять" in the question: the question and the maker close.
    Q_INVOKABLE void discard();

    // Closes the editor's dialog; set by whoever opens it.
    std::function<void()> close;
    // Asks whether to drop the changes; the answer closes the dialog.
    std::function<void()> ask_discard;

Q_SIGNALS:
    void changed();

private:
    void paint_at(double x, double y);
    void redraw();
    void touch();

    QPointer<Shell> shell_;
    wemb::sticker_maker::Maker maker_;
    wemb::sticker_maker::Undo undo_;
    std::optional<std::vector<std::pair<std::string, QString>>> sets_;
    std::optional<std::string> chosen_set_;
    std::optional<QString> error_;
    TextInput emoji_input_;
    TextInput name_input_;
    int brush_ = 1;
    QImage preview_;
    std::optional<wemb::sticker_maker::Point> last_point_;
    bool erasing_ = true;
    bool outline_ = true;
    bool drawing_ = false;
    bool changed_ = false;
    bool saving_ = false;
};

// The longest picture file the prompt takes.
inline constexpr std::uintmax_t kFileLimit = 20971520;

// The bytes of a picture file, read whole; none when it cannot be read or is longer than kFileLimit.
std::optional<std::string> read_picture(const std::filesystem::path &path);

// Asks for a picture file and opens the maker with it; a file that cannot be had says so.
void pick_sticker_picture(Shell &shell);

// Opens the maker with a picture fitted into its canvas (decoded off the UI thread), or says "Не удалось
// открыть картинку" without one; the editor is given back for tests.
StickerEditor *make_sticker(Shell &shell, std::optional<wemb::sticker_maker::Rgba> picture);

} // namespace wemb::shell::sticker_maker
