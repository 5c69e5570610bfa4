#pragma once

#include "BatchSplitter.h"
#include "FileOutcome.h"
#include "SplitObserver.h"
#include "SplitSettings.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace framesmith::ui {

// The engine's split of some files, run on a thread of its own while the window goes on: the window's split,
// "Save All Frames" and the sprite sheet are each one. Every signal is delivered on the window's thread, in
// the order the split made them; file is the file's place among those given.
class PipelineJob : public QObject, private imaging::SplitObserver {
    Q_OBJECT

  public:
    PipelineJob(imaging::SplitSettings settings, std::vector<std::filesystem::path> files,
                QObject* parent = nullptr);
    // Stops the split and waits for it: every file being written is then whole or gone.
    ~PipelineJob() override;

    void start();
    // The split ends after the step each worker is in; finished() follows.
    void stop();
    const imaging::SplitSettings& settings() const { return settings_; }
    // Final once fileEnded(file) has been delivered.
    const imaging::FileOutcome& outcome(int file) const;

  signals:
    void fileOpened(int file, quint32 framesToWrite);
    void encodingProgressed(int file, quint32 framesEncoded, quint32 framesToWrite);
    void writingProgressed(int file, quint32 framesWritten, quint32 framesToWrite);
    void fileDone(int file);
    // whole: every file was split completely, and no stop came.
    void finished(bool whole);

  private:
    void fileStarted(std::size_t file, std::uint32_t framesToWrite) override;
    void framesEncoded(std::size_t file, std::uint32_t encoded, std::uint32_t framesToWrite) override;
    void framesWritten(std::size_t file, std::uint32_t written, std::uint32_t framesToWrite) override;
    void fileEnded(std::size_t file, const imaging::FileOutcome& outcome) override;

    const imaging::SplitSettings settings_;
    const std::vector<std::filesystem::path> files_;
    imaging::BatchSplitter splitter_;
    std::thread thread_;
};

} // namespace framesmith::ui
