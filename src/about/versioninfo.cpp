#include "about/versioninfo.h"

#include "platform/error.h"

QString AppCompany;
QString AppName;
QString AppTitle;
QString AppVersion;
