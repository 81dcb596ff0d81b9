/*
 * Supplies the maths of a barn light: its world-to-clip volume, the light position or direction,
 * near plane, radiance scale and emitting shape. A volume starts at x = 0 and runs along +x, and
 * the same size, range and shear must feed the matrix and position builders so the two agree. The
 * w of the light position steers much of the code: zero means xyz is a direction, otherwise xyz is
 * a point. The luminaire setters read position and orientation from the record, so those come
 * first; TransformedBy then carries a finished record through a rigid placement.
 */
#include <mathlib/barnlight.h>

#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Indexed by luminaire type, so the order must follow the enum. These strings are also what the
// KV3 code stores, so changing one makes saved data with the old name fail to load.
const char* const s_LuminaireNames[] = {"PUNCTUAL", "QUAD", "DISK", "SPHERE", "TUBE", "TUBE_WITH_END_CAPS"};
const char* const s_LuminaireDescriptions[] = {
    "Zero-area light", "Quad-shaped light",           "Disk-shaped light",
    "Spherical light", "Tube light without end caps", "Tube light with end caps"};

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = 0.017453292f;

// Unprojects one clip-space point. The divide by w is needed for perspective volumes; without it
// the corners would be off by a per-corner factor.
Vector ClipCorner(const VMatrix& fromClip, float x, float y, float z)
{
	Vector4D out;
	VMatrixTransformVector4D(fromClip, Vector4D(x, y, z, 1.0f), out);
	return Vector(out.x / out.w, out.y / out.w, out.z / out.w);
}

// One spherical triangle's excess from its three unit corner directions.
float SphericalTriangleArea(const Vector& d0, const Vector& d1, const Vector& d2)
{
	// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
	// hence the clamps.
	const float a = std::acos(std::clamp(d1.Dot(d2), -1.0f, 1.0f));
	const float b = std::acos(std::clamp(d0.Dot(d2), -1.0f, 1.0f));
	const float c = std::acos(std::clamp(d0.Dot(d1), -1.0f, 1.0f));
	// Two equal corners make a triangle without area, and the half-angle quotient below would
	// divide by zero.
	if (a == 0.0f || b == 0.0f || c == 0.0f)
		return 0.0f;
	const float s = (a + b + c) * 0.5f;
	// Half-angle formula of spherical trigonometry: side lengths in, half of one corner angle out.
	// For one octant the sides are pi/2 and s is 3pi/4, so num and den are both 0.5, each corner
	// is pi/2, and the final excess is 3pi/2 - pi = pi/2, an eighth of the sphere's 4pi.
	auto halfAngle = [s](float opposite, float other1, float other2)
	{
		const float num = std::sin(s - other1) * std::sin(s - other2);
		const float den = std::sin(s) * std::sin(s - opposite);
		return std::atan(std::sqrt(std::max(num / den, 0.0f)));
	};
	const float A = 2.0f * halfAngle(a, b, c);
	const float B = 2.0f * halfAngle(b, a, c);
	const float C = 2.0f * halfAngle(c, a, b);
	return A + B + C - kPi;
}

void OrientationMatrix(const BarnLight_t& light, matrix3x4_t& r)
{
	QuaternionOriginToMatrix(light.m_qOrientation, Vector(0, 0, 0), r);
}

// Multiplies in w for lights with a position. It must run after the setter has assigned the scale;
// since setters assign rather than accumulate, calling one twice does not apply w twice.
void ApplyRadianceW(BarnLight_t& light)
{
	if (light.m_vLightPosition.w != 0.0f)
		light.m_flLightColorToRadiance *= light.m_vLightPosition.w;
}

void ExtendMatrix(const matrix3x4_t& m, VMatrix& out)
{
	VMatrixFromMatrix3x4(m, out);
}
} // namespace

// Returns null for a type outside the table; SaveToKV3 relies on that to fall back to writing the
// number.
const char* LuminaireTypeToString(int type)
{
	return type >= 0 && type < LUMINAIRE_TYPE_COUNT ? s_LuminaireNames[type] : nullptr;
}

const char* LuminaireTypeDescription(int type)
{
	return type >= 0 && type < LUMINAIRE_TYPE_COUNT ? s_LuminaireDescriptions[type] : nullptr;
}

// Exact, case-sensitive match. A null or unknown name gives -1, which LoadFromKV3 rejects.
int LuminaireTypeFromString(const char* name)
{
	for (int i = 0; name && i < LUMINAIRE_TYPE_COUNT; ++i)
	{
		if (std::strcmp(name, s_LuminaireNames[i]) == 0)
			return i;
	}
	return -1;
}

// Zero, negative and NaN give 0. Positive input lands above 0.125 and at most at 1, so there is a
// jump at zero: 0.5 becomes 0.5625, and 3 becomes 1.
float BarnLightShapeFromKey(float shape)
{
	if (!(shape > 0.0f))
		return 0.0f;
	return std::min(shape, 1.0f) * 0.875f + 0.125f;
}

// Turns skirt distances into clip depth with the mapping of BuildBarnLightToClipMatrix, depth =
// e*d / (d*size.z + 1), and returns the reciprocals of the two fade widths. With size.z 0, range
// 100, skirtNear 0.25 and skirt 0.5 the widths are 0.25 and 0.5, giving (4, 2). A zero width
// returns 0 instead of infinity.
Vector2D ComputeBarnLightSkirt(float skirtNear, float skirt, const Vector& size, float range)
{
	const float a = std::clamp(skirtNear, 0.0f, 1.0f) * range;
	const float b = std::clamp(1.0f - skirt, 0.0f, 1.0f) * range;
	const float e = 1.0f / range + size.z;
	const float xs = std::clamp(e * a / (a * size.z + 1.0f), 0.0f, 1.0f);
	const float ys = std::clamp(1.0f - e * b / (b * size.z + 1.0f), 0.0f, 1.0f);
	return Vector2D(xs > 0.0f ? 1.0f / xs : 0.0f, ys > 0.0f ? 1.0f / ys : 0.0f);
}

// For size.z above zero this is the apex, the point the clip matrix sends to x = y = w = 0, with
// its squared distance from the origin in w. A size.z of 0.01 without shear gives (-100, 0, 0,
// 10000). Otherwise the rays are parallel and the result is a unit vector back towards the light
// with w = 0.
Vector4D ComputeBarnLightPosition(const Vector& size, float range, const Vector2D& shear)
{
	const float b = 1.0f / range;
	if (size.z > 0.0f)
	{
		const float f = -1.0f / size.z;
		const Vector p(f, f * b * shear.x, f * b * shear.y);
		return Vector4D(p.x, p.y, p.z, p.LengthSqr());
	}
	Vector d(1.0f, shear.x * b, shear.y * b);
	NormalizeVectorInPlace(d);
	return Vector4D(-d.x, -d.y, -d.z, 0.0f);
}

// Applied right to left: the basis turns forward x, left y, up z into clip axes, the shear slides
// the cross-section with depth, and the scale adds extents and perspective. With size (50, 50,
// 0.01) and range 100, a point at x = 100 gets z = 2 and w = 2, so depth 1, and the half width has
// grown from 50 to 100.
VMatrix BuildBarnLightToClipMatrix(const Vector& size, float range, const Vector2D& shear)
{
	// Transpose of rows (0,0,1,0), (-1,0,0,0), (0,1,0,0), (0,0,0,1); its zeros are negative zeros.
	const VMatrix source = {{{-0.0f, -0.0f, 1.0f, -0.0f},
	                         {-1.0f, -0.0f, -0.0f, -0.0f},
	                         {-0.0f, 1.0f, -0.0f, -0.0f},
	                         {-0.0f, -0.0f, -0.0f, 1.0f}}};
	VMatrix basis;
	MatrixTranspose(source, basis);
	VMatrix shearM;
	SetIdentityVMatrix(shearM);
	shearM.m[0][2] = shear.x / range;
	shearM.m[1][2] = -shear.y / range;
	VMatrix scale;
	SetIdentityVMatrix(scale);
	scale.m[0][0] = 1.0f / size.x;
	scale.m[1][1] = 1.0f / size.y;
	scale.m[2][2] = size.z + 1.0f / range;
	scale.m[3][2] = size.z;
	VMatrix hb, result;
	MatrixMultiply(shearM, basis, hb);
	MatrixMultiply(scale, hb, result);
	return result;
}

// Plane through three corners at clip depth 0, stored so that a point p on it satisfies n.p = w.
// For a matrix from BuildBarnLightToClipMatrix this winding points the normal forward, into the
// volume.
Vector4D ComputeLightClipNearPlane(const VMatrix& fromClip)
{
	const Vector p00 = ClipCorner(fromClip, -1.0f, -1.0f, 0.0f);
	const Vector p10 = ClipCorner(fromClip, 1.0f, -1.0f, 0.0f);
	const Vector p11 = ClipCorner(fromClip, 1.0f, 1.0f, 0.0f);
	Vector n = (p11 - p00).Cross(p10 - p00);
	NormalizeVectorInPlace(n);
	return Vector4D(n.x, n.y, n.z, n.Dot(p00));
}

// With a light point, scales by the solid angle of the near rectangle, split along its p00-p11
// diagonal, times w. With a direction, it uses the rectangle's area times the cosine to that
// direction. The cross product there winds opposite to ComputeLightClipNearPlane, so the normal
// faces back along the direction from ComputeBarnLightPosition and the cosine comes out positive.
float ComputeLightColorToRadiance(const VMatrix& fromClip, const Vector4D& light, float scale)
{
	const Vector p00 = ClipCorner(fromClip, -1.0f, -1.0f, 0.0f);
	const Vector p10 = ClipCorner(fromClip, 1.0f, -1.0f, 0.0f);
	const Vector p11 = ClipCorner(fromClip, 1.0f, 1.0f, 0.0f);
	const Vector p01 = ClipCorner(fromClip, -1.0f, 1.0f, 0.0f);
	const Vector l = light.AsVec3();
	if (light.w != 0.0f)
	{
		const Vector d00 = NormalizedVector(p00 - l);
		const Vector d10 = NormalizedVector(p10 - l);
		const Vector d11 = NormalizedVector(p11 - l);
		const Vector d01 = NormalizedVector(p01 - l);
		const float solidAngle = SphericalTriangleArea(d00, d10, d11) + SphericalTriangleArea(d00, d11, d01);
		return solidAngle * light.w * scale;
	}
	const Vector n = (p10 - p00).Cross(p01 - p00);
	const float area = n.Length();
	if (area == 0.0f)
		return 0.0f;
	return (n / area).Dot(l) * area * scale;
}

// Ratio of squared distances from the light, measured at distance beyond the origin and at the
// origin itself. With w = 10000 and distance 100 it is 200*200 / 10000 = 4. Directional lights,
// with w = 0, get 1.
float LightDistanceCompensation(const Vector4D& lightPosition, float distance)
{
	const float w = lightPosition.w;
	if (!(w > 0.0f))
		return 1.0f;
	const float s = std::sqrt(w) + distance;
	return s * s / w;
}

// Positive anisotropy narrows the second extent, negative the first, down to a hundredth of the
// angle. With w zero the result stays a pair of tangents; otherwise it is scaled to 100 units past
// the origin. 90 degrees with w = 10000 gives 1 * (100 + 100) = 200 for both.
Vector2D ComputeLuminaireHalfExtents(float sizeDegrees, float anisotropy, float w)
{
	const float d = std::clamp(sizeDegrees, 1.0f, 90.0f);
	const float f = anisotropy > 0.0f ? d : std::max(0.01f, anisotropy + 1.0f) * d;
	const float h = anisotropy > 0.0f ? std::max(0.01f, 1.0f - anisotropy) * d : d;
	float first = std::tan(f * kDegToRad * 0.5f);
	float second = std::tan(h * kDegToRad * 0.5f);
	if (w > 0.0f)
	{
		const float k = std::sqrt(w) + 100.0f;
		first *= k;
		second *= k;
	}
	return Vector2D(first, second);
}

Vector BarnLightDefaultAngleFade()
{
	return Vector(1.0f, 0.0f, 0.0f);
}

Vector2D BarnLightDefaultDistanceFade()
{
	return Vector2D(1.0f, 0.0f);
}

float DiskArea(float a, float b)
{
	return a * 3.1415927f * b;
}

float RectangleArea(float a, float b)
{
	return a * 4.0f * b;
}

float SphereArea(float r)
{
	return r * r * 12.566371f;
}

float TubeArea(float r, float halfLength, bool endCaps)
{
	float area = r * 6.2831855f * 2.0f * halfLength;
	if (endCaps)
		area += r * r * 6.2831855f;
	return area;
}

float SquareFloat(float x)
{
	return x * x;
}

// Takes half extents along the light's local y and z. Corners are stored row by row, not around
// the rim, so 1 and 2 are diagonal neighbours. Flat shapes scale by pi over their area.
void BarnLight_t::SetQuadLuminaire(float a, float b)
{
	matrix3x4_t r;
	OrientationMatrix(*this, r);
	const Vector c = m_vLightPosition.AsVec3();
	m_nLuminaireType = LUMINAIRE_QUAD;
	m_Luminaire.m_Quad.m_Positions[0] = c + Matrix3x4RotateVector(r, Vector(0, -a, -b));
	m_Luminaire.m_Quad.m_Positions[1] = c + Matrix3x4RotateVector(r, Vector(0, -a, b));
	m_Luminaire.m_Quad.m_Positions[2] = c + Matrix3x4RotateVector(r, Vector(0, a, -b));
	m_Luminaire.m_Quad.m_Positions[3] = c + Matrix3x4RotateVector(r, Vector(0, a, b));
	m_Luminaire.m_Quad.m_vNormal = QuaternionForwardAxis(m_qOrientation);
	m_flLightColorToRadiance = 3.1415927f / (a * 4.0f * b);
	ApplyRadianceW(*this);
}

void BarnLight_t::SetDiskLuminaire(float a, float b)
{
	matrix3x4_t r;
	OrientationMatrix(*this, r);
	m_nLuminaireType = LUMINAIRE_DISK;
	m_Luminaire.m_Disk.m_vCenter = m_vLightPosition.AsVec3();
	m_Luminaire.m_Disk.m_ScaledTangents[0] = Matrix3x4RotateVector(r, Vector(0, a, 0));
	m_Luminaire.m_Disk.m_ScaledTangents[1] = Matrix3x4RotateVector(r, Vector(0, 0, b));
	m_Luminaire.m_Disk.m_vNormal = QuaternionForwardAxis(m_qOrientation);
	m_flLightColorToRadiance = 1.0f / (a * b);
	ApplyRadianceW(*this);
}

// 1/(r*r) equals 4pi over the sphere's surface, the same ratio the tube setter uses for its own
// area.
void BarnLight_t::SetSphereLuminaire(float r)
{
	m_nLuminaireType = LUMINAIRE_SPHERE;
	m_Luminaire.m_Sphere.m_vPosition = m_vLightPosition.AsVec3();
	m_Luminaire.m_Sphere.m_flRadius = r;
	m_flLightColorToRadiance = 1.0f / (r * r);
	ApplyRadianceW(*this);
}

void BarnLight_t::SetTubeLuminaire(float r, float l, bool endCaps)
{
	matrix3x4_t rot;
	OrientationMatrix(*this, rot);
	const Vector c = m_vLightPosition.AsVec3();
	m_nLuminaireType = endCaps ? LUMINAIRE_TUBE_WITH_END_CAPS : LUMINAIRE_TUBE;
	TubeLuminaire_t& tube = m_Luminaire.m_Tube;
	tube.m_Endpoints[0] = c + Matrix3x4RotateVector(rot, Vector(0, -l, 0));
	tube.m_Endpoints[1] = c + Matrix3x4RotateVector(rot, Vector(0, l, 0));
	tube.m_Tangents[0] = QuaternionForwardAxis(m_qOrientation);
	tube.m_Tangents[1] = QuaternionUpAxis(m_qOrientation);
	tube.m_flRadius = r;
	if (endCaps)
	{
		// Area of both flat caps. With r = 1 and l = 1 the caps have 2pi and the side 4pi, so the
		// percentage is stored as the fraction 1/3.
		const float o = r * r * 6.2831855f;
		tube.m_flEndcapAreaPercentage = o / ((l + l) * (r * 6.2831855f) + o);
		m_flLightColorToRadiance = 1.0f / (r * r * 0.5f + r * l);
	}
	else
	{
		tube.m_flEndcapAreaPercentage = 0.0f;
		m_flLightColorToRadiance = 1.0f / (r * l);
	}
	ApplyRadianceW(*this);
}

// The placement must be rigid: its inverse is taken on that basis, and w, radii and the radiance
// scale are carried over unchanged.
BarnLight_t BarnLight_t::TransformedBy(const matrix3x4_t& placement) const
{
	BarnLight_t out = *this;
	matrix3x4_t inverse;
	InvertRigidMatrix3x4(placement, inverse);
	VMatrix m, mInv;
	ExtendMatrix(placement, m);
	ExtendMatrix(inverse, mInv);
	MatrixMultiply(m_mToClipSpace, mInv, out.m_mToClipSpace);
	MatrixMultiply(m, m_mFromClipSpace, out.m_mFromClipSpace);
	out.m_vNearPlane = ComputeLightClipNearPlane(out.m_mFromClipSpace);

	const Vector lp = m_vLightPosition.AsVec3();
	// A direction must not pick up the translation. Moving by (10, 0, 0) turns a point (1, 0, 0)
	// into (11, 0, 0) but leaves a direction as it was.
	const Vector moved =
	    m_vLightPosition.w == 0.0f ? Matrix3x4RotateVector(placement, lp) : Matrix3x4TransformPoint(placement, lp);
	out.m_vLightPosition = Vector4D(moved.x, moved.y, moved.z, m_vLightPosition.w);

	auto point = [&placement](Vector& p) { p = Matrix3x4TransformPoint(placement, p); };
	auto direction = [&placement](Vector& d) { d = Matrix3x4RotateVector(placement, d); };
	switch (m_nLuminaireType)
	{
	case LUMINAIRE_QUAD:
		for (Vector& p : out.m_Luminaire.m_Quad.m_Positions)
			point(p);
		direction(out.m_Luminaire.m_Quad.m_vNormal);
		break;
	case LUMINAIRE_DISK:
		point(out.m_Luminaire.m_Disk.m_vCenter);
		direction(out.m_Luminaire.m_Disk.m_ScaledTangents[0]);
		direction(out.m_Luminaire.m_Disk.m_ScaledTangents[1]);
		direction(out.m_Luminaire.m_Disk.m_vNormal);
		break;
	case LUMINAIRE_SPHERE:
		point(out.m_Luminaire.m_Sphere.m_vPosition);
		break;
	case LUMINAIRE_TUBE:
	case LUMINAIRE_TUBE_WITH_END_CAPS:
		point(out.m_Luminaire.m_Tube.m_Endpoints[0]);
		point(out.m_Luminaire.m_Tube.m_Endpoints[1]);
		direction(out.m_Luminaire.m_Tube.m_Tangents[0]);
		direction(out.m_Luminaire.m_Tube.m_Tangents[1]);
		break;
	default:
		break;
	}

	matrix3x4_t rotation, combined;
	QuaternionOriginToMatrix(m_qOrientation, Vector(0, 0, 0), rotation);
	ConcatMatrices3x4(placement, rotation, combined);
	out.m_qOrientation = Matrix3x4ToQuaternion(combined);
	return out;
}

// Bits 0, 1 and 2 of i choose clip x, y and depth, so corner 5 is (1, -1, 1). Depth runs from 0 to
// 1, not from -1. The inverted starting box lets the first corner set both bounds.
void BarnLight_t::ComputeClipBounds(Vector& mins, Vector& maxs) const
{
	mins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	maxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (int i = 0; i < 8; ++i)
	{
		const Vector p =
		    ClipCorner(m_mFromClipSpace, (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f);
		for (int k = 0; k < 3; ++k)
		{
			mins[k] = std::min(mins[k], p[k]);
			maxs[k] = std::max(maxs[k], p[k]);
		}
	}
}

bool BarnLight_t::CoversWorld() const
{
	if (m_vLightPosition.w != 0.0f)
		return false;
	Vector mins, maxs;
	ComputeClipBounds(mins, maxs);
	// One float step inside the limits, so a bound that the matrix inverse rounded slightly
	// inwards still counts as reaching the edge.
	const float lo = std::nextafter(-262144.0f, 0.0f);
	const float hi = std::nextafter(262144.0f, 0.0f);
	for (int k = 0; k < 3; ++k)
	{
		if (!(mins[k] <= lo && maxs[k] >= lo && mins[k] <= hi && maxs[k] >= hi))
			return false;
	}
	return true;
}
