// The Score menu's statistics item: the player's own record.
#include "app/GameForm.h"

#include "platform/Modal.h"
#include "stats/StatsForm.h"

void TGameForm::ScoreStatsClick()
{
    TStatsForm dialog(this, history());
    platform::execModal(&dialog);
}
