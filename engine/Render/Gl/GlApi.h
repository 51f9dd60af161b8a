#pragma once

// The one place that includes GL: every file of Gl/ includes this and nothing outside Gl/ does.
#include <GLES3/gl32.h>

#include "Render/Gl/GlUploads.h"
