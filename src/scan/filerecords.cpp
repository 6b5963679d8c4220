#include "scan/filerecords.h"
