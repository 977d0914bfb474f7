#pragma once

#include <QString>
#include <QWidget>

#include <vector>

// Finds the texts of a window that its fonts do not fit: a label's,
// button's or group box title's text drawn (as the control aligns it, from
// the control's own font metrics) past its control's box, or past the
// visible area of a parent; and a control inside a group box whose box
// runs into the group box's title or frame.
struct ClippedText {
    QString name;   // objectName of the control whose text is cut
    QString text;   // the text as the control holds it
    QString reason; // which edge, by how many pixels, or what covers it
};

std::vector<ClippedText> FindClippedTexts(const QWidget *window);

// One line per finding, for a test's output.
QString Describe(const std::vector<ClippedText> &found);
