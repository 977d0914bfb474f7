/*
 * Lays out the version dialog at fixed pixel positions, with the site and mail address in
 * read-only edit fields. The constructor sets everything except the icon picture, which is filled
 * in on each show from the application's window icon or, failing that, from the built-in pictures.
 */
#include "app/VersionForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "ranking/Links.h"
#include "resources/Pictures.h"

TVersionForm::TVersionForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("VersionForm"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(340, 168);
    setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    // No window icon in the frame of this dialog.
    setWindowIcon(QIcon(QPixmap(1, 1)));

    Image1 = new TImage(QStringLiteral("Image1"), this, {16, 16, 32, 32});
    Label1 = new TLabel(QStringLiteral("Label1"), this, {72, 8, 111, 12}, QStringLiteral("認知力チェックゲーム"));
    Label1->setColour(QColor(0, 0, 128));
    Label2 = new TLabel(QStringLiteral("Label2"), this, {72, 24, 241, 32}, QStringLiteral("Huevex!"));
    Label2->setFont(MakeFont(QStringLiteral("Arial"), 28));
    Label2->setColour(QColor(128, 128, 0));
    Label3 = new TLabel(QStringLiteral("Label3"), this, {136, 56, 124, 18}, QStringLiteral("Version 2.00 beta"));
    Label3->setFont(MakeFont(QStringLiteral("Arial"), 16));
    Label3->setColour(QColor(0, 128, 0));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(64, 80, 265, 3);
    // Taller than the font's 12 pixels: the descenders of the notice's Latin
    // letters (p, y, j) reach below them.
    Label4 = new TLabel(QStringLiteral("Label4"), this, {72, 96, 255, 15}, ranking::Copyright());
    Label5 = new TLabel(QStringLiteral("Label5"), this, {96, 122, 60, 12}, QStringLiteral("作者サイト："));
    Label6 = new TLabel(QStringLiteral("Label6"), this, {96, 144, 63, 12}, QStringLiteral("作者メール："));

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 120, 50, 25);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // Read-only line edits rather than labels let the user select and copy the text. Base is set
    // to white explicitly, so the fields stay white under any desktop palette.
    auto edit = [this](const char *name, const QRect &box, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFrame(false);
        e->setGeometry(box);
        // A line edit starts with its cursor behind the text; moving it to the front makes a text
        // too long for the 150-pixel box show its beginning, not its end.
        e->setCursorPosition(0);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, Qt::white);
        e->setPalette(p);
        return e;
    };
    Edit1 = edit("Edit1", {160, 120, 150, 15}, ranking::AuthorSite());
    Edit2 = edit("Edit2", {160, 144, 150, 15}, ranking::AuthorMail());
    setTabOrder(BitBtn1, Edit1);
    setTabOrder(Edit1, Edit2);
    BitBtn1->setFocus();
}

// Needs no first-time guard: FormShow only sets the same picture again.
void TVersionForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TVersionForm::FormShow()
{
    // Asks the application, not this dialog, whose own icon was replaced by a 1×1 pixmap in the
    // constructor. If the application has no icon, the pixmap is null and the built-in one is
    // used.
    Image1->setPicture(QApplication::windowIcon().pixmap(32, 32, QIcon::Normal));
    if (Image1->picture().isNull())
        Image1->setPicture(resources::pictures::appIconPixmap(32, devicePixelRatioF()));
}
