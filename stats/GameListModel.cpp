/*
 * Turns game summaries into the cells, alignments, tooltips and headings of the game list. Texts
 * are made only when the view asks for a cell, from a list the model points to but does not own.
 * That list must therefore outlive its use here, and a change to it has to be announced through
 * setGames().
 */
#include "stats/GameListModel.h"

#include "common/Formats.h"
#include "stats/StatsTexts.h"

using namespace stats;

QVariant TStatsForm::GameListModel::data(const QModelIndex &index, int role) const
{
    // There is no list until setGames() is called; a row past its end gets an empty value instead
    // of an out-of-range read.
    if (!m_games || !index.isValid() || index.row() >= m_games->size())
        return {};
    const game::GameSummary &g = m_games->at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColWhen:
            return WhenText(g.started);
        case ColMode:
            return ModeName(g.mode);
        case ColScore:
            return WholeText(g.score);
        case ColRight:
            return QString::number(g.right);
        case ColWrong:
            return QString::number(g.wrong);
        case ColInterference:
            return common::SignedMsText(g.interferenceMs);
        }
    } else if (role == Qt::TextAlignmentRole) {
        // Date and mode are left-aligned, the number columns right-aligned so that their digits
        // line up.
        if (index.column() == ColWhen || index.column() == ColMode)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    } else if (role == Qt::ToolTipRole) {
        // The tooltip ignores the column, so a whole row shows the same one. An empty speed text
        // appears as a dash.
        return QStringLiteral("得点 %1（平均回答速度 %2）")
            .arg(WholeText(g.score), g.speedText.isEmpty() ? QStringLiteral("—") : g.speedText);
    }
    return {};
}

QVariant TStatsForm::GameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows get no headings.
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ColWhen:
            return QStringLiteral("日時");
        case ColMode:
            return QStringLiteral("モード");
        case ColScore:
            return QStringLiteral("得点");
        case ColRight:
            return QStringLiteral("正答");
        case ColWrong:
            return QStringLiteral("誤答");
        case ColInterference:
            return QStringLiteral("干渉(ms)");
        }
    } else if (role == Qt::ToolTipRole && section == ColInterference) {
        return QStringLiteral("不一致と一致の反応時間の中央値の差");
    }
    return {};
}
