// The samples of the largest corner patch of a subdivided face or a displacement (level 5): 17 x 17.
#pragma once

inline constexpr int MAX_PATCH_SAMPLES = 289;
