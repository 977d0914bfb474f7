#pragma once

#include "studywindow/StudyWindow.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QSpinBox;

// Starting a study session: from the command line (huevex --study FILE
// --participant ID [--session N]) or from the main window's menu, which
// asks for the protocol file, the participant and the session.
namespace studywindow {

struct StudyChoice {
    QString protocolPath;
    QString participant;        // the ID as typed
    std::optional<int> session; // none: the participant's next session
    QString studyFolder;        // empty: the study's default folder
};

struct PreparedStudy {
    std::unique_ptr<StudyWindow> window; // ready to start(); null on error
    QString error;                       // Japanese, for the researcher
};

// Reads and checks the protocol, checks the participant's ID, opens the
// session's files (refusing a session that has files already) and makes
// the window.
PreparedStudy PrepareStudy(const StudyChoice &choice);

// The menu item's dialog: the study (its name, from the protocol chosen
// before), the participant's ID and the session number, which follows the
// ID as it is typed (the participant's next session). OK is refused, with
// the reason shown, for an ID that cannot name files.
class StudyStartDialog : public QDialog {
    Q_OBJECT
public:
    StudyStartDialog(QWidget *parent, const QString &studyName, const QString &studyFolder);

    QString participant() const;
    int session() const;
    QLineEdit *participantEdit() const { return m_participant; }
    QSpinBox *sessionSpin() const { return m_session; }

    void accept() override;

private:
    void participantChanged();

    QString m_folder;
    QLineEdit *m_participant;
    QSpinBox *m_session;
    QLabel *m_problem;
};

// The menu item: asks for a protocol file and the participant, then shows
// the study window; the window deletes itself when it closes. Returns it,
// or null when the researcher cancelled or the study cannot start (which is
// said in a message box).
StudyWindow *StartStudyFromMenu(QWidget *parent);

// Seam for tests: chooses the protocol file instead of the file dialog
// (an empty path cancels). Pass nullptr to restore the dialog.
using ProtocolChooser = std::function<QString(QWidget *parent)>;
void setProtocolChooser(ProtocolChooser chooser);

} // namespace studywindow
