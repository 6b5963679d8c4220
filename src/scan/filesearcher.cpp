#include "scan/filesearcher.h"
