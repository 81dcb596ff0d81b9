/*
 * Derives a light's falloff, cone and bounding values from its basic settings. SetupAttenuation
 * cleans the coefficients and rescales the colours, and RecalculateDerivedValues then works out
 * flags, cone cosines, range, falloff offset and bounds, in that order because later values read
 * earlier ones. Call it again after changing a setting, since the setters do not refresh the
 * derived fields.
 */
#include <mathlib/lightdescription.h>
#include <mathlib/mathconst.h>
#include <mathlib/quadratic.h>
#include <mathlib/vectorbasis.h>

#include <plinth0/strtools_math.h>

#include <algorithm>
#include <cmath>

void LightDescription_t::SetupAttenuation(float quadratic, float linear, float constant)
{
	constexpr float eps = 0.001f;
	const bool noFalloff = quadratic < eps && linear < eps;
	if (quadratic < eps)
		quadratic = 0.0f;
	if (linear < eps)
		linear = 0.0f;
	if (constant < eps)
		constant = noFalloff ? 1.0f : 0.0f;
	m_Attenuation0 = constant;
	m_Attenuation1 = linear;
	m_Attenuation2 = quadratic;
	// This is the falloff divisor at distance 100, so multiplying the colours by it keeps the
	// given colour at that distance. Quadratic 1 alone gives 10000, and 10000 / 100² is 1. The
	// colours are scaled in place, so each further call scales them again.
	const float scale = quadratic * 10000.0f + linear * 100.0f + constant;
	if (scale > 0.0f)
	{
		m_Color *= scale;
		m_SecondaryColor *= scale;
	}
}

// Solves luminance * (1 / (a2*d² + a1*d + a0) - offset) = threshold for d and returns the larger
// root, or 0 for a black light or no solution. Luminance 100, quadratic 1 and threshold 0.01 give
// k = 0.0001 and d = 100.
float LightDescription_t::DistanceAtIntensity(float threshold) const
{
	const float luminance = 0.2126f * m_Color.x + 0.7152f * m_Color.y + 0.0722f * m_Color.z;
	if (luminance <= 0.0f)
		return 0.0f;
	const float k = threshold / luminance + m_flFalloffOffset;
	float r1, r2;
	if (!SolveQuadratic(k * m_Attenuation2, k * m_Attenuation1, k * m_Attenuation0 - 1.0f, r1, r2))
		return 0.0f;
	return std::max(0.0f, std::max(r1, r2));
}

void LightDescription_t::RecalculateConeScale()
{
	// Cosines 0.9 and 0.8 give a scale of about 10. Equal or reversed cones fall back to 1 to
	// avoid dividing by zero.
	const float diff = m_flCosInnerCone - m_flCosOuterCone;
	m_flConeScale = diff > 1e-10f ? 1.0f / diff : 1.0f;
}

void LightDescription_t::SetSourceRadius(float radius)
{
	m_flSourceSize = radius;
	m_bSourceSizeFlag = 0;
	m_flSourceSizeSecondary = 0.0f;
}

void LightDescription_t::SetAngularSize(float halfAngleDegrees)
{
	// Stores a tangent in the field SetSourceRadius uses for a radius, so the later of the two
	// calls wins; 45 degrees gives 1.
	m_flSourceSize = Z_tanf(halfAngleDegrees * kDegToRad);
	m_bSourceSizeFlag = 0;
	m_flSourceSizeSecondary = 0.0f;
}

namespace
{
void GrowBounds(Vector& mins, Vector& maxs, const Vector& p)
{
	for (int i = 0; i < 3; ++i)
	{
		mins[i] = std::min(mins[i], p[i]);
		maxs[i] = std::max(maxs[i], p[i]);
	}
}
} // namespace

void LightDescription_t::RecalculateDerivedValues(float threshold)
{
	m_nAttenuationFlags = LIGHT_ATTEN_ALWAYS;
	if (m_Attenuation0 != 0.0f)
		m_nAttenuationFlags |= LIGHT_ATTEN_CONSTANT;
	if (m_Attenuation1 != 0.0f)
		m_nAttenuationFlags |= LIGHT_ATTEN_LINEAR;
	if (m_Attenuation2 != 0.0f)
		m_nAttenuationFlags |= LIGHT_ATTEN_QUADRATIC;
	// Must be cleared before DistanceAtIntensity runs, which would otherwise include the offset of
	// an earlier call.
	m_flFalloffOffset = 0.0f;

	if (m_Type == LIGHT_TYPE_SPOT || m_bCapsule)
	{
		m_flCosInnerCone = Z_cosf(m_InnerConeAngle * kDegToRad);
		m_flCosOuterCone = Z_cosf(m_OuterConeAngle * kDegToRad);
		// The cap sits just below a quarter turn, where the tangent would blow up.
		m_flTanOuterCone = Z_tanf(std::min(m_OuterConeAngle * kDegToRad, 1.5706964f));
		RecalculateConeScale();
	}
	else
	{
		m_flCosInnerCone = m_flCosOuterCone = m_flTanOuterCone = 1.0f;
	}

	if (m_Type == LIGHT_TYPE_DIRECTIONAL)
		m_vOrigin = m_vDirection * 2000000.0f;

	if ((m_Type == LIGHT_TYPE_POINT || m_Type == LIGHT_TYPE_SPOT) && m_Attenuation0 == 0.0f && threshold > 0.0f)
	{
		const float d = DistanceAtIntensity(threshold);
		// The range is set when absent and otherwise only shortened, so making the light brighter
		// later does not lengthen it.
		if (m_Range <= 0.0f || d < m_Range)
			m_Range = d;
	}

	if (m_Attenuation0 > 0.0f || m_Range <= 0.0f)
		m_flFalloffOffset = 0.0f;
	else
		m_flFalloffOffset = 1.0f / (m_Range * m_Range * m_Attenuation2 + m_Range * m_Attenuation1 + kFloatEpsilon);

	Vector& mins = m_vBoundsMin;
	Vector& maxs = m_vBoundsMax;
	mins = maxs = Vector(kFloatMax, kFloatMax, kFloatMax);
	const Vector range(m_Range, m_Range, m_Range);
	switch (m_Type)
	{
	case LIGHT_TYPE_POINT:
		mins = m_vOrigin - range;
		maxs = m_vOrigin + range;
		if (m_bCapsule)
		{
			GrowBounds(mins, maxs, m_vOrigin + m_vUp - range);
			GrowBounds(mins, maxs, m_vOrigin + m_vUp + range);
		}
		break;
	case LIGHT_TYPE_DIRECTIONAL:
	{
		const float m = g_flConfigMaxCoord;
		mins = Vector(-m, -m, -m);
		maxs = Vector(m, m, m);
		break;
	}
	case LIGHT_TYPE_SPOT:
	{
		mins = maxs = m_vOrigin;
		if (!m_bCapsule)
		{
			const Vector size(m_flSourceSize, m_flSourceSize, m_flSourceSize);
			mins -= size;
			maxs += size;
		}
		Vector a, b;
		PerpendicularVectors(m_vDirection, a, b);
		const float outer = m_OuterConeAngle * kDegToRad;
		const float s = m_Range * Z_sinf(outer);
		// The cone's edge ends at range * cos and its cap reaches the full range. With a 60 degree
		// outer angle and range 100, the centres lie at 50 and 100 and the half width is about
		// 86.6.
		const Vector centres[2] = {m_vOrigin + m_vDirection * (m_Range * Z_cosf(outer)),
								   m_vOrigin + m_vDirection * m_Range};
		for (const Vector& c : centres)
			for (float sa : {-1.0f, 1.0f})
				for (float sb : {-1.0f, 1.0f})
					GrowBounds(mins, maxs, c + a * (s * sa) + b * (s * sb));
		// The square around the far centre sticks out past the light's reach, so the box is cut
		// back to range on each axis.
		for (int i = 0; i < 3; ++i)
		{
			mins[i] = std::max(mins[i], m_vOrigin[i] - m_Range);
			maxs[i] = std::min(maxs[i], m_vOrigin[i] + m_Range);
		}
		break;
	}
	case LIGHT_TYPE_ORTHOGRAPHIC:
	{
		const Vector right = NormalizedVector(m_vDirection.Cross(m_vUp));
		// m_vUp is used at its given length, while right is normalized, so a longer m_vUp makes
		// the box taller.
		const Vector halfW = right * (m_flRectWidth * 0.5f), halfH = m_vUp * (m_flRectHeight * 0.5f);
		mins = maxs = m_vOrigin - halfW - halfH;
		for (const Vector& base : {m_vOrigin, m_vOrigin + m_vDirection * m_Range})
			for (float sw : {-1.0f, 1.0f})
				for (float sh : {-1.0f, 1.0f})
					GrowBounds(mins, maxs, base + halfW * sw + halfH * sh);
		break;
	}
	case LIGHT_TYPE_POINT_BOUNDS:
		mins = m_vOrigin - range;
		maxs = m_vOrigin + range;
		break;
	default:
		break;
	}
}
