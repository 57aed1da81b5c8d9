// The texture source's values at load (see texture_source.h).
#include "raster/texture_source.h"

Bitmap texture;
int texture_shift = 6;
float screen_height_f = 400.0f;
