/*
 * Decides the names and places of a study's files: it makes a label of a participant's ID and a
 * folder name of a study's name, and builds the paths of one session from folder, label and
 * number. Paths are joined from shorter ones, with stem() as the common part of the file names, so
 * a change there moves several files at once. Nothing here creates a file or folder;
 * NextSessionNumber just looks for existing ones.
 */
#include "study/Output.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace study {

namespace {

constexpr int kMaxLabelLength = 64;

} // namespace

std::optional<QString> ParticipantLabel(const QString &id, QString *reason)
{
    // Lets each check refuse in one statement. The caller may pass no place for the reason, and on
    // success the reason is left untouched.
    const auto refuse = [reason](const QString &why) -> std::optional<QString> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    const QString typed = id.normalized(QString::NormalizationForm_KC).trimmed();
    QString label;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        if (u == u'-' || u == u'_' || u == u'.' || c.isSpace())
            continue;
        // The ranges are spelt out because QChar's own letter test also accepts kana and kanji.
        // Case is kept, so "p01" and "P01" are two labels.
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            label += c;
            continue;
        }
        return refuse(QStringLiteral("参加者 ID に「%1」は使えません。英字と数字（区切りの - _ . と空白は省きます）で書いてください")
                          .arg(c));
    }
    if (label.isEmpty())
        return refuse(QStringLiteral("参加者 ID がありません。英字と数字で書いてください"));
    // Measured after the separators are gone, so they don't count towards the limit.
    if (label.size() > kMaxLabelLength)
        return refuse(QStringLiteral("参加者 ID は英字と数字 %1 文字までです").arg(kMaxLabelLength));
    return label;
}

QString StudyFolderName(const QString &studyName)
{
    QString name;
    for (const QChar c : studyName) {
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            name += u'_';
        else
            name += c;
    }
    // Trimming comes after the replacement: a leading tab has already become "_" and stays, while
    // "..a/b." gives "a_b". A name of ".." is emptied here and ends as "study", so it can't point
    // to the parent folder.
    while (!name.isEmpty() && (name.front().isSpace() || name.front() == u'.'))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back().isSpace() || name.back() == u'.'))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("study") : name;
}

QString DefaultStudiesRoot()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents + QStringLiteral("/huevex-studies");
}

QString DefaultStudyFolder(const Protocol &protocol)
{
    return DefaultStudiesRoot() + u'/' + StudyFolderName(protocol.name);
}

QString SessionFiles::stem() const
{
    // The second arg() would also fill a "%2" inside the label, so the label has to be one that
    // ParticipantLabel returned, with letters and digits alone.
    return QStringLiteral("sub-%1_ses-%2").arg(label).arg(session);
}

QString SessionFiles::csv() const
{
    return studyFolder + QStringLiteral("/csv/") + stem() + QStringLiteral(".csv");
}

QString SessionFiles::record() const
{
    return studyFolder + QStringLiteral("/sessions/") + stem() + QStringLiteral(".json");
}

QString SessionFiles::protocolCopy() const
{
    return studyFolder + QStringLiteral("/sessions/") + stem() + QStringLiteral("_protocol.json");
}

QString SessionFiles::summaryTable() const
{
    return studyFolder + QStringLiteral("/summary.tsv");
}

QString SessionFiles::bidsRoot() const
{
    return studyFolder + QStringLiteral("/bids");
}

QString SessionFiles::bidsSubject() const
{
    return bidsRoot() + QStringLiteral("/sub-") + label;
}

QString SessionFiles::bidsBeh() const
{
    return bidsSubject() + QStringLiteral("/ses-%1/beh").arg(session);
}

QString SessionFiles::bidsTsv() const
{
    return bidsBeh() + u'/' + stem() + QStringLiteral("_task-stroop_beh.tsv");
}

QString SessionFiles::bidsSidecar() const
{
    return bidsBeh() + u'/' + stem() + QStringLiteral("_task-stroop_beh.json");
}

// One table for the subject's sessions together, hence no session number in the path; its
// existence doesn't show that a given number is taken.
QString SessionFiles::bidsSessions() const
{
    return bidsSubject() + QStringLiteral("/sub-") + label + QStringLiteral("_sessions.tsv");
}

QString SessionFiles::bidsSessionsSidecar() const
{
    return bidsSubject() + QStringLiteral("/sub-") + label + QStringLiteral("_sessions.json");
}

// Counts up from 1 and fills gaps: with files for sessions 1 and 3 it returns 2. One of the CSV,
// the record or the BIDS folder is enough to take a number, so deleting one of them doesn't free
// it. The number isn't reserved; it stays free until one of the three exists.
int NextSessionNumber(const QString &studyFolder, const QString &label)
{
    for (int n = 1;; ++n) {
        const SessionFiles files{studyFolder, label, n};
        if (!QFileInfo::exists(files.csv()) && !QFileInfo::exists(files.record())
            && !QFileInfo::exists(files.bidsBeh()))
            return n;
    }
}

} // namespace study
