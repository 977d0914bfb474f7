#include "resources/Pictures.h"

#include <cstring>
#include <vector>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>

namespace resources::pictures {

namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kCream(0xFF, 0xFF, 0xDF);

const QString kJapaneseFace = QStringLiteral("ＭＳ Ｐゴシック");
const QString kLatinFace = QStringLiteral("Arial");

// A pixmap of `w` x `h` logical pixels at `dpr`, filled with `background`.
QPixmap canvas(int w, int h, qreal dpr, const QColor &background)
{
    if (!(dpr > 0.0))
        dpr = 1.0;
    QPixmap pm(qRound(w * dpr), qRound(h * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(background);
    return pm;
}

void smooth(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont makeFont(const QString &family, int pixelSize, bool bold, bool italic = false)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont japaneseFont(int pixelSize, bool bold) { return makeFont(kJapaneseFace, pixelSize, bold); }
QFont latinFont(int pixelSize, bool bold, bool italic)
{
    return makeFont(kLatinFace, pixelSize, bold, italic);
}

// Ink extents of `text` drawn at the origin: the tight box, widened to the
// advance so that italic overhangs and trailing marks are counted too.
QRectF inkRect(const QFont &font, const QString &text)
{
    const QFontMetricsF fm(font);
    QRectF ink = fm.tightBoundingRect(text);
    ink.setLeft(std::min<qreal>(ink.left(), 0.0));
    ink.setRight(std::max<qreal>(ink.right(), fm.horizontalAdvance(text)));
    return ink;
}

// Shrinks `font` from its own pixel size until `text`, with `extra` pixels of
// outline and shadow around it, fits into maxW x maxH.
QFont fitted(QFont font, const QString &text, qreal maxW, qreal maxH, qreal extra)
{
    for (int px = font.pixelSize(); px > 6; --px) {
        font.setPixelSize(px);
        const QRectF ink = inkRect(font, text);
        if (ink.width() + extra <= maxW && ink.height() + extra <= maxH)
            break;
    }
    return font;
}

// Draws `text` twice, first in `shadow` offset by `offset`, then in `ink`;
// `origin` is the baseline start of the ink copy.
void shadowedText(QPainter &p, const QFont &font, const QPointF &origin, const QString &text,
                  const QColor &ink, const QColor &shadow, const QPointF &offset)
{
    p.setFont(font);
    p.setPen(shadow);
    p.drawText(origin + offset, text);
    p.setPen(ink);
    p.drawText(origin, text);
}

// Baseline origin that puts the ink of `text` with its left edge at `left`
// and its vertical middle at `middle`.
QPointF placeLeft(const QFont &font, const QString &text, qreal left, qreal middle)
{
    const QRectF ink = inkRect(font, text);
    return {left - ink.left(), middle - ink.center().y()};
}

// Heavy rounded lettering: the glyph outlines are filled and traced with a
// round pen `weight` pixels wide, which fattens the strokes and softens their
// corners. The shadow is the same shape, offset, painted first.
void heavyText(QPainter &p, const QPainterPath &glyphs, qreal weight, const QColor &ink,
               const QColor &shadow, const QPointF &offset)
{
    QPen pen(shadow, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(shadow);
    p.drawPath(glyphs.translated(offset));
    pen.setColor(ink);
    p.setPen(pen);
    p.setBrush(ink);
    p.drawPath(glyphs);
}

// The outline of `text` in `font`, moved so that its ink is centred
// horizontally on `centreX` and vertically on `middle`.
QPainterPath centredGlyphs(const QFont &font, const QString &text, qreal centreX, qreal middle)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(0, 0), font, text);
    const QRectF box = path.boundingRect();
    return path.translated(centreX - box.center().x(), middle - box.center().y());
}

// One line of heavy lettering centred in `area`: the font shrinks until the
// text with its outline and shadow fits the area.
void heavyLine(QPainter &p, QFont font, const QString &text, const QRectF &area, qreal weight,
               const QColor &ink, const QColor &shadow, qreal shadowOffset)
{
    // Half a pixel of air on every side keeps the antialiased fringe of the
    // outline off the picture's edge.
    const qreal extra = weight + shadowOffset + 1.0;
    font = fitted(font, text, area.width() - 1.0, area.height() - 1.0, extra);
    // The shadow hangs to the lower right: centre the ink together with it.
    const QPointF centre = area.center() - QPointF(shadowOffset / 2, shadowOffset / 2);
    const QPainterPath glyphs = centredGlyphs(font, text, centre.x(), centre.y());
    heavyText(p, glyphs, weight, ink, shadow, QPointF(shadowOffset, shadowOffset));
}

// How a figure frame looks: the frame colour and its shade, the title's ink
// and shadow.
struct FrameLook {
    QColor edge;
    QColor shade;
    QColor titleInk;
    QColor titleShadow;
};

constexpr qreal kEdgeWidth = 3.0;
constexpr qreal kShadeOffset = 1.0;

// A rounded frame whose 3-pixel edge runs along `edgeLine` (the middle of the
// edge), with the shade showing one pixel to the lower right, and the title in
// a gap of the top edge starting at x = `titleLeft`.
void figureFrame(QPainter &p, const QRectF &edgeLine, qreal radius, const FrameLook &look,
                 const QFont &titleFont, const QString &title, qreal titleLeft)
{
    p.setBrush(Qt::NoBrush);
    QPen pen(look.shade, kEdgeWidth, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawRoundedRect(edgeLine.translated(kShadeOffset, kShadeOffset), radius, radius);
    pen.setColor(look.edge);
    p.setPen(pen);
    p.drawRoundedRect(edgeLine, radius, radius);

    // Open the gap for the title over the top edge and its shade.
    const QRectF ink = inkRect(titleFont, title);
    const qreal gapTop = 0.0;
    const qreal gapBottom = edgeLine.top() + kEdgeWidth / 2 + kShadeOffset + 0.5;
    p.fillRect(QRectF(titleLeft - 3.0, gapTop, ink.width() + kShadeOffset + 6.0, gapBottom - gapTop),
               kWhite);

    const QPointF origin = placeLeft(titleFont, title, titleLeft, edgeLine.top());
    shadowedText(p, titleFont, origin, title, look.titleInk, look.titleShadow,
                 QPointF(kShadeOffset, kShadeOffset));
}

// The three count frames share one shape: 120x60 with the label area
// (16..112, 15..56) left empty.
QPixmap countFrame(qreal dpr, const FrameLook &look, const QString &title)
{
    QPixmap pm = canvas(120, 60, dpr, kWhite);
    QPainter p(&pm);
    smooth(p);
    // Edge rows 5..8 at the top and 56..59 at the bottom, columns 1..4 and
    // 115..119: everything between stays white. The corners are kept tight so
    // that their curve stays out of the label area's corners.
    const QRectF edgeLine(2.5, 6.5, 114.0, 51.0);
    const QFont font = fitted(japaneseFont(13, true), title, 80.0, 15.0, kShadeOffset);
    figureFrame(p, edgeLine, 4.0, look, font, title, 10.0);
    return pm;
}

// The icon's colours, back to front: the copies up and to the left first,
// the red character on top.
const QColor kIconLayers[] = {QColor(0xFF, 0xFF, 0x00), QColor(0x00, 0x80, 0x00),
                              QColor(0x00, 0x00, 0xFF), QColor(0xFF, 0x00, 0x00)};

// Every pixel becomes either transparent or the nearest of the icon's colours.
QPixmap toPlainColours(const QPixmap &pm)
{
    QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() < 128) {
                img.setPixelColor(x, y, Qt::transparent);
                continue;
            }
            const QColor *best = &kIconLayers[0];
            int bestDistance = INT_MAX;
            for (const QColor &layer : kIconLayers) {
                const int dr = c.red() - layer.red();
                const int dg = c.green() - layer.green();
                const int db = c.blue() - layer.blue();
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = &layer;
                }
            }
            img.setPixelColor(x, y, *best);
        }
    }
    QPixmap plain = QPixmap::fromImage(img);
    plain.setDevicePixelRatio(pm.devicePixelRatio());
    return plain;
}

} // namespace

QPixmap scoreFrame(qreal dpr)
{
    QPixmap pm = canvas(160, 85, dpr, kWhite);
    QPainter p(&pm);
    smooth(p);
    // Edge columns 1..4 and 155..159, rows 8..12 and 80..84: the score label
    // (16..145, 24..79) lies on plain white.
    const QRectF edgeLine(2.5, 10.0, 154.0, 71.5);
    const FrameLook look{QColor(0x00, 0x00, 0xFF), QColor(0x00, 0xFF, 0xFF),
                         QColor(0x00, 0x00, 0xFF), QColor(0x00, 0xFF, 0xFF)};
    const QString title = QStringLiteral("SCORE");
    const QFont font = fitted(latinFont(19, true, true), title, 90.0, 18.0, kShadeOffset);
    figureFrame(p, edgeLine, 9.0, look, font, title, 12.0);
    return pm;
}

QPixmap successFrame(qreal dpr)
{
    return countFrame(dpr,
                      {QColor(0x00, 0x00, 0xFF), QColor(0x00, 0x00, 0x80), QColor(0x00, 0x00, 0xFF),
                       QColor(0x00, 0x00, 0x80)},
                      QStringLiteral("正答数"));
}

QPixmap failerFrame(qreal dpr)
{
    return countFrame(dpr,
                      {QColor(0xFF, 0x00, 0x00), QColor(0x80, 0x00, 0x00), QColor(0xFF, 0x00, 0x00),
                       QColor(0x80, 0x00, 0x00)},
                      QStringLiteral("誤答数"));
}

QPixmap percentFrame(qreal dpr)
{
    // Bright green letters alone are hard to read on white: the title takes
    // the dark green and is shadowed in the bright one.
    return countFrame(dpr,
                      {QColor(0x00, 0xFF, 0x00), QColor(0x00, 0x80, 0x00), QColor(0x00, 0x80, 0x00),
                       QColor(0x00, 0xFF, 0x00)},
                      QStringLiteral("正答率"));
}

QPixmap speedFrame(qreal dpr)
{
    const QColor yellow(0xFF, 0xFF, 0x00);
    const QColor olive(0x80, 0x80, 0x00);
    QPixmap pm = canvas(120, 60, dpr, kWhite);
    QPainter p(&pm);
    smooth(p);
    const QRectF edgeLine(2.5, 6.5, 114.0, 51.0);
    const QString title = QStringLiteral("速 度");
    const QFont titleFont = fitted(japaneseFont(13, true), title, 80.0, 15.0, kShadeOffset);
    figureFrame(p, edgeLine, 4.0, {yellow, olive, olive, yellow}, titleFont, title, 10.0);

    // Two rows; the speed labels fill x 46..96 between the row name and the
    // unit. "瞬間" spans rows 14..30, "平均" rows 33..50.
    const QString perSecond = QStringLiteral("/s");
    const QFont nameFont = fitted(japaneseFont(14, true), QStringLiteral("瞬間"), 33.0, 15.0,
                                  kShadeOffset);
    const QFont unitFont = latinFont(14, true, true);
    const struct {
        QString name;
        qreal middle;
    } rows[] = {{QStringLiteral("瞬間"), 22.0}, {QStringLiteral("平均"), 41.5}};
    for (const auto &row : rows) {
        const QPointF origin = placeLeft(nameFont, row.name, 9.0, row.middle);
        shadowedText(p, nameFont, origin, row.name, olive, yellow, QPointF(1, 1));
        // "/s" sits on the same baseline as the row name.
        const QRectF unitInk = inkRect(unitFont, perSecond);
        shadowedText(p, unitFont, QPointF(100.0 - unitInk.left(), origin.y()), perSecond, olive,
                     yellow, QPointF(1, 1));
    }
    return pm;
}

QPixmap startPrompt(qreal dpr)
{
    const QColor blue(0x00, 0x00, 0xFF);
    const QColor lightBlue(0x8D, 0xCF, 0xF4);
    QPixmap pm = canvas(360, 60, dpr, kWhite);
    QPainter p(&pm);
    smooth(p);
    // The window shows only the left 358 columns: keep clear of the last two.
    heavyLine(p, latinFont(28, true, false), QStringLiteral("Press Enter Key to Start"),
              QRectF(4, 2, 350, 33), 1.6, blue, lightBlue, 2.0);
    heavyLine(p, japaneseFont(15, true), QStringLiteral("ゲームを始めるには Enter キーを押して下さい。"),
              QRectF(4, 38, 350, 20), 0.5, blue, lightBlue, 1.0);
    return pm;
}

QPixmap rulesGuide(qreal dpr)
{
    QPixmap pm = canvas(255, 19, dpr, kWhite);
    QPainter p(&pm);
    smooth(p);
    heavyLine(p, japaneseFont(16, true), QStringLiteral("▼ルールはこちら。よく読んでね！"),
              QRectF(0, 0, 255, 19), 0.6, QColor(0xFF, 0x00, 0x00), QColor(0xF4, 0xCF, 0x8D), 1.0);
    return pm;
}

QPixmap highScoreTitle(qreal dpr)
{
    QPixmap pm = canvas(300, 40, dpr, kCream);
    QPainter p(&pm);
    smooth(p);
    heavyLine(p, japaneseFont(36, true), QStringLiteral("ハイスコア更新！"), QRectF(2, 0, 296, 40),
              2.2, QColor(0xFF, 0x00, 0x00), QColor(0xF9, 0xCD, 0x8A), 2.0);
    return pm;
}

QPixmap thanksTitle(qreal dpr)
{
    QPixmap pm = canvas(300, 40, dpr, kCream);
    QPainter p(&pm);
    smooth(p);
    heavyLine(p, japaneseFont(36, true), QStringLiteral("お疲れさまでした。"), QRectF(2, 0, 296, 40),
              1.8, QColor(0x00, 0x00, 0xFF), QColor(0xC0, 0xC0, 0xFF), 2.0);
    return pm;
}

QPixmap buttonFace(qreal dpr)
{
    const int w = 250;
    const int h = 21;
    QPixmap pm = canvas(w, h, dpr, kCream);
    QPainter p(&pm);
    // Crisp one-pixel lines: light along the top and left, dark along the
    // bottom and right, which also take the two far corners.
    p.fillRect(QRect(0, 0, w, 1), kWhite);
    p.fillRect(QRect(0, 0, 1, h), kWhite);
    const QColor dark(0x7F, 0x7F, 0x7F);
    p.fillRect(QRect(0, h - 1, w, 1), dark);
    p.fillRect(QRect(w - 1, 0, 1, h), dark);
    return pm;
}

QPixmap appIconPixmap(int size, qreal dpr)
{
    size = std::max(size, 1);
    QPixmap pm = canvas(size, size, dpr, Qt::transparent);
    QPainter p(&pm);
    smooth(p);

    // The character's outline at a large reference size; it is scaled down to
    // the icon, so every size is drawn from the same vector shape.
    QPainterPath glyph;
    glyph.setFillRule(Qt::WindingFill);
    glyph.addText(QPointF(0, 0), japaneseFont(100, false), QStringLiteral("赤"));
    const QRectF box = glyph.boundingRect();
    if (box.isEmpty())
        return pm;

    // Copies step up and to the left. The pen fattens the thin strokes so the
    // character stays readable at 16 pixels, a little less so at large sizes
    // where the strokes are wide enough by themselves.
    const qreal step = box.height() * 0.07;
    const int copies = 3;
    const qreal margin = std::max<qreal>(1.0, size / 32.0);
    const qreal weightPx = size * 0.025;
    const qreal room = size - 2 * margin - weightPx;
    const qreal scale = room / std::max(box.width(), box.height()) / (1.0 + copies * 0.07);
    const qreal weight = weightPx / scale;

    p.translate(size / 2.0, size / 2.0);
    p.scale(scale, scale);
    // Centre the whole stack: red at the lower right, yellow at the upper left.
    p.translate(-(box.left() + box.right() - copies * step) / 2.0,
                -(box.top() + box.bottom() - copies * step) / 2.0);

    for (int i = 0; i < 4; ++i) {
        const qreal back = (copies - i) * step;
        QPen pen(kIconLayers[i], weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(kIconLayers[i]);
        p.drawPath(glyph.translated(-back, -back));
    }
    p.end();

    // Below 32 device pixels the antialiased edges turn the dense character
    // into a blur of mixed colours; plain pixels in the four pure colours read
    // better there, as on a classic 16-colour icon.
    if (pm.width() < 32)
        pm = toPlainColours(pm);
    return pm;
}

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(appIconPixmap(size));
    return icon;
}

QIcon windowIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(appIconPixmap(size));
    return icon;
}

namespace {

struct Prerendered {
    const char *name;
    int scale;
    const unsigned char *png;
    int length;
};

std::vector<Prerendered> &prerendered()
{
    static std::vector<Prerendered> list;
    return list;
}

} // namespace

const char *pictureName(Picture picture)
{
    switch (picture) {
    case Picture::ScoreFrame: return "scoreFrame";
    case Picture::SuccessFrame: return "successFrame";
    case Picture::FailerFrame: return "failerFrame";
    case Picture::PercentFrame: return "percentFrame";
    case Picture::SpeedFrame: return "speedFrame";
    case Picture::StartPrompt: return "startPrompt";
    case Picture::RulesGuide: return "rulesGuide";
    case Picture::HighScoreTitle: return "highScoreTitle";
    case Picture::ThanksTitle: return "thanksTitle";
    case Picture::ButtonFace: return "buttonFace";
    }
    return "";
}

QPixmap paint(Picture picture, qreal dpr)
{
    switch (picture) {
    case Picture::ScoreFrame: return scoreFrame(dpr);
    case Picture::SuccessFrame: return successFrame(dpr);
    case Picture::FailerFrame: return failerFrame(dpr);
    case Picture::PercentFrame: return percentFrame(dpr);
    case Picture::SpeedFrame: return speedFrame(dpr);
    case Picture::StartPrompt: return startPrompt(dpr);
    case Picture::RulesGuide: return rulesGuide(dpr);
    case Picture::HighScoreTitle: return highScoreTitle(dpr);
    case Picture::ThanksTitle: return thanksTitle(dpr);
    case Picture::ButtonFace: return buttonFace(dpr);
    }
    return {};
}

void registerPrerendered(const char *name, int scale, const unsigned char *png, int length)
{
    prerendered().push_back({name, scale, png, length});
}

QPixmap get(Picture picture, qreal dpr)
{
    const int scale = qRound(dpr);
    if (qFuzzyCompare(dpr, qreal(scale))) {
        const char *name = pictureName(picture);
        for (const Prerendered &p : prerendered()) {
            if (p.scale != scale || std::strcmp(p.name, name) != 0)
                continue;
            QPixmap pm;
            if (pm.loadFromData(p.png, static_cast<uint>(p.length), "PNG")) {
                pm.setDevicePixelRatio(scale);
                return pm;
            }
        }
    }
    return paint(picture, dpr);
}

} // namespace resources::pictures
