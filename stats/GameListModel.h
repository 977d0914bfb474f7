#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "game/Stats.h"
#include "stats/StatsForm.h"

// The game list: a plain model over the summaries, so that ten thousand
// games cost one row of data each and nothing per cell until it is drawn.
class TStatsForm::GameListModel : public QAbstractTableModel {
public:
    explicit GameListModel(QObject *parent) : QAbstractTableModel(parent) {}

    void setGames(const QList<game::GameSummary> *games)
    {
        beginResetModel();
        m_games = games;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() || !m_games ? 0 : int(m_games->size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ListColumns;
    }

    QVariant data(const QModelIndex &index, int role) const override;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const QList<game::GameSummary> *m_games = nullptr;
};
