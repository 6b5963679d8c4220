/*
 * Turns the home page macro set at build time into a string.
 */
#include "ui/globals.h"

const QString VendorHomePage = QStringLiteral(DRAVINEL_VENDOR_HOMEPAGE);
