#pragma once
// The program's identity texts, read once at start from its own version
// resource (LoadAppIdentity in about/versioninfo.h) and only read afterwards.
// The window's context holds them; the units that show or send them are
// handed this.

#include <QString>

struct TAppIdentity {
  QString AppCompany;  // CompanyName of our own version resource
  QString AppName;     // ProductName of our own version resource
  QString AppTitle;    // AppCompany + " - " + AppName
  QString AppVersion;  // "major.minor" of the fixed file version
};
