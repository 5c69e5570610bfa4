#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace framesmith::testing {

// What one run of framesmith-split (the binary the build made) did: its exit status and what it printed.
struct Outcome {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// Runs framesmith-split with arguments in workingFolder; exit status -1 when it did not end by itself within
// a minute.
inline Outcome runSplit(const QStringList& arguments, const QString& workingFolder) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(FRAMESMITH_SPLIT_BINARY), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace framesmith::testing
