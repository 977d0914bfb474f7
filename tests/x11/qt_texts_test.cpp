// Qt's own texts in a real X server, with the application set up as the game
// sets it up: the buttons of the message boxes, the file dialog of the CSV
// export and the edit fields' context menus speak Japanese, and each box
// keeps its default button.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "app/Application.h"
#include "app/GameForm.h"
#include "platform/Modal.h"
#include "platform/Paths.h"
#include "platform/Translations.h"

#include "Patience.h"
#include "ScopedEnv.h"
#include "Screenshot.h"

namespace {

// Closes a modal window, so that the modal call that showed it returns.
void CloseModal(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

// While it lives, runs inspect on the next modal window as soon as it is
// up, inside the modal call's own event loop, and closes the window if
// inspect left it open (an assertion in it failed), so that the modal call
// returns. A modal call whose window does not show within kPatienceMs is
// ended and fails the test, and so does a modal call that never came.
class WhenModalShows
{
public:
    explicit WhenModalShows(std::function<void(QWidget *)> inspect)
        : m_inspect(std::move(inspect)), m_deadline(kPatienceMs)
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }
    ~WhenModalShows() { EXPECT_TRUE(m_inspected) << "no modal window showed"; }
    WhenModalShows(const WhenModalShows &) = delete;
    WhenModalShows &operator=(const WhenModalShows &) = delete;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            if (m_deadline.hasExpired()) {
                m_poll.stop();
                ADD_FAILURE() << "no modal window showed";
                if (modal)
                    CloseModal(modal);
            }
            return;
        }
        m_poll.stop();
        m_inspected = true;
        const QPointer<QWidget> shown(modal);
        m_inspect(modal);
        if (shown && shown->isVisible())
            CloseModal(shown);
    }

    std::function<void(QWidget *)> m_inspect;
    QDeadlineTimer m_deadline;
    QTimer m_poll;
    bool m_inspected = false;
};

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
    QtTexts() { platform::setProgramFilePathForTest(m_dir.filePath(QStringLiteral("huevex"))); }
    ~QtTexts() override { platform::setProgramFilePathForTest(QString()); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server (QT_QPA_PLATFORM=xcb)";
    }

private:
    // No settings, score file or file dialog history of this machine or its
    // user reaches the windows: the program's folder and the settings and
    // data folders are the test's own.
    QTemporaryDir m_dir;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config")))};
    ScopedEnv m_configDirs{"XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("xdg")))};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data")))};
};

TEST_F(QtTexts, ClearHighScoresBoxHasJapaneseButtonsAndKeepsYesAsDefault)
{
    TGameForm form;
    form.show();
    QStringList buttons;
    QString defaultText;
    const WhenModalShows inspection([&](QWidget *modal) {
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
    const WhenModalShows inspection([&](QWidget *modal) {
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
    const WhenModalShows inspection([&](QWidget *modal) {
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
