/*
 * Escapes text for HTML, writes a report as a whole through QFile, and formats the four
 * build-version numbers as dotted text.
 */
#include "common/ReportFiles.h"

#include <QFile>
#include <QString>

#include <cstdio>

#include "BuildVersion.h"

std::string HtmlEscape(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (char c : Text) {
    switch (c) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      default: Out += c;
    }
  }
  return Out;
}

bool WriteReportFile(const std::string& Path, const std::string& Text, std::string& Error) {
  QFile File(QString::fromStdString(Path));
  // Success needs all three steps: the open, a write of the full length and the flush. Otherwise
  // the message takes the QFile's error text for whichever step failed.
  if (File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
      File.write(Text.data(), static_cast<qint64>(Text.size())) == static_cast<qint64>(Text.size()) && File.flush())
    return true;
  Error = "The report " + Path + " cannot be written: " + File.errorString().toStdString();
  return false;
}

std::string ProgramVersion() {
  // 64 bytes holds four ints with their signs and three dots.
  char Text[64];
  std::snprintf(Text, sizeof Text, "%d.%d.%d.%d", KTP_VERSION_MAJOR, KTP_VERSION_MINOR, KTP_VERSION_RELEASE,
                KTP_VERSION_BUILD);
  return Text;
}
