#pragma once

#include <QDialog>

#include "widgets/Widgets.h"

class QLineEdit;
class QPushButton;

// The version dialog: the game's name and version, the maker's notice,
// and the author's site and e-mail address to copy.
class TVersionForm : public QDialog {
    Q_OBJECT
public:
    explicit TVersionForm(QWidget *owner);

    TImage *Image1 = nullptr;
    TLabel *Label1 = nullptr;
    TLabel *Label2 = nullptr;
    TLabel *Label3 = nullptr;
    QFrame *Bevel1 = nullptr;
    TLabel *Label4 = nullptr;
    TLabel *Label5 = nullptr;
    TLabel *Label6 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
};
