#include "scan/recordsort.h"
