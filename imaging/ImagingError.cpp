#include "ImagingError.h"
