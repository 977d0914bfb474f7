#pragma once

// Saves what the X server shows of a window into HVX_SHOT_DIR/name.png, for
// the real-X tests whose pictures a developer looks at; does nothing when
// HVX_SHOT_DIR is not set.
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

inline void SaveScreenshot(QWidget *window, const char *name)
{
    const QString dir = qEnvironmentVariable("HVX_SHOT_DIR");
    if (dir.isEmpty())
        return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->repaint();
    QCoreApplication::processEvents();
    const QRect g = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height());
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
    std::printf("screenshot %s\n", qPrintable(file));
}
