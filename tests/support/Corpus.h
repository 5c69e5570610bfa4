#pragma once

#include <QDir>
#include <QString>
#include <QTest>

namespace framesmith::testing {

// A file of the shared corpus; the corpus lives outside the repository and may be absent.
inline QString corpusPath(const QString& relative) {
    return QDir(QStringLiteral(FRAMESMITH_CORPUS_DIR)).filePath(relative);
}

inline bool corpusPresent() { return QDir(QStringLiteral(FRAMESMITH_CORPUS_DIR)).exists(); }

} // namespace framesmith::testing

// Skips the current test, visibly, when the shared corpus is not there.
#define FRAMESMITH_REQUIRE_CORPUS()                                                                            \
    do {                                                                                                       \
        if (!framesmith::testing::corpusPresent())                                                             \
            QSKIP(qPrintable(QStringLiteral("shared corpus not found at %1 (set FRAMESMITH_CORPUS_DIR)")       \
                                 .arg(QStringLiteral(FRAMESMITH_CORPUS_DIR))));                                \
    } while (false)
