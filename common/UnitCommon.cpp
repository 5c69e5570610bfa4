#include "UnitCommon.h"

#include <QDesktopServices>

#include <cstdio>

namespace framesmith {

namespace {

class DesktopLinkOpener : public LinkOpener {
  public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

LinkOpener* replacementOpener = nullptr;

// Web pages and mail only: a file: or custom-scheme link could make the desktop run a program.
bool isWebOrMailLink(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
           scheme == QLatin1String("mailto");
}

LinkOpener& currentOpener() {
    static DesktopLinkOpener desktop;
    return replacementOpener != nullptr ? *replacementOpener : desktop;
}

// The user is told by the window that asked; a developer looking at stderr sees why a link did nothing.
void reportUnopenedLink(const QString& url, const char* reason) {
    std::fprintf(stderr, "framesmith: link not opened (%s): %s\n", reason, url.toLocal8Bit().constData());
}

} // namespace

bool OpenLink(const QString& url) {
    // Strict parsing keeps a malformed address from being "repaired" into a different one behind our back.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !isWebOrMailLink(parsed)) {
        reportUnopenedLink(url, "not a valid web or mail address");
        return false;
    }
    if (!currentOpener().open(parsed)) {
        reportUnopenedLink(url, "no program on the desktop took it");
        return false;
    }
    return true;
}

void setLinkOpener(LinkOpener* opener) {
    replacementOpener = opener;
}

} // namespace framesmith
