// The registration dialog driven as a player drives it: keys typed into its
// real fields, its buttons clicked, a fake clock for the time stamp, and the
// seams answering message boxes, dialogs and the browser.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodQueryEvent>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

#include "GameFixture.h"
#include "TestSigner.h"
#include "common/ShiftJis.h"
#include "ranking/NameCheck.h"
#include "ranking/PlayerKey.h"
#include "ranking/RecordForm.h"
#include "common/ScoreRecord.h"
#include "common/SignedRegistration.h"

namespace {

enum class Shown { WindowText, Red };

class RecordForm : public GameFixture {
protected:
    // The main window with a finished game's labels and the stored name and URL.
    void ShowMain(const QString &name = QString(), const QString &url = QString())
    {
        ShowForm();
        form->PlayerName = name;
        form->PlayerUrl = url;
        form->LabelScore->setText(QStringLiteral(" 72"));
        form->LabelSpeed->setText(QStringLiteral("1.27"));
        form->LabelSuccess->setText(QStringLiteral("80"));
        form->LabelFailer->setText(QStringLiteral("3"));
    }

    std::unique_ptr<TRecordForm> Open()
    {
        auto dlg = std::make_unique<TRecordForm>(form.get());
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        dlg->activateWindow();
        QCoreApplication::processEvents();
        return dlg;
    }

    // Types one character as a key that produces it (a layout with that
    // character on a key, or a character composed outside the field).
    static void TypeChar(QWidget *w, const QString &ch)
    {
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, ch, Qt::NoModifier);
    }

    // Asks the widget as the input method framework does when focus enters it.
    static bool AcceptsInputMethod(QWidget *w)
    {
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(w, &query);
        return query.value(Qt::ImEnabled).toBool();
    }

    static void Paste(QLineEdit *edit, const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }

    // The address the send button should open for these field texts,
    // signed with the player's key beside the score file (made here when
    // the dialog has not made it yet).
    QString ExpectedAddress(const QString &kind, const QString &name, const QString &encodedUrl) const
    {
        const QString plain = QStringLiteral("%1/1.27/%2/%3/090507")
                                  .arg(common::RecordBase - 72)
                                  .arg(common::RecordBase - 80)
                                  .arg(common::RecordBase - 3);
        const QString record = common::ScrambleRecord(plain);
        // The record carries the game's evidence after a ".", and the
        // signature after another.
        const QByteArray evidence = common::EncodeEvidence(form->gameEvidence());
        const auto key = ranking::PlayerKey::OpenOrMake(form->playerKeyPath(), nullptr);
        if (!key)
            return QStringLiteral("(no key)");
        const QByteArray signature = common::EncodeSignature(
            {key->publicKey(), key->sign(common::SignedMessage(record, evidence, kind.toInt(), name,
                                                               QUrl::fromPercentEncoding(encodedUrl.toLatin1())))});
        return form->RecordUrl + u'?' + record + u'.' + QString::fromLatin1(evidence) + u'.'
               + QString::fromLatin1(signature) + u'&' + kind + u'&' + name + u'&' + encodedUrl;
    }
};

// The warning labels and the name's text share one colour: red, or the
// window-text colour of the palette.
::testing::AssertionResult ShowsColour(const TRecordForm &d, Shown shown)
{
    const QColor red(255, 0, 0);
    const QColor label = shown == Shown::Red ? red : qApp->palette().color(QPalette::WindowText);
    const QColor edit = shown == Shown::Red ? red : qApp->palette().color(QPalette::Text);
    const QColor l5 = d.Label5->palette().color(QPalette::WindowText);
    const QColor l6 = d.Label6->palette().color(QPalette::WindowText);
    const QColor e = d.EditName->palette().color(QPalette::Text);
    if (l5 == label && l6 == label && e == edit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "Label5 " << l5.name().toStdString() << ", Label6 " << l6.name().toStdString()
           << ", EditName " << e.name().toStdString() << "; expected "
           << (shown == Shown::Red ? "red" : "window text");
}

const QString kPolicy = QStringLiteral(
    "<< 送信方法 >>\n"
    "スコア情報の送信は、あなたのPCに導入されているブラウザを使用して行われます。\n"
    "当ソフトウェアは、ブラウザに情報とアクセス先URLを送るのみで、独自にネットワークとの通信は行いません。\n"
    "\n"
    "<< 送信内容 >>\n"
    "当ソフトウェアがブラウザに対して送信するデータは、各種スコア情報と入力された名前・URLと送信時刻、"
    "およびWebランキングの鍵による署名（公開鍵と署名。秘密鍵は送信しません）です。"
    "個人情報を勝手に収集して送信することはありません。\n");

} // namespace

TEST_F(RecordForm, DialogHasItsFixedLayout)
{
    ShowMain(QStringLiteral("abc"));
    auto dlg = Open();
    EXPECT_EQ(dlg->objectName(), QStringLiteral("RecordForm"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("スコア登録準備"));
    EXPECT_EQ(dlg->size(), QSize(310, 161));
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
    EXPECT_EQ(dlg->font().pixelSize(), 12);
    EXPECT_EQ(dlg->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(dlg->palette().color(QPalette::Window), qApp->palette().color(QPalette::Button));
    // Centred on the screen.
    const QPoint centre = dlg->screen()->availableGeometry().center();
    EXPECT_LE((dlg->frameGeometry().center() - centre).manhattanLength(), 2);

    struct Control {
        const char *name;
        QRect box;
        const char *text;
    };
    const Control controls[] = {
        {"Label1", {8, 8, 284, 12}, "インターネット上のスコアランキングサイトへ登録します。"},
        {"Label2", {8, 24, 261, 12}, "あなたのお名前と、URL（省略可）を入力して下さい。"},
        // A pixel taller than designed, for the underline of the key letter.
        {"Label3", {24, 52, 38, 13}, "<u>N</u>AME："},
        {"Label4", {24, 76, 28, 13}, "<u>U</u>RL："},
        {"EditName", {64, 48, 121, 20}, nullptr},
        {"EditUrl", {64, 72, 121, 20}, nullptr},
        {"Label5", {200, 56, 96, 12}, "※半角英数字のみ"},
        {"Label6", {212, 72, 79, 12}, "使用可能です。"},
        {"Label7", {8, 105, 204, 11}, "「送信」をクリックすると、ブラウザが起動しま"},
        {"Label8", {8, 116, 212, 11}, "す。登録処理は、ブラウザが自動で行います。"},
        {"BitBtn1", {224, 102, 75, 25}, "送信"},
        {"BitBtn2", {224, 128, 75, 25}, "中止"},
        {"Button1", {24, 130, 150, 20}, "セキュリティ・ポリシー(&S)"},
    };
    for (const Control &c : controls) {
        SCOPED_TRACE(c.name);
        auto *w = dlg->findChild<QWidget *>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.box);
        if (!c.text)
            continue;
        const QString text = QString::fromUtf8(c.text);
        if (auto *label = qobject_cast<QLabel *>(w))
            EXPECT_EQ(label->text(), text);
        else
            EXPECT_EQ(qobject_cast<QPushButton *>(w)->text(), text);
    }
    // The key labels only show their letter: no buddy, no focus.
    for (QLabel *l : {static_cast<QLabel *>(dlg->Label3), static_cast<QLabel *>(dlg->Label4)}) {
        EXPECT_EQ(l->buddy(), nullptr);
        EXPECT_EQ(l->textFormat(), Qt::RichText);
        EXPECT_EQ(l->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(dlg->Label7->font().pixelSize(), 11);
    EXPECT_EQ(dlg->Label8->font().pixelSize(), 11);

    EXPECT_TRUE(dlg->BitBtn1->isDefault());
    EXPECT_FALSE(dlg->BitBtn1->icon().isNull());
    EXPECT_FALSE(dlg->BitBtn2->icon().isNull());
    EXPECT_EQ(dlg->BitBtn1->iconSize(), QSize(18, 18));
    EXPECT_EQ(dlg->BitBtn1->toolTip(), QStringLiteral("ブラウザを起動して登録処理を行います。"));
    EXPECT_EQ(dlg->BitBtn2->toolTip(), QStringLiteral("登録をやめます。"));
    EXPECT_EQ(dlg->Button1->toolTip(), QStringLiteral("送信される内容などについては、こちらをご覧下さい。"));

    // Tab order, from the name field round the dialog and back.
    ASSERT_EQ(QApplication::focusWidget(), dlg->EditName);
    const QWidget *order[] = {dlg->EditUrl, dlg->BitBtn1, dlg->BitBtn2, dlg->Button1, dlg->EditName};
    for (const QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(RecordForm, SendIsDisabledWhenTheDialogIsMade)
{
    ShowMain();
    TRecordForm dlg(form.get());
    EXPECT_FALSE(dlg.BitBtn1->isEnabled());
}

TEST_F(RecordForm, ShowFillsTheTrimmedStoredTextsAndChecksTheName)
{
    struct Case {
        const char *label;
        QString storedName, storedUrl;
        QString name, url;
        bool send;
        Shown shown;
    };
    const Case cases[] = {
        {"good name with blanks and controls around", QStringLiteral(" \tPlayer-1 \r\n"),
         QStringLiteral("  http://example.com/  "), QStringLiteral("Player-1"),
         QStringLiteral("http://example.com/"), true, Shown::WindowText},
        {"blank inside the name", QStringLiteral(" Taro Yamada "), QString(),
         QStringLiteral("Taro Yamada"), QString(), false, Shown::Red},
        {"nothing stored", QString(), QString(), QString(), QString(), false, Shown::WindowText},
        {"name longer than the field is cut", QStringLiteral("abcdefghijklmnopqrst"), QString(),
         QStringLiteral("abcdefghijklmno"), QString(), true, Shown::WindowText},
        {"URL longer than the field is cut", QStringLiteral("x"), QString(120, u'u'),
         QStringLiteral("x"), QString(100, u'u'), true, Shown::WindowText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ShowMain(c.storedName, c.storedUrl);
        auto dlg = Open();
        EXPECT_EQ(dlg->EditName->text(), c.name);
        EXPECT_EQ(dlg->EditUrl->text(), c.url);
        EXPECT_EQ(dlg->EditUrl->cursorPosition(), 0); // a long URL shows its start
        EXPECT_EQ(dlg->BitBtn1->isEnabled(), c.send);
        EXPECT_TRUE(ShowsColour(*dlg, c.shown));
        EXPECT_EQ(dlg->GameKind, 4);
        EXPECT_EQ(QApplication::focusWidget(), dlg->EditName);
        EXPECT_TRUE(boxes.empty());
        // A cut text can still be edited.
        QTest::keyClick(dlg->EditName, Qt::Key_End);
        QTest::keyClick(dlg->EditName, Qt::Key_Backspace);
        EXPECT_EQ(dlg->EditName->text(), c.name.chopped(c.name.isEmpty() ? 0 : 1));
        dlg.reset();
        form.reset();
    }
}

TEST_F(RecordForm, NoModeSelectedShowsTheErrorBoxAndRegistersKindZero)
{
    ShowMain(QStringLiteral("abc"));
    form->rbMode4->setAutoExclusive(false);
    form->rbMode3->setAutoExclusive(false);
    form->rbMode4->setChecked(false);
    form->rbMode3->setChecked(false);
    clock.setLocalTime(QTime(9, 5, 7));
    auto dlg = Open();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("変数GameKindの値が不正です。"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("ERROR"));
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Error);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(dlg->GameKind, 0);
    EXPECT_TRUE(dlg->isVisible());

    dlg->BitBtn1->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
              ExpectedAddress(QStringLiteral("0"), QStringLiteral("abc"), QString()));
}

TEST_F(RecordForm, NameIsCheckedAsItIsTyped)
{
    // "\b" is a Backspace. Every sequence starts in an empty field.
    struct Case {
        const char *typed;
        QString text;
        bool send;
        Shown shown;
    };
    const Case cases[] = {
        {"Player-1", QStringLiteral("Player-1"), true, Shown::WindowText},
        {"50%", QStringLiteral("50%"), true, Shown::WindowText},
        {"ab!", QStringLiteral("ab!"), false, Shown::Red},
        {"ab!\b", QStringLiteral("ab"), true, Shown::WindowText},
        // Emptied right after a refused character: still red until typing
        // goes on.
        {"!\b", QString(), false, Shown::Red},
        {"!\bc", QStringLiteral("c"), true, Shown::WindowText},
        {"ab\b\b", QString(), false, Shown::WindowText},
        {"Taro Yamada", QStringLiteral("Taro Yamada"), false, Shown::Red},
        {" ", QStringLiteral(" "), false, Shown::Red},
        {"a_b", QStringLiteral("a_b"), false, Shown::Red},
    };
    ShowMain();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        auto dlg = Open();
        QTest::keyClicks(dlg->EditName, QString::fromLatin1(c.typed));
        EXPECT_EQ(dlg->EditName->text(), c.text);
        EXPECT_EQ(dlg->BitBtn1->isEnabled(), c.send);
        EXPECT_TRUE(ShowsColour(*dlg, c.shown));
    }

    // A pasted Japanese name is refused too, and the name field takes no
    // input method even while it has the focus.
    auto dlg = Open();
    QTest::keyClicks(dlg->EditName, QStringLiteral("ab"));
    Paste(dlg->EditName, QStringLiteral("山田"));
    EXPECT_EQ(dlg->EditName->text(), QStringLiteral("ab山田"));
    EXPECT_FALSE(dlg->BitBtn1->isEnabled());
    EXPECT_TRUE(ShowsColour(*dlg, Shown::Red));
    // Cleared at one stroke: the warning stays red until typing goes on.
    QTest::keyClick(dlg->EditName, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(dlg->EditName, Qt::Key_Delete);
    EXPECT_TRUE(dlg->EditName->text().isEmpty());
    EXPECT_FALSE(dlg->BitBtn1->isEnabled());
    EXPECT_TRUE(ShowsColour(*dlg, Shown::Red));
    QTest::keyClicks(dlg->EditName, QStringLiteral("ok"));
    EXPECT_TRUE(ShowsColour(*dlg, Shown::WindowText));
    EXPECT_EQ(QApplication::focusWidget(), dlg->EditName);
    EXPECT_FALSE(dlg->EditName->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(AcceptsInputMethod(dlg->EditName));
    // The URL field keeps its input method, hinted towards plain Latin.
    EXPECT_TRUE(AcceptsInputMethod(dlg->EditUrl));
    EXPECT_TRUE(dlg->EditUrl->inputMethodHints() & Qt::ImhPreferLatin);
}

TEST_F(RecordForm, FieldsRefuseTypingAndPastingPastTheirByteLimits)
{
    ShowMain();
    auto dlg = Open();
    QLineEdit *name = dlg->EditName;
    QTest::keyClicks(name, QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(name->text(), QStringLiteral("abcdefghijklmno"));

    // Bytes, not characters: a double-byte character needs two free bytes,
    // a half-width katakana one.
    name->clear();
    QTest::keyClicks(name, QStringLiteral("abcdefghijklmn"));
    TypeChar(name, QStringLiteral("あ"));
    EXPECT_EQ(name->text(), QStringLiteral("abcdefghijklmn"));
    TypeChar(name, QStringLiteral("ｱ"));
    EXPECT_EQ(name->text(), QStringLiteral("abcdefghijklmnｱ"));

    // A paste that would not fit is dropped whole; one that fits goes in.
    name->clear();
    QTest::keyClicks(name, QStringLiteral("abcdefghij"));
    Paste(name, QStringLiteral("klmnop"));
    EXPECT_EQ(name->text(), QStringLiteral("abcdefghij"));
    Paste(name, QStringLiteral("klmno"));
    EXPECT_EQ(name->text(), QStringLiteral("abcdefghijklmno"));

    QLineEdit *url = dlg->EditUrl;
    QTest::keyClicks(url, QString(99, u'a'));
    TypeChar(url, QStringLiteral("あ"));
    EXPECT_EQ(url->text(), QString(99, u'a'));
    QTest::keyClicks(url, QStringLiteral("/x"));
    EXPECT_EQ(url->text(), QString(99, u'a') + u'/');
    url->clear();
    Paste(url, QString(101, u'b'));
    EXPECT_TRUE(url->text().isEmpty());
    Paste(url, QString(98, u'b') + QStringLiteral("日"));
    EXPECT_EQ(common::sjis::byteLength(url->text()), 100);
}

TEST_F(RecordForm, SendOpensTheSubmissionAddressAndClosesWithOk)
{
    ShowMain(QStringLiteral(" Player-1 "), QStringLiteral(" http://example.com/~me?a=1&b=2 "));
    clock.setLocalTime(QTime(9, 5, 7));
    auto dlg = Open();
    // Blanks typed after the URL are not sent but are kept for next time.
    QTest::keyClick(dlg->EditUrl, Qt::Key_End);
    QTest::keyClicks(dlg->EditUrl, QStringLiteral("  "));
    QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
              ExpectedAddress(QStringLiteral("4"), QStringLiteral("Player-1"),
                              QStringLiteral("http%3A%2F%2Fexample.com%2F~me%3Fa%3D1%26b%3D2")));
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(form->PlayerName, QStringLiteral("Player-1"));
    EXPECT_EQ(form->PlayerUrl, QStringLiteral("http://example.com/~me?a=1&b=2  "));
}

// The address as the service reads it: the values split at the first
// three "&", name and URL decoded and trimmed, the record field split into
// record, evidence and signature.
struct ReadAddress {
    QString record;
    QByteArray evidence;
    int kind = 0;
    QString name;
    QString url;
    std::optional<common::RegistrationSignature> signature;
};

ReadAddress Read(const QUrl &address)
{
    const QString query = address.query(QUrl::FullyEncoded);
    const QStringList head = query.section(u'&', 0, 2).split(u'&');
    ReadAddress r;
    const QStringList field = head.value(0).split(u'.');
    r.record = field.value(0);
    r.evidence = field.value(1).toLatin1();
    r.signature = common::DecodeSignature(field.mid(2).join(u'.').toLatin1());
    r.kind = head.value(1).toInt();
    r.name = common::TrimControl(QUrl::fromPercentEncoding(head.value(2).toLatin1()));
    r.url = common::TrimControl(QUrl::fromPercentEncoding(query.section(u'&', 3).toLatin1()));
    return r;
}

// The first registration makes the player's key beside the score file, for
// the player alone, and signs with it over exactly what the service
// stores; later ones sign with the same key. A fresh installation makes a
// key of its own, and the file put back from a backup brings the first key,
// and with it the name, back.
TEST_F(RecordForm, SignsWithThePlayersKeyAndACopyOfTheFileKeepsIt)
{
    ShowMain(QStringLiteral(" Player-1\t"), QStringLiteral("http://example.com/?a=1&b=2"));
    const QString keyPath = folder + QStringLiteral("HVX.key");
    EXPECT_EQ(form->playerKeyPath(), keyPath);
    ASSERT_FALSE(QFileInfo::exists(keyPath));
    const auto send = [&] {
        opened.clear();
        auto dlg = Open();
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(opened.size(), 1u);
        return opened.empty() ? ReadAddress() : Read(opened.front());
    };
    const ReadAddress first = send();
    ASSERT_TRUE(first.signature);
    EXPECT_EQ(first.name, QStringLiteral("Player-1"));
    EXPECT_EQ(first.url, QStringLiteral("http://example.com/?a=1&b=2"));
    EXPECT_TRUE(testsigner::Verifies(first.signature->publicKey,
                                     common::SignedMessage(first.record, first.evidence, first.kind, first.name,
                                                           first.url),
                                     first.signature->signature));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    QFile file(keyPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray backup = file.readAll();
    file.close();

    EXPECT_EQ(send().signature->publicKey, first.signature->publicKey);

    ASSERT_TRUE(QFile::remove(keyPath));
    const ReadAddress reinstalled = send();
    ASSERT_TRUE(reinstalled.signature);
    EXPECT_NE(reinstalled.signature->publicKey, first.signature->publicKey);

    ASSERT_TRUE(QFile::remove(keyPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(backup), backup.size());
    file.close();
    const ReadAddress restored = send();
    ASSERT_TRUE(restored.signature);
    EXPECT_EQ(restored.signature->publicKey, first.signature->publicKey);
}

// A key file that cannot be read sends nothing: an unsigned registration
// would leave the name to anyone. The player is told, the dialog stays
// open, and the file stays as it was for a backup to replace.
TEST_F(RecordForm, AKeyFileThatCannotBeReadSendsNothing)
{
    ShowMain(QStringLiteral("Player-1"));
    const QString keyPath = folder + QStringLiteral("HVX.key");
    {
        QFile file(keyPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a key\n");
    }
    auto dlg = Open();
    QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Webランキングの鍵ファイルを読み込めないため、登録できません。")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(keyPath)));
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Warning);
    EXPECT_TRUE(dlg->isVisible());
    QFile file(keyPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a key\n"));
}

TEST_F(RecordForm, ThreeWordModeRegistersKindThree)
{
    ShowMain(QStringLiteral("x"));
    form->rbMode3->setChecked(true);
    clock.setLocalTime(QTime(9, 5, 7));
    auto dlg = Open();
    EXPECT_EQ(dlg->GameKind, 3);
    QTest::keyClick(dlg->EditName, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
              ExpectedAddress(QStringLiteral("3"), QStringLiteral("x"), QString()));
}

TEST_F(RecordForm, EnterSendsOnlyWhileSendIsEnabled)
{
    ShowMain();
    auto dlg = Open();
    QTest::keyClick(dlg->EditName, Qt::Key_Return);
    QTest::keyClicks(dlg->EditName, QStringLiteral("a b"));
    QTest::keyClick(dlg->EditName, Qt::Key_Return);
    QTest::keyClick(dlg->EditUrl, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);

    QTest::keyClick(dlg->EditName, Qt::Key_Backspace);
    QTest::keyClick(dlg->EditName, Qt::Key_Backspace);
    QTest::keyClick(dlg->EditUrl, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(dlg->result(), 1);
}

// Through the real modal loop: the result the results dialog acts on.
TEST_F(RecordForm, ModalResultIsOkForSendAndCancelForEveryOtherClose)
{
    struct Case {
        const char *label;
        std::function<void(TRecordForm &)> act;
        int result;
    };
    const Case cases[] = {
        {"send", [](TRecordForm &d) { QTest::keyClick(d.EditName, Qt::Key_Return); }, 1},
        {"cancel button", [](TRecordForm &d) { QTest::mouseClick(d.BitBtn2, Qt::LeftButton); }, 2},
        {"Esc", [](TRecordForm &d) { QTest::keyClick(d.EditName, Qt::Key_Escape); }, 2},
        {"close box", [](TRecordForm &d) { d.close(); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ShowMain(QStringLiteral("abc"), QStringLiteral("u"));
        {
            TRecordForm dlg(form.get());
            QTimer::singleShot(0, &dlg, [&] {
                // Edited texts, a refused name included, are kept exactly.
                // The stored name opens selected, so typing replaces it.
                QTest::keyClick(dlg.EditUrl, Qt::Key_End);
                QTest::keyClicks(dlg.EditUrl, QStringLiteral(" x "));
                if (c.result == 2)
                    QTest::keyClicks(dlg.EditName, QStringLiteral("Taro Yamada "));
                c.act(dlg);
            });
            EXPECT_EQ(dlg.exec(), c.result);
            EXPECT_FALSE(dlg.isVisible());
        }
        EXPECT_EQ(opened.size(), c.result == 1 ? 1u : 0u);
        EXPECT_EQ(form->PlayerName, c.result == 1 ? QStringLiteral("abc") : QStringLiteral("Taro Yamada "));
        EXPECT_EQ(form->PlayerUrl, QStringLiteral("u x "));
        opened.clear();
        form.reset();
    }
}

TEST_F(RecordForm, NoBrowserShowsTheAddressToCopyAndKeepsTheDialogOpen)
{
    ShowMain(QStringLiteral("Player-1"), QStringLiteral("http://example.com/"));
    clock.setLocalTime(QTime(9, 5, 7));
    openResult = false;
    const QString address = ExpectedAddress(QStringLiteral("4"), QStringLiteral("Player-1"),
                                            QStringLiteral("http%3A%2F%2Fexample.com%2F"));
    QString shown, selected, copied, message;
    bool readOnly = false;
    onDialog = [&](QDialog *d) {
        auto *box = qobject_cast<TAddressCopyForm *>(d);
        if (!box)
            return 0;
        shown = box->EditAddress->toPlainText();
        selected = box->EditAddress->textCursor().selectedText();
        readOnly = box->EditAddress->isReadOnly();
        message = box->LabelMessage->text();
        QGuiApplication::clipboard()->clear();
        box->BtnCopy->click();
        copied = QGuiApplication::clipboard()->text();
        box->BtnOk->click();
        return box->result();
    };
    auto dlg = Open();
    QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], QStringLiteral("TAddressCopyForm"));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(shown, address);
    EXPECT_EQ(selected, address);
    EXPECT_EQ(copied, address);
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(message.startsWith(QStringLiteral("ブラウザを起動できませんでした。")));

    // Not sent: the dialog stays open and can still be cancelled.
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_NE(dlg->result(), 1);
    QTest::keyClick(dlg->EditName, Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 2);
}

TEST_F(RecordForm, PolicyButtonAndAltSShowTheSecurityPolicy)
{
    ShowMain(QStringLiteral("abc"));
    auto dlg = Open();
    QTest::mouseClick(dlg->Button1, Qt::LeftButton);
    QTest::keyClick(dlg.get(), Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto &box : boxes) {
        EXPECT_EQ(box.caption, QStringLiteral("セキュリティ・ポリシー"));
        EXPECT_EQ(box.text, kPolicy);
        EXPECT_EQ(box.icon, platform::MsgIcon::Information);
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // Nothing else changes.
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(dlg->EditName->text(), QStringLiteral("abc"));
}
