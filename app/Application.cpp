#include "app/Application.h"

#include <QMessageBox>
#include <exception>

#include "platform/Fonts.h"
#include "platform/Hints.h"
#include "platform/Translations.h"
#include "platform/WaylandDecorations.h"

namespace {
// The program's name where a desktop shows one: the desktop entry's Name and
// the caption of the error box below. It is deliberately not Qt's
// application display name: Qt appends that (" — Huevex!") to the title of
// every window, and each window's title must be exactly its own caption.
QString ProgramName()
{
    return QStringLiteral("Huevex!");
}
} // namespace

HvxApplication::HvxApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool HvxApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("不明なエラーが発生しました。"));
    }
    return false;
}

void ShowException(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, ProgramName(), text, QMessageBox::Ok);
    box.exec();
}

void PrepareApplication(QApplication &app)
{
    // The application name is the class part of every window's WM_CLASS
    // ("huevex", "huevex"), which the desktop entry's StartupWMClass names;
    // the desktop file name lets desktops match the windows to that entry
    // (its Name, "Huevex!", is what they show for the program). No display
    // name is set, so Qt shows each window's title as it is.
    app.setApplicationName(QStringLiteral("huevex"));
    app.setDesktopFileName(QStringLiteral("io.github.huevex"));
    platform::installFontSubstitutions();
    platform::installQtJapanese(app);
    platform::setHintTiming(100, 25000);
    // Spares loading EGL at the first window's showing where the compositor
    // decorates windows itself (platform/WaylandDecorations.h).
    platform::skipClientDecorationsWhereServerDecorates();
    // The window icon is set once the main window has painted (TGameForm).
}

bool HaveDisplay()
{
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    if (!platformName.isEmpty() && !platformName.startsWith("xcb") && !platformName.startsWith("wayland"))
        return true;
    if (platformName.startsWith("wayland"))
        return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
