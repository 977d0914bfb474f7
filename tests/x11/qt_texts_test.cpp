// Qt's own texts in a real X server, with the application set up as the game
// sets it up: the buttons of the message boxes, the file dialog of the CSV
// export and the edit fields' context menus speak Japanese, and each box
// keeps its default button.
#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "app/Application.h"
#include "app/GameForm.h"
#include "platform/Modal.h"
#include "platform/Translations.h"

#include "Screenshot.h"

namespace {

// Runs inspect on the modal window as soon as it is up, inside its own
// event loop, then lets the caller's modal call return.
void WhenModalShows(std::function<void(QWidget *)> inspect)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        inspect(modal);
    });
    poll->start();
}

bool HasJapanese(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF))
            return true;
    }
    return false;
}

class QtTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server (QT_QPA_PLATFORM=xcb)";
    }
};

TEST_F(QtTexts, ClearHighScoresBoxHasJapaneseButtonsAndKeepsYesAsDefault)
{
    TGameForm form;
    form.show();
    QStringList buttons;
    QString defaultText;
    WhenModalShows([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        if (box->defaultButton())
            defaultText = box->defaultButton()->text();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        SaveScreenshot(box, "qt-texts-clear-high-scores");
        box->button(QMessageBox::No)->click();
    });
    form.ScoreClearClick();

    ASSERT_EQ(buttons.size(), 2);
    for (const QString &text : buttons)
        EXPECT_TRUE(HasJapanese(text)) << text.toStdString();
    EXPECT_FALSE(buttons.contains(QStringLiteral("&Yes")));
    EXPECT_FALSE(buttons.contains(QStringLiteral("&No")));
    EXPECT_TRUE(HasJapanese(defaultText)) << defaultText.toStdString();
    std::printf("message box buttons: %s (default %s)\n", qPrintable(buttons.join(QStringLiteral(" | "))),
                qPrintable(defaultText));
}

TEST_F(QtTexts, OkBoxHasAJapaneseButton)
{
    QString text;
    WhenModalShows([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
        text = box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
    });
    platform::messageBox(nullptr, QStringLiteral("テスト"), QStringLiteral("確認"), platform::MsgIcon::Information);
    EXPECT_TRUE(HasJapanese(text) || text == QStringLiteral("OK")) << text.toStdString();
}

TEST_F(QtTexts, SaveDialogSpeaksJapanese)
{
    QStringList labels;
    QStringList buttons;
    WhenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr) << "the save dialog is not Qt's own file dialog";
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                labels << l->text();
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->isVisible() && !b->text().isEmpty())
                buttons << b->text();
        SaveScreenshot(dialog, "qt-texts-save-dialog");
        dialog->reject();
    });
    QFileDialog::getSaveFileName(nullptr, QStringLiteral("回答をCSVに書き出す"), QStringLiteral("/tmp/answers.csv"),
                                 QStringLiteral("CSV (*.csv)"));

    ASSERT_FALSE(labels.isEmpty());
    ASSERT_FALSE(buttons.isEmpty());
    for (const QString &text : labels + buttons) {
        EXPECT_FALSE(text.contains(QLatin1String("Look in")) || text.contains(QLatin1String("File name"))
                     || text.contains(QLatin1String("Files of type")) || text == QLatin1String("&Save")
                     || text == QLatin1String("Cancel"))
            << "English text in the save dialog: " << text.toStdString();
    }
    // The file list's type column.
    const QString folder = QFileIconProvider().type(QFileInfo(QStringLiteral("/tmp")));
    EXPECT_TRUE(HasJapanese(folder)) << folder.toStdString();
    std::printf("save dialog: %s | %s\n", qPrintable(labels.join(QStringLiteral(", "))),
                qPrintable(buttons.join(QStringLiteral(", "))));
}

TEST_F(QtTexts, EditContextMenuSpeaksJapanese)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("abc"));
    edit.show();
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    int actions = 0;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        ++actions;
        EXPECT_TRUE(HasJapanese(a->text())) << a->text().toStdString();
    }
    EXPECT_GE(actions, 5);
}

} // namespace
