#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

#include "stats/ChartData.h"

class QLabel;
class QTableView;
class QTableWidget;
class QWidget;

// The texts and small pieces the parts of the statistics window share.
namespace stats {

inline const QString kCaption = QStringLiteral("成績と統計");
inline const QColor kNote(0x60, 0x66, 0x70);
inline const QString kSequenceName = QStringLiteral("一致系列効果");
inline const QString kPostErrorName = QStringLiteral("エラー後減速");

QString ModeName(qint32 mode);
// A whole number, or "—" for what cannot be shown as one.
QString WholeText(double v);
// A figure in whole ms with its sign: "+225 ms", "-12 ms", "0 ms", "—".
QString SignedMs(const std::optional<double> &ms);
// What the two sequence measures mean, for their tooltips.
QString SequenceHelp();
QString PostErrorHelp();
QString WhenText(const QDateTime &t);
QFont ChartFont();
// A centred grey note that wraps.
QLabel *NoteLabel(const QString &text, QWidget *parent);
// A list of one row a line: whole rows selected one at a time, no editing,
// no grid, no row numbers, rows of a fixed height.
void SetUpList(QTableView *list, int rowHeight);
// The table of the two conditions (rows 一致 and 不一致, in their colours)
// with the given columns, every cell "—" until filled, as high as its rows.
void SetUpConditionTable(QTableWidget *table, const QStringList &columns, int rowHeight);
// Makes a chart, or a note saying why there is none.
QWidget *ChartOrNote(const ChartData &plot, QWidget *parent, bool *isChart = nullptr);

} // namespace stats
