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

// Runs framesmith-split with arguments in workingFolder, input piped into its standard input; exit status -1
// when it did not end by itself within a minute.
inline Outcome runSplit(const QStringList& arguments, const QString& workingFolder,
                        const QByteArray& input = {}) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(FRAMESMITH_SPLIT_BINARY), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace framesmith::testing
