// The kit interface has no code of its own; this file gives its signals a home.
#include "scan/scan_kit.h"
