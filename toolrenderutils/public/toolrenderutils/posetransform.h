// The 32-byte transform of bones and attachments (position, uniform scale in the fourth float, rotation quaternion
// x, y, z, w): one definition, the model library's, so that poses pass between the renderer and the models as is.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>
