// BarnLight_t: a light reduced to a projective volume (clip x, y in -1..1, depth 0 at the light's
// plane to 1 at its range), its position or direction, edge and distance fades, a colour and an
// optional emitting surface (luminaire) from which the colour becomes radiance.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <mathlib/vmatrix.h>
#include <plinth0/platform.h>

class KeyValues3;
class CUtlString;
struct LightDescription_t;

enum LuminaireType_t : uint8
{
	LUMINAIRE_PUNCTUAL = 0,
	LUMINAIRE_QUAD = 1,
	LUMINAIRE_DISK = 2,
	LUMINAIRE_SPHERE = 3,
	LUMINAIRE_TUBE = 4,
	LUMINAIRE_TUBE_WITH_END_CAPS = 5,
	LUMINAIRE_TYPE_COUNT = 6,
};

// "PUNCTUAL" ... and "Zero-area light" ...; null outside 0-5.
const char* LuminaireTypeToString(int type);
const char* LuminaireTypeDescription(int type);
// Exact name; -1 when unknown.
int LuminaireTypeFromString(const char* name);

struct QuadLuminaire_t
{
	Vector m_Positions[4];
	Vector m_vNormal;
};

struct DiskLuminaire_t
{
	Vector m_vCenter;
	Vector m_ScaledTangents[2];
	Vector m_vNormal;
};

struct SphereLuminaire_t
{
	Vector m_vPosition;
	float m_flRadius;
};

struct TubeLuminaire_t
{
	Vector m_Endpoints[2];
	Vector m_Tangents[2];
	float m_flRadius;
	float m_flEndcapAreaPercentage;
};

union BarnLuminaire_t
{
	BarnLuminaire_t() : m_Quad() {} // the largest member, so every byte starts at zero

	QuadLuminaire_t m_Quad;
	DiskLuminaire_t m_Disk;
	SphereLuminaire_t m_Sphere;
	TubeLuminaire_t m_Tube;
};

// Plain record: create zero-filled (BarnLight_t{}) and set member by member.
struct BarnLight_t
{
	VMatrix m_mToClipSpace;
	VMatrix m_mFromClipSpace;
	Vector4D m_vNearPlane;
	Vector4D m_vLightPosition;
	Vector2D m_vInnerRadius;
	float m_flShape;
	Vector2D m_vSkirt;
	Vector m_vColor;
	float m_flLightColorToRadiance;
	int32 m_nCookie;
	Vector2D m_vDistanceFade;
	Quaternion m_qOrientation;
	Vector m_vAngleFade;
	LuminaireType_t m_nLuminaireType;
	bool m_bLightInsideFrustum : 1;
	bool m_bSphericalCookie : 1;
	BarnLuminaire_t m_Luminaire;

	// Writes the KV3 form into table (made a table when it is not). False, with the first problem in
	// error, when a member already existed ("Double-save to Member '%s'").
	bool SaveToKV3(KeyValues3* table, CUtlString* error = nullptr) const;
	// Reads that form back; every vector member must hold exactly its count of numbers. False, with
	// the first problem in error, when one does not (the record is then zero-filled).
	bool LoadFromKV3(const KeyValues3* table, CUtlString* error = nullptr);

	void SetQuadLuminaire(float a, float b);
	void SetDiskLuminaire(float a, float b);
	void SetSphereLuminaire(float r);
	void SetTubeLuminaire(float r, float halfLength, bool endCaps);

	// A copy placed by a rigid matrix.
	BarnLight_t TransformedBy(const matrix3x4_t& placement) const;
	// World bounds of the volume's eight corners.
	void ComputeClipBounds(Vector& mins, Vector& maxs) const;
	bool CoversWorld() const;
};

float BarnLightShapeFromKey(float shape);
Vector2D ComputeBarnLightSkirt(float skirtNear, float skirt, const Vector& size, float range);
Vector4D ComputeBarnLightPosition(const Vector& size, float range, const Vector2D& shear);
// Light-local rectangle of half extents size.x, size.y in the y-z plane, emitting along +x up to range;
// size.z > 0 narrows the volume to an apex 1/size.z behind the plane.
VMatrix BuildBarnLightToClipMatrix(const Vector& size, float range, const Vector2D& shear);
Vector4D ComputeLightClipNearPlane(const VMatrix& fromClip);
float ComputeLightColorToRadiance(const VMatrix& fromClip, const Vector4D& lightPosition, float scale);
float LightDistanceCompensation(const Vector4D& lightPosition, float distance);
Vector2D ComputeLuminaireHalfExtents(float sizeDegrees, float anisotropy, float w);
Vector BarnLightDefaultAngleFade();
Vector2D BarnLightDefaultDistanceFade();

float DiskArea(float a, float b);
float RectangleArea(float a, float b);
float SphereArea(float r);
float TubeArea(float r, float halfLength, bool endCaps);
float SquareFloat(float x);

// Each returns the record count; call with null records first, then with room for that many.
int BuildConeLightRecords(BarnLight_t* records, const Vector& color, bool split, float range, float outerAngle,
                          float innerAngle, float tubeHalfLength, float skirt, float nearDistance);
int BuildLightRecordsFromDescription(BarnLight_t* records, matrix3x4_t* placements, const LightDescription_t& light,
                                     bool split, float attenuationDistanceFactor);
