#include "app/Application.h"

#include <QMessageBox>
#include <exception>

#include "platform/Fonts.h"
#include "platform/Hints.h"
#include "resources/Pictures.h"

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
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok);
    box.exec();
}

void PrepareApplication(QApplication &app)
{
    app.setApplicationName(QStringLiteral("huevex"));
    app.setApplicationDisplayName(QStringLiteral("Huevex!"));
    app.setDesktopFileName(QStringLiteral("io.github.huevex"));
    platform::installFontSubstitutions();
    platform::setHintTiming(100, 25000);
    app.setWindowIcon(pictures::windowIcon());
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
