/*
 * Turns a session's record into indented JSON text and back. RecordJson and ParseRecord share the
 * format tag and the field names, so a field added to one has to be added to the other or it is
 * lost on the round trip. Reading is strict about the tag, label, session number, start and
 * status; other fields that are missing fall back to empty or zero values.
 */
#include "study/Record.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace study {

namespace {

// ParseRecord takes this tag only on an exact match, so changing it makes records already on disk
// unreadable.
constexpr auto kFormat = "huevex-study-session/1";

QJsonArray SizeJson(const QSize &size)
{
    return {size.width(), size.height()};
}

// Anything but a two-element array gives QSize(), which is -1 by -1 and so invalid, not 0 by 0.
QSize SizeOf(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    return a.size() == 2 ? QSize(a[0].toInt(), a[1].toInt()) : QSize();
}

} // namespace

QByteArray RecordJson(const SessionRecord &r)
{
    // The seed goes in as a double because QJsonValue has no unsigned type; a double holds every
    // 32-bit value exactly, while an int would turn 4294967295 into -1.
    QJsonObject o{
        {QStringLiteral("format"), QString::fromLatin1(kFormat)},
        {QStringLiteral("study"), r.studyName},
        {QStringLiteral("participant"), r.participant},
        {QStringLiteral("label"), r.label},
        {QStringLiteral("session"), r.session},
        {QStringLiteral("start"), r.start.toString(Qt::ISODateWithMs)},
        {QStringLiteral("status"), SessionStatusName(r.status)},
        {QStringLiteral("seed"), double(r.seed)},
        {QStringLiteral("huevexVersion"), r.version},
        {QStringLiteral("display"),
         QJsonObject{{QStringLiteral("platform"), r.display.platform},
                     {QStringLiteral("screenSize"), SizeJson(r.display.screenSize)},
                     {QStringLiteral("windowSize"), SizeJson(r.display.windowSize)},
                     {QStringLiteral("refreshHz"), r.display.refreshHz}}},
        {QStringLiteral("trials"), r.trials},
    };
    // Left out, not written as null, while the session has no end, since ParseRecord goes by the
    // key's presence.
    if (r.end)
        o.insert(QStringLiteral("end"), r.end->toString(Qt::ISODateWithMs));
    if (!r.summary.isEmpty())
        o.insert(QStringLiteral("summary"), r.summary);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<SessionRecord> ParseRecord(const QByteArray &json, QString *error)
{
    const auto refuse = [error](const char *why) -> std::optional<SessionRecord> {
        if (error)
            *error = QString::fromUtf8(why);
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonObject o = QJsonDocument::fromJson(json, &parseError).object();
    if (parseError.error != QJsonParseError::NoError || o.value(QStringLiteral("format")).toString() != QLatin1String(kFormat))
        return refuse("セッションの記録として読めません");
    SessionRecord r;
    r.studyName = o.value(QStringLiteral("study")).toString();
    r.participant = o.value(QStringLiteral("participant")).toString();
    r.label = o.value(QStringLiteral("label")).toString();
    r.session = o.value(QStringLiteral("session")).toInt();
    r.start = QDateTime::fromString(o.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
    if (o.contains(QStringLiteral("end")))
        r.end = QDateTime::fromString(o.value(QStringLiteral("end")).toString(), Qt::ISODateWithMs);
    const std::optional<SessionStatus> status = SessionStatusNamed(o.value(QStringLiteral("status")).toString());
    r.seed = quint32(o.value(QStringLiteral("seed")).toDouble());
    r.version = o.value(QStringLiteral("huevexVersion")).toString();
    const QJsonObject display = o.value(QStringLiteral("display")).toObject();
    r.display.platform = display.value(QStringLiteral("platform")).toString();
    r.display.screenSize = SizeOf(display.value(QStringLiteral("screenSize")));
    r.display.windowSize = SizeOf(display.value(QStringLiteral("windowSize")));
    r.display.refreshHz = display.value(QStringLiteral("refreshHz")).toDouble();
    r.trials = o.value(QStringLiteral("trials")).toInt();
    r.summary = o.value(QStringLiteral("summary")).toObject();
    // A missing or non-numeric session reads as 0 and an unknown status as none, so both are
    // refused here.
    if (!status || r.label.isEmpty() || r.session < 1 || !r.start.isValid())
        return refuse("セッションの記録に欠けている項目があります");
    r.status = *status;
    return r;
}

} // namespace study
