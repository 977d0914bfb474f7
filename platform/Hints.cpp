/*
 * Tooltip timing sits in two file-level values that a proxy style and an application-wide event
 * filter read at the moment of use, so a later setHintTiming() takes effect without reinstalling
 * either.
 */
#include "platform/Hints.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace platform {

namespace {

int g_pause = 700;
int g_hidePause = 10000;

class HintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return g_pause;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Shows every widget's tooltip for the configured time instead of Qt's
// length-based default.
class HintFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        // Returning false lets the event travel on, so widgets that build their tips while
        // handling it still can.
        if (!w || w->toolTip().isEmpty())
            return false;
        auto *he = static_cast<QHelpEvent *>(event);
        QToolTip::showText(he->globalPos(), w->toolTip(), w, QRect(), g_hidePause);
        // Consuming the event keeps Qt from showing the tip again with its own duration.
        return true;
    }
};

} // namespace

void setHintTiming(int pauseMs, int hidePauseMs)
{
    g_pause = pauseMs;
    g_hidePause = hidePauseMs;
    static bool installed = false;
    // Before the application exists only the values are stored, and a later call installs; the
    // flag stops repeated calls from stacking styles and filters.
    if (!installed && qApp) {
        installed = true;
        QApplication::setStyle(new HintStyle);
        qApp->installEventFilter(new HintFilter(qApp));
    }
}

int hintPause()
{
    return g_pause;
}

int hintHidePause()
{
    return g_hidePause;
}

} // namespace platform
