// One light as the editor preview, the old-light conversion and the light records see it: type, colour, distance
// attenuation, range, cone, size and placement, plus the values derived from them.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

enum LightType_t : int32
{
	LIGHT_TYPE_NONE = 0,
	LIGHT_TYPE_POINT = 1,		 // also capsule
	LIGHT_TYPE_DIRECTIONAL = 2,	 // also environment
	LIGHT_TYPE_SPOT = 3,
	LIGHT_TYPE_ORTHOGRAPHIC = 4, // rectangular parallel light
	LIGHT_TYPE_POINT_BOUNDS = 5, // bounded like a point
};

// Bits of m_nAttenuationFlags.
enum LightAttenuationFlags_t : int32
{
	LIGHT_ATTEN_CONSTANT = 1,
	LIGHT_ATTEN_LINEAR = 2,
	LIGHT_ATTEN_QUADRATIC = 4,
	LIGHT_ATTEN_ALWAYS = 8,
};

struct LightDescription_t
{
	int32 m_Type = LIGHT_TYPE_NONE;
	Vector m_Color{0.0f, 0.0f, 0.0f};
	Vector m_SecondaryColor{0.0f, 0.0f, 0.0f};
	float m_Range = 0.0f; // 0 or less: unlimited
	// attenuation(d) = constant + linear d + quadratic d^2
	float m_Attenuation0 = 1.0f;
	float m_Attenuation1 = 0.0f;
	float m_Attenuation2 = 0.0f;
	float m_InnerConeAngle = 0.0f; // degrees between the axis and the cone's edge
	float m_OuterConeAngle = 0.0f;
	uint8 m_bCapsule = 0;
	// Sphere radius, or tan of half the angular diameter for directional and orthographic lights.
	float m_flSourceSize = 0.0f;
	uint8 m_bSourceSizeFlag = 0;
	float m_flSourceSizeSecondary = 0.0f;
	float m_flRectWidth = 0.0f;
	float m_flRectHeight = 0.0f;
	Vec3D<float> m_vOrigin{0.0f, 0.0f, 0.0f};
	Vec3D<float> m_vDirection{1.0f, 0.0f, 0.0f};
	// The up axis, or for a capsule its segment vector (axis times length).
	Vec3D<float> m_vUp{0.0f, 0.0f, 1.0f};

	// Derived by RecalculateDerivedValues.
	float m_flCosInnerCone = 1.0f;
	float m_flCosOuterCone = 1.0f;
	float m_flTanOuterCone = 1.0f;
	float m_flConeScale = 1.0f;
	float m_flFalloffOffset = 0.0f;
	int32 m_nAttenuationFlags = LIGHT_ATTEN_ALWAYS;
	Vec3D<float> m_vBoundsMin{0.0f, 0.0f, 0.0f};
	Vec3D<float> m_vBoundsMax{0.0f, 0.0f, 0.0f};

	// Read by the light-record builders.
	int32 m_nCookie = -1;			   // light cookie texture index, -1 for none
	float m_flNearDistance = 1.0f;	   // near plane of the perspective light volumes
	float m_flAttenuationRange = 0.0f; // overrides m_Range for the attenuation when greater than 0

	// Terms below 0.001 become 0 (the constant becomes 1 when all three are that small); the colours are scaled by
	// q 10000 + l 100 + c so the intensity equals the authored colour at 100 units.
	void SetupAttenuation(float quadratic, float linear, float constant);
	// Distance at which the luminance falls to threshold (0 for a black light or no real solution).
	float DistanceAtIntensity(float threshold) const;
	// Attenuation flags, cone terms, directional origin, range (from the threshold when the constant term is 0),
	// falloff offset and bounds.
	void RecalculateDerivedValues(float threshold);
	// 1 / (cos inner - cos outer), or 1 when the cone has no soft edge.
	void RecalculateConeScale();
	void SetSourceRadius(float radius);
	// halfAngleDegrees: half the angular diameter.
	void SetAngularSize(float halfAngleDegrees);
};
