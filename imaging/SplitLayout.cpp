#include "SplitLayout.h"
