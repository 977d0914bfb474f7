#pragma once

#include "common/CsvWriter.h"
#include "study/Results.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The long CSV of a session: a header row, then one row per trial with the
// session's details repeated on each, under the column names PsychoPy and
// jsPsych users know (the README lists them with their meaning). UTF-8,
// comma-separated, CR LF line ends; times in milliseconds with three
// decimals; an empty field where there is no value.
namespace study {

// What every row repeats about its session.
struct SessionDetails {
    QString participant;  // the ID as typed
    int session = 1;
    QDateTime start;      // the session's start, written with its UTC offset
    QString studyName;
    quint32 seed = 0;
    QString version;      // the program's version
    double frameRate = 0; // the screen's refresh rate in Hz; 0 when unknown
};

// The column names, in order.
QStringList CsvColumns();
void WriteCsvHeader(common::CsvWriter &csv);
void WriteCsvRow(common::CsvWriter &csv, const SessionDetails &session, const Protocol &protocol,
                 const TrialResult &result, int trialIndex);

// A trial read back from the CSV, with what its row says of the block.
struct CsvTrial {
    TrialResult result;
    BlockKind kind = BlockKind::Test;
};

struct CsvTrials {
    std::vector<CsvTrial> trials;
    // The last row was cut short (the program ended while writing it) and
    // is left out.
    bool cutShort = false;
};

// The trials of a session's CSV; none, with the reason (Japanese), when the
// text is not such a CSV.
std::optional<CsvTrials> ReadCsvTrials(const QByteArray &text, QString *error = nullptr);

} // namespace study
