/*
 * Swaps the program's clock, paths, settings folders, dialogs and link opening for ones the test
 * controls before a window exists, and undoes this afterwards. The hooks record into the fixture
 * and read its answers when called, so a test sets boxAnswer, onDialog or openResult before the
 * action that asks. ShowForm comes before key presses and ticks, which use form unchecked.
 */
#include "GameFixture.h"

#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTemporaryDir>

void GameFixture::SetUp()
{
    platform::installFontSubstitutions();
    platform::setClock(&clock);
    m_dir = std::make_unique<QTemporaryDir>();
    folder = m_dir->path() + QLatin1Char('/');
    platform::setProgramFilePathForTest(folder + QStringLiteral("huevex"));
    // No settings file of this machine or user reaches the window: the
    // settings folders are the test's own, empty unless a test writes one.
    m_configHome = qgetenv("XDG_CONFIG_HOME");
    m_configDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder + QStringLiteral("xdg")));
    platform::setMessageBoxHook([this](const platform::MessageBoxRequest &r) {
        boxes.push_back(r);
        return boxAnswer;
    });
    // The dialog is shown without a modal loop: onDialog works on it while visible, and its return
    // value becomes the result.
    platform::setModalHook([this](QDialog *d) {
        dialogs.push_back(QString::fromLatin1(d->metaObject()->className()));
        d->show();
        const int result = onDialog ? onDialog(d) : QDialog::Rejected;
        d->hide();
        return result;
    });
    platform::setOpenUrlHook([this](const QUrl &u) {
        opened.push_back(u);
        return openResult;
    });
}

void GameFixture::TearDown()
{
    // The window goes first, while the clock and hooks are still in place for its destruction.
    form.reset();
    platform::setMessageBoxHook(nullptr);
    platform::setModalHook(nullptr);
    platform::setOpenUrlHook(nullptr);
    platform::setProgramFilePathForTest(QString());
    platform::setClock(nullptr);
    for (const auto &[name, value] : {std::pair{"XDG_CONFIG_HOME", m_configHome}, std::pair{"XDG_CONFIG_DIRS", m_configDirs}}) {
        // qgetenv gives a null array for an unset variable but an empty one for a variable set to
        // nothing, so each state is restored as it was.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

void GameFixture::ShowForm()
{
    form = std::make_unique<TGameForm>();
    form->show();
    QApplication::setActiveWindow(form.get());
    form->activateWindow();
    QCoreApplication::processEvents();
}

void GameFixture::Press(Qt::Key key, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(form->windowHandle(), key, mods);
}

void GameFixture::PressRepeat(Qt::Key key)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    // Built by hand to set the auto-repeat flag; no release follows.
    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(target, &ev);
}

void GameFixture::Tick1(int n)
{
    for (int i = 0; i < n; ++i)
        form->Timer1->fire();
}

void GameFixture::Tick2(int n)
{
    for (int i = 0; i < n; ++i)
        form->Timer2->fire();
}

int GameFixture::Position() const
{
    return form->ProgressBar->value();
}
