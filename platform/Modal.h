#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <functional>

class QDialog;
class QObject;
class QWidget;

namespace platform {

enum class MsgIcon { Information, Warning, Error, Question };

struct MessageBoxRequest {
    QWidget *parent = nullptr;
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// A modal message box of the application. Returns the button pressed
// (QMessageBox::StandardButton); closing the box otherwise gives the
// escape button's value (No for Yes/No boxes, Ok for OK boxes).
int messageBox(const MessageBoxRequest &request);
// The same for the common case: one text, a caption, an icon and OK.
int messageBox(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Shows a dialog modally and returns its result (QDialog::Accepted = 1 for
// OK, 2 for Cancel in our dialogs, 0 when closed otherwise).
int execModal(QDialog *dialog);

// Hands an address to the desktop's opener (browser, file viewer). One
// argument, never a shell command line. Returns false when no opener could
// be started.
bool openUrl(const QUrl &url);

// Hands a local file to the desktop's opener, xdg-open, without waiting for
// it, and watches how the opener ends: false when it cannot be started at
// all; when it ends in failure (exit status 3, "no method available", on a
// desktop with no program for the file's type), onFailure runs later on this
// thread, unless context is gone by then. With no desktop session xdg-open
// runs as long as the viewer it starts; it is never stopped, not even when
// the program ends.
bool openFileWatched(const QString &path, QObject *context, std::function<void()> onFailure);
// How many openers started by openFileWatched are still being watched.
int watchedOpeners();

// Seams for tests: answer message boxes and dialogs without a person, and
// record addresses instead of opening them (openUrl and openFileWatched
// alike). Pass nullptr to restore.
using MessageBoxHook = std::function<int(const MessageBoxRequest &)>;
using ModalHook = std::function<int(QDialog *)>;
using OpenUrlHook = std::function<bool(const QUrl &)>;
void setMessageBoxHook(MessageBoxHook hook);
void setModalHook(ModalHook hook);
void setOpenUrlHook(OpenUrlHook hook);

} // namespace platform
