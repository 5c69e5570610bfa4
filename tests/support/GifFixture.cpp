#include "GifFixture.h"
