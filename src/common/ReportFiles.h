#pragma once
// What every report the program writes shares: text made safe for an HTML page, a file written
// whole or not at all reported, and the program's version to stamp it with.

#include <string>

// Text as HTML shows it: &, <, > and " escaped.
std::string HtmlEscape(const std::string& Text);
// Writes Text to Path (replacing it); false with the reason in Error ("The report PATH cannot be
// written: ...").
bool WriteReportFile(const std::string& Path, const std::string& Text, std::string& Error);
// "1.2.3.4": the program's own version.
std::string ProgramVersion();
