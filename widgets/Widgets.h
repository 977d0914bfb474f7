#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

// The font family the game's windows ask for; fontconfig maps it to the
// Japanese Gothic face installed on the system.
inline const QString kGothic = QStringLiteral("ＭＳ Ｐゴシック");

// Fixed text colours that more than one window uses.
inline const QColor kRed(255, 0, 0);
inline const QColor kGreen(0, 128, 0);

// Widgets that behave like the game's window layout expects.

// A label that is opaque (it fills its box with its parent's colour before
// drawing) and either keeps a fixed box or sizes itself to its text, keeping
// its left or its right edge in place.
class TLabel : public QLabel {
    Q_OBJECT
public:
    enum class Size { Fixed, KeepLeft, KeepRight };

    TLabel(const QString &name, QWidget *parent, const QRect &box, const QString &text,
           Size size = Size::Fixed, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);

    void setText(const QString &text);
    // Text colour (the font colour of the label).
    void setColour(const QColor &colour);
    QColor colour() const;
    // Records each paint in the timing trace (the colour word uses it).
    void setTracePaints(bool on) { m_tracePaints = on; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void resizeToText();
    bool m_tracePaints = false;
    Size m_size;
    int m_anchor; // left or right edge that stays
};

// A picture control: draws its pixmap at natural size from its top-left
// corner, neither stretched nor centred.
class TImage : public QLabel {
    Q_OBJECT
public:
    TImage(const QString &name, QWidget *parent, const QRect &box, bool autoSize = false);
    void setPicture(const QPixmap &pixmap);
    QPixmap picture() const { return m_pixmap; }

private:
    QPixmap m_pixmap;
    bool m_autoSize;
};

// A plain panel: a filled rectangle of one colour, optionally with a raised
// or sunken one-pixel bevel.
class TPanel : public QFrame {
    Q_OBJECT
public:
    enum class Bevel { None, Raised, Sunken };
    TPanel(const QString &name, QWidget *parent, const QRect &box, const QColor &colour,
           Bevel bevel = Bevel::None);
};

// Sets the whole font of a widget from a family, pixel height and style.
QFont MakeFont(const QString &family, int pixelSize, bool bold = false, bool italic = false,
               bool underline = false);
