#include "study/JsonKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <vector>

namespace study {

namespace {

// An object or array the scan is inside.
struct Frame {
    bool object = false;
    bool expectKey = false; // an object's next string is a field name
    QString key;            // the object's current field
    int index = 0;          // the array's current element
    QSet<QString> keys;
};

QString PathOf(const std::vector<Frame> &frames)
{
    QString path = QStringLiteral("$");
    for (const Frame &f : frames)
        path += f.object ? u'.' + f.key : u'[' + QString::number(f.index) + u']';
    return path;
}

// The string that starts at the quote at `at`, decoded by the JSON reader
// itself; `at` is left on its closing quote.
QString StringAt(const QByteArray &json, qsizetype &at)
{
    const qsizetype start = at;
    for (++at; at < json.size() && json[at] != '"'; ++at)
        if (json[at] == '\\')
            ++at;
    const QByteArray literal = '[' + json.mid(start, at - start + 1) + ']';
    return QJsonDocument::fromJson(literal).array().at(0).toString();
}

} // namespace

std::optional<QString> FirstRepeatedKey(const QByteArray &json)
{
    std::vector<Frame> frames;
    for (qsizetype at = 0; at < json.size(); ++at) {
        switch (json[at]) {
        case '{':
            frames.push_back({true, true, {}, 0, {}});
            break;
        case '[':
            frames.push_back({false, false, {}, 0, {}});
            break;
        case '}':
        case ']':
            if (!frames.empty())
                frames.pop_back();
            break;
        case ',':
            if (!frames.empty()) {
                if (frames.back().object)
                    frames.back().expectKey = true;
                else
                    ++frames.back().index;
            }
            break;
        case '"': {
            const QString text = StringAt(json, at);
            if (!frames.empty() && frames.back().object && frames.back().expectKey) {
                Frame &f = frames.back();
                f.expectKey = false;
                f.key = text;
                if (f.keys.contains(text))
                    return PathOf(frames);
                f.keys.insert(text);
            }
            break;
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace study
