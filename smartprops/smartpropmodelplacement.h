// What the model element and the graph form of adding a model share: the detail objects' fade sizes and the check
// that keeps a non-finite placement out of the output.
#pragma once

#include <mathlib/transform.h>

#include <cmath>

namespace smartpropmodel
{
// Start and end screen sizes of a detail object's fade, by SmartPropDetailFadeLevel_t.
constexpr int kFadeLevelCount = 6;
constexpr float kFadeSizes[kFadeLevelCount][2] = {
	{0.0f, 0.0f}, {0.0375f, 0.01875f}, {0.025f, 0.0125f}, {0.01675f, 0.008375f}, {0.01125f, 0.005625f}, {0.0075f, 0.00375f},
};
// Levels outside the table fade like NONE.
inline const float* FadeSizes(int level) { return kFadeSizes[level >= 0 && level < kFadeLevelCount ? level : 0]; }

inline bool IsFiniteTransform(const CTransform& t)
{
	return std::isfinite(t.m_vPosition.x) && std::isfinite(t.m_vPosition.y) && std::isfinite(t.m_vPosition.z) &&
		   std::isfinite(t.m_flScale) && std::isfinite(t.m_orientation.x) && std::isfinite(t.m_orientation.y) &&
		   std::isfinite(t.m_orientation.z) && std::isfinite(t.m_orientation.w);
}
} // namespace smartpropmodel
