#pragma once

#include <QString>

// The program's name, version and link targets, and the texts of its menu and About window; the main window's
// other texts are in WindowTexts.h.
namespace framesmith::UnitConst {

inline constexpr char kProductName[] = "Framesmith";
inline constexpr char kVersion[] = "1.1.5.8";
inline constexpr char kCopyright[] = "Copyright (C) 2026 Framesmith";

// Every page lives on this one site; https so that no page is fetched in the clear.
inline constexpr char kSiteRoot[] = "https://framesmith.app";
inline constexpr char kProductPagePath[] = "/framesmith.html";
inline constexpr char kUserGuidePath[] = "/user-guide/framesmith.html";
inline constexpr char kCompanyPagePath[] = "/company.html";
inline constexpr char kSupportPagePath[] = "/support.html";
inline constexpr char kSupportAddress[] = "support@framesmith.app";
inline constexpr char kSupportMailSubject[] = "Framesmith";

// Texts of the main window's menu.
inline constexpr char kMenuOnlineHelp[] = "Online Help";
inline constexpr char kMenuCheckForUpdate[] = "Check For Update";
inline constexpr char kMenuAbout[] = "About";

// Texts of the About window.
inline constexpr char kAboutCaption[] = "About";
inline constexpr char kVersionPrefix[] = "Version: ";
inline constexpr char kCompanyPagePrefix[] = "About: ";
inline constexpr char kSupportPagePrefix[] = "Support: ";

// "Check For Update" has no version check of its own: it only opens this page.
QString productPageUrl();
QString userGuideUrl();
QString companyPageUrl();
QString supportPageUrl();
// No space after "mailto:": mail programs take the space as part of the address and reject it.
QString supportMailUrl();

} // namespace framesmith::UnitConst
