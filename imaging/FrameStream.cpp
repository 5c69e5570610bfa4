#include "FrameStream.h"
