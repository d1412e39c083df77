// The file choosers as the program opens them: where they start and what they offer.
#include "app/choosers.hpp"
#include "app/folders.hpp"

#include "runtime/tests/support.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace wemb::choosers {
namespace {

// The one file chooser the program has open; it goes with the test's reject.
QFileDialog *open_chooser() {
    QFileDialog *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
            found = dialog;
    return found;
}

TEST(Choosers, PicturesStartInTheirFolderFilteredAndFilesNeverInTheWorkingFolder) {
    bool answered = false;
    pick_files(QStringLiteral("Выбрать"), shell::ShellContext::Pick::Pictures,
               [&](QStringList) { answered = true; });
    QFileDialog *dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(),
              QDir(QString::fromStdString(folders::chooser_folder(true).string())).absolutePath());
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters().front().contains(QStringLiteral("*.png")));
    EXPECT_TRUE(dialog->nameFilters().front().contains(QStringLiteral("*.jpg")));
    dialog->reject();
    QApplication::processEvents();
    EXPECT_FALSE(answered) << "a cancel answers nothing";

    pick_files(QStringLiteral("Прикрепить"), shell::ShellContext::Pick::Files, [](QStringList) {});
    dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(),
              QDir(QString::fromStdString(folders::chooser_folder(false).string())).absolutePath());
    EXPECT_FALSE(dialog->nameFilters().join(' ').contains(QStringLiteral("*.png"))) << "any file";
    dialog->reject();
    QApplication::processEvents();
}

TEST(Choosers, ASaveIntoAFolderThatIsNotThereStartsInTheUsersOwn) {
    wemb_runtime::testing::TempDir dir;
    std::optional<std::optional<QString>> answer;
    const QString missing = QString::fromStdString((dir.path() / "missing").string());
    ask_save(missing, QStringLiteral("notes.txt"), [&](std::optional<QString> path) { answer = path; });
    QFileDialog *dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(),
              QDir(QString::fromStdString(folders::chooser_folder(false).string())).absolutePath());
    EXPECT_NE(dialog->directory().absolutePath(), QDir::currentPath());
    dialog->reject();
    QApplication::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer) << "a cancel answers none, once";

    const QString here = QString::fromStdString(dir.path().string());
    ask_save(here, QStringLiteral("notes.txt"), [](std::optional<QString>) {});
    dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(here).absolutePath()) << "a folder that is there";
    dialog->reject();
    QApplication::processEvents();
}

} // namespace
} // namespace wemb::choosers
