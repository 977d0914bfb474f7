#pragma once

#include <QString>

// The program's own folder, where it keeps its help file and (when it may
// write there) its score file.

// Splits a path at its last "/": 'D' gives the folder with its trailing
// separator (empty when there is none), 'F' the file name (the whole path
// when there is no separator); any other part gives the path unchanged.
QString SplitPath(const QString &path, QChar part);

// The folder of the running program (symlinks resolved) with a trailing "/".
QString ProgramFolder();

namespace platform {
// The running program's full file name, symlinks resolved.
QString programFilePath();
// Tests point the program somewhere else; an empty path restores it.
void setProgramFilePathForTest(const QString &path);
} // namespace platform
