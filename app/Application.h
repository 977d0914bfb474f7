#pragma once

#include <QApplication>

// The application object. An exception that escapes an event handler is
// shown in an error box with its text, and the program goes on.
class HvxApplication : public QApplication {
public:
    HvxApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Shows an escaped exception's text in the application's error box.
void ShowException(const QString &text);

// Sets up the application as the game expects it: its names, hint timing,
// fonts, Qt's own texts in Japanese (the window icon follows once the main
// window has painted).
void PrepareApplication(QApplication &app);

// Whether Qt can reach a display; without one the program says so in one
// line instead of failing inside Qt.
bool HaveDisplay();
