/*
 * Defines the vendor host from the build's DRAVINEL_VENDOR_HOST string literal.
 */
#include "web/service.h"

const QString VendorHost = QStringLiteral(DRAVINEL_VENDOR_HOST);
