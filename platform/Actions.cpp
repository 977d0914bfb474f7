/*
 * Routes key presses of one window to commands before its controls see them. The router filters
 * the whole application's events, normalises each press and looks it up first among the menu
 * entries, then among the other actions. A press that matches no command is sent on to its control
 * as a copy. Actions announce changes of shortcut or enabled state, which keeps the menu captions
 * in step.
 */
#include "platform/Actions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/Clock.h"

namespace platform {

PAction::PAction(const QString &name, QKeyCombination key, bool enabled, QObject *parent)
    : QObject(parent), m_key(key), m_enabled(enabled)
{
    setObjectName(name);
}

// Shortcuts are compared exactly when a press is routed, so give them in the form normaliseKey
// produces: Key_Return rather than Key_Enter, Tab with Shift rather than Backtab.
void PAction::setShortcut(QKeyCombination key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit changed();
}

void PAction::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    emit changed();
}

// The result tells whether the action was enabled, not whether a handler was set.
bool PAction::execute()
{
    if (!m_enabled)
        return false;
    if (onExecute)
        onExecute();
    return true;
}

QKeyCombination normaliseKey(int key, Qt::KeyboardModifiers mods)
{
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    // Shift+Tab arrives as Backtab; it is still Tab held with Shift.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        mods |= Qt::ShiftModifier;
    }
    // Other modifiers are dropped, notably the keypad one: Enter on the keypad then equals a plain
    // Return.
    const Qt::KeyboardModifiers kept =
        mods & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return QKeyCombination(kept, Qt::Key(key));
}

QString keyText(QKeyCombination key)
{
    if (key.key() == Qt::Key(0))
        return {};
    QString name;
    switch (key.key()) {
    case Qt::Key_Return:
        name = QStringLiteral("Enter");
        break;
    case Qt::Key_Escape:
        name = QStringLiteral("Esc");
        break;
    case Qt::Key_Delete:
        name = QStringLiteral("Del");
        break;
    case Qt::Key_Space:
        name = QStringLiteral("Space");
        break;
    case Qt::Key_Tab:
        name = QStringLiteral("Tab");
        break;
    default:
        // Counted from Key_F1, so Key_F5 gives 4 + 1 and reads "F5".
        if (key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35)
            name = QStringLiteral("F%1").arg(key.key() - Qt::Key_F1 + 1);
        else
            name = QKeySequence(key.key()).toString(QKeySequence::PortableText);
        break;
    }
    QString prefix;
    if (key.keyboardModifiers() & Qt::ShiftModifier)
        prefix += QStringLiteral("Shift+");
    if (key.keyboardModifiers() & Qt::ControlModifier)
        prefix += QStringLiteral("Ctrl+");
    if (key.keyboardModifiers() & Qt::AltModifier)
        prefix += QStringLiteral("Alt+");
    return prefix + name;
}

// The action decides when there is one; an entry with its own handler follows its menu item.
bool KeyRouter::MenuEntry::enabled() const
{
    if (action)
        return action->isEnabled();
    return item && item->isEnabled();
}

void KeyRouter::MenuEntry::refresh()
{
    if (!item)
        return;
    // The key is shown after a tab in the caption, so the menu displays it
    // without Qt registering a shortcut of its own.
    const QString k = keyText(key());
    // Built from the stored caption each time, so repeated refreshes do not pile up key names.
    item->setText(k.isEmpty() ? caption : caption + QLatin1Char('\t') + k);
    if (action)
        item->setEnabled(action->isEnabled());
}

KeyRouter::KeyRouter(QWidget *window) : QObject(window), m_window(window)
{
    qApp->installEventFilter(this);
}

// The application object may already be gone when the router is destroyed.
KeyRouter::~KeyRouter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QAction *KeyRouter::addMenuItem(QAction *item, PAction *action)
{
    MenuEntry e;
    e.item = item;
    e.action = action;
    e.caption = item->text();
    m_menu.push_back(e);
    const std::size_t index = m_menu.size() - 1;
    // The index, unlike a reference, still finds the entry after later additions make the list
    // grow.
    connect(action, &PAction::changed, this, [this, index] { m_menu[index].refresh(); });
    // A click goes through execute() too, so the action's enabled check also holds for it.
    connect(item, &QAction::triggered, action, [action] { action->execute(); });
    m_menu[index].refresh();
    return item;
}

QAction *KeyRouter::addMenuItem(QAction *item, QKeyCombination key, std::function<void()> handler)
{
    MenuEntry e;
    e.item = item;
    e.ownKey = key;
    e.handler = handler;
    e.caption = item->text();
    m_menu.push_back(e);
    connect(item, &QAction::triggered, this, [handler] {
        if (handler)
            handler();
    });
    // Its key is fixed, so this one refresh is enough.
    m_menu.back().refresh();
    return item;
}

void KeyRouter::addAction(PAction *action)
{
    m_actions.push_back(action);
}

bool KeyRouter::route(QKeyCombination key, bool autoRepeat)
{
    if (key.key() == Qt::Key(0))
        return false;
    for (MenuEntry &e : m_menu) {
        if (e.key() != key)
            continue;
        // A matching menu key is consumed even when the entry is disabled or the key is
        // auto-repeating; it just runs nothing.
        if (!autoRepeat && e.enabled()) {
            if (e.action)
                e.action->execute();
            else if (e.handler)
                e.handler();
        }
        return true;
    }
    for (PAction *a : m_actions) {
        if (!a->hasShortcut() || a->shortcut() != key)
            continue;
        // Unlike a disabled menu entry, a disabled action lets the key through to the focused
        // control, and no later action with the same key is tried.
        if (!a->isEnabled())
            return false;
        if (!autoRepeat)
            a->execute();
        return true;
    }
    return false;
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    // While a copy is being redelivered it must pass untouched, or it would be routed again
    // without end.
    if (event->type() != QEvent::KeyPress || m_redelivering)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    // The filter sees events for every object in the application; other windows, and this one
    // while disabled, keep their normal key handling.
    if (!w || w->window() != m_window || !m_window->isEnabled())
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    const QKeyCombination key = normaliseKey(ke->key(), ke->modifiers());
    // Called before routing, so the press's own timestamp is in place while its handler runs.
    beginKeyInput(ke->timestamp());
    const bool used = route(key, ke->isAutoRepeat());
    endKeyInput();
    if (used)
        return true;
    // Not a command: hand the very same press to the control it was meant
    // for, shielded from this filter while it travels up to the window.
    m_redelivering = true;
    QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->nativeScanCode(),
                   ke->nativeVirtualKey(), ke->nativeModifiers(), ke->text(), ke->isAutoRepeat(),
                   ke->count(), ke->device());
    // The constructor takes no timestamp, so it is carried over separately.
    copy.setTimestamp(ke->timestamp());
    QCoreApplication::sendEvent(w, &copy);
    m_redelivering = false;
    // The sender sees whether the control accepted the copy; returning true then stops the
    // original from being delivered a second time.
    ke->setAccepted(copy.isAccepted());
    return true;
}

} // namespace platform
