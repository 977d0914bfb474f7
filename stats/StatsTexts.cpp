/*
 * Supplies the wording, number formats and widget settings that the parts of the statistics window
 * share. The text functions turn a missing or unusable figure into "—", so callers can pass on
 * what they have without testing it first. The widget functions set up tables and labels the
 * caller places; SetUpConditionTable also creates the cells, which callers later fill in place.
 * ChartOrNote hands back a widget in either case, a chart or the reason there is none.
 */
#include "stats/StatsTexts.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>

#include <cmath>

#include "widgets/Widgets.h"
#include "common/Formats.h"
#include "common/StroopFigures.h"
#include "stats/StatsCharts.h"
#include "stats/StatsPlots.h"

namespace stats {

// arg replaces both %1 markers with the same number, so mode 4 reads 4文字4色.
QString ModeName(qint32 mode)
{
    return QStringLiteral("%1文字%1色").arg(mode);
}

QString WholeText(double v)
{
    // The limit lies just under 2^53, up to which a double holds whole numbers exactly; it also
    // keeps llround within its range. NaN and infinity end here too.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e15)
        return QStringLiteral("—");
    const long long n = std::llround(v);
    return QString::number(n == 0 ? 0 : n); // never "-0"
}

QString SignedMs(const std::optional<double> &ms)
{
    const QString text = common::SignedMsText(ms);
    // The unit is added only when WholeMs has a result, so "—" stands without "ms".
    return common::WholeMs(ms) ? text + QStringLiteral(" ms") : text;
}

QString SequenceHelp()
{
    // The threshold is filled in from the constant, so the tooltip follows it if it changes.
    return QStringLiteral(
               "一致系列効果：一致の回答の後と不一致の回答の後とで、\n"
               "干渉（不一致と一致の中央値の差）がどれだけ違うか（一致の後の干渉 − 不一致の後の干渉）。\n"
               "プラスなら、食い違いに出会った直後は次の食い違いに惑わされにくくなっています。\n"
               "正しく答えた回答の次に正しく答えた回答だけを数え、\n"
               "4 通りの並び（一致→一致、一致→不一致、不一致→一致、不一致→不一致）が\n"
               "それぞれ %1 回答以上あるときに表示します。")
        .arg(common::kMinimumPerGroup);
}

QString PostErrorHelp()
{
    return QStringLiteral(
               "エラー後減速：誤答の直後に正しく答えたときの反応時間の中央値と、\n"
               "正答の直後に正しく答えたときの中央値の差。\n"
               "プラスなら、間違えた後は慎重になって遅くなっています。\n"
               "誤答の後と正答の後の正答がそれぞれ %1 回答以上あるときに表示します。")
        .arg(common::kMinimumPerGroup);
}

QString WhenText(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QStringLiteral("—");
}

QFont ChartFont()
{
    return MakeFont(kGothic, 11);
}

QLabel *NoteLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    // Changes one role in a copy of the label's palette and sets it back, which leaves its other
    // colours as they were.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, kNote);
    l->setPalette(p);
    return l;
}

void SetUpList(QTableView *list, int rowHeight)
{
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(true);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setCornerButtonEnabled(false);
    list->verticalHeader()->hide();
    // With Fixed, neither the user nor the contents can change the row height set on the next
    // line.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(rowHeight);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

void SetUpConditionTable(QTableWidget *table, const QStringList &columns, int rowHeight)
{
    // Rows and columns must exist first: the header labels go only to sections that are there, and
    // verticalHeaderItem below needs those labels.
    table->setRowCount(2);
    table->setColumnCount(int(columns.size()));
    table->setHorizontalHeaderLabels(columns);
    table->setVerticalHeaderLabels({QStringLiteral("一致"), QStringLiteral("不一致")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->verticalHeader()->setHighlightSections(false);
    for (int r = 0; r < 2; ++r) {
        table->verticalHeaderItem(r)->setForeground(r == 0 ? kCongruentColour : kIncongruentColour.darker(115));
        for (int c = 0; c < table->columnCount(); ++c) {
            // Every cell gets its item now, and the table owns it. Code that fills the table can
            // then call item(r, c)->setText without creating anything.
            auto *item = new QTableWidgetItem(QStringLiteral("—"));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
    // Both scroll bars are off, so the height must hold everything. A header of 24, rows of 30 and
    // a frame of 1 give 24 + 60 + 2 + 2 = 88.
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() + 2 * rowHeight + 2 * table->frameWidth() + 2);
}

// MakeChart returns null when it cannot make a chart and puts the reason in why, which the note
// shows. isChart may be null if the caller does not need to know which it got.
QWidget *ChartOrNote(const ChartData &plot, QWidget *parent, bool *isChart)
{
    QString why;
    if (QWidget *chart = MakeChart(plot, parent, &why)) {
        if (isChart)
            *isChart = true;
        return chart;
    }
    if (isChart)
        *isChart = false;
    QLabel *note = NoteLabel(QStringLiteral("グラフを表示できません。\n") + why, parent);
    // The note is named after the chart it replaces, so the two can be told apart by object name.
    note->setObjectName(plot.objectName + QStringLiteral("Note"));
    note->setMinimumHeight(120);
    return note;
}

} // namespace stats
