/*
 * Opens Qt file choosers and hands the result to a callback later. Both functions return once the
 * dialog is open, so whatever the callback captures must outlive the call. The dialogs have no
 * parent and delete themselves on close, which also drops the stored callback.
 */
#include "app/choosers.hpp"

#include "app/folders.hpp"
#include "model/store_text.hpp"

#include <QDir>
#include <QFileDialog>

#include <memory>
#include <utility>

namespace wemb::choosers {

// Cancelling does not call chosen, since only filesSelected is connected; ask_save, in contrast,
// reports a cancel as nullopt.
void pick_files(QString prompt, shell::ShellContext::Pick kind, std::function<void(QStringList)> chosen) {
    const bool pictures = kind == shell::ShellContext::Pick::Pictures;
    auto *dialog =
        new QFileDialog(nullptr, prompt, QString::fromStdString(folders::chooser_folder(pictures).string()));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (pictures)
        dialog->setNameFilter(store::text::tr("Изображения") +
                              QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen = std::move(chosen)](const QStringList &files) { chosen(files); });
    dialog->open();
}

void ask_save(QString folder, QString name, std::function<void(std::optional<QString>)> done) {
    // A folder that is not there would open the chooser in the working folder.
    const QString start = QString::fromStdString(
        folders::first_folder({folder.toStdString()}, folders::chooser_folder(false)).string());
    // An absolute name would replace the start folder here; a relative one is joined, so /a and
    // b.txt give /a/b.txt.
    auto *dialog = new QFileDialog(nullptr, QString(), QDir(start).filePath(name));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // One answer only: the chosen file, else none when the dialog closes without one.
    auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    // The callback is taken out before it runs, so a later signal finds *answer empty and does
    // nothing; an empty done is skipped the same way.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString &file) {
        if (auto f = std::exchange(*answer, nullptr))
            f(file);
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [answer] {
        if (auto f = std::exchange(*answer, nullptr))
            f(std::nullopt);
    });
    dialog->open();
}

} // namespace wemb::choosers
