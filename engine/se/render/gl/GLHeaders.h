#pragma once

// GL ES 2 with the extensions Mesa and phones offer (packed depth-stencil, RGBA8 renderbuffers).
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
