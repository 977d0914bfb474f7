#pragma once

#include <QString>

class QCoreApplication;

namespace platform {

// Qt's own texts (the buttons of message boxes, the file dialog, the edit
// fields' context menus) in Japanese, whatever the system's locale: the game
// speaks Japanese everywhere. Loads qtbase_ja from Qt's translations folder
// (Debian: qt6-translations-l10n). Call once after the application object
// exists. False when the file is not there; Qt's texts then stay English.
bool installQtJapanese(QCoreApplication &app);

// Where installQtJapanese looks for its file.
QString qtTranslationsFolder();

} // namespace platform
