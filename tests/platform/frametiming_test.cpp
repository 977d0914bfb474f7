// Frame timing without a display: key stamps on the monotonic clock, the
// refreshes an onset came late by, and the hand-over source the offscreen
// platform falls back to. The display's own sources are tested in a real X
// server and a real compositor (tests/x11, tests/wayland).
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

#include "platform/FrameTiming.h"

using platform::FrameOnset;
using platform::FrameTiming;
using platform::OnsetSource;

namespace {

constexpr qint64 kMs = 1'000'000;

// Collects the onsets a timing delivers, in order, once the event loop runs.
void collect(FrameTiming &timing, std::vector<FrameOnset> &into)
{
    QObject::connect(&timing, &FrameTiming::onset, [&into](const FrameOnset &o) { into.push_back(o); });
}

} // namespace

TEST(KeyStampTest, StampsBecomeMonotonicTimesOrAreRefused)
{
    const qint64 wrap = qint64(1) << 32; // milliseconds in one turn of a 32-bit stamp
    struct Case {
        const char *what;
        quint64 stamp;
        qint64 handledNs;
        qint64 expectedNs; // -1: refused
    } cases[] = {
        {"a press 35 ms before its handling", 5'000'000, 5'000'035 * kMs + 400'000, 5'000'000 * kMs},
        {"handled in the same millisecond", 5'000'000, 5'000'000 * kMs + 999'999, 5'000'000 * kMs},
        {"the stamp a millisecond ahead (rounded, not cut)", 5'000'001, 5'000'000 * kMs + 10, 5'000'001 * kMs},
        {"two milliseconds ahead: another clock", 5'000'002, 5'000'000 * kMs, -1},
        {"a second old: still taken", 5'000'000, 5'001'000 * kMs, 5'000'000 * kMs},
        {"over a second old: another clock", 5'000'000, 5'001'001 * kMs, -1},
        {"the clock past 2^32 ms, stamp cut to 32 bits", 40, (wrap + 50) * kMs, (wrap + 40) * kMs},
        {"the press before the wrap, handled after it", 0xFFFF'FFF0u, (wrap + 5) * kMs, (wrap - 16) * kMs},
        {"a stamp of the full 64-bit time", wrap + 40, (wrap + 50) * kMs, (wrap + 40) * kMs},
        {"no stamp (0)", 0, 5'000'000 * kMs, -1},
        {"a stamp from a clock that started elsewhere", 123'456, 5'000'000 * kMs, -1},
    };
    for (const Case &c : cases) {
        const std::optional<qint64> got = platform::keyStampNs(c.stamp, c.handledNs);
        if (c.expectedNs < 0)
            EXPECT_FALSE(got.has_value()) << c.what;
        else
            EXPECT_EQ(got.value_or(-1), c.expectedNs) << c.what;
    }
    EXPECT_TRUE(platform::keyStampNs(5'000'000, 5'004'000 * kMs, 5000).has_value()) << "a longer age allowed";
}

TEST(FrameTimingTest, RefreshesFromHandOverToOnset)
{
    const qint64 frame = 16'666'667;
    EXPECT_EQ(platform::refreshesToOnset(100 * kMs, 100 * kMs + frame - 1, frame), 0);
    EXPECT_EQ(platform::refreshesToOnset(100 * kMs, 100 * kMs + frame, frame), 1);
    EXPECT_EQ(platform::refreshesToOnset(100 * kMs, 100 * kMs + 3 * frame + 5, frame), 3);
    EXPECT_EQ(platform::refreshesToOnset(100 * kMs, 99 * kMs, frame), 0) << "an onset at hand-over";
    EXPECT_EQ(platform::refreshesToOnset(100 * kMs, 200 * kMs, 0), -1) << "no refresh period";
}

TEST(FrameTimingTest, FlagsAndSourcesHaveTheirNames)
{
    EXPECT_EQ(platform::presentationFlagsText(0), QString());
    EXPECT_EQ(platform::presentationFlagsText(platform::PresentedVsync | platform::PresentedHwClock |
                                              platform::PresentedHwCompletion | platform::PresentedZeroCopy),
              QStringLiteral("vsync|hw_clock|hw_completion|zero_copy"));
    EXPECT_EQ(platform::presentationFlagsText(0x2 | 0x10), QStringLiteral("hw_clock")) << "unknown bits";
    EXPECT_EQ(platform::onsetSourceName(OnsetSource::WaylandPresentation), QStringLiteral("wayland-presentation"));
    EXPECT_EQ(platform::onsetSourceName(OnsetSource::XPresent), QStringLiteral("x-present"));
    EXPECT_EQ(platform::onsetSourceName(OnsetSource::HandedOver), QStringLiteral("handed-over"));
}

// Without a display that reports presentation (the offscreen platform),
// every onset is the frame's hand-over, said so, and heard only after
// presentNow() has returned the frame's number.
TEST(FrameTimingTest, WithoutADisplayAnswerTheOnsetIsTheHandOver)
{
    QWidget window;
    window.show();
    std::unique_ptr<FrameTiming> timing = FrameTiming::create(window.windowHandle());
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->source(), OnsetSource::HandedOver);
    EXPECT_TRUE(timing->description().contains(QStringLiteral("offscreen"))) << timing->description().toStdString();

    std::vector<FrameOnset> onsets;
    collect(*timing, onsets);
    int painted = 0;
    const qint64 before = platform::monotonicNs();
    const quint64 first = timing->presentNow([&] { ++painted; });
    const quint64 second = timing->presentNow([&] { ++painted; });
    EXPECT_EQ(painted, 2);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_TRUE(onsets.empty()) << "heard before presentNow() returned";
    QCoreApplication::processEvents();
    ASSERT_EQ(onsets.size(), 2u);
    for (quint64 i = 0; i < 2; ++i) {
        const FrameOnset &o = onsets[i];
        EXPECT_EQ(o.frame, i + 1);
        EXPECT_EQ(o.source, OnsetSource::HandedOver);
        EXPECT_EQ(o.onsetNs, o.handedOverNs);
        EXPECT_LE(before, o.requestNs);
        EXPECT_LE(o.requestNs, o.handedOverNs);
        EXPECT_EQ(o.missedFrames, -1);
        EXPECT_EQ(o.note, timing->description());
    }
    EXPECT_LE(onsets[0].handedOverNs, onsets[1].requestNs);
}

namespace {

// A display that answers with the onsets a test gives it, to show how
// missed refreshes are counted against the quickest frame so far.
class ScriptedDisplay final : public FrameTiming {
public:
    explicit ScriptedDisplay(std::vector<qint64> latencies)
        : FrameTiming(nullptr, OnsetSource::WaylandPresentation, QStringLiteral("scripted")),
          m_latencies(std::move(latencies))
    {
    }

protected:
    void afterPaint(const Frame &frame) override
    {
        FrameOnset o;
        o.frame = frame.number;
        o.source = OnsetSource::WaylandPresentation;
        o.requestNs = frame.requestNs;
        o.handedOverNs = frame.handedOverNs;
        o.frameIntervalNs = m_interval;
        const qint64 latency = m_latencies.at(frame.number - 1);
        if (latency < 0)
            return fallBack(frame, QStringLiteral("discarded"));
        o.onsetNs = frame.handedOverNs + latency;
        deliver(o);
    }

private:
    std::vector<qint64> m_latencies;
    qint64 m_interval = 10 * kMs;
};

} // namespace

TEST(FrameTimingTest, MissedFramesCountAgainstTheQuickestFrameSoFar)
{
    // A compositor that shows frames one refresh after hand-over (10-20 ms
    // at 10 ms refreshes), then one two refreshes later, one quicker than
    // all before (so the frame after it, one refresh after hand-over again,
    // counts as one missed), and one it never shows (latency -1).
    ScriptedDisplay display({15 * kMs, 12 * kMs, 35 * kMs, 4 * kMs, 15 * kMs, -1});
    std::vector<FrameOnset> onsets;
    collect(display, onsets);
    for (int i = 0; i < 6; ++i)
        display.presentNow([] {});
    QCoreApplication::processEvents();
    ASSERT_EQ(onsets.size(), 6u);
    const int expected[] = {0, 0, 2, 0, 1, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(onsets[i].missedFrames, expected[i]) << "frame " << i + 1;
    EXPECT_EQ(onsets[5].source, OnsetSource::HandedOver);
    EXPECT_EQ(onsets[5].note, QStringLiteral("discarded"));
}
