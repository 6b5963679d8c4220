#pragma once
// Build-time constants of the main window.

#include <QString>

// Base address of the vendor's web site (a build-time setting).
extern const QString VendorHomePage;
