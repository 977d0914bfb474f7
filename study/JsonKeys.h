#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace study {

// The JSON path ("$.blocks[1].trials") of the first field that an object of
// the text names a second time; none when every object names each field
// once. The text must be valid JSON.
std::optional<QString> FirstRepeatedKey(const QByteArray &json);

} // namespace study
