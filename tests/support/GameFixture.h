#pragma once

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "app/GameForm.h"
#include "platform/Clock.h"
#include "platform/Fonts.h"
#include "platform/Modal.h"
#include "platform/Paths.h"

// A main window on the offscreen platform with a fake clock, answered
// message boxes and dialogs, and recorded opened addresses. The program's
// folder is a fresh temporary folder, so no score or help file leaks in.
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates and shows the window (its show handler loads and resets).
    void ShowForm();

    // A real key press and release sent through the window, as a player
    // would make it.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // A press flagged as a held key's auto-repeat.
    void PressRepeat(Qt::Key key);

    // Fires n ticks of the game clock / the attract display.
    void Tick1(int n = 1);
    void Tick2(int n = 1);

    bool Running() const { return form->Timer1->isEnabled(); }
    int Position() const;

    platform::FakeClock clock;
    std::unique_ptr<TGameForm> form;
    QString folder; // the program's folder, with a trailing "/"

    // What the seams saw.
    std::vector<platform::MessageBoxRequest> boxes;
    int boxAnswer = QMessageBox::Ok;
    std::vector<QString> dialogs; // class names of dialogs shown modally
    std::function<int(QDialog *)> onDialog;
    std::vector<QUrl> opened;
    bool openResult = true;

private:
    std::unique_ptr<class QTemporaryDir> m_dir;
    QByteArray m_configHome; // the settings folders before the test
    QByteArray m_configDirs;
};
