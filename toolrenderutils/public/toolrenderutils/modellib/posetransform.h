// The 32-byte transform of bones and attachments: position, uniform scale in the fourth float, rotation quaternion
// (x, y, z, w). P ∘ L is ComposeTransforms (parent, local); identity is position 0, scale 1, rotation (0, 0, 0, 1).
#pragma once

#include <mathlib/transform.h>

using PoseTransform_t = CTransform;
static_assert(sizeof(PoseTransform_t) == 32, "pose transforms are 32 bytes");
