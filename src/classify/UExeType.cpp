#include "classify/UExeType.h"
