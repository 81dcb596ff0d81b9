#include "lightentity.h"

#include "keynumbers.h"
#include "lightcolor.h"

#include <mathlib/angles.h>
#include <mathlib/lightdescription.h>
#include <mathlib/quadratic.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kOldLightOneOver255 = 0.003921569f;
constexpr float kOldLightCutoff = 0.001f;
constexpr float kOldLightDefaultInnerCone = 10.0f;
constexpr float kOldLightLargestCone = 90.0f;

// What the old keys say before it becomes the record.
struct OldLightKeys_t
{
	Vector m_vOrigin{0.0f, 0.0f, 0.0f};
	Vector m_vIntensity{0.0f, 0.0f, 0.0f};
	Vector m_vDirection{1.0f, 0.0f, 0.0f};
	bool m_bSpot = false;
	float m_flInnerCone = 0.0f; // degrees
	float m_flOuterCone = 0.0f;
	float m_flExponent = 0.0f;
	float m_flDistance = 0.0f; // range override
	float m_flConstant = 0.0f;
	float m_flLinear = 1.0f;
	float m_flQuadratic = 0.0f;
};

// NaN and infinities in an old light's keys count as absent: no distance, cone or position a light can have, and
// carried into the fits they would write "nan" into the converted light.
float ReadOldLightFloat(KeyValues* values, const char* key, float defaultValue)
{
	return KeyFiniteOr(values->GetFloat(key, defaultValue), defaultValue);
}

Vector ReadOldLightVector(KeyValues* values, const char* key)
{
	Vector v(0.0f, 0.0f, 0.0f);
	Z_sscanf(values->GetString(key, ""), "%f %f %f", &v.x, &v.y, &v.z);
	for (int i = 0; i < 3; ++i)
		v[i] = KeyFiniteOr(v[i], 0.0f);
	return v;
}

// Spot cones in degrees: inner 0 means 10, outer 0 the inner; both 180 is a point light; above 90 each is clamped.
void ReadOldSpotCones(KeyValues* values, OldLightKeys_t& keys)
{
	float inner = ReadOldLightFloat(values, "_inner_cone", 0.0f);
	if (inner == 0.0f)
		inner = kOldLightDefaultInnerCone;
	float outer = ReadOldLightFloat(values, "_cone", 0.0f);
	if (outer == 0.0f)
		outer = inner;
	if (outer < inner)
		outer = inner;
	if (inner == 180.0f && outer == 180.0f)
	{
		keys.m_bSpot = false;
		return;
	}
	const char* const names[2] = {"inner", "outer"};
	float* const angles[2] = {&inner, &outer};
	for (int i = 0; i < 2; ++i)
	{
		if (*angles[i] <= kOldLightLargestCone)
			continue;
		Warning("WARNING: light_spot at (%i %i %i) has %s angle larger than 90 degrees! Clamping to 90...\n",
			SaturateToInt32(keys.m_vOrigin.x), SaturateToInt32(keys.m_vOrigin.y), SaturateToInt32(keys.m_vOrigin.z),
			names[i]);
		*angles[i] = kOldLightLargestCone;
	}
	keys.m_flInnerCone = inner;
	keys.m_flOuterCone = outer;
	keys.m_flExponent = ReadOldLightFloat(values, "_exponent", 0.0f);
}

// The three-point fit, failed as well when distances near a float's limits leave coefficients of no finite number:
// those would become the light's range and attenuation. The coefficients stay as they were on a failure.
bool FitOldLightQuadratic(const Vector2D& p0, const Vector2D& p1, const Vector2D& p2, float& A, float& B, float& C)
{
	float a = A, b = B, c = C;
	if (!FitMonotonicQuadratic(p0, p1, p2, a, b, c) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
		return false;
	A = a;
	B = b;
	C = c;
	return true;
}

// A cone angle as its cosine gives it back, in degrees: a negative angle opens as wide as its opposite. Angles of
// 0 to 180 degrees are kept as they are, without the rounding of a cosine and back.
float ConeAngleThroughCosine(float degrees)
{
	if (degrees >= 0.0f && degrees <= 180.0f)
		return degrees;
	if (degrees < 0.0f && degrees >= -180.0f)
		return -degrees;
	constexpr double kDegreesPerRadian = 57.29577951308232;
	return float(std::acos(std::cos(double(degrees) / kDegreesPerRadian)) * kDegreesPerRadian);
}

// Intensity against distance as A d^2 + B d + C through the old falloff distances; pure linear when the fit fails.
void FitOldLightFalloff(KeyValues* values, OldLightKeys_t& keys)
{
	float A = 0.0f, B = 1.0f, C = 0.0f;
	const float fifty = ReadOldLightFloat(values, "_fifty_percent_distance", 0.0f);
	if (fifty != 0.0f)
	{
		float zero = ReadOldLightFloat(values, "_zero_percent_distance", 0.0f);
		if (fifty > zero)
		{
			Warning("light has _fifty_percent_distance of %f but _zero_percent_distance of %f\n", double(fifty),
				double(zero));
			zero = 2.0f * fifty;
		}
		if (!FitOldLightQuadratic(Vector2D(0.0f, 1.0f), Vector2D(fifty, 0.5f), Vector2D(zero, 0.00390625f), A, B, C))
			Warning("can't solve quadratic for light %f %f\n", double(fifty), double(zero));
	}
	else
	{
		keys.m_flDistance = ReadOldLightFloat(values, "_distance", 0.0f);
		if (!FitOldLightQuadratic(Vector2D(0.0f, 10000.0f), Vector2D(141.0f, 5000.0f), Vector2D(1600.0f, 39.0625f),
				A, B, C))
			Warning("can't solve quadratic for light %f %f\n", 141.0, 1600.0);
	}
	keys.m_flConstant = C;
	keys.m_flLinear = B;
	keys.m_flQuadratic = A;
}

// Where the fitted falloff ends: the far root of the quadratic, or where a linear one falls to the cut-off.
float OldLightRange(const OldLightKeys_t& keys, const Vector& color)
{
	if (keys.m_flDistance != 0.0f)
		return keys.m_flDistance;
	const float A = keys.m_flQuadratic, B = keys.m_flLinear, C = keys.m_flConstant;
	const float unlimited = std::sqrt(FLT_MAX);
	if (A != 0.0f)
	{
		const float D = B * B - 4.0f * A * C;
		if (D < 0.0f)
			return unlimited;
		const float r = std::sqrt(D);
		const float range = (r - B) / (2.0f * A);
		return range < 0.0f ? (-B - r) / (2.0f * A) : range;
	}
	if (B != 0.0f)
		return (color.Length() / kOldLightCutoff - C) / B;
	return unlimited;
}
} // namespace

bool ParseOldLightEntity(KeyValues* values, LightDescription_t& record, float* falloff)
{
	if (!values)
		return false;
	const char* className = values->GetString("classname", "");
	if (Z_stricmp_fast(className, "light") != 0 && Z_stricmp_fast(className, "light_spot") != 0)
		return false;
	OldLightKeys_t keys;
	if (std::strcmp(className, "light_spot") == 0)
		keys.m_bSpot = true;
	else if (std::strcmp(className, "light") != 0)
	{
		Warning("unsupported light entity: \"%s\"\n", className);
		return false;
	}

	keys.m_vOrigin = ReadOldLightVector(values, "origin");
	if (!ParseLightColorText(values->GetString("_lightHDR", ""), keys.m_vIntensity))
		ParseLightColorText(values->GetString("_light", ""), keys.m_vIntensity);
	keys.m_vIntensity *= ReadOldLightFloat(values, "_lightscaleHDR", 1.0f);
	const Vector angles = ReadOldLightVector(values, "angles");
	keys.m_vDirection = AnglesToForward(QAngle(angles.x, angles.y, angles.z));
	if (keys.m_bSpot)
		ReadOldSpotCones(values, keys);
	FitOldLightFalloff(values, keys);

	record.m_Attenuation0 = keys.m_flConstant;
	record.m_Attenuation1 = keys.m_flLinear;
	record.m_Attenuation2 = keys.m_flQuadratic;
	record.m_Type = keys.m_bSpot ? LIGHT_TYPE_SPOT : LIGHT_TYPE_POINT;
	if (keys.m_bSpot)
	{
		// The record keeps cone angles in degrees.
		record.m_InnerConeAngle = ConeAngleThroughCosine(keys.m_flInnerCone);
		record.m_OuterConeAngle = ConeAngleThroughCosine(keys.m_flOuterCone);
	}
	if (falloff && keys.m_bSpot)
		*falloff = keys.m_flExponent != 0.0f ? keys.m_flExponent : 1.0f;
	record.m_vOrigin = keys.m_vOrigin;
	record.m_vDirection = keys.m_vDirection;
	record.m_Color = keys.m_vIntensity * kOldLightOneOver255;
	record.m_Range = OldLightRange(keys, record.m_Color);
	record.RecalculateDerivedValues(kOldLightCutoff);
	return true;
}
