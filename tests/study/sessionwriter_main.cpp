// Writes study sessions for the tests that need a process of their own:
//
//   study_sessionwriter endless FOLDER PROTOCOL
//       opens participant P01's session 1 and appends trials without end,
//       printing "appended N" after each, until it is killed;
//   study_sessionwriter sample FOLDER PROTOCOL
//       writes a small study: P01 session 1 complete (practice passed in
//       its second round), P01 session 2 stopped half way, P02 session 1
//       left unfinished.
#include "SessionWriterTrials.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != "endless" && args[1] != "sample")) {
        std::fprintf(stderr, "usage: study_sessionwriter endless|sample FOLDER PROTOCOL\n");
        return 2;
    }
    const study::ProtocolResult loaded = study::LoadProtocol(args[3]);
    if (!loaded.protocol) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error.text()));
        return 1;
    }
    const study::Protocol &p = *loaded.protocol;
    const QString folder = args[2];

    if (args[1] == "endless") {
        study::Session session;
        if (!session.open(folder, "P01", 1, p, 5, SampleDisplay(), SampleStart())) {
            std::fprintf(stderr, "%s\n", qPrintable(session.errorText()));
            return 1;
        }
        const std::vector<study::Trial> trials = study::MakeTrials(p, 5);
        for (int n = 0;; ++n) {
            if (!session.append(SampleResult(trials[std::size_t(n) % trials.size()], n))) {
                std::fprintf(stderr, "%s\n", qPrintable(session.errorText()));
                return 1;
            }
            std::printf("appended %d\n", n + 1);
            std::fflush(stdout);
        }
    }

    for (const SampleSession &s : SampleSessions()) {
        study::Session session;
        if (!session.open(folder, s.participant, s.session, p, s.seed, SampleDisplay(), s.start)) {
            std::fprintf(stderr, "%s\n", qPrintable(session.errorText()));
            return 1;
        }
        const std::vector<study::TrialResult> results = SampleResults(p, s);
        for (const study::TrialResult &r : results)
            if (!session.append(r)) {
                std::fprintf(stderr, "%s\n", qPrintable(session.errorText()));
                return 1;
            }
        if (s.ending != study::SessionStatus::Incomplete && !session.finish(s.ending)) {
            std::fprintf(stderr, "%s\n", qPrintable(session.errorText()));
            return 1;
        }
    }
    return 0;
}
