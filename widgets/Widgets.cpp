/*
 * Implements the label, picture and panel controls on top of Qt's own widgets, plus a font helper.
 * Constructors place a control at a given box; a label or picture may then resize itself as its
 * content changes. For labels, a text change leads to a new measurement, and the edge remembered
 * at construction decides where the box goes.
 */
#include "widgets/Widgets.h"

#include <QMouseEvent>

#include "platform/Trace.h"

TLabel::TLabel(const QString &name, QWidget *parent, const QRect &box, const QString &text,
               Size size, Qt::Alignment align)
    : QLabel(parent), m_size(size)
{
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    setAlignment(align);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(box);
    // Set before setText, which reads it. A box at x 100, 50 wide, anchors at 150 for KeepRight;
    // QRect::right() would give 149.
    m_anchor = (size == Size::KeepRight) ? box.x() + box.width() : box.x();
    setText(text);
}

// QLabel::setText is not virtual, so a call through a QLabel pointer skips the resizing.
void TLabel::setText(const QString &text)
{
    QLabel::setText(text);
    resizeToText();
}

void TLabel::setColour(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

QColor TLabel::colour() const
{
    return palette().color(QPalette::WindowText);
}

void TLabel::resizeToText()
{
    if (m_size == Size::Fixed)
        return;
    // Measures with the current font, so set the font before the text.
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(text());
    const int h = fm.height();
    // With the anchor at 150, a text 30 wide starts at x 120 for KeepRight.
    if (m_size == Size::KeepLeft)
        setGeometry(m_anchor, y(), w, h);
    else
        setGeometry(m_anchor - w, y(), w, h);
}

void TLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Releasing outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TLabel::paintEvent(QPaintEvent *event)
{
    // Traced after the base class has drawn.
    QLabel::paintEvent(event);
    if (m_tracePaints)
        platform::traceEvent("paint");
}

TImage::TImage(const QString &name, QWidget *parent, const QRect &box, bool autoSize)
    : QLabel(parent), m_autoSize(autoSize)
{
    setObjectName(name);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(box);
}

void TImage::setPicture(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    setPixmap(pixmap);
    // A 200x100 pixmap at pixel ratio 2 gives a 100x50 control; a null one leaves the size alone.
    if (m_autoSize && !pixmap.isNull())
        resize(pixmap.deviceIndependentSize().toSize());
}

TPanel::TPanel(const QString &name, QWidget *parent, const QRect &box, const QColor &colour,
               Bevel bevel)
    : QFrame(parent)
{
    setObjectName(name);
    setGeometry(box);
    setFocusPolicy(Qt::NoFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    // Without this, Qt would not fill a child widget with its Window colour.
    setAutoFillBackground(true);
    switch (bevel) {
    case Bevel::None:
        setFrameStyle(QFrame::NoFrame);
        break;
    case Bevel::Raised:
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
        break;
    case Bevel::Sunken:
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
        break;
    }
}

QFont MakeFont(const QString &family, int pixelSize, bool bold, bool italic, bool underline)
{
    QFont f(family);
    // Pixels, unlike points, do not scale with the screen's DPI.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}
