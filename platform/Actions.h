#pragma once

#include <QAction>
#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace platform {

// A keyboard command: a key, an enabled state and what it runs. Unlike
// QAction it registers nothing with Qt's shortcut map; the KeyRouter decides
// which command a key reaches.
class PAction : public QObject {
    Q_OBJECT
public:
    PAction(const QString &name, QKeyCombination key, bool enabled, QObject *parent = nullptr);

    QKeyCombination shortcut() const { return m_key; }
    void setShortcut(QKeyCombination key);
    bool hasShortcut() const { return m_key.key() != Qt::Key(0); }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);

    std::function<void()> onExecute;
    // Runs the command when enabled; returns whether it ran.
    bool execute();

signals:
    void changed();

private:
    QKeyCombination m_key;
    bool m_enabled;
};

// A key combination with no key.
inline constexpr QKeyCombination NoKey = QKeyCombination(Qt::NoModifier, Qt::Key(0));

// Normalises a key press the way commands compare keys: the keypad Enter is
// Enter, and only Ctrl, Shift, Alt and Meta count as modifiers.
QKeyCombination normaliseKey(int key, Qt::KeyboardModifiers mods);

// The text shown beside a menu caption for a key ("Enter", "Esc", "Del",
// "Ctrl+Q", "F1").
QString keyText(QKeyCombination key);

// Routes key presses for one window: first the items of its main menu (an
// item with the key uses it up; a greyed one swallows it), then its action
// list in order (the first action holding the key decides: an enabled one
// runs, a disabled one lets the key go on), then the focused control.
// A held key's auto-repeat runs no command.
class KeyRouter : public QObject {
    Q_OBJECT
public:
    explicit KeyRouter(QWidget *window);
    ~KeyRouter() override;

    // A menu item bound to an action: it shows the action's key, follows its
    // enabled state and runs it.
    QAction *addMenuItem(QAction *item, PAction *action);
    // A menu item with a key of its own, always enabled unless disabled.
    QAction *addMenuItem(QAction *item, QKeyCombination key, std::function<void()> handler);
    void addAction(PAction *action);

    const std::vector<PAction *> &actions() const { return m_actions; }

    // Offers one key press to the menu and the action list; true when it was
    // used up there.
    bool route(QKeyCombination key, bool autoRepeat);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct MenuEntry {
        QPointer<QAction> item;
        PAction *action = nullptr;
        QKeyCombination ownKey = NoKey;
        std::function<void()> handler;
        QString caption;
        QKeyCombination key() const { return action ? action->shortcut() : ownKey; }
        bool enabled() const;
        void refresh();
    };

    QWidget *m_window;
    std::vector<MenuEntry> m_menu;
    std::vector<PAction *> m_actions;
    bool m_redelivering = false;
};

} // namespace platform
