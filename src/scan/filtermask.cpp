#include "scan/filtermask.h"
