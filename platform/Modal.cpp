#include "platform/Modal.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QPushButton>

namespace platform {

namespace {
MessageBoxHook g_messageHook;
ModalHook g_modalHook;
OpenUrlHook g_openHook;

QMessageBox::Icon toQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
} // namespace

int messageBox(const MessageBoxRequest &r)
{
    if (g_messageHook)
        return g_messageHook(r);
    QMessageBox box(toQt(r.icon), r.caption, r.text, r.buttons, r.parent);
    if (r.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(r.defaultButton);
    return box.exec();
}

int messageBox(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon,
               QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    MessageBoxRequest r;
    r.parent = parent;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return messageBox(r);
}

int execModal(QDialog *dialog)
{
    if (g_modalHook)
        return g_modalHook(dialog);
    return dialog->exec();
}

bool openUrl(const QUrl &url)
{
    if (g_openHook)
        return g_openHook(url);
    return QDesktopServices::openUrl(url);
}

void setMessageBoxHook(MessageBoxHook hook)
{
    g_messageHook = std::move(hook);
}

void setModalHook(ModalHook hook)
{
    g_modalHook = std::move(hook);
}

void setOpenUrlHook(OpenUrlHook hook)
{
    g_openHook = std::move(hook);
}

} // namespace platform
