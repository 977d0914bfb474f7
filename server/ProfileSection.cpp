#include "server/ProfileSection.h"

#include "common/Formats.h"
#include "common/GameRules.h"
#include "common/StroopFigures.h"
#include "server/Pages.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace server::pages {

QString ProfileHtml(const std::optional<common::StroopProfile> &profile)
{
    QString h = QStringLiteral("<section class=\"profile\" id=\"profile\">\n<h2>一致・不一致の成績</h2>\n");
    if (!profile) {
        h += u"<p class=\"empty\">この記録には回答の記録が添えられていないため、一問ごとの成績は表示できません。</p>\n"
             u"</section>\n";
        return h;
    }
    const auto row = [](const QString &head, const common::ConditionFigures &c) {
        return QStringLiteral("<tr><th>%1</th><td class=\"n\">%2</td><td class=\"n\">%3</td><td class=\"n\">%4</td></tr>\n")
            .arg(head)
            .arg(c.trials)
            .arg(Accuracy(c.right, c.trials - c.right), common::FormatMs(c.medianMs));
    };
    h += u"<table class=\"stroop\">\n<thead><tr><th>条件</th><th class=\"n\">回答数</th><th class=\"n\">正答率</th>"
         u"<th class=\"n\">反応時間の中央値</th></tr></thead>\n<tbody>\n"_s;
    h += row(QStringLiteral("一致"), profile->congruent);
    h += row(QStringLiteral("不一致"), profile->incongruent);
    h += u"</tbody>\n</table>\n"_s;
    if (profile->interferenceMs)
        h += QStringLiteral("<p class=\"interference\">干渉: <strong>%1 ms</strong>"
                            "（不一致の問題で反応時間の中央値がどれだけ長くなったか。小さいほど色と文字の食い違いに惑わされていません）</p>\n")
                 .arg(common::SignedMsText(profile->interferenceMs));
    else
        h += QStringLiteral("<p class=\"interference\">干渉: 求められません（一致・不一致のどちらにも%1問以上の正答が必要です）</p>\n")
                 .arg(common::kMinimumPerGroup);
    h += StroopChart(*profile);
    h += u"</section>\n"_s;
    return h;
}

namespace {

// The chart's colours: the same as the game's statistics window.
constexpr const char *kCongruentColour = "#2F6FD0";
constexpr const char *kIncongruentColour = "#E8841A";

// An upper end for the reaction-time axis from the bulk of the answers:
// a quarter above the 95th percentile, in whole steps, so that one long
// pause does not squash every other answer to the bottom.
struct RtAxis {
    double top = 1000;
    double step = 250;
};

RtAxis AxisFor(const std::vector<common::StroopAnswer> &answers)
{
    std::vector<double> rts;
    rts.reserve(answers.size());
    for (const auto &a : answers)
        rts.push_back(double(a.intervalMs));
    RtAxis axis;
    if (rts.empty())
        return axis;
    const std::size_t at = std::min(rts.size() - 1, std::size_t(double(rts.size()) * 0.95));
    std::nth_element(rts.begin(), rts.begin() + qsizetype(at), rts.end());
    const double wanted = std::max(800.0, rts[at] * 1.25);
    for (double step : {100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 30000.0}) {
        axis.step = step;
        if (wanted / step <= 6)
            break;
    }
    axis.top = std::ceil(wanted / axis.step) * axis.step;
    return axis;
}

QString Num(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

QString StroopChart(const common::StroopProfile &profile)
{
    // The texts in the picture are its axes' figures alone, sized by the
    // stylesheet for the width it is shown at (on a phone, the picture is
    // half its own size and they are drawn twice as large in it); the
    // legend and the axes' names are the page's own text below it, which
    // wraps at any width.
    const RtAxis axis = AxisFor(profile.answers);
    // Room at the left for the longest figure at the largest size the
    // stylesheet gives them.
    const double left = 12 + 13 * QString::number(axis.top).size();
    constexpr double width = 720, height = 330;
    constexpr double right = 24, top = 14, bottom = 44;
    const double plotW = width - left - right, plotH = height - top - bottom;
    qint64 gameMs = qint64(common::kGameLength) * common::kTickMs;
    if (!profile.answers.empty())
        gameMs = std::max(gameMs, profile.answers.back().sinceStartMs);
    const auto x = [&](qint64 ms) { return left + plotW * double(ms) / double(gameMs); };
    const auto y = [&](double rt) { return top + plotH * (1.0 - std::min(rt, axis.top) / axis.top); };

    int beyond = 0;
    for (const auto &a : profile.answers)
        beyond += double(a.intervalMs) > axis.top ? 1 : 0;
    QString desc = QStringLiteral("%1回の回答それぞれの反応時間を、ゲーム開始からの時刻に沿って示します。")
                       .arg(profile.answers.size());
    desc += QStringLiteral("一致の中央値 %1、不一致の中央値 %2。")
                .arg(common::FormatMs(profile.congruent.medianMs), common::FormatMs(profile.incongruent.medianMs));
    if (beyond > 0)
        desc += QStringLiteral("%1 msを超えた%2回の回答は上端に▲で示しています。").arg(axis.top).arg(beyond);

    QString svg;
    svg.reserve(4000 + qsizetype(profile.answers.size()) * 56);
    svg += QStringLiteral("<div class=\"chart\">\n<p class=\"axis-y\">反応時間 (ms)</p>\n"
                          "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\""
                          " role=\"img\" aria-labelledby=\"chart-title chart-desc\" font-size=\"12\">\n"
                          "<title id=\"chart-title\">回答ごとの反応時間</title>\n<desc id=\"chart-desc\">%3</desc>\n")
               .arg(width).arg(height).arg(Escape(desc));
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#FFFFFF\" stroke=\"#C8D2E0\"/>\n")
               .arg(left).arg(top).arg(plotW).arg(plotH);
    // Grid and axis labels: reaction time up the side, minutes along the bottom.
    svg += u"<g stroke=\"#E6ECF3\">"_s;
    for (double v = axis.step; v < axis.top; v += axis.step)
        svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\"/>").arg(left).arg(left + plotW).arg(Num(y(v)));
    // The figures are placed by their middle and their top, so that they
    // stay beside their lines at whatever size they are drawn; the minutes
    // hang low enough to stay clear of the 0 at the largest size.
    svg += u"</g>\n<g fill=\"#445\" text-anchor=\"end\" dominant-baseline=\"central\">"_s;
    for (double v = 0; v <= axis.top; v += axis.step)
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\">%3</text>").arg(left - 6).arg(Num(y(v))).arg(v);
    svg += u"</g>\n<g fill=\"#445\" text-anchor=\"middle\" dominant-baseline=\"hanging\">"_s;
    for (qint64 m = 0; m * 60000 <= gameMs; ++m)
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\">%3分</text>").arg(Num(x(m * 60000))).arg(top + plotH + 14).arg(m);
    svg += u"</g>\n"_s;

    // The answers: right ones as dots, wrong ones as crosses, long pauses
    // as triangles on the top edge, each in its condition's colour.
    for (const bool congruent : {true, false}) {
        const char *colour = congruent ? kCongruentColour : kIncongruentColour;
        QString dots, crosses, pauses;
        for (const auto &a : profile.answers) {
            if (a.question.congruent() != congruent)
                continue;
            const QString cx = Num(x(a.sinceStartMs));
            const bool over = double(a.intervalMs) > axis.top;
            if (over) {
                pauses += QStringLiteral("<path d=\"M%1 %2l-5 9h10z\"><title>%3問目: %4 ms%5</title></path>")
                              .arg(cx, Num(top), QString::number(a.n), QString::number(a.intervalMs),
                                   a.right ? QString() : QStringLiteral("（誤答）"));
            } else if (a.right) {
                dots += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"2.6\"/>").arg(cx, Num(y(double(a.intervalMs))));
            } else {
                crosses += QStringLiteral("M%1 %2m-4-4l8 8m0-8l-8 8").arg(cx, Num(y(double(a.intervalMs))));
            }
        }
        svg += QStringLiteral("<g fill=\"%1\">%2%3</g>\n").arg(QLatin1StringView(colour), dots, pauses);
        if (!crosses.isEmpty())
            svg += QStringLiteral("<path class=\"wrong\" d=\"%1\" stroke=\"%2\" stroke-width=\"1.8\" fill=\"none\"/>\n")
                       .arg(crosses, QLatin1StringView(colour));
        const auto &median = congruent ? profile.congruent.medianMs : profile.incongruent.medianMs;
        if (median && *median <= axis.top)
            svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" stroke=\"%4\" stroke-width=\"2\""
                                  " stroke-dasharray=\"8 5\"><title>%5の中央値 %6</title></line>\n")
                       .arg(left).arg(left + plotW).arg(Num(y(*median)))
                       .arg(QLatin1StringView(colour), congruent ? QStringLiteral("一致") : QStringLiteral("不一致"),
                            common::FormatMs(median));
    }
    // The legend and the name of the time axis, as text of the page.
    svg += QStringLiteral("</svg>\n<p class=\"axis-x\">ゲーム開始からの時間</p>\n"
                          "<ul class=\"legend\">"
                          "<li><span class=\"key congruent\">●</span>一致（正答）</li>"
                          "<li><span class=\"key incongruent\">●</span>不一致（正答）</li>"
                          "<li><span class=\"key\">×</span>誤答</li>"
                          "<li><span class=\"key median\"></span>中央値</li>"
                          "<li><span class=\"key\">▲</span>上端を超えた回答</li></ul>\n</div>\n");
    return svg;
}

} // namespace server::pages
