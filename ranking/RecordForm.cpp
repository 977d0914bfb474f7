#include "ranking/RecordForm.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QtMath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "widgets/Widgets.h"
#include "platform/Clock.h"
#include "platform/Modal.h"
#include "ranking/Links.h"
#include "ranking/NameCheck.h"
#include "ranking/PlayerKey.h"
#include "ranking/RecordHost.h"
#include "common/Evidence.h"
#include "common/ScoreRecord.h"
#include "common/SignedRegistration.h"

namespace {

const QColor kCrossRed(204, 0, 0);
constexpr int kGlyph = 18; // button pictures are 18 x 18

const QString kPolicyText = QStringLiteral(
    "<< 送信方法 >>\n"
    "スコア情報の送信は、あなたのPCに導入されているブラウザを使用して行われます。\n"
    "当ソフトウェアは、ブラウザに情報とアクセス先URLを送るのみで、独自にネットワークとの通信は行いません。\n"
    "\n"
    "<< 送信内容 >>\n"
    "当ソフトウェアがブラウザに対して送信するデータは、各種スコア情報と入力された名前・URLと送信時刻、"
    "およびWebランキングの鍵による署名（公開鍵と署名。秘密鍵は送信しません）です。"
    "個人情報を勝手に収集して送信することはありません。\n");

// Button pictures drawn here rather than taken from the style, so that they
// look the same under every desktop theme. Qt derives the grey disabled form
// from the normal one.
enum class Glyph { Check, Cross };

QPixmap DrawGlyph(Glyph glyph, qreal dpr)
{
    QPixmap pm(QSize(kGlyph, kGlyph) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (glyph == Glyph::Check) {
        QPen pen(kGreen, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath path;
        path.moveTo(3.0, 9.5);
        path.lineTo(7.0, 13.5);
        path.lineTo(15.0, 4.0);
        p.drawPath(path);
    } else {
        QPen pen(kCrossRed, 3.0, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(4.5, 4.5), QPointF(13.5, 13.5));
        p.drawLine(QPointF(13.5, 4.5), QPointF(4.5, 13.5));
    }
    return pm;
}

QIcon GlyphIcon(Glyph glyph)
{
    QIcon icon;
    icon.addPixmap(DrawGlyph(glyph, 1.0));
    icon.addPixmap(DrawGlyph(glyph, 2.0));
    return icon;
}

// Keeps input methods away from a field. Turning off WA_InputMethodEnabled is
// not enough for a QLineEdit in Qt 6: the field still answers the input
// method framework's ImEnabled query with true. This filter lets the field
// answer and then takes that one answer back.
class NoInputMethod : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::InputMethodQuery)
            return false;
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        watched->event(event);
        if (query->queries() & Qt::ImEnabled)
            query->setValue(Qt::ImEnabled, false);
        return true;
    }
};

QPushButton *MakeButton(const QString &name, QWidget *parent, const QRect &box,
                        const QString &caption, const QString &hint)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(box);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QLineEdit *MakeEdit(const QString &name, QWidget *parent, const QRect &box, int maxBytes)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(box);
    e->setValidator(new ranking::ByteLimitValidator(maxBytes, e));
    return e;
}

void SetTextColour(QWidget *w, QPalette::ColorRole role, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

// The dialogs' shared look: button-face background and the Gothic font.
void ApplyDialogLook(QDialog *d)
{
    d->setFont(MakeFont(kGothic, 12));
    QPalette p = d->palette();
    p.setColor(QPalette::Window, qApp->palette().color(QPalette::Button));
    p.setColor(QPalette::WindowText, qApp->palette().color(QPalette::WindowText));
    d->setPalette(p);
    d->setAutoFillBackground(true);
}

} // namespace

TRecordForm::TRecordForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("RecordForm"));
    buildDialog();
}

TRecordForm::~TRecordForm() = default;

void TRecordForm::buildDialog()
{
    setWindowTitle(QStringLiteral("スコア登録準備"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    ApplyDialogLook(this);
    setFixedSize(310, 161);

    Label1 = new TLabel(QStringLiteral("Label1"), this, {8, 8, 284, 12},
                        QStringLiteral("インターネット上のスコアランキングサイトへ登録します。"));
    Label2 = new TLabel(QStringLiteral("Label2"), this, {8, 24, 261, 12},
                        QStringLiteral("あなたのお名前と、URL（省略可）を入力して下さい。"));
    // The underlined letters only show the keys; these labels have no buddy
    // and move no focus.
    // One pixel taller than the designed 12: the Gothic font substituted
    // on this system puts the underline just below a 12-pixel box.
    Label3 = new TLabel(QStringLiteral("Label3"), this, {24, 52, 38, 13}, QString());
    Label3->setTextFormat(Qt::RichText);
    Label3->setText(QStringLiteral("<u>N</u>AME："));
    Label4 = new TLabel(QStringLiteral("Label4"), this, {24, 76, 28, 13}, QString());
    Label4->setTextFormat(Qt::RichText);
    Label4->setText(QStringLiteral("<u>U</u>RL："));

    // Created in tab order: name, URL, send, cancel, policy.
    EditName = MakeEdit(QStringLiteral("EditName"), this, {64, 48, 121, 20}, common::NameByteLimit);
    // Names are half-width only: no input method. Set after everything
    // else that could switch it back on.
    EditName->setAttribute(Qt::WA_InputMethodEnabled, false);
    EditName->installEventFilter(new NoInputMethod(EditName));
    connect(EditName, &QLineEdit::textChanged, this, [this] { EditNameChange(); });

    EditUrl = MakeEdit(QStringLiteral("EditUrl"), this, {64, 72, 121, 20}, common::UrlByteLimit);
    // Qt cannot switch an input method off on entry and leave the player free
    // to switch it on again; these hints ask for plain Latin entry without
    // forbidding anything.
    EditUrl->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoAutoUppercase
                                 | Qt::ImhNoPredictiveText);

    Label5 = new TLabel(QStringLiteral("Label5"), this, {200, 56, 96, 12},
                        QStringLiteral("※半角英数字のみ"));
    Label6 = new TLabel(QStringLiteral("Label6"), this, {212, 72, 79, 12},
                        QStringLiteral("使用可能です。"));
    Label7 = new TLabel(QStringLiteral("Label7"), this, {8, 105, 204, 11},
                        QStringLiteral("「送信」をクリックすると、ブラウザが起動しま"));
    Label7->setFont(MakeFont(kGothic, 11));
    Label8 = new TLabel(QStringLiteral("Label8"), this, {8, 116, 212, 11},
                        QStringLiteral("す。登録処理は、ブラウザが自動で行います。"));
    Label8->setFont(MakeFont(kGothic, 11));

    BitBtn1 = MakeButton(QStringLiteral("BitBtn1"), this, {224, 102, 75, 25}, QStringLiteral("送信"),
                         QStringLiteral("ブラウザを起動して登録処理を行います。"));
    BitBtn1->setIcon(GlyphIcon(Glyph::Check));
    BitBtn1->setIconSize({kGlyph, kGlyph});
    BitBtn1->setDefault(true);
    BitBtn1->setEnabled(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    BitBtn2 = MakeButton(QStringLiteral("BitBtn2"), this, {224, 128, 75, 25}, QStringLiteral("中止"),
                         QStringLiteral("登録をやめます。"));
    BitBtn2->setIcon(GlyphIcon(Glyph::Cross));
    BitBtn2->setIconSize({kGlyph, kGlyph});
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });

    Button1 = MakeButton(QStringLiteral("Button1"), this, {24, 130, 150, 20},
                         QStringLiteral("セキュリティ・ポリシー(&S)"),
                         QStringLiteral("送信される内容などについては、こちらをご覧下さい。"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Alt+S presses the button at once, without moving the focus. The
    // button's own mnemonic would click it only after a 100 ms press
    // animation, so it is replaced by a shortcut of the dialog; the caption
    // still shows the underlined S.
    Button1->setShortcut(QKeySequence());
    m_policyKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_S), this);
    connect(m_policyKey, &QShortcut::activated, this, [this] {
        if (Button1->isEnabled() && Button1->isVisible())
            Button1->click();
    });

    setTabOrder(EditName, EditUrl);
    setTabOrder(EditUrl, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, Button1);
}

void TRecordForm::showEvent(QShowEvent *event)
{
    // Centred on the screen the first time; the player may move it after.
    if (!m_placed) {
        m_placed = true;
        QScreen *s = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (s) {
            const QRect avail = s->availableGeometry();
            const QSize outer = frameGeometry().size();
            move(avail.center() - QPoint(outer.width() / 2, outer.height() / 2));
        }
    }
    QDialog::showEvent(event);
    FormShow();
}

void TRecordForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TRecordForm::reject()
{
    done(ResultCancel);
}

void TRecordForm::FormShow()
{
    const ranking::RecordHost *host = ranking::recordHost();
    const QString name = host ? host->playerName() : QString();
    const QString url = host ? host->playerUrl() : QString();
    // setText bypasses the byte limits; a stored text longer than its field
    // allows is cut, so that the validator does not then refuse every edit.
    EditName->setText(common::ClampToByteLimit(common::TrimControl(name), common::NameByteLimit));
    EditUrl->setText(common::ClampToByteLimit(common::TrimControl(url), common::UrlByteLimit));
    // Show a long address from its start, as a field that has not been
    // entered yet does.
    EditUrl->setCursorPosition(0);

    const int mode = host ? host->selectedMode() : 0;
    if (mode == 4 || mode == 3) {
        GameKind = mode;
    } else {
        platform::messageBox(this,
                             QStringLiteral("変数GameKindの値が不正です。"),
                             QStringLiteral("ERROR"),
                             platform::MsgIcon::Error);
        GameKind = 0;
    }

    EditName->setFocus(Qt::OtherFocusReason);
}

void TRecordForm::FormClose()
{
    // Kept exactly as typed, refused names included: the next registration
    // shows them again.
    if (ranking::RecordHost *host = ranking::recordHost())
        host->keepPlayer(EditName->text(), EditUrl->text());
}

void TRecordForm::EditNameChange()
{
    const common::NameCheckResult check = common::CheckName(EditName->text());
    BitBtn1->setEnabled(check.sendEnabled);
    using Colour = common::NameCheckResult::Colour;
    if (check.colour == Colour::Unchanged)
        return;
    const bool red = check.colour == Colour::Red;
    const QColor labelColour = red ? kRed : qApp->palette().color(QPalette::WindowText);
    const QColor editColour = red ? kRed : qApp->palette().color(QPalette::Text);
    Label5->setColour(labelColour);
    Label6->setColour(labelColour);
    SetTextColour(EditName, QPalette::Text, editColour);
}

void TRecordForm::Button1Click()
{
    platform::messageBox(this, kPolicyText, QStringLiteral("セキュリティ・ポリシー"), platform::MsgIcon::Information);
}

void TRecordForm::BitBtn1Click()
{
    const QString url = common::TrimControl(EditUrl->text());
    const QString name = common::TrimControl(EditName->text());
    const QString record = BuildScoreRecord();
    const ranking::RecordHost *host = ranking::recordHost();
    const QString recordUrl = host ? host->registrationUrl() : QString();
    // Name and URL are percent-encoded, so that an "&" or "#" in them cannot
    // break the query.
    // The game's keys and intervals go with the record, so that the
    // ranking can play the game again and check the record against them.
    const QByteArray evidence = host ? common::EncodeEvidence(host->gameEvidence()) : QByteArray();
    // Signed with the player's key, made at the first registration: the
    // name is the key's, and nothing of the registration can be changed or
    // moved to another name without the service noticing. Without a key
    // that can be read or made nothing is sent: an unsigned registration
    // would leave the name to anyone.
    QByteArray signature;
    const QString keyPath = host ? host->playerKeyPath() : QString();
    if (!evidence.isEmpty() && !keyPath.isEmpty()) {
        QString problem;
        const auto key = ranking::PlayerKey::OpenOrMake(keyPath, &problem);
        const QByteArray signed_ =
            key ? key->sign(common::SignedMessage(record, evidence, GameKind, name, url)) : QByteArray();
        if (signed_.isEmpty()) {
            platform::messageBox(this, key ? QStringLiteral("登録に署名できませんでした。") : problem,
                                 QStringLiteral("スコア登録"), platform::MsgIcon::Warning);
            return;
        }
        signature = common::EncodeSignature({key->publicKey(), signed_});
    }
    const QString address = common::BuildSubmissionAddress(recordUrl, record, GameKind, name, url, evidence, signature);

    if (ShellOpen(this, address)) {
        done(ResultOk);
        return;
    }
    // No browser could be started: nothing was sent, so the dialog stays
    // open, and the player gets the address to register by hand.
    TAddressCopyForm box(this, address);
    platform::execModal(&box);
}

QString TRecordForm::BuildScoreRecord() const
{
    const ranking::RecordHost *host = ranking::recordHost();
    const ranking::ScoreTexts texts = host ? host->scoreTexts() : ranking::ScoreTexts();
    return common::BuildScoreRecord(texts.score, texts.speed, texts.success, texts.failer,
                                     platform::clock().localTime());
}

QString TRecordForm::ScrambleRecord(const QString &text)
{
    return common::ScrambleRecord(text);
}

// ---- The address box --------------------------------------------------------

TAddressCopyForm::TAddressCopyForm(QWidget *owner, const QString &address) : QDialog(owner)
{
    setObjectName(QStringLiteral("AddressCopyForm"));
    setWindowTitle(QStringLiteral("スコア登録"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    ApplyDialogLook(this);

    LabelMessage = new TLabel(QStringLiteral("LabelMessage"), this, {},
                              QStringLiteral("ブラウザを起動できませんでした。\n"
                                             "次のアドレスをブラウザに貼り付けて登録して下さい。"));
    LabelMessage->setWordWrap(true);

    // The whole address stays in view, wrapped anywhere: it has no blanks.
    EditAddress = new QPlainTextEdit(this);
    EditAddress->setObjectName(QStringLiteral("EditAddress"));
    EditAddress->setReadOnly(true);
    EditAddress->setTabChangesFocus(true);
    EditAddress->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    EditAddress->setWordWrapMode(QTextOption::WrapAnywhere);
    EditAddress->setPlainText(address);
    EditAddress->selectAll();
    const int lines = 4;
    EditAddress->setFixedSize(400, EditAddress->fontMetrics().lineSpacing() * lines
                                       + 2 * EditAddress->frameWidth()
                                       + 2 * qCeil(EditAddress->document()->documentMargin()));

    BtnCopy = new QPushButton(QStringLiteral("コピー"), this);
    BtnCopy->setObjectName(QStringLiteral("BtnCopy"));
    BtnCopy->setAutoDefault(false);
    connect(BtnCopy, &QPushButton::clicked, this, [this] { BtnCopyClick(); });

    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnCopy);
    buttons->addWidget(BtnOk);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(LabelMessage);
    column->addWidget(EditAddress);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);

    EditAddress->setFocus(Qt::OtherFocusReason);
}

void TAddressCopyForm::BtnCopyClick()
{
    QGuiApplication::clipboard()->setText(EditAddress->toPlainText());
    EditAddress->selectAll();
    EditAddress->setFocus(Qt::OtherFocusReason);
}
