// The help's list of menu commands (keys.html) read against the main
// window's real menus: every menu and every item, with the key it shows.
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <algorithm>

#include "GameFixture.h"

namespace {

class MenuHelp : public GameFixture {};

// The "メニューの一覧" table of keys.html, one string per row.
QStringList MenuTableRows()
{
    QFile file(QStringLiteral(HVX_HELP_SOURCE_DIR "/keys.html"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString page = QString::fromUtf8(file.readAll());
    const qsizetype from = page.indexOf(QStringLiteral("<h2 id=\"menu\">"));
    if (from < 0)
        return {};
    const qsizetype to = page.indexOf(QStringLiteral("<h2"), from + 1);
    const QString section = page.mid(from, to < 0 ? -1 : to - from);
    QStringList rows = section.split(QStringLiteral("<tr>"));
    rows.removeFirst(); // the heading and the table's start
    return rows;
}

// A menu text as the help writes it: "成績と統計(&T)..." is "成績と統計".
QString Plain(const QString &caption)
{
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    QString text = caption.section(QLatin1Char('\t'), 0, 0);
    text.remove(accelerator);
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QStringLiteral("...")))
        text.chop(3);
    return text.trimmed();
}

// The key a menu item shows, as the help writes it: "Ctrl+T" is
// "<kbd>Ctrl</kbd>+<kbd>T</kbd>", and no key is "－".
QString KeyCell(const QAction *item)
{
    const QString shown = item->text().section(QLatin1Char('\t'), 1);
    if (shown.isEmpty())
        return QStringLiteral("<td>－</td>");
    QStringList keys;
    for (QString key : shown.split(QLatin1Char('+'))) {
        if (key == QStringLiteral("Del"))
            key = QStringLiteral("Delete");
        keys << QStringLiteral("<kbd>%1</kbd>").arg(key);
    }
    return QStringLiteral("<td>%1</td>").arg(keys.join(QLatin1Char('+')));
}

} // namespace

// A menu item added without its line in the help, or a key changed in one
// place only, fails here.
TEST_F(MenuHelp, KeysPageListsEveryMenuItemWithItsKey)
{
    ShowForm(); // idle: every item shows its key
    const QStringList rows = MenuTableRows();
    ASSERT_FALSE(rows.isEmpty()) << "keys.html has no table under <h2 id=\"menu\">";

    int items = 0;
    for (QAction *menuAction : form->MainMenu1->actions()) {
        QMenu *menu = menuAction->menu();
        if (!menu || !menuAction->isVisible())
            continue;
        const QString title = Plain(menuAction->text());
        SCOPED_TRACE(title.toStdString());
        const bool titled = std::any_of(rows.cbegin(), rows.cend(), [&](const QString &row) {
            return row.contains(QStringLiteral("\">%1</td>").arg(title));
        });
        EXPECT_TRUE(titled) << "no row starts the menu " << title.toStdString();

        for (QAction *item : menu->actions()) {
            if (item->isSeparator() || !item->isVisible())
                continue;
            ++items;
            const QString caption = Plain(item->text());
            const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const QString &r) {
                return r.contains(QStringLiteral("<td>%1</td>").arg(caption))
                    || r.contains(QStringLiteral("<td>%1...</td>").arg(caption));
            });
            if (row == rows.cend()) {
                ADD_FAILURE() << "keys.html does not list the menu item " << caption.toStdString();
                continue;
            }
            EXPECT_TRUE(row->contains(KeyCell(item)))
                << caption.toStdString() << ": the help's row " << row->trimmed().toStdString()
                << " lacks " << KeyCell(item).toStdString();
        }
    }
    EXPECT_GT(items, 0);
}
