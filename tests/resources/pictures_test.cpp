/*
 * Checks the program's pictures as pixels: each is drawn at a given device pixel ratio, turned
 * into an ARGB32 image, and its pixels are counted by exact colour or by region. Regions are given
 * in device-independent pixels and scaled by the ratio, so one set of coordinates serves both 1.0
 * and 2.0. The fixture installs the font substitutions before its first test, since lettering
 * depends on them. The last test stands outside the fixture and does that itself. It also adds a
 * copy to the registry behind the pictures, which outlives the test.
 */
#include "platform/Fonts.h"
#include "resources/Pictures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Opaque, as QColor's alpha defaults to 255. Colour comparisons include alpha, so a transparent
// pixel never passes for white.
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kCream(0xFF, 0xFF, 0xDF);

// A picture to draw at a chosen pixel ratio. The size is in device-independent pixels; the
// pixmap's own size is that times the ratio.
struct Picture {
    const char *name;
    std::function<QPixmap(qreal)> draw;
    QSize size;
};

const std::vector<Picture> &allPictures()
{
    // Built on the first call and kept, so the returned reference stays valid. The icon entries
    // use lambdas to fix the icon's size and leave only the ratio open, which gives them the same
    // signature as the rest.
    static const std::vector<Picture> table = {
        {"scoreFrame", resources::pictures::scoreFrame, {160, 85}},
        {"successFrame", resources::pictures::successFrame, {120, 60}},
        {"failerFrame", resources::pictures::failerFrame, {120, 60}},
        {"percentFrame", resources::pictures::percentFrame, {120, 60}},
        {"speedFrame", resources::pictures::speedFrame, {120, 60}},
        {"startPrompt", resources::pictures::startPrompt, {360, 60}},
        {"rulesGuide", resources::pictures::rulesGuide, {255, 19}},
        {"highScoreTitle", resources::pictures::highScoreTitle, {300, 40}},
        {"thanksTitle", resources::pictures::thanksTitle, {300, 40}},
        {"buttonFace", resources::pictures::buttonFace, {250, 21}},
        {"appIconPixmap(32)", [](qreal dpr) { return resources::pictures::appIconPixmap(32, dpr); }, {32, 32}},
        {"appIconPixmap(256)", [](qreal dpr) { return resources::pictures::appIconPixmap(256, dpr); },
         {256, 256}},
    };
    return table;
}

// One common format, with colour not premultiplied by alpha, lets pixelColor() results be compared
// exactly whatever format the pixmap came in.
QImage imageOf(const QPixmap &pm) { return pm.toImage().convertToFormat(QImage::Format_ARGB32); }

// Device pixels of `logical` (in device-independent pixels) that are not
// `colour`.
int pixelsOtherThan(const QImage &img, qreal dpr, const QRect &logical, const QColor &colour)
{
    // Position and extent are scaled and rounded separately. The score label {16, 24, 129, 55} at
    // ratio 2 becomes {32, 48, 258, 110}: columns 32 to 289, rows 48 to 157.
    const QRect device(qRound(logical.x() * dpr), qRound(logical.y() * dpr),
                       qRound(logical.width() * dpr), qRound(logical.height() * dpr));
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=
    // here. The area must lie within the image, as nothing clips it.
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            if (img.pixelColor(x, y) != colour)
                ++count;
    return count;
}

// Counts exact matches over the whole image in device pixels. Blended pixels at smoothed edges do
// not count, and a count for the same shape grows with the square of the ratio.
int pixelsEqualTo(const QImage &img, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == colour)
                ++count;
    return count;
}

// Centre of the pixels that are exactly `colour`; (-1, -1) when there are none.
QPointF centroidOf(const QImage &img, const QColor &colour)
{
    qreal sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == colour) {
                sx += x;
                sy += y;
                ++n;
            }
    // No real centre has a negative coordinate, so (-1, -1) cannot be mistaken for one, and the
    // division by zero is avoided.
    return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

// Pixels clearly more red than blue, and clearly more blue than red.
std::pair<int, int> redAndBlueInk(const QImage &img)
{
    int red = 0, blue = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The margin of 100 keeps the backgrounds out: white differs by 0 and cream by 0xFF -
            // 0xDF = 32. Blends still count when strong enough: half red over cream is about 255
            // against 111, a difference of 144.
            if (c.red() - c.blue() > 100)
                ++red;
            else if (c.blue() - c.red() > 100)
                ++blue;
        }
    return {red, blue};
}

class PicturesTest : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite, so the fonts are in place for
    // each drawing made here.
    static void SetUpTestSuite() { platform::installFontSubstitutions(); }
};

TEST_F(PicturesTest, EveryPictureHasItsLogicalSizeAtAnyPixelRatio)
{
    for (const Picture &pic : allPictures()) {
        SCOPED_TRACE(pic.name);
        const QPixmap one = pic.draw(1.0);
        // QPixmap::size() is in device pixels, so it equals the logical size only at ratio 1. At
        // ratio 2 the 160 x 85 score frame must measure 320 x 170 and still report 160 x 85 as its
        // device-independent size.
        EXPECT_EQ(one.size(), pic.size);
        EXPECT_EQ(one.devicePixelRatio(), 1.0);

        const QPixmap two = pic.draw(2.0);
        EXPECT_EQ(two.size(), pic.size * 2);
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
        EXPECT_EQ(two.deviceIndependentSize(), QSizeF(pic.size));
    }
}

// Where the main window and the results dialog put their value labels the
// pictures must be plain background, or the frame or lettering would show
// through the opaque labels' edges and under their text.
TEST_F(PicturesTest, LabelAreasAreEmptyBackground)
{
    // The rectangles are in device-independent pixels, measured from the picture's own top left
    // corner. A label that is moved or resized needs its rectangle changed here too.
    struct Area {
        const char *name;
        std::function<QPixmap(qreal)> draw;
        QRect logical;
        QColor background;
    } const areas[] = {
        {"score label", resources::pictures::scoreFrame, {16, 24, 129, 55}, kWhite},
        {"right answers", resources::pictures::successFrame, {16, 15, 96, 41}, kWhite},
        {"wrong answers", resources::pictures::failerFrame, {16, 15, 96, 41}, kWhite},
        {"accuracy", resources::pictures::percentFrame, {16, 15, 96, 41}, kWhite},
        {"instant speed", resources::pictures::speedFrame, {46, 14, 50, 16}, kWhite},
        {"average speed", resources::pictures::speedFrame, {46, 33, 50, 17}, kWhite},
        {"button face inside", resources::pictures::buttonFace, {1, 1, 248, 19}, kCream},
    };
    for (const Area &area : areas) {
        for (qreal dpr : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << area.name << " at dpr " << dpr);
            const QImage img = imageOf(area.draw(dpr));
            // No tolerance: a single smoothed pixel of a frame or letter reaching into the area
            // fails the test.
            EXPECT_EQ(pixelsOtherThan(img, dpr, area.logical, area.background), 0);
        }
    }
}

// The lettering is shrunk to fit: nothing may run into the outermost pixels,
// and the start prompt keeps clear of the two columns its panel cuts off.
TEST_F(PicturesTest, LetteringStaysInsideThePicture)
{
    struct Text {
        const char *name;
        std::function<QPixmap(qreal)> draw;
        QColor background;
        // Columns at the right edge, in device-independent pixels, that must stay empty besides
        // the outermost one.
        int rightCut;
    } const texts[] = {
        {"startPrompt", resources::pictures::startPrompt, kWhite, 2},
        {"rulesGuide", resources::pictures::rulesGuide, kWhite, 0},
        {"highScoreTitle", resources::pictures::highScoreTitle, kCream, 0},
        {"thanksTitle", resources::pictures::thanksTitle, kCream, 0},
    };
    for (const Text &t : texts) {
        for (qreal dpr : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << t.name << " at dpr " << dpr);
            const QPixmap pm = t.draw(dpr);
            const QImage img = imageOf(pm);
            // The strips below are laid out in logical units, so the pixmap's device size is
            // divided by its ratio first.
            const QSize s = pm.deviceIndependentSize().toSize();
            EXPECT_EQ(pixelsOtherThan(img, dpr, {0, 0, s.width(), 1}, t.background), 0) << "top";
            EXPECT_EQ(pixelsOtherThan(img, dpr, {0, s.height() - 1, s.width(), 1}, t.background), 0)
                << "bottom";
            EXPECT_EQ(pixelsOtherThan(img, dpr, {0, 0, 1, s.height()}, t.background), 0) << "left";
            // For the start prompt this is 1 + 2 = 3, so columns 357 to 359 of its 360 must be
            // background; the others have just their last column checked.
            const int cut = 1 + t.rightCut;
            EXPECT_EQ(pixelsOtherThan(img, dpr, {s.width() - cut, 0, cut, s.height()}, t.background),
                      0)
                << "right";
            // ...and there is lettering at all (a missing font draws nothing).
            EXPECT_GT(pixelsOtherThan(img, dpr, {0, 0, s.width(), s.height()}, t.background),
                      100 * dpr * dpr);
        }
    }
}

TEST_F(PicturesTest, FramesAreDrawnInTheirOwnColours)
{
    // Edge is the colour of the line round the picture, shade a second colour that must appear as
    // well, though in far fewer pixels.
    struct Frame {
        const char *name;
        std::function<QPixmap(qreal)> draw;
        QColor edge;
        QColor shade;
    } const frames[] = {
        {"scoreFrame", resources::pictures::scoreFrame, QColor(0x00, 0x00, 0xFF), QColor(0x00, 0xFF, 0xFF)},
        {"successFrame", resources::pictures::successFrame, QColor(0x00, 0x00, 0xFF), QColor(0x00, 0x00, 0x80)},
        {"failerFrame", resources::pictures::failerFrame, QColor(0xFF, 0x00, 0x00), QColor(0x80, 0x00, 0x00)},
        {"percentFrame", resources::pictures::percentFrame, QColor(0x00, 0xFF, 0x00), QColor(0x00, 0x80, 0x00)},
        {"speedFrame", resources::pictures::speedFrame, QColor(0xFF, 0xFF, 0x00), QColor(0x80, 0x80, 0x00)},
    };
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.name);
        // Drawn at ratio 1 only, as the thresholds below are plain pixel counts. The outermost
        // ring of a 120 x 60 frame has 2 * (120 + 60) - 4 = 356 pixels, so 200 leaves room for
        // rounded corners and blended pixels.
        const QImage img = imageOf(f.draw(1.0));
        // The edge runs all round the picture: a few hundred pixels at least.
        EXPECT_GT(pixelsEqualTo(img, f.edge), 200);
        EXPECT_GT(pixelsEqualTo(img, f.shade), 20);
        // The frame lies on white: the corners outside the rounded edge.
        EXPECT_EQ(img.pixelColor(0, img.height() - 1), kWhite);
        EXPECT_EQ(img.pixelColor(img.width() - 1, 0), kWhite);
    }
}

TEST_F(PicturesTest, TitlePicturesAreRedForAHighScoreAndBlueOtherwise)
{
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QImage high = imageOf(resources::pictures::highScoreTitle(dpr));
        const QImage thanks = imageOf(resources::pictures::thanksTitle(dpr));
        const auto [highRed, highBlue] = redAndBlueInk(high);
        const auto [thanksRed, thanksBlue] = redAndBlueInk(thanks);
        // The + 1 keeps the demand meaningful when there is no blue at all: more than 10 red
        // pixels are needed then, and with 5 blue ones more than 60.
        EXPECT_GT(highRed, 10 * (highBlue + 1));
        EXPECT_GT(thanksBlue, 10 * (thanksRed + 1));
        // Pure colour is asked for besides the ratio of inks, so faint lettering fails. The bound
        // follows the area: 500 pixels at ratio 1, 2000 at ratio 2.
        EXPECT_GT(pixelsEqualTo(high, QColor(0xFF, 0x00, 0x00)), 500 * dpr * dpr);
        EXPECT_GT(pixelsEqualTo(thanks, QColor(0x00, 0x00, 0xFF)), 500 * dpr * dpr);
        EXPECT_EQ(high.pixelColor(0, 0), kCream);
        EXPECT_EQ(thanks.pixelColor(0, 0), kCream);
    }
}

TEST_F(PicturesTest, ButtonFaceHasARaisedOnePixelBorder)
{
    const QColor grey(0x7F, 0x7F, 0x7F);
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QImage img = imageOf(resources::pictures::buttonFace(dpr));
        // The white sides stop one pixel short, at column 248 here and at row 19 on the left,
        // because the top right and bottom left corners belong to the grey sides. At ratio 2 each
        // side is two device pixels thick.
        EXPECT_EQ(pixelsOtherThan(img, dpr, {0, 0, 249, 1}, kWhite), 0) << "top row";
        EXPECT_EQ(pixelsOtherThan(img, dpr, {0, 0, 1, 20}, kWhite), 0) << "left column";
        EXPECT_EQ(pixelsOtherThan(img, dpr, {0, 20, 250, 1}, grey), 0) << "bottom row";
        EXPECT_EQ(pixelsOtherThan(img, dpr, {249, 0, 1, 21}, grey), 0) << "right column";
    }
}

TEST_F(PicturesTest, IconIsARedCharacterOverShiftedColouredCopies)
{
    const QColor red(0xFF, 0x00, 0x00);
    const QColor yellow(0xFF, 0xFF, 0x00);
    for (int size : {16, 32, 256}) {
        for (qreal dpr : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << size << " at dpr " << dpr);
            const QImage img = imageOf(resources::pictures::appIconPixmap(size, dpr));
            // The icon is square, so the last column serves as the last row too.
            const int last = img.width() - 1;
            for (QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
                EXPECT_EQ(img.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
            // At least a twentieth of the image must be pure red: for 32 x 32 that is 1024 / 20 =
            // 51 in whole numbers, so 52 pixels or more.
            EXPECT_GT(pixelsEqualTo(img, red), img.width() * img.height() / 20);
            // This goes by the logical size, so the icon of 16 is left out at ratio 2 as well,
            // although it then has 32 device pixels a side.
            if (size >= 32) {
                // The copies peep out up and to the left of the red character.
                EXPECT_GT(pixelsEqualTo(img, QColor(0x00, 0x00, 0xFF)), 0);
                EXPECT_GT(pixelsEqualTo(img, QColor(0x00, 0x80, 0x00)), 0);
                const QPointF r = centroidOf(img, red);
                const QPointF y = centroidOf(img, yellow);
                // Must stop the test here: without yellow pixels the centre is (-1, -1), which
                // would pass both comparisons below. They rely on y growing downwards, so smaller
                // means further left and further up.
                ASSERT_GE(y.x(), 0.0) << "no yellow copy";
                EXPECT_LT(y.x(), r.x());
                EXPECT_LT(y.y(), r.y());
            }
        }
    }
}

TEST_F(PicturesTest, ApplicationIconOffersEverySize)
{
    const QIcon icon = resources::pictures::appIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int s : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;
    // QIcon may hand out a smaller pixmap than asked for, so the exact size is checked and not
    // just that there is one.
    EXPECT_EQ(icon.pixmap(QSize(48, 48)).size(), QSize(48, 48));
}

} // namespace

// The program carries copies painted at build time; a registered copy is
// used at its own pixel ratio and the picture is painted at any other.
TEST(PrerenderedPictures, ACopyStandsInAtItsRatioOnly)
{
    // This test does not use the fixture, so it cannot count on its setup having run, for instance
    // when it is run alone.
    platform::installFontSubstitutions();
    // The reference is painted before any copy is registered by this test.
    const QImage painted = resources::pictures::paint(resources::pictures::Picture::ButtonFace, 1.0).toImage();
    static QByteArray png; // registered bytes must outlive the registry
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(painted.save(&buffer, "PNG"));
    // The pointer is taken only after the save, since writing through the buffer can reallocate
    // the array. The array must not be changed from here on either.
    resources::pictures::registerPrerendered("buttonFace", 1, reinterpret_cast<const unsigned char *>(png.constData()),
                                  int(png.size()));
    const QPixmap fromCopy = resources::pictures::get(resources::pictures::Picture::ButtonFace, 1.0);
    // Reading a PNG may yield another image format, and QImage's comparison fails on differing
    // formats. PNG is lossless, so after the conversion the pixels must match exactly.
    EXPECT_EQ(fromCopy.toImage().convertToFormat(painted.format()), painted);
    EXPECT_EQ(fromCopy.devicePixelRatio(), 1.0);
    // The copy was registered for ratio 1 only, so a picture of full resolution is expected here:
    // 250 x 21 doubled to 500 x 42.
    const QPixmap atTwo = resources::pictures::get(resources::pictures::Picture::ButtonFace, 2.0);
    EXPECT_EQ(atTwo.size(), QSize(500, 42));
    EXPECT_EQ(atTwo.deviceIndependentSize(), QSizeF(250, 21));
}
