// Every text of the main window, the version dialog and the results dialog
// fits its control in a real X server with the fonts installed here: the
// checker measures each label's, button's and group box title's text with
// the control's own font and reports the ones that would be cut. The texts
// that must fit are asserted; anything else found is printed. With
// HVX_SHOT_DIR set, each window is also saved there as a PNG taken from the
// X server's screen.
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "GameFixture.h"
#include "Screenshot.h"
#include "TextFit.h"
#include "app/ScoreForm.h"
#include "app/VersionForm.h"
#include "widgets/Widgets.h"

namespace {

bool Names(const std::vector<ClippedText> &found, const QString &name)
{
    for (const ClippedText &c : found)
        if (c.name == name)
            return true;
    return false;
}

class TextFit : public GameFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server (QT_QPA_PLATFORM=xcb)";
        GameFixture::SetUp();
    }

    // Checks one shown window: the named controls' texts fit; whatever
    // else the checker finds is printed.
    void Check(QWidget *window, std::initializer_list<const char *> mustFit)
    {
        const std::vector<ClippedText> found = FindClippedTexts(window);
        for (const char *name : mustFit)
            EXPECT_FALSE(Names(found, QString::fromLatin1(name)))
                << name << " is cut in " << window->objectName().toStdString() << ":\n"
                << Describe(found).toStdString();
        std::printf("%s: %zu text(s) cut%s%s\n", qPrintable(window->objectName()), found.size(),
                    found.empty() ? "" : "\n", qPrintable(Describe(found)));
    }
};

} // namespace

TEST_F(TextFit, MainWindow)
{
    ShowForm();
    Check(form.get(), {"rbMode4", "rbMode3", "SelectModeBox"});
    SaveScreenshot(form.get(), "main-window");
}

TEST_F(TextFit, VersionDialog)
{
    ShowForm();
    TVersionForm dialog(form.get());
    dialog.show();
    Check(&dialog, {"Label4"});
    SaveScreenshot(&dialog, "version-dialog");
}

TEST_F(TextFit, ResultsDialogAfterANegativeGame)
{
    ShowForm();
    form->Score = -399.873525125691;
    form->SuccessCount = 12;
    form->FailerCount = 88;
    form->ShowScore();
    form->ShowCounts();
    form->LabelSpeed->setText(QStringLiteral("0.57"));
    TScoreForm dialog(form.get());
    dialog.show();
    ASSERT_EQ(dialog.LabelScoreDetail->text(), QStringLiteral("（詳細：-399.873525125691）"));
    Check(&dialog, {"LabelScoreDetail"});
    SaveScreenshot(&dialog, "results-dialog");
}

// The checker itself, on controls made to be cut and to fit.
TEST(TextFitChecker, ReportsTheTextsThatTheirBoxesCut)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a real X server (QT_QPA_PLATFORM=xcb)";
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.resize(300, 200);
    window.setFont(MakeFont(QStringLiteral("Arial"), 16));
    const int line = QFontMetrics(window.font()).height();
    const QString words = QStringLiteral("Copyright Project");
    const int wide = QFontMetrics(window.font()).horizontalAdvance(words) + 4;

    struct Case {
        const char *name;
        QRect box;
        Qt::Alignment align;
        bool cut;
    } cases[] = {
        {"fits", {10, 10, wide, line}, Qt::AlignLeft | Qt::AlignTop, false},
        {"descendersCut", {10, 40, wide, line - 4}, Qt::AlignLeft | Qt::AlignTop, true},
        {"rightAlignedTooNarrow", {10, 70, wide / 2, line}, Qt::AlignRight | Qt::AlignTop, true},
        {"pastTheWindow", {300 - wide / 2, 100, wide, line}, Qt::AlignLeft | Qt::AlignTop, true},
    };
    for (const Case &c : cases) {
        auto *label = new QLabel(words, &window);
        label->setObjectName(QString::fromLatin1(c.name));
        label->setGeometry(c.box);
        label->setAlignment(c.align);
    }

    auto *group = new QGroupBox(QStringLiteral("Mode"), &window);
    group->setObjectName(QStringLiteral("group"));
    group->setGeometry(10, 130, 200, 70);
    auto *underTitle = new QRadioButton(QStringLiteral("&under"), group);
    underTitle->setObjectName(QStringLiteral("underTitle"));
    underTitle->setGeometry(8, 0, 100, line);
    auto *inside = new QRadioButton(QStringLiteral("&inside"), group);
    inside->setObjectName(QStringLiteral("inside"));
    inside->setGeometry(8, 70 - 8 - line, 100, line + 2);
    window.show();

    const std::vector<ClippedText> found = FindClippedTexts(&window);
    for (const Case &c : cases)
        EXPECT_EQ(Names(found, QString::fromLatin1(c.name)), c.cut) << c.name << "\n" << Describe(found).toStdString();
    EXPECT_TRUE(Names(found, QStringLiteral("underTitle"))) << Describe(found).toStdString();
    EXPECT_FALSE(Names(found, QStringLiteral("inside"))) << Describe(found).toStdString();
    EXPECT_FALSE(Names(found, QStringLiteral("group"))) << Describe(found).toStdString();
}
