/*
 * Shows the recorded study sessions as a list on the left and the selected one's figures on the
 * right, or an explanation when there are none. The constructor only builds the widgets; the first
 * show event calls load, which reads the studies once, sorts the sessions and fills the list. A
 * row number in the list is also the index into m_sessions, and showSession depends on that.
 * Selecting a row, by the user or through selectRow, leads to showSession, which computes the
 * summary from the trials and writes it into the labels and table made by the constructor.
 */
#include "stats/StudySessionsPage.h"

#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/Formats.h"
#include "game/Stats.h"
#include "platform/Trace.h"
#include "stats/StatsPlots.h"
#include "stats/StatsTexts.h"
#include "study/Summary.h"
#include "widgets/Widgets.h"

namespace stats {

namespace {

// Adds vertical centring to the horizontal alignment given. The item has no owner until setItem
// hands it to the table.
QTableWidgetItem *Cell(const QString &text, Qt::Alignment align)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

// The text can be selected with the mouse so that figures can be copied out. It stays empty until
// showSession or load fills it.
QLabel *FigureLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

// Builds both pages and reads no session files, so creating the page costs little even when there
// are many studies.
StudySessionsPage::StudySessionsPage(const QString &studiesRoot, QWidget *parent)
    : QWidget(parent), m_root(studiesRoot)
{
    setObjectName(QStringLiteral("StudyPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    // Holds two pages, the explanation and the list; load decides which is in front.
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("StudyPages"));
    outer->addWidget(Pages);

    EmptyLabel = NoteLabel(QString(), Pages);
    EmptyLabel->setObjectName(QStringLiteral("StudyEmptyLabel"));
    EmptyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Pages->addWidget(EmptyLabel);

    ListPage = new QWidget(Pages);
    ListPage->setObjectName(QStringLiteral("StudyListPage"));
    auto *layout = new QHBoxLayout(ListPage);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, ListPage);
    split->setObjectName(QStringLiteral("StudySplitter"));
    // Neither side can be dragged shut, which would hide the list or the figures.
    split->setChildrenCollapsible(false);
    layout->addWidget(split);
    Pages->addWidget(ListPage);

    // Left: every session, newest first, and those that could not be read.
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 4, 0);
    leftLayout->setSpacing(4);
    ListTitle = new QLabel(left);
    ListTitle->setObjectName(QStringLiteral("StudyListTitle"));
    leftLayout->addWidget(ListTitle);
    SessionList = new QTableWidget(0, ListColumns, left);
    SessionList->setObjectName(QStringLiteral("SessionList"));
    // The headings must stand in the order of the Col constants, since load places its cells by
    // those.
    SessionList->setHorizontalHeaderLabels({QStringLiteral("参加者"), QStringLiteral("回"), QStringLiteral("日時"),
                                            QStringLiteral("スタディ"), QStringLiteral("状態")});
    const QFontMetrics fm(font());
    SetUpList(SessionList, fm.height() + 6);
    QHeaderView *h = SessionList->horizontalHeader();
    const int pad = 14;
    // Widths are measured from sample texts in the page's own font, so they follow its size. The
    // samples stand for the widest usual content, and pad leaves room around it.
    h->resizeSection(ColParticipant, fm.horizontalAdvance(QStringLiteral("P-0000")) + pad);
    h->resizeSection(ColSession, fm.horizontalAdvance(QStringLiteral("000")) + pad);
    h->resizeSection(ColWhen, fm.horizontalAdvance(QStringLiteral("2026/12/31 23:59")) + pad);
    h->resizeSection(ColStatus, fm.horizontalAdvance(QStringLiteral("未完了（中止）")) + pad);
    // The study's name takes what is left; its tooltip holds it whole.
    h->setSectionResizeMode(ColStudy, QHeaderView::Stretch);
    // Adds up to the four measured columns, a typical study name and this allowance. As the
    // minimum width it keeps the stretched name column from being squeezed away.
    int listWidth = 22; // and the scroll bar
    for (int c : {ColParticipant, ColSession, ColWhen, ColStatus})
        listWidth += h->sectionSize(c);
    listWidth += fm.horizontalAdvance(QStringLiteral("色と言葉の一致判断")) + pad;
    SessionList->setMinimumWidth(listWidth);
    leftLayout->addWidget(SessionList, 1);
    ProblemLabel = FigureLabel("StudyProblemLabel", left);
    {
        QPalette p = ProblemLabel->palette();
        p.setColor(QPalette::WindowText, kNote);
        ProblemLabel->setPalette(p);
    }
    ProblemLabel->hide();
    leftLayout->addWidget(ProblemLabel);
    // Covers mouse and keyboard alike. Only the new row is taken from the signal; it is -1 when no
    // cell is current, which showSession ignores.
    connect(SessionList, &QTableWidget::currentCellChanged, this, [this](int row) { showSession(row); });

    // Right: the selected session's figures.
    auto *right = new QWidget(split);
    right->setObjectName(QStringLiteral("StudyDetail"));
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(8, 0, 0, 0);
    rl->setSpacing(6);
    SessionTitle = new QLabel(right);
    SessionTitle->setObjectName(QStringLiteral("SessionTitle"));
    SessionTitle->setFont(MakeFont(kGothic, 15, true));
    SessionTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SessionFacts = FigureLabel("SessionFacts", right);
    rl->addWidget(SessionTitle);
    rl->addWidget(SessionFacts);

    ConditionTable = new QTableWidget(right);
    ConditionTable->setObjectName(QStringLiteral("StudyConditionTable"));
    // As in the list, the order must match the constants showSession uses: ColTrials, ColAccuracy,
    // ColMean, ColMedian.
    SetUpConditionTable(ConditionTable,
                        {QStringLiteral("試行数"), QStringLiteral("正答率"), QStringLiteral("平均反応時間"),
                         QStringLiteral("中央値")},
                        fm.height() + 10);
    ConditionTable->setToolTip(QStringLiteral("本番の試行だけを数えます（練習は除きます）。正答率の分母は時間切れを含む試行数、"
                                              "反応時間は正しく答えた試行だけから求めています。"));
    rl->addWidget(ConditionTable);

    InterferenceLabel = FigureLabel("StudyInterferenceLabel", right);
    InterferenceLabel->setFont(MakeFont(kGothic, 13, true));
    SequenceLabel = FigureLabel("StudySequenceLabel", right);
    SequenceLabel->setToolTip(SequenceHelp()
                              + QStringLiteral("\n同じ文字か同じ色が前の試行から続く組を除いた値も示します。"));
    PostErrorLabel = FigureLabel("StudyPostErrorLabel", right);
    PostErrorLabel->setToolTip(PostErrorHelp()
                               + QStringLiteral("\nエラー後 − エラー前は、同じ誤答の直前と直後の正答を比べます。"));
    ReliabilityLabel = FigureLabel("StudyReliabilityLabel", right);
    ReliabilityLabel->setToolTip(
        QStringLiteral("干渉の折半信頼性：このスタディの完了したセッションごとに、奇数番目と偶数番目の試行の干渉を求め、\n"
                       "セッションをまたいだ相関を Spearman-Brown の式で全長に補正した値です。\n"
                       "人の違いをどれだけ安定して測れているかを表し、1 回のセッションだけでは求まりません。"));
    for (QLabel *l : {InterferenceLabel, SequenceLabel, PostErrorLabel, ReliabilityLabel})
        rl->addWidget(l);
    rl->addStretch(1);

    split->addWidget(left);
    split->addWidget(right);
    // Extra width goes to the figures; the list keeps its own when the window grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The second size is simply more than there is, so the right side gets what the list's minimum
    // width leaves.
    split->setSizes({listWidth, 10000});

    // Gives the page something to show before load has run; load later replaces the text or
    // switches to the list.
    EmptyLabel->setText(emptyText({}));
    Pages->setCurrentWidget(EmptyLabel);
}

// Stops at the first study folder with a session record. It lists the records without reading
// their trials, which makes it much lighter than load.
bool StudySessionsPage::AnySessionsIn(const QString &studiesRoot)
{
    const QStringList folders = study::StudyFoldersIn(studiesRoot);
    return std::any_of(folders.cbegin(), folders.cend(),
                       [](const QString &f) { return !study::SessionRecordsIn(f).isEmpty(); });
}

QString StudySessionsPage::StatusText(study::SessionStatus status)
{
    switch (status) {
    case study::SessionStatus::Complete:
        return QStringLiteral("完了");
    case study::SessionStatus::Stopped:
        return QStringLiteral("未完了（中止）");
    case study::SessionStatus::Incomplete:
        // Leaves the switch for the return below, which also serves a value that matches none of
        // the cases.
        break;
    }
    return QStringLiteral("未完了");
}

QString StudySessionsPage::emptyText(const QStringList &problems) const
{
    QString text = QStringLiteral(
                       "研究モードのセッションはまだありません。\n\n"
                       "研究モードでは、プロトコルファイル（JSON）に書いた手順で参加者に色と文字のテストを行い、"
                       "試行ごとの記録（CSV と BIDS）と要約を残します。"
                       "「ゲーム」メニューの「研究モード...」でプロトコルファイル"
                       "（例：ゲームに付属の colour-word-matching.json）を選び、参加者 ID を入れて始めます。"
                       "コマンドラインからは\n"
                       "huevex --study ファイル --participant ID [--session 番号]\n"
                       "で始められます。\n\n"
                       "セッションの記録は %1 の下に書かれ、ここに一覧されます。")
                       .arg(QDir::toNativeSeparators(m_root));
    // Appended after arg has filled in the folder, so a percent sign in a problem's text is not
    // taken for a marker.
    if (!problems.isEmpty())
        text += QStringLiteral("\n\n次のセッションは読めませんでした：\n") + problems.join(QLatin1Char('\n'));
    return text;
}

// Reading waits until the page is first shown. Later shows call load as well, but it returns at
// once.
void StudySessionsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

void StudySessionsPage::load()
{
    if (m_loaded)
        return;
    // Set before reading, so an empty or partly unreadable folder is not read again at each show.
    // Sessions recorded afterwards do not join the list on this page.
    m_loaded = true;
    platform::traceEvent("stats-studies-begin");
    QStringList problems;
    for (const QString &folder : study::StudyFoldersIn(m_root)) {
        std::vector<study::SessionData> read = study::ReadStudy(folder, &problems);
        // Must be computed while read is still whole: the loop below moves the sessions out of it.
        // The value belongs to the study, so each of its sessions carries the same one.
        const common::SplitHalf reliability = study::StudyReliability(read);
        for (study::SessionData &s : read)
            m_sessions.push_back({std::move(s), folder, reliability});
    }
    // Newest first across all studies; sessions with the same start keep the order they were read
    // in. This has to be done before the rows are filled, because row and index must agree from
    // then on.
    std::stable_sort(m_sessions.begin(), m_sessions.end(), [](const Listed &a, const Listed &b) {
        return a.data.record.start > b.data.record.start;
    });

    if (m_sessions.empty()) {
        // With no session to list, the unreadable ones are named in the explanation, since
        // ProblemLabel sits on the page that is not shown.
        EmptyLabel->setText(emptyText(problems));
        Pages->setCurrentWidget(EmptyLabel);
        platform::traceEvent("stats-studies-end");
        return;
    }
    ListTitle->setText(QStringLiteral("研究モードのセッション（%1 件）").arg(m_sessions.size()));
    ProblemLabel->setVisible(!problems.isEmpty());
    ProblemLabel->setText(QStringLiteral("読めなかったセッション（%1 件）：\n").arg(problems.size())
                          + problems.join(QLatin1Char('\n')));
    // The rows must exist before setItem can place cells in them.
    SessionList->setRowCount(int(m_sessions.size()));
    for (int row = 0; row < int(m_sessions.size()); ++row) {
        const study::SessionRecord &r = m_sessions[std::size_t(row)].data.record;
        SessionList->setItem(row, ColParticipant, Cell(r.participant, Qt::AlignLeft));
        SessionList->setItem(row, ColSession, Cell(QString::number(r.session), Qt::AlignRight));
        SessionList->setItem(row, ColWhen, Cell(WhenText(r.start), Qt::AlignLeft));
        SessionList->setItem(row, ColStudy, Cell(r.studyName, Qt::AlignLeft));
        QTableWidgetItem *status = Cell(StatusText(r.status), Qt::AlignLeft);
        // Anything but a complete session is coloured, so that its partial figures stand out
        // before it is opened.
        if (r.status != study::SessionStatus::Complete)
            status->setForeground(kIncongruentColour.darker(115));
        SessionList->setItem(row, ColStatus, status);
        // The column may be too narrow for the name, so the tooltip gives it in full, with the
        // folder to tell studies of the same name apart.
        SessionList->item(row, ColStudy)->setToolTip(
            r.studyName + u'\n' + QDir::toNativeSeparators(m_sessions[std::size_t(row)].studyFolder));
    }
    Pages->setCurrentWidget(ListPage);
    // Selects the newest session, so the right side is filled as soon as the list appears.
    selectRow(0);
    platform::traceEvent("stats-studies-end");
}

void StudySessionsPage::selectRow(int row)
{
    if (row < 0 || row >= SessionList->rowCount())
        return;
    // Emits currentCellChanged only if the cell changes, and then showSession has already run
    // once; running it again gives the same texts.
    SessionList->setCurrentCell(row, 0);
    showSession(row); // also when the row was current already
}

void StudySessionsPage::showSession(int row)
{
    // Turns away -1, which the signal sends when no row is current.
    if (row < 0 || row >= int(m_sessions.size()))
        return;
    const Listed &listed = m_sessions[std::size_t(row)];
    const study::SessionRecord &r = listed.data.record;
    // Worked out anew at each selection, from the stored trials. f refers into summary, so summary
    // has to live to the end of the method.
    const study::SessionSummary summary = study::SummaryOf(listed.data.trials);
    const common::StroopFigures &f = summary.figures;

    SessionTitle->setText(QStringLiteral("参加者 %1　%2 回目のセッション").arg(r.participant).arg(r.session));
    // The arg with three strings fills all markers in one pass, so a percent sign in the study's
    // name is left as it is.
    QString facts = QStringLiteral("スタディ：%1　開始 %2　状態：%3")
                        .arg(r.studyName, WhenText(r.start), StatusText(r.status));
    if (r.status != study::SessionStatus::Complete)
        facts += QStringLiteral("（それまでに答えた試行の値です）");
    facts += QStringLiteral("\n本番 %1 試行（時間切れ %2）　表示が遅れた試行 %3")
                 .arg(summary.testTrials)
                 .arg(summary.unanswered)
                 .arg(summary.trialsWithMissedFrames);
    if (listed.data.cutShort)
        facts += QStringLiteral("\nCSV の最後の行は途中で切れていたため、数えていません。");
    SessionFacts->setText(facts);

    // Same order as the rows of SetUpConditionTable: congruent is row 0, incongruent row 1.
    const common::ConditionFigures *rows[2] = {&f.congruent, &f.incongruent};
    for (int i = 0; i < 2; ++i) {
        const common::ConditionFigures &c = *rows[i];
        // The items were created by SetUpConditionTable in the constructor, so only their text is
        // replaced here.
        ConditionTable->item(i, ColTrials)->setText(QString::number(c.trials));
        ConditionTable->item(i, ColAccuracy)->setText(game::FormatAccuracy(c.accuracy));
        ConditionTable->item(i, ColMean)->setText(common::FormatMs(c.meanMs));
        ConditionTable->item(i, ColMedian)->setText(common::FormatMs(c.medianMs));
    }
    // The main figure is the difference of medians, with the difference of means in brackets.
    // SignedMs writes "—" for either one if it is missing.
    InterferenceLabel->setText(QStringLiteral("干渉（不一致 − 一致、中央値）：%1（平均の差 %2）")
                                   .arg(SignedMs(f.interference.medianMs), SignedMs(f.interference.meanMs)));
    // arg belongs to the literal after the plus sign, so it is applied before the name is put in
    // front.
    SequenceLabel->setText(kSequenceName
                           + QStringLiteral("：%1　前の試行と同じ文字か色の試行を除くと %2")
                                 .arg(SignedMs(f.sequence.effect.medianMs),
                                      SignedMs(f.sequenceWithoutRepeats.effect.medianMs)));
    PostErrorLabel->setText(kPostErrorName
                            + QStringLiteral("：エラー後 − 正解後 %1　エラー後 − エラー前 %2")
                                  .arg(SignedMs(f.postError.afterErrorMinusAfterCorrect.medianMs),
                                       SignedMs(f.postError.afterErrorMinusBeforeError.medianMs)));
    // Comes from all of the study's sessions that load read, not from this one alone, so it stays
    // the same while moving between sessions of one study.
    const common::SplitHalf &rel = listed.reliability;
    // A value is shown with two decimals, so 0.8 reads 0.80. Without one, the text tells how many
    // sessions are needed and how many there are so far.
    QString reliability = rel.reliability
        ? QStringLiteral("干渉の折半信頼性（このスタディの完了セッション %1 件）：%2")
              .arg(rel.sessions)
              .arg(*rel.reliability, 0, 'f', 2)
        : QStringLiteral("干渉の折半信頼性：—（干渉を求められる完了セッションが %1 件以上で出ます。いまは %2 件）")
              .arg(common::kMinimumPerGroup)
              .arg(rel.sessions);
    // The two halves of this session are shown in either case, because they need no other session.
    reliability += QStringLiteral("\nこのセッションの干渉：奇数番目の試行 %1　偶数番目の試行 %2")
                       .arg(SignedMs(f.oddInterference.medianMs), SignedMs(f.evenInterference.medianMs));
    ReliabilityLabel->setText(reliability);
}

} // namespace stats
