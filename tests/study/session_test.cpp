// A session's files as it goes and after it ends: the CSV and the BIDS
// table row by row, the record and the BIDS sessions table with how it
// ended, sessions that are refused, and reading every file back.
#include "SessionWriterTrials.h"
#include "study/SessionReader.h"
#include "study/Session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using study::Answer;
using study::OnsetSource;
using study::SessionStatus;
using study::TrialResult;

// A file that can't be opened yields a marker text instead of an empty array, so a missing file
// shows up in a failed comparison and can't pass for an empty one.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The protocol most tests here share: a practice block of two trials and a test block of four with
// a 2000 ms deadline. The study's name holds a comma and Japanese text, so the CSV must quote it
// and every file must keep its UTF-8.
study::Protocol TwoBlocks()
{
    const study::ProtocolResult r = study::ParseProtocol(R"({"name": "色の実験, 第1", "instructions": "説明",
        "authors": ["A", "B"],
        "blocks": [{"kind": "practice", "trials": 2},
                   {"kind": "test", "name": "本番", "trials": 4, "timing": {"deadlineMs": 2000}}]})");
    EXPECT_TRUE(r.protocol.has_value()) << r.error.text().toStdString();
    return *r.protocol;
}

study::DisplayInfo Display()
{
    return {QStringLiteral("wayland"), QSize(1920, 1080), QSize(1920, 1080), 60.0};
}

// A fixed offset of nine hours instead of the machine's zone, so the expected texts hold anywhere:
// the CSV writes 14:30:22+09:00, the BIDS sessions table the same clock time without the offset.
QDateTime Start()
{
    return QDateTime(QDate(2026, 3, 1), QTime(14, 30, 22), QTimeZone(9 * 3600));
}

// The reaction time is set just when there is an answer. Without one `rtMs` stays empty whatever
// was passed, which the files show as an empty CSV field and as n/a in the BIDS table.
TrialResult Result(const study::Trial &trial, std::optional<Answer> answer, double rtMs, double onsetMs)
{
    TrialResult r;
    r.trial = trial;
    r.answer = answer;
    if (answer)
        r.rtMs = rtMs;
    r.onsetMs = onsetMs;
    r.onsetSource = OnsetSource::WaylandPresentation;
    r.onsetFlags = QStringLiteral("vsync hw_clock");
    r.frameIntervalMs = 16.667;
    return r;
}

// Practice round 1 (one right, one wrong), practice round 2 (both right),
// then the test block: a right answer, a deadline with no key, a wrong
// one with a note, a right one.
std::vector<TrialResult> PlayedTrials(const study::Protocol &p)
{
    std::vector<TrialResult> out;
    // Onsets climb by 2500.25 ms from 1000, so each row can be told by its own: the trial at index
    // 5 starts at 1000 + 5 × 2500.25 = 13501.25 ms, the one at index 6 at 16001.5 ms. The rows
    // expected below rest on these.
    double onset = 1000;
    // `right` has three states: true gives the trial's correct answer, false the other of the two,
    // and nullopt no key at all.
    const auto add = [&](const study::Trial &t, std::optional<bool> right, double rt) {
        std::optional<Answer> answer;
        if (right)
            answer = *right ? t.correctAnswer() : (t.correctAnswer() == Answer::Agree ? Answer::Differ : Answer::Agree);
        out.push_back(Result(t, answer, rt, onset));
        onset += 2500.25;
    };
    // The seed 11 is the one the sessions are mostly opened with, and the blocks count from 0
    // while the rounds count from 1.
    const auto practice1 = study::MakeBlockTrials(p, 11, 0, 1);
    add(practice1[0], true, 612.5);
    add(practice1[1], false, 433.125);
    for (const study::Trial &t : study::MakeBlockTrials(p, 11, 0, 2))
        add(t, true, 700);
    const auto test = study::MakeBlockTrials(p, 11, 1, 1);
    add(test[0], true, 655.001);
    add(test[1], std::nullopt, 0);
    add(test[2], false, 390.5);
    // Set on the trial just added, so it must stay right after that call. The comma, the quotes
    // and the line break each need their own handling: quoting in the CSV, a space for the break
    // in the BIDS table.
    out.back().note = QStringLiteral("focus lost, \"twice\"\nthen back");
    out.back().missedFrames = 1;
    add(test[3], true, 801);
    return out;
}

class StudySession : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // A folder inside the temporary one that doesn't exist yet, so opening a session has to make
    // it. Everything in it goes when the fixture's `m_dir` is destroyed.
    QString folder() const { return m_dir.filePath(QStringLiteral("study")); }

    QTemporaryDir m_dir;
};

TEST_F(StudySession, AWholeSessionWritesEveryFile)
{
    const study::Protocol p = TwoBlocks();
    const std::vector<TrialResult> played = PlayedTrials(p);
    study::Session session;
    ASSERT_TRUE(session.open(folder(), QStringLiteral("P-01"), 1, p, 11, Display(), Start())) << session.errorText().toStdString();
    const study::SessionFiles files = session.files();
    // The ID keeps its hyphen in the CSV rows and the record, while the label made from it for
    // file names drops it.
    EXPECT_EQ(files.label, "P01");
    for (const TrialResult &r : played)
        ASSERT_TRUE(session.append(r)) << session.errorText().toStdString();
    ASSERT_TRUE(session.finish(SessionStatus::Complete)) << session.errorText().toStdString();

    // The CSV: its header, and the rows of a wrong answer with a note and
    // of a trial without a key.
    const QList<QByteArray> csv = ReadBytes(files.csv()).split('\n');
    // Rows end in CRLF and the split is at the line feed alone, so the carriage return stays on
    // the last column's name.
    EXPECT_EQ(csv[0], "participant,session,date,expName,seed,huevexVersion,frameRate,block,blockName,blockType,"
                      "round,trial,trialIndex,word,wordColour,ink,congruent,corrAns,key,correct,rt,onset,"
                      "onsetSource,onsetFlags,deadline,frameInterval,missedFrames,notes\r");
    // Index 6 is the test block's third trial: four practice trials come first, two in each round.
    // With the header at 0 its row is `csv[7]`.
    const study::Trial &wrong = played[6].trial;
    // The row counts block and trial from 1 but `trialIndex` from 0, hence 2, 3 and 6. The answer
    // is wrong, so the two keys differ: a congruent trial has return as the correct key and space
    // as the one pressed, an incongruent trial the reverse.
    const QByteArray wrongRow = "P-01,1,2026-03-01T14:30:22+09:00,\"色の実験, 第1\",11," + study::Session::version().toUtf8()
                                + ",60.000,2,本番,test,1,3,6," + study::ColourWordIn(p.script, wrong.question.word).toUtf8()
                                + ',' + study::ColourName(wrong.question.word).toUtf8() + ','
                                + study::ColourName(wrong.question.ink).toUtf8() + (wrong.congruent() ? ",1,return,space" : ",0,space,return")
                                + ",0,390.500,16001.500,wp_presentation,vsync hw_clock,2000,16.667,1,"
                                  "\"focus lost, \"\"twice\"\"";
    // The note's line break lies inside a quoted field, so splitting at line feeds cuts this one
    // record in two: the first part ends in the middle of the note and the next piece holds the
    // rest.
    EXPECT_EQ(csv[7], wrongRow);
    EXPECT_EQ(csv[8], "then back\"\r");
    EXPECT_TRUE(csv[6].contains(",2,本番,test,1,2,5,")) << csv[6].toStdString(); // block 2, round 1, trial 2, index 5
    EXPECT_TRUE(csv[6].contains(",0,,13501.250,")) << csv[6].toStdString(); // not right, no rt

    // The BIDS table: seconds, n/a for what is missing, the note on one line.
    const QList<QByteArray> tsv = ReadBytes(files.bidsTsv()).split('\n');
    // The header, eight trials and the empty piece after the last line feed. A line break left in
    // the note would make it one more.
    ASSERT_EQ(tsv.size(), 1 + 8 + 1);
    EXPECT_EQ(tsv[0], "trial_index\tblock\tblock_type\tround\ttrial\ttrial_type\tword\tword_colour\tink\tcorrect_response\t"
                      "response\tcorrect\tresponse_time\tonset\tonset_source\tonset_flags\tdeadline\tframe_interval\t"
                      "missed_frames\tnote");
    EXPECT_TRUE(tsv[2].startsWith("1\t1\tpractice\t1\t2\t")) << tsv[2].toStdString();
    // The trial without a key: response and reaction time are n/a, yet correct is 0. Times are in
    // seconds with six decimals, so the onset of 13501.25 ms becomes 13.501250 and the deadline of
    // 2000 ms becomes 2.000000.
    EXPECT_TRUE(tsv[6].contains("\tn/a\t0\tn/a\t13.501250\twp_presentation\tvsync hw_clock\t2.000000\t0.016667\t0\tn/a"))
        << tsv[6].toStdString();
    EXPECT_TRUE(tsv[7].endsWith("\t0.390500\t16.001500\twp_presentation\tvsync hw_clock\t2.000000\t0.016667\t1\t"
                                "focus lost, \"twice\" then back"))
        << tsv[7].toStdString();

    // The sidecar describes every column of the table.
    const QJsonObject sidecar = QJsonDocument::fromJson(ReadBytes(files.bidsSidecar())).object();
    EXPECT_EQ(sidecar.value("TaskName").toString(), "stroop");
    EXPECT_EQ(sidecar.value("Instructions").toString(), QString::fromUtf8("説明"));
    // The names come from the table's own header, so a column added to the table without a
    // description in the sidecar fails here.
    for (const QByteArray &column : tsv[0].split('\t'))
        EXPECT_FALSE(sidecar.value(QString::fromUtf8(column)).toObject().value("Description").toString().isEmpty())
            << column.toStdString();
    EXPECT_EQ(sidecar.value("response_time").toObject().value("Units").toString(), "s");
    // `keys()` returns the names sorted, so the order in which the levels were written doesn't
    // matter.
    EXPECT_EQ(sidecar.value("trial_type").toObject().value("Levels").toObject().keys(),
              (QStringList{"congruent", "incongruent"}));

    const QJsonObject description =
        QJsonDocument::fromJson(ReadBytes(files.bidsRoot() + "/dataset_description.json")).object();
    EXPECT_EQ(description.value("Name").toString(), p.name);
    EXPECT_EQ(description.value("Authors").toArray().size(), 2);
    EXPECT_EQ(ReadBytes(files.bidsSessions()), "session_id\tacq_time\tstatus\nses-1\t2026-03-01T14:30:22\tcomplete\n");
    // The copy must equal the protocol's source byte for byte, not just parse to the same study.
    EXPECT_EQ(ReadBytes(files.protocolCopy()), p.source);

    // Read back: the record and every trial as appended.
    QString error;
    const std::optional<study::SessionData> back = study::ReadSession(files.record(), &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    EXPECT_EQ(back->record.status, SessionStatus::Complete);
    EXPECT_EQ(back->record.participant, "P-01");
    EXPECT_EQ(back->record.label, "P01");
    EXPECT_EQ(back->record.seed, 11u);
    EXPECT_EQ(back->record.start, Start());
    EXPECT_TRUE(back->record.end.has_value());
    EXPECT_EQ(back->record.trials, 8);
    EXPECT_EQ(back->record.display.refreshHz, 60.0);
    EXPECT_FALSE(back->cutShort);
    // Stops the test on a wrong count, since the loop indexes both lists by the same `i`.
    ASSERT_EQ(back->trials.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        const TrialResult &a = played[i];
        const TrialResult &b = back->trials[i].result;
        EXPECT_EQ(b.trial, a.trial);
        EXPECT_EQ(b.answer, a.answer);
        EXPECT_EQ(b.correct(), a.correct());
        EXPECT_EQ(b.rtMs.has_value(), a.rtMs.has_value());
        // The CSV keeps three decimals of a millisecond, so a time read back may be off by up to
        // half of the last one, 0.0005 ms. The presence of a time is compared first, as an empty
        // one can't be dereferenced.
        if (a.rtMs)
            EXPECT_NEAR(*b.rtMs, *a.rtMs, 0.0005);
        EXPECT_NEAR(b.onsetMs, a.onsetMs, 0.0005);
        EXPECT_EQ(b.onsetSource, a.onsetSource);
        EXPECT_EQ(b.onsetFlags, a.onsetFlags);
        EXPECT_EQ(b.missedFrames, a.missedFrames);
        EXPECT_EQ(b.note, a.note);
        // The first four rows are the two practice rounds of two trials. The kind isn't part of a
        // `TrialResult`; the reader gives it beside the result.
        EXPECT_EQ(back->trials[i].kind, i < 4 ? study::BlockKind::Practice : study::BlockKind::Test);
    }
}

TEST_F(StudySession, ASessionNeverFinishedReadsBackIncompleteWithEveryTrial)
{
    const study::Protocol p = TwoBlocks();
    const std::vector<TrialResult> played = PlayedTrials(p);
    QString record;
    {
        // The inner scope destroys the session without `finish`, after five of the eight trials.
        // The record's path is taken out before that, for the reading below.
        study::Session session;
        ASSERT_TRUE(session.open(folder(), QStringLiteral("P02"), 3, p, 11, Display(), Start()));
        for (std::size_t i = 0; i < 5; ++i)
            ASSERT_TRUE(session.append(played[i]));
        record = session.files().record();
        // The sessions table says incomplete while the session is still open, so a session that
        // breaks off needs no last write to be marked as such.
        EXPECT_EQ(ReadBytes(session.files().bidsSessions()),
                  "session_id\tacq_time\tstatus\nses-3\t2026-03-01T14:30:22\tincomplete\n");
    }
    const std::optional<study::SessionData> back = study::ReadSession(record);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->record.status, SessionStatus::Incomplete);
    EXPECT_FALSE(back->record.end.has_value());
    EXPECT_EQ(back->trials.size(), 5u);
}

TEST_F(StudySession, ASessionKilledMidBlockKeepsEveryAnsweredTrial)
{
    // The writer appends without end and says so after each trial; it is
    // killed at once after the 40th, wherever it then is.
    QProcess writer;
    writer.start(QStringLiteral(HVX_STUDY_SESSIONWRITER), {"endless", folder(), QStringLiteral(HVX_STUDY_EXAMPLE)});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray said;
    // Ends at 40 lines or when 30 seconds pass without output, so a writer that fails or hangs
    // can't block the test; the count is asserted afterwards.
    while (said.count('\n') < 40 && writer.waitForReadyRead(30000))
        said += writer.readAllStandardOutput();
    writer.kill();
    writer.waitForFinished();
    // Lines the writer printed before it died may still be unread. They count too, as each one
    // stands for a trial whose `append` had returned.
    said += writer.readAllStandardOutput();
    const qsizetype acknowledged = said.count('\n');
    ASSERT_GE(acknowledged, 40) << writer.readAllStandardError().toStdString();

    const study::Protocol p = *study::LoadProtocol(QStringLiteral(HVX_STUDY_EXAMPLE)).protocol;
    // The seed must be the 5 that the writer uses, or the trials expected here would be others
    // than those it appended.
    const std::vector<study::Trial> trials = study::MakeTrials(p, 5);
    QString error;
    const std::optional<study::SessionData> back =
        study::ReadSession(study::SessionFiles{folder(), "P01", 1}.record(), &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    EXPECT_EQ(back->record.status, SessionStatus::Incomplete);
    // At least as many, not exactly: the kill can fall after a trial was written but before its
    // line was printed.
    ASSERT_GE(qsizetype(back->trials.size()), acknowledged);
    for (std::size_t i = 0; i < back->trials.size(); ++i) {
        // The writer starts over at the first trial when it runs out and passes its running count
        // to `SampleResult`, so the same modulo and the same count rebuild each result.
        const TrialResult expected = SampleResult(trials[i % trials.size()], int(i));
        const TrialResult &got = back->trials[i].result;
        ASSERT_EQ(got.trial, expected.trial) << i;
        ASSERT_EQ(got.answer, expected.answer) << i;
        ASSERT_EQ(got.onsetMs, expected.onsetMs) << i;
    }
}

TEST_F(StudySession, AStoppedSessionSaysSoBesideTheOthersOfItsParticipant)
{
    const study::Protocol p = TwoBlocks();
    const std::vector<TrialResult> played = PlayedTrials(p);
    {
        study::Session first;
        ASSERT_TRUE(first.open(folder(), QStringLiteral("P03"), 1, p, 11, Display(), Start()));
        // A session without a single trial can be finished as complete.
        ASSERT_TRUE(first.finish(SessionStatus::Complete));
    }
    study::Session second;
    ASSERT_TRUE(second.open(folder(), QStringLiteral("P03"), 2, p, 12, Display(), Start().addDays(1)));
    // This trial was made with seed 11 while the session has seed 12; `append` takes it all the
    // same.
    ASSERT_TRUE(second.append(played[0]));
    ASSERT_TRUE(second.finish(SessionStatus::Stopped));
    // A finished session takes no more trials, which is why just one is read back below.
    EXPECT_FALSE(second.append(played[1]));
    // The second session adds its row to the participant's table and leaves the first one's row
    // and status as they were.
    EXPECT_EQ(ReadBytes(second.files().bidsSessions()),
              "session_id\tacq_time\tstatus\n"
              "ses-1\t2026-03-01T14:30:22\tcomplete\n"
              "ses-2\t2026-03-02T14:30:22\tstopped\n");
    const std::vector<study::SessionData> all = study::ReadStudy(folder());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].record.status, SessionStatus::Complete);
    EXPECT_EQ(all[1].record.status, SessionStatus::Stopped);
    EXPECT_EQ(all[1].trials.size(), 1u);
    // One past the participant's last session, and 1 for a participant who has none yet.
    EXPECT_EQ(study::NextSessionNumber(folder(), QStringLiteral("P03")), 3);
    EXPECT_EQ(study::NextSessionNumber(folder(), QStringLiteral("P04")), 1);
    EXPECT_EQ(study::StudyFoldersIn(m_dir.path()), QStringList{folder()});
}

TEST_F(StudySession, ASessionThatHasFilesIsNeverWrittenOver)
{
    const study::Protocol p = TwoBlocks();
    study::Session first;
    ASSERT_TRUE(first.open(folder(), QStringLiteral("P05"), 1, p, 11, Display(), Start()));
    ASSERT_TRUE(first.append(PlayedTrials(p)[0]));
    // Taken with one trial in the file, so a refused session that emptied the CSV or added to it
    // would show in the comparison at the end.
    const QByteArray csv = ReadBytes(first.files().csv());

    // The same participant and number, also as another spelling of the
    // same label, while the first still runs and after it ended.
    for (const char *id : {"P05", "P-05", "Ｐ０５"}) {
        study::Session again;
        EXPECT_FALSE(again.open(folder(), QString::fromUtf8(id), 1, p, 11, Display(), Start())) << id;
        // The message names the label, not the ID as typed, so P-05 and the full-width spelling
        // are told about P05 too.
        EXPECT_TRUE(again.errorText().contains("P05")) << again.errorText().toStdString();
    }
    ASSERT_TRUE(first.finish(SessionStatus::Complete));
    study::Session late;
    EXPECT_FALSE(late.open(folder(), QStringLiteral("P05"), 1, p, 11, Display(), Start()));
    EXPECT_EQ(ReadBytes(first.files().csv()), csv);

    study::Session badNumber;
    // Session numbers start at 1, so 0 is refused even though no files have it.
    EXPECT_FALSE(badNumber.open(folder(), QStringLiteral("P05"), 0, p, 11, Display(), Start()));
    study::Session badId;
    // No label can be made from this ID, so there is nothing to name the files by; the refusal
    // must come with a reason.
    EXPECT_FALSE(badId.open(folder(), QString::fromUtf8("山田"), 1, p, 11, Display(), Start()));
    EXPECT_FALSE(badId.errorText().isEmpty());
}

TEST_F(StudySession, AFolderThatCannotBeMadeIsNamedInTheError)
{
    // A file where the CSV folder should be: no folder can be made there,
    // for root neither.
    const study::Protocol p = TwoBlocks();
    ASSERT_TRUE(QDir().mkpath(folder()));
    // `open` creates an empty file and `close` leaves it there, so the path is taken by something
    // that isn't a folder.
    QFile blocker(folder() + "/csv");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    study::Session session;
    EXPECT_FALSE(session.open(folder(), QStringLiteral("P06"), 1, p, 11, Display(), Start()));
    EXPECT_TRUE(session.errorText().contains(QDir::toNativeSeparators(folder() + "/csv"))) << session.errorText().toStdString();
    EXPECT_FALSE(session.isOpen());
}

TEST_F(StudySession, ASessionThatFailsHalfWayLeavesItsNumberFree)
{
    // A folder where the protocol's copy should go: the session has made
    // its CSV and BIDS table by then, and takes them away again.
    const study::Protocol p = TwoBlocks();
    const study::SessionFiles files{folder(), QStringLiteral("P07"), 1};
    // `mkpath` makes a folder at the very path of the file, along with its parents, so writing the
    // copy must fail while the steps before it succeed.
    ASSERT_TRUE(QDir().mkpath(files.protocolCopy()));
    study::Session session;
    EXPECT_FALSE(session.open(folder(), QStringLiteral("P07"), 1, p, 11, Display(), Start()));
    EXPECT_TRUE(session.errorText().contains(QDir::toNativeSeparators(files.protocolCopy())));
    EXPECT_FALSE(QFile::exists(files.csv()));
    EXPECT_FALSE(QFile::exists(files.bidsTsv()));
    EXPECT_FALSE(QFile::exists(files.bidsBeh()));
    // Leftover files would have used up number 1, and the next attempt would have had to start at
    // 2.
    EXPECT_EQ(study::NextSessionNumber(folder(), QStringLiteral("P07")), 1);

    // `rmdir` removes just an empty folder, so this also shows that the failed session left
    // nothing inside. With the obstacle gone, the same number opens.
    ASSERT_TRUE(QDir().rmdir(files.protocolCopy()));
    EXPECT_TRUE(session.open(folder(), QStringLiteral("P07"), 1, p, 11, Display(), Start())) << session.errorText().toStdString();
}

// Full-width letters and digits become ASCII ones, case is kept, and spaces, hyphens, underscores
// and dots are dropped. Other characters, such as a slash, an accented letter or kanji, refuse the
// whole ID instead of being dropped, and so does an ID with nothing left, like "--". A null label
// marks the refused ones.
TEST(StudyOutput, ParticipantLabelsKeepLettersAndDigits)
{
    const std::pair<const char *, const char *> cases[] = {
        {"P01", "P01"}, {"p01", "p01"}, {" P-01 ", "P01"}, {"s_03.a", "s03a"}, {"Ｐ０１", "P01"},
        {"ｓｕｂ－７", "sub7"}, {"A B", "AB"}, {"山田", nullptr}, {"P/01", nullptr}, {"P#1", nullptr},
        {"", nullptr}, {"--", nullptr}, {"é1", nullptr},
    };
    for (const auto &[id, label] : cases) {
        QString reason;
        const std::optional<QString> got = study::ParticipantLabel(QString::fromUtf8(id), &reason);
        if (label) {
            EXPECT_EQ(got, QString::fromUtf8(label)) << id;
        } else {
            EXPECT_FALSE(got.has_value()) << id;
            EXPECT_FALSE(reason.isEmpty()) << id;
        }
    }
    // The longest label is 64 characters; 65 are refused, not cut.
    EXPECT_TRUE(study::ParticipantLabel(QString(64, u'a')).has_value());
    EXPECT_FALSE(study::ParticipantLabel(QString(65, u'a')).has_value());
}

// Separators, reserved characters and control characters each become an underscore, and dots and
// spaces at the ends are taken off. A name with nothing left, such as "..", becomes "study".
// Japanese text stays as it is.
TEST(StudyOutput, StudyFolderNamesAreSafeOnEveryFileSystem)
{
    const std::pair<const char *, const char *> cases[] = {
        {"色と言葉", "色と言葉"}, {"a/b", "a_b"}, {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"..", "study"}, {" .hidden. ", "hidden"}, {"", "study"}, {"tab\there", "tab_here"},
    };
    for (const auto &[name, folder] : cases)
        EXPECT_EQ(study::StudyFolderName(QString::fromUtf8(name)), QString::fromUtf8(folder)) << name;
}

TEST(StudyOutput, ACsvCutShortLosesOnlyItsLastRow)
{
    // Built from the writer's own column list, so the header fits the reader even if a name
    // changes; the row below must then be kept in step by hand.
    const QByteArray header = study::CsvColumns().join(u',').toUtf8() + "\r\n";
    // The frame rate, onset flags, frame interval and note are empty, and a row without them is
    // still read.
    const QByteArray row = "P01,1,2026-03-01T14:30:22+09:00,s,1,2.0,,1,b,test,1,1,0,赤,red,red,1,return,return,1,"
                           "500.000,1000.000,handover,,3000,,0,\r\n";
    const auto whole = study::ReadCsvTrials(header + row + row);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->trials.size(), 2u);
    EXPECT_FALSE(whole->cutShort);
    // The cuts leave one byte, a part of the row, and all of it but the line feed. In the last
    // case every field is there, yet the row is dropped: without its line end it can't be told
    // from one whose last field is unfinished.
    for (const qsizetype cut : {qsizetype(1), qsizetype(40), row.size() - 1}) {
        const auto part = study::ReadCsvTrials(header + row + row.left(cut));
        ASSERT_TRUE(part.has_value()) << cut;
        EXPECT_EQ(part->trials.size(), 1u);
        EXPECT_TRUE(part->cutShort);
    }
    QString error;
    EXPECT_FALSE(study::ReadCsvTrials("a,b\r\n", &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    // This row has its line end but just two fields. That isn't a file cut short, so the whole
    // file is refused instead of the row being dropped.
    EXPECT_FALSE(study::ReadCsvTrials(header + "P01,1\r\n").has_value());
}

} // namespace
