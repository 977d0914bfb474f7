#include "TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComplex>
#include <QToolButton>

namespace {

// Where a text lies in its control's coordinates: the line box (its advance
// across, ascent plus descent down) and the pixels its glyphs cover.
struct PlacedText {
    QRect line;
    QRect ink;
    PlacedText united(const QRect &r) const { return {line.united(r), ink.united(r)}; }
};

QString WithoutMnemonics(const QString &text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// Places text in area as the style's text drawing does for these flags.
PlacedText Place(const QFont &font, const QRect &area, int flags, const QString &text)
{
    const QFontMetrics fm(font);
    PlacedText t;
    const QString shown = (flags & Qt::TextShowMnemonic) ? WithoutMnemonics(text) : text;
    if (shown.contains(QLatin1Char('\n')) || (flags & Qt::TextWordWrap)) {
        t.line = fm.boundingRect(area, flags, text);
        t.ink = t.line;
        return t;
    }
    // One line: its advance across, ascent plus descent down, aligned in
    // the area; the glyphs hang from the baseline at the ascent.
    const QSize size(fm.horizontalAdvance(shown), fm.ascent() + fm.descent());
    const auto align = Qt::Alignment(flags & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask));
    t.line = QStyle::alignedRect(Qt::LeftToRight, align, size, area);
    // Every pixel a glyph touches, also in part.
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(shown);
    t.ink = ink.translated(t.line.left(), t.line.top() + fm.ascent()).toAlignedRect();
    return t;
}

// The sides of r that stick out of area, with their overhang in pixels.
QString Overhang(const QRect &area, const QRect &r)
{
    QStringList sides;
    auto side = [&sides](const char *name, int by) {
        if (by > 0)
            sides << QStringLiteral("%1 %2 px").arg(QLatin1String(name)).arg(by);
    };
    side("left", area.left() - r.left());
    side("top", area.top() - r.top());
    side("right", r.right() - area.right());
    side("bottom", r.bottom() - area.bottom());
    return sides.join(QStringLiteral(", "));
}

QString NameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The part of a parent in which its children show: inside a panel's bevel,
// and anywhere in other widgets (a group box's title and frame are checked
// on their own).
QRect ShowingArea(const QWidget *p)
{
    if (const auto *frame = qobject_cast<const QFrame *>(p); frame && frame->frameWidth() > 0)
        return frame->contentsRect();
    return p->rect();
}

class Finder {
public:
    explicit Finder(const QWidget *window) : m_window(window) {}

    void visit(const QWidget *w)
    {
        if (const auto *label = qobject_cast<const QLabel *>(w))
            checkLabel(label);
        else if (const auto *radio = qobject_cast<const QRadioButton *>(w))
            checkIndicatorButton(radio, QStyle::SE_RadioButtonIndicator, QStyle::SE_RadioButtonContents);
        else if (const auto *check = qobject_cast<const QCheckBox *>(w))
            checkIndicatorButton(check, QStyle::SE_CheckBoxIndicator, QStyle::SE_CheckBoxContents);
        else if (const auto *push = qobject_cast<const QPushButton *>(w))
            checkPushButton(push);
        else if (const auto *tool = qobject_cast<const QToolButton *>(w))
            checkToolButton(tool);
        else if (const auto *box = qobject_cast<const QGroupBox *>(w))
            checkGroupBox(box);
    }

    std::vector<ClippedText> found;

private:
    void report(const QWidget *w, const QString &text, const QString &reason)
    {
        found.push_back({NameOf(w), text, reason});
    }

    // Reports t when it sticks out of area. Glyphs that stick out are cut;
    // a line box that sticks out while its glyphs fit leaves no room for
    // the glyphs that another text in the same font may have.
    bool outside(const QWidget *w, const QString &text, const PlacedText &t, const QRect &area,
                 const QString &where)
    {
        QString out = Overhang(area, t.ink);
        QString what = QStringLiteral("glyphs");
        if (out.isEmpty()) {
            out = Overhang(area, t.line);
            what = QStringLiteral("line box (ascent and descent)");
        }
        if (out.isEmpty())
            return false;
        report(w, text, QStringLiteral("%1 past %2: %3").arg(what, where, out));
        return true;
    }

    // The text must lie inside own, the area its control draws it in, and
    // inside the showing area of every parent up to the window.
    void checkPlaced(const QWidget *w, const QString &text, PlacedText t, const QRect &own)
    {
        outside(w, text, t, own, QStringLiteral("its box"));
        const QWidget *child = w;
        for (const QWidget *p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
            t.line.translate(child->pos());
            t.ink.translate(child->pos());
            if (outside(w, text, t, ShowingArea(p), NameOf(p)) || p == m_window)
                break;
        }
    }

    void checkLabel(const QLabel *label)
    {
        const QString text = label->text();
        if (text.isEmpty() || label->textFormat() == Qt::RichText)
            return;
        int flags = int(label->alignment());
        if (label->wordWrap())
            flags |= Qt::TextWordWrap;
        if (label->buddy())
            flags |= Qt::TextShowMnemonic;
        const int margin = label->margin();
        const QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        checkPlaced(label, text, Place(label->font(), area, flags, text), label->contentsRect());
    }

    static QStyleOptionButton ButtonOption(const QAbstractButton *b)
    {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        opt.state |= b->isChecked() ? QStyle::State_On : QStyle::State_Off;
        return opt;
    }

    // A radio button or check box: its indicator and its text, the text
    // left-aligned and centred across the height of the style's contents
    // rectangle.
    void checkIndicatorButton(const QAbstractButton *b, QStyle::SubElement indicator, QStyle::SubElement contents)
    {
        const QStyleOptionButton opt = ButtonOption(b);
        const QRect mark = b->style()->subElementRect(indicator, &opt, b);
        PlacedText t{mark, mark};
        if (!b->text().isEmpty()) {
            const QRect area = b->style()->subElementRect(contents, &opt, b);
            t = Place(b->font(), area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                      b->text())
                    .united(mark);
        }
        checkPlaced(b, b->text(), t, b->contentsRect());
    }

    // A push button centres its icon and text together in its contents.
    void checkPushButton(const QPushButton *b)
    {
        if (b->text().isEmpty())
            return;
        const QStyleOptionButton opt = ButtonOption(b);
        QRect area = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        const QFontMetrics fm(b->font());
        int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        if (!b->icon().isNull()) {
            const int spacing = 4;
            const int textWidth = fm.horizontalAdvance(WithoutMnemonics(b->text()));
            const int width = b->iconSize().width() + spacing + textWidth;
            area.setLeft(area.left() + (area.width() - width) / 2 + b->iconSize().width() + spacing);
            flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        }
        checkPlaced(b, b->text(), Place(b->font(), area, flags, b->text()), b->contentsRect());
    }

    void checkToolButton(const QToolButton *b)
    {
        if (b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        checkPlaced(b, b->text(),
                    Place(b->font(), b->rect(), Qt::AlignCenter | Qt::TextShowMnemonic, b->text()),
                    b->contentsRect());
    }

    // A group box's title must fit the box, and no control inside may lie
    // over the title or the frame: the control is drawn on top of them, its
    // text crossed by the title's letters or the frame's line. What the box
    // draws of its own is found by drawing it alone, without its children,
    // onto a transparent picture; the faint fill some styles give the inside
    // of the frame does not count.
    void checkGroupBox(const QGroupBox *box)
    {
        QRect title;
        if (!box->title().isEmpty()) {
            QStyleOptionGroupBox opt;
            opt.initFrom(box);
            opt.text = box->title();
            opt.lineWidth = 1;
            opt.textAlignment = box->alignment();
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            if (box->isFlat())
                opt.features |= QStyleOptionFrame::Flat;
            title = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
            checkPlaced(box, box->title(),
                        Place(box->font(), title,
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->title()),
                        box->rect());
        }

        QImage drawn(box->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Drawing onto a picture changes nothing of the box.
        const_cast<QGroupBox *>(box)->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        for (const QObject *o : box->children()) {
            const auto *w = qobject_cast<const QWidget *>(o);
            if (!w || !w->isVisibleTo(box) || TextOf(w).isEmpty())
                continue;
            const QRect g = w->geometry().intersected(box->rect());
            int overTitle = 0;
            int overFrame = 0;
            for (int y = g.top(); y <= g.bottom(); ++y)
                for (int x = g.left(); x <= g.right(); ++x)
                    if (qAlpha(drawn.pixel(x, y)) >= 24)
                        ++(title.contains(x, y) ? overTitle : overFrame);
            if (overTitle > 0)
                report(w, TextOf(w), QStringLiteral("box over %1's title").arg(NameOf(box)));
            if (overFrame > 0)
                report(w, TextOf(w),
                       QStringLiteral("box over %1's frame (rows %2)").arg(NameOf(box), FrameRows(drawn, g, title)));
        }
    }

    // The rows of g in which the box drew outside its title, as "a-b".
    static QString FrameRows(const QImage &drawn, const QRect &g, const QRect &title)
    {
        QStringList rows;
        for (int y = g.top(); y <= g.bottom(); ++y)
            for (int x = g.left(); x <= g.right(); ++x)
                if (qAlpha(drawn.pixel(x, y)) >= 24 && !title.contains(x, y)) {
                    rows << QString::number(y);
                    break;
                }
        return rows.join(QLatin1Char(','));
    }

    static QString TextOf(const QWidget *w)
    {
        if (const auto *l = qobject_cast<const QLabel *>(w))
            return l->text();
        if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            return b->text();
        return QString();
    }

    const QWidget *m_window;
};

} // namespace

std::vector<ClippedText> FindClippedTexts(const QWidget *window)
{
    Finder finder(window);
    for (const QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisibleTo(window) && w->window() == window)
            finder.visit(w);
    return finder.found;
}

QString Describe(const std::vector<ClippedText> &found)
{
    QStringList lines;
    for (const ClippedText &c : found)
        lines << QStringLiteral("%1 \"%2\": %3").arg(c.name, c.text, c.reason);
    return lines.join(QLatin1Char('\n'));
}
