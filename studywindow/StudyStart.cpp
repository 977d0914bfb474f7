/*
 * Turns a choice of protocol, participant and session into a study window that is ready to start.
 * PrepareStudy() does the checking and opening and reports failure as text, without showing
 * anything. StartStudyFromMenu() gathers the choice through a file chooser and StudyStartDialog,
 * passes it to PrepareStudy(), shows errors in message boxes and starts the window. The chooser is
 * the one piece of shared state: while it is set, it replaces the file dialog for every later
 * call.
 */
#include "studywindow/StudyStart.h"

#include "platform/Modal.h"
#include "study/Output.h"
#include "study/Session.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace studywindow {

namespace {

// Empty by default, which means the real file dialog.
ProtocolChooser g_chooser;

// Describes the display for the session's files. Without a primary screen, the size and refresh
// rate keep their defaults.
study::DisplayInfo DisplayFor(const study::Protocol &protocol)
{
    study::DisplayInfo d;
    d.platform = QGuiApplication::platformName();
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        // Qt gives the size in device-independent pixels; the ratio turns it into physical ones:
        // 1280 x 720 at 1.5 is 1920 x 1080.
        d.screenSize = s->size() * s->devicePixelRatio();
        d.refreshHz = s->refreshRate();
    }
    // A protocol without a window size runs full screen, so the screen's size stands for the
    // window's.
    d.windowSize = protocol.windowSize.value_or(d.screenSize);
    return d;
}

QString ChooseProtocol(QWidget *parent)
{
    if (g_chooser)
        return g_chooser(parent);
    return QFileDialog::getOpenFileName(parent, QStringLiteral("研究のプロトコルを開く"), QString(),
                                        QStringLiteral("プロトコル (*.json);;すべてのファイル (*)"));
}

const QString kStudyCaption = QStringLiteral("研究モード");

} // namespace

void setProtocolChooser(ProtocolChooser chooser)
{
    g_chooser = std::move(chooser);
}

// The order matters: the session is opened only after the protocol and the ID have passed, and the
// window is made only once the session is open. Each early return leaves the window null and the
// error set.
PreparedStudy PrepareStudy(const StudyChoice &choice)
{
    PreparedStudy out;
    const study::ProtocolResult loaded = study::LoadProtocol(choice.protocolPath);
    if (!loaded.protocol) {
        out.error = QStringLiteral("プロトコル %1 を使えません。\n%2").arg(choice.protocolPath, loaded.error.text());
        return out;
    }
    const study::Protocol &protocol = *loaded.protocol;
    QString reason;
    // The label made from the ID is used to look up earlier sessions; open() below is given the ID
    // as typed.
    const std::optional<QString> label = study::ParticipantLabel(choice.participant, &reason);
    if (!label) {
        out.error = reason;
        return out;
    }
    const QString folder = choice.studyFolder.isEmpty() ? study::DefaultStudyFolder(protocol) : choice.studyFolder;
    const int number = choice.session.value_or(study::NextSessionNumber(folder, *label));
    auto session = std::make_unique<study::Session>();
    // Drawn once and given to both the session and the window, so the session is opened with the
    // very seed that the trials come from.
    const quint32 seed = study::SeedFor(protocol);
    if (!session->open(folder, choice.participant, number, protocol, seed, DisplayFor(protocol))) {
        out.error = session->errorText();
        return out;
    }
    out.window = std::make_unique<StudyWindow>(protocol, seed, std::move(session));
    return out;
}

StudyStartDialog::StudyStartDialog(QWidget *parent, const QString &studyName, const QString &studyFolder)
    : QDialog(parent),
      m_folder(studyFolder),
      m_participant(new QLineEdit(this)),
      m_session(new QSpinBox(this)),
      m_problem(new QLabel(this))
{
    setObjectName(QStringLiteral("StudyStartDialog"));
    setWindowTitle(kStudyCaption);
    m_participant->setObjectName(QStringLiteral("ParticipantEdit"));
    m_session->setObjectName(QStringLiteral("SessionSpin"));
    // The spin box keeps its value within this range, also when participantChanged() sets it.
    m_session->setRange(1, 999);
    m_problem->setObjectName(QStringLiteral("ProblemLabel"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #c00000"));

    auto *form = new QFormLayout;
    auto *name = new QLabel(studyName, this);
    name->setObjectName(QStringLiteral("StudyNameLabel"));
    form->addRow(QStringLiteral("研究:"), name);
    form->addRow(QStringLiteral("参加者 ID(&P):"), m_participant);
    form->addRow(QStringLiteral("セッション(&S):"), m_session);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("開始"));
    // accept() is virtual, so this connection reaches StudyStartDialog::accept() and its check of
    // the ID.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    connect(m_participant, &QLineEdit::textChanged, this, &StudyStartDialog::participantChanged);
    // textChanged is sent only when the text changes, so the state for the still empty field is
    // set by hand.
    participantChanged();
}

QString StudyStartDialog::participant() const
{
    return m_participant->text();
}

int StudyStartDialog::session() const
{
    return m_session->value();
}

// Runs on each edit of the ID. A usable ID replaces the session number, even one set by hand; an
// unusable one leaves the number alone. Either way the old complaint goes, since it was about the
// earlier text.
void StudyStartDialog::participantChanged()
{
    if (const std::optional<QString> label = study::ParticipantLabel(m_participant->text()))
        m_session->setValue(study::NextSessionNumber(m_folder, *label));
    m_problem->clear();
}

// Returning without calling the base class keeps the dialog open, with the reason shown and the
// input intact.
void StudyStartDialog::accept()
{
    QString reason;
    if (!study::ParticipantLabel(m_participant->text(), &reason)) {
        m_problem->setText(reason);
        return;
    }
    QDialog::accept();
}

StudyWindow *StartStudyFromMenu(QWidget *parent)
{
    const QString path = ChooseProtocol(parent);
    if (path.isEmpty())
        return nullptr;
    // Loaded here for the study's name and default folder, which the dialog needs. PrepareStudy()
    // reads the file again from its path.
    const study::ProtocolResult loaded = study::LoadProtocol(path);
    if (!loaded.protocol) {
        platform::messageBox(parent, QStringLiteral("このプロトコルは使えません。\n%1").arg(loaded.error.text()), kStudyCaption,
                             platform::MsgIcon::Error);
        return nullptr;
    }
    const QString folder = study::DefaultStudyFolder(*loaded.protocol);
    StudyStartDialog dialog(parent, loaded.protocol->name, folder);
    if (platform::execModal(&dialog) != QDialog::Accepted)
        return nullptr;
    // The values follow the order of StudyChoice's fields. The folder is the one in which the
    // dialog looked up the next session number.
    PreparedStudy prepared = PrepareStudy({path, dialog.participant(), dialog.session(), folder});
    if (!prepared.window) {
        platform::messageBox(parent, prepared.error, kStudyCaption, platform::MsgIcon::Error);
        return nullptr;
    }
    // Ownership passes from the unique_ptr to the window itself, which is deleted on closing. Both
    // owners at once would delete it twice.
    StudyWindow *window = prepared.window.release();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->start();
    return window;
}

} // namespace studywindow
