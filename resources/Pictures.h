#pragma once

#include <QIcon>
#include <QPixmap>

// The game's pictures, painted at run time instead of being stored as
// bitmaps. Every function returns a pixmap whose logical size (device-
// independent pixels) is the size noted beside it, rendered at the device
// pixel ratio `dpr` so that it stays sharp on high-DPI screens: the pixmap
// holds round(size * dpr) pixels and carries `dpr` as its ratio.
//
// Lettering names the fonts the game was designed with ("ＭＳ Ｐゴシック",
// "Arial"); platform::installFontSubstitutions() maps them to installed fonts.
namespace resources::pictures {

// Frames of the main window's figures: a rounded frame with a darker shade
// to the lower right and a title in a gap of the top edge. Their insides
// are left empty for the labels that lie on them.
QPixmap scoreFrame(qreal dpr = 1.0);   // 160x85, blue, "SCORE"
QPixmap successFrame(qreal dpr = 1.0); // 120x60, blue, "正答数"
QPixmap failerFrame(qreal dpr = 1.0);  // 120x60, red, "誤答数"
QPixmap percentFrame(qreal dpr = 1.0); // 120x60, green, "正答率"
QPixmap speedFrame(qreal dpr = 1.0);   // 120x60, yellow, "速 度", rows 瞬間../s and 平均../s

// Attract display.
QPixmap startPrompt(qreal dpr = 1.0); // 360x60, "Press Enter Key to Start" and its Japanese line
QPixmap rulesGuide(qreal dpr = 1.0);  // 255x19, "▼ルールはこちら。よく読んでね！"

// Results dialog.
QPixmap highScoreTitle(qreal dpr = 1.0); // 300x40, red "ハイスコア更新！" on cream
QPixmap thanksTitle(qreal dpr = 1.0);    // 300x40, blue "お疲れさまでした。" on cream
QPixmap buttonFace(qreal dpr = 1.0);     // 250x21, cream with a one-pixel raised border

// Application icon: a red 赤 over copies of itself offset up and to the left
// in blue, dark green and yellow, on a transparent background.
QPixmap appIconPixmap(int size, qreal dpr = 1.0); // size x size logical
QIcon appIcon();                                  // 16, 22, 24, 32, 48, 64, 128 and 256
QIcon windowIcon();                               // 16 to 64: what a title bar and task bar show

// The pictures of the windows by name, for the windows to use. The program
// carries copies painted when it was built (at pixel ratios 1 and 2), which
// spares the painting and the loading of its fonts at start-up; at other
// ratios, or without copies (the tests), the picture is painted.
enum class Picture {
    ScoreFrame, SuccessFrame, FailerFrame, PercentFrame, SpeedFrame,
    StartPrompt, RulesGuide, HighScoreTitle, ThanksTitle, ButtonFace,
};
inline constexpr Picture kAllPictures[] = {
    Picture::ScoreFrame,  Picture::SuccessFrame, Picture::FailerFrame,    Picture::PercentFrame,
    Picture::SpeedFrame,  Picture::StartPrompt,  Picture::RulesGuide,     Picture::HighScoreTitle,
    Picture::ThanksTitle, Picture::ButtonFace,
};
const char *pictureName(Picture picture);
QPixmap paint(Picture picture, qreal dpr);
QPixmap get(Picture picture, qreal dpr);

// Registers a copy painted at build time (PNG bytes) for a whole pixel ratio.
void registerPrerendered(const char *name, int scale, const unsigned char *png, int length);

} // namespace resources::pictures
