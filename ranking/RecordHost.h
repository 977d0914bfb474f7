#pragma once

#include "common/Evidence.h"

#include <QString>

// The main window as the registration dialog sees it. The window keeps the
// name and URL the player last entered (between registrations, and in the
// score file), shows the selected mode and the finished game's figures, and
// holds the game's answers, and knows where the player's key file lies; the
// dialog reads these when it opens and when it sends, and gives name and
// URL back when it closes. The main window makes
// itself the host when it is made.
namespace ranking {

// The texts of the main window's score labels, as the score record takes them.
struct ScoreTexts {
    QString score;
    QString speed;
    QString success;
    QString failer;
};

class RecordHost {
public:
    // The name and URL as last entered.
    virtual QString playerName() const = 0;
    virtual QString playerUrl() const = 0;
    // Keeps name and URL for the next registration, exactly as given.
    virtual void keepPlayer(const QString &name, const QString &url) = 0;
    // 4 or 3 as the mode buttons say, 0 when neither is selected.
    virtual int selectedMode() const = 0;
    // The address the registration goes to.
    virtual QString registrationUrl() const = 0;
    virtual ScoreTexts scoreTexts() const = 0;
    // The finished game's seed second and answers.
    virtual common::GameEvidence gameEvidence() const = 0;
    // Where the player's key file lies (ranking/PlayerKey.h); empty: the
    // registration goes unsigned.
    virtual QString playerKeyPath() const = 0;

protected:
    ~RecordHost() = default;
};

// The host the dialogs use; none until the main window is made.
RecordHost *recordHost();
void setRecordHost(RecordHost *host);

} // namespace ranking
