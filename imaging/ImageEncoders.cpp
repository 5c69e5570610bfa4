#include "ImageEncoders.h"
