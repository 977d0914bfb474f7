#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class TLabel;

// The registration dialog of the web ranking: asks for the player's name
// (required) and URL (optional), checks the name as it is typed, explains
// what is sent, and on "送信" hands the submission address to the browser.
//
// Results of exec()/execModal: ResultOk (1) when the address was handed to
// the browser, ResultCancel (2) when the dialog closed any other way (the
// cancel button, Esc, the title-bar close box). Qt's own QDialog::Rejected
// is 0, so reject() is routed to done(ResultCancel); the rejected() signal
// is therefore not emitted, finished(int) is.
class TRecordForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ResultOk = QDialog::Accepted; // 1
    static constexpr int ResultCancel = 2;

    explicit TRecordForm(QWidget *owner = nullptr);
    ~TRecordForm() override;

    // Controls, in the order the dialog declares them.
    TLabel *Label1 = nullptr;
    TLabel *Label2 = nullptr;
    TLabel *Label3 = nullptr;
    TLabel *Label4 = nullptr;
    QLineEdit *EditName = nullptr;
    QLineEdit *EditUrl = nullptr;
    TLabel *Label5 = nullptr;
    TLabel *Label6 = nullptr;
    TLabel *Label7 = nullptr;
    TLabel *Label8 = nullptr;
    QPushButton *BitBtn1 = nullptr; // send
    QPushButton *BitBtn2 = nullptr; // cancel
    QPushButton *Button1 = nullptr; // security policy

    // The mode being registered: 4, 3, or 0 when no mode button was selected.
    int GameKind = 0;

    // Event handlers.
    void FormShow();        // every time the dialog is shown
    void FormClose();       // every time it closes, whatever the result
    void EditNameChange();  // every change of the name field's text
    void Button1Click();    // the security policy box
    void BitBtn1Click();    // send

    // The scrambled score record of the main window's labels, stamped with
    // the local time of day now.
    QString BuildScoreRecord() const;
    static QString ScrambleRecord(const QString &text);

    // Closes with the given result; FormClose runs first, on every path.
    void done(int result) override;
    // Cancel, Esc and the close box all end here: closes with ResultCancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildDialog();

    QShortcut *m_policyKey = nullptr;
    bool m_placed = false;
};

// Shown when no browser could be started for the submission address: tells
// the player so and holds the address, selected, for copying into a browser.
class TAddressCopyForm : public QDialog {
    Q_OBJECT
public:
    TAddressCopyForm(QWidget *owner, const QString &address);

    TLabel *LabelMessage = nullptr;
    QPlainTextEdit *EditAddress = nullptr; // read-only, the whole address selected
    QPushButton *BtnCopy = nullptr;   // "コピー": the address to the clipboard
    QPushButton *BtnOk = nullptr;

    void BtnCopyClick();
};
