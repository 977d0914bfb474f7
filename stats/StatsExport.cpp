// The statistics window's CSV export.
#include "stats/StatsForm.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>

#include "common/AtomicFile.h"
#include "common/CsvWriter.h"
#include "platform/Modal.h"
#include "scores/History.h"
#include "scores/HistoryCsv.h"
#include "stats/StatsTexts.h"

using namespace stats;

namespace {

// One hook for the whole program, not one per window; while it is empty, askSavePath opens the
// real QFileDialog.
TStatsForm::SaveFileNameHook g_saveFileNameHook;

} // namespace

void TStatsForm::setSaveFileNameHook(SaveFileNameHook hook)
{
    // A hook built from nullptr is an empty std::function and tests as false, which is how
    // askSavePath finds its way back to the dialog.
    g_saveFileNameHook = std::move(hook);
}

QString TStatsForm::CsvFilter()
{
    return QStringLiteral("CSV ファイル (UTF-8) (*.csv)");
}

QString TStatsForm::CsvWithByteOrderMarkFilter()
{
    return QStringLiteral("CSV ファイル (UTF-8 BOM 付き・表計算ソフト向け) (*.csv)");
}

// The byte-order mark is decided by comparing the chosen filter's whole text, so the entry in the
// list and the one compared must come from the same function. The plain filter and "all files"
// both give a file without the mark.
QString TStatsForm::askSavePath(const QString &caption, const QString &fileName, bool *byteOrderMark)
{
    const QString suggested = QDir::home().filePath(fileName);
    const QString filter = CsvFilter() + QStringLiteral(";;") + CsvWithByteOrderMarkFilter()
                           + QStringLiteral(";;すべてのファイル (*)");
    // Set beforehand, so that a hook which leaves the filter alone gets plain UTF-8.
    QString selected = CsvFilter();
    const QString path = g_saveFileNameHook ? g_saveFileNameHook(this, caption, suggested, filter, &selected)
                                            : QFileDialog::getSaveFileName(this, caption, suggested, filter, &selected);
    *byteOrderMark = selected == CsvWithByteOrderMarkFilter();
    return path;
}

// Returns true only after commit(). If open() fails, writeRows is not run, result stays empty, and
// the last check reports the file's error.
bool TStatsForm::exportFile(const QString &path, bool byteOrderMark, const QString &what,
                            const std::function<ExportResult(common::CsvWriter &csv)> &writeRows)
{
    // The rows go straight into a temporary file that replaces the old one
    // only once they are all there, so the file is never held in memory
    // and a failure leaves the old file as it was.
    common::AtomicFile file(path);
    ExportResult result;
    if (file.open()) {
        // The mark goes to the device before the CsvWriter exists, so it comes ahead of the header
        // row. The array has a fourth byte, the closing NUL, hence the written length of 3 and not
        // sizeof.
        static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
        if (byteOrderMark && file.device().write(kByteOrderMark, 3) != 3)
            file.fail(file.device().errorString());
        common::CsvWriter csv(file.device());
        result = writeRows(csv);
        // Flushed before any commit, and a failure is passed on to file, because the checks below
        // ask file and not csv.
        if (!csv.flush())
            file.fail(csv.errorString());
    }
    // Cancelling and a failed read both return before commit(), so a file holding only part of the
    // rows does not replace the old one.
    if (result.cancelled) {
        StatusLabel->setText(QStringLiteral("%1の書き出しを中止しました。").arg(what));
        return false;
    }
    if (!result.failure.isEmpty()) {
        platform::messageBox(this, QStringLiteral("%1を書き出せませんでした。\n場所: %2\n\n%3")
                                       .arg(what, QDir::toNativeSeparators(path), result.failure),
                             kCaption, platform::MsgIcon::Warning);
        return false;
    }
    // commit() is tried only if no earlier stage failed; its own failure ends in the same message.
    if (file.failedStage() != common::AtomicFile::Stage::None || !file.commit()) {
        // Removes the success text of an earlier export, which would otherwise stand beside this
        // failure.
        StatusLabel->clear();
        platform::messageBox(this, what + QStringLiteral("を書き出せませんでした。\n\n") + file.errorText(), kCaption,
                             platform::MsgIcon::Warning);
        return false;
    }
    StatusLabel->setText(QStringLiteral("%1を書き出しました：%2").arg(what, QDir::toNativeSeparators(path)));
    StatusLabel->setToolTip(QDir::toNativeSeparators(path));
    return true;
}

void TStatsForm::BtnAnswersCsvClick()
{
    if (!m_history || m_newestFirst.isEmpty())
        return;
    bool byteOrderMark = false;
    const QString path =
        askSavePath(QStringLiteral("回答をCSVに書き出す"), QStringLiteral("huevex-answers.csv"), &byteOrderMark);
    if (path.isEmpty())
        return;
    // Every game's answers, oldest game first: the player's whole record,
    // read and written one game at a time. A long record takes a while: a
    // progress box shows after a moment and can stop the export.
    exportFile(path, byteOrderMark, QStringLiteral("回答のCSV"), [this](common::CsvWriter &csv) {
        const int total = int(m_newestFirst.size());
        QProgressDialog progress(QStringLiteral("回答を書き出しています…"), QStringLiteral("中止"), 0, total, this);
        progress.setWindowTitle(kCaption);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ExportResult result;
        scores::WriteAnswersCsvHeader(csv);
        int done = 0;
        // Walks the newest-first list backwards, which gives oldest first. The loop is left by
        // break and not by return, so that the cursor is restored and the box closed below.
        for (auto it = m_newestFirst.crbegin(); it != m_newestFirst.crend() && !csv.hasError(); ++it, ++done) {
            // On a window-modal box setValue() also handles pending events, so a click on the
            // cancel button arrives here. With 120 games that is at games 0, 50 and 100.
            if (done % 50 == 0) {
                progress.setValue(done);
                if (progress.wasCanceled()) {
                    result.cancelled = true;
                    break;
                }
            }
            const std::optional<game::FinishedGame> g = m_history->load(it->id);
            if (!g) {
                // No game and no error text means the record no longer exists: it is skipped and
                // still counted in done. With an error text the export ends and exportFile shows
                // that text.
                result.failure = m_history->errorText();
                if (result.failure.isEmpty())
                    continue; // gone meanwhile
                break;
            }
            scores::WriteAnswersCsvRows(csv, *g);
        }
        QApplication::restoreOverrideCursor();
        progress.close();
        return result;
    });
}

void TStatsForm::BtnGamesCsvClick()
{
    if (m_newestFirst.isEmpty())
        return;
    bool byteOrderMark = false;
    const QString path =
        askSavePath(QStringLiteral("ゲーム一覧をCSVに書き出す"), QStringLiteral("huevex-games.csv"), &byteOrderMark);
    if (path.isEmpty())
        return;
    // The summaries are already in memory, so this needs neither m_history nor a progress box, and
    // the result it returns is always the empty one.
    exportFile(path, byteOrderMark, QStringLiteral("ゲーム一覧のCSV"), [&](common::CsvWriter &csv) {
        scores::WriteGamesCsvHeader(csv);
        for (auto it = m_newestFirst.crbegin(); it != m_newestFirst.crend(); ++it)
            scores::WriteGamesCsvRow(csv, *it);
        return ExportResult();
    });
}
