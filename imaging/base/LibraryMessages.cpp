/*
 * Installs Qt message handlers that offer each message to the calling thread's capture first. What
 * no capture takes goes to the sink or stderr, led by the current file's path, or to the handler
 * that was there before, depending on which handler is installed.
 */
#include "LibraryMessages.h"

#include "LibraryMessageCapture.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <mutex>
#include <utility>

namespace framesmith::imaging {

namespace {

// Points at the caller's path without copying it, so that path must outlive its DecodingFile.
thread_local const std::filesystem::path* fileBeingDecoded = nullptr;

std::function<void(const std::string&)>& messageSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

void forwardMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    const std::string text = message.trimmed().toStdString();
    if (LibraryMessageCapture::keep(text))
        return;
    const std::string line = fileBeingDecoded ? fileBeingDecoded->string() + ": " + text : text;
    if (messageSink())
        messageSink()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

void routeLibraryMessages(std::function<void(const std::string& line)> sink) {
    messageSink() = std::move(sink);
    qInstallMessageHandler(forwardMessage);
}

namespace {

QtMessageHandler& handlerBefore() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Where no sink was named, what no capture keeps goes where it went before.
void keepOrPassOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (LibraryMessageCapture::keep(message.trimmed().toStdString()))
        return;
    if (handlerBefore())
        handlerBefore()(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

void catchLibraryMessages() {
    // Once only: a second installation would get keepOrPassOn back as the earlier handler, which
    // would then call itself without end.
    static std::once_flag installed;
    std::call_once(installed, [] {
        const QtMessageHandler before = qInstallMessageHandler(keepOrPassOn);
        // forwardMessage already asks the capture itself, so it is put back and keeps its sink and
        // path prefix.
        if (before == forwardMessage)
            qInstallMessageHandler(forwardMessage);
        else
            handlerBefore() = before;
    });
}

DecodingFile::DecodingFile(const std::filesystem::path& path) : previous_(fileBeingDecoded) {
    fileBeingDecoded = &path;
}

DecodingFile::~DecodingFile() {
    // Restoring the outer path lets one file's decoding nest inside another's.
    fileBeingDecoded = previous_;
}

} // namespace framesmith::imaging
