#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace framesmith {

// Text fit to show a user whatever bytes a file name holds: control characters (C0, DEL and C1, which include
// the terminal's escape sequences) become \n, \t, \r or \xHH, so one message stays one line and nothing in it
// reaches the terminal as a command. Bytes that are not UTF-8 become \xHH too.
std::string printable(std::string_view text);
QString printable(const QString& text);

} // namespace framesmith
