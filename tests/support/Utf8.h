#pragma once

#include <QString>

// A QString from a UTF-8 literal in a test's source (Japanese texts).
inline QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
