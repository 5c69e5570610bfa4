#pragma once

#include "UnitCommon.h"

#include <QList>
#include <QUrl>

namespace framesmith::testing {

// Stands in for the desktop while installed: keeps every link it is handed and answers as told.
class RecordingLinkOpener : public LinkOpener {
  public:
    RecordingLinkOpener() { setLinkOpener(this); }
    ~RecordingLinkOpener() override { setLinkOpener(nullptr); }
    RecordingLinkOpener(const RecordingLinkOpener&) = delete;
    RecordingLinkOpener& operator=(const RecordingLinkOpener&) = delete;

    bool open(const QUrl& url) override {
        opened.append(url);
        return desktopTakesLinks;
    }

    QList<QUrl> opened;
    bool desktopTakesLinks = true;
};

} // namespace framesmith::testing
