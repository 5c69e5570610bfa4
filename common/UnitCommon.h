#pragma once

#include <QString>
#include <QUrl>

namespace framesmith {

// Where links go: the desktop in the program, a recorder in tests.
class LinkOpener {
  public:
    virtual ~LinkOpener() = default;
    // True when the desktop took the link.
    virtual bool open(const QUrl& url) = 0;
};

// Hands a web address or a mail link to the desktop and does not wait. False when no browser or mail program
// took it: the caller tells the user, and a developer finds the reason on stderr.
[[nodiscard]] bool OpenLink(const QString& url);

// Replaces the opener OpenLink uses (nullptr: the desktop again); for tests.
void setLinkOpener(LinkOpener* opener);

} // namespace framesmith
