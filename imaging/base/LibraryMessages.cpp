#include "LibraryMessages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <utility>

namespace framesmith::imaging {

namespace {

thread_local const std::filesystem::path* fileBeingDecoded = nullptr;

std::function<void(const std::string&)>& messageSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

void forwardMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    const std::string text = message.trimmed().toStdString();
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

DecodingFile::DecodingFile(const std::filesystem::path& path) : previous_(fileBeingDecoded) {
    fileBeingDecoded = &path;
}

DecodingFile::~DecodingFile() {
    fileBeingDecoded = previous_;
}

} // namespace framesmith::imaging
