/*
 * Builds arrays of barn light records for two sources, a cone or tube light given by angles and a
 * general light description. Both builders can be called with null records to learn the count,
 * after which the caller supplies an array of that size. Wide lights can be split into several
 * 90-degree faces that share colour and fades. Per record the order is defaults, clip matrix, then
 * the inverse and near plane derived from it; luminaires come last, since their setters read
 * position and orientation.
 */
#include <mathlib/barnlight.h>

#include <mathlib/angles.h>
#include <mathlib/lightdescription.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kThreeQuarterPi = 2.3561945f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kInnerRadius = 0.99999988f;

void SetRows(VMatrix& m, const float rows[4][4])
{
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			m.m[r][c] = rows[r][c];
}

// Call this after the last change to m_mToClipSpace; the inverse and near plane are snapshots and
// do not follow later edits.
void FinishVolume(BarnLight_t& light)
{
	MatrixInverseGeneral(light.m_mToClipSpace, light.m_mFromClipSpace);
	light.m_vNearPlane = ComputeLightClipNearPlane(light.m_mFromClipSpace);
}

// Factor x + y d that is 1 at distance j and 0 at max(far, the float above j).
Vector2D LinearFade(float j, float far)
{
	// Keeps e strictly above j, so neither division hits zero when the fade has no length. For j =
	// 75 and far = 100 the result is (4, -0.04): 4 - 3 = 1 at 75 and 4 - 4 = 0 at 100.
	const float e = std::max(far, std::nextafter(j, FLT_MAX));
	return Vector2D(e / (e - j), 1.0f / (j - e));
}

// Perspective volume along forward with side axes right (clip x) and up (clip y), apex at the origin.
void PerspectiveVolume(VMatrix& m, const Vector& forward, const Vector& right, const Vector& up, float fovDegrees,
                       float zNear, float zFar)
{
	// The angle is the full opening, hence the half. Clip w is the forward distance and depth is 0
	// at zNear and 1 at zFar: with 10 and 110 the factor is 1.1, and 1.1 * 100 / 110 = 1 at the
	// far end. zNear must differ from zero, or the last two rows become parallel and the matrix
	// has no inverse.
	const float t = std::tan(fovDegrees * kDegToRad * 0.5f);
	const float depth = zFar / (zFar - zNear);
	const float rows[4][4] = {
	    {right.x / t, right.y / t, right.z / t, 0.0f},
	    {up.x / t, up.y / t, up.z / t, 0.0f},
	    {forward.x * depth, forward.y * depth, forward.z * depth, -zNear * depth},
	    {forward.x, forward.y, forward.z, 0.0f},
	};
	SetRows(m, rows);
}

// Box of the given width and height across, from depth d0 to d1 along forward.
void OrthographicVolume(VMatrix& m, const Vector& forward, const Vector& right, const Vector& up, float width,
                        float height, float d0, float d1)
{
	// d0 may be negative to start behind the light. From -100 to 100, the origin lands at depth
	// 0.5.
	const float sx = 2.0f / width, sy = 2.0f / height, sz = 1.0f / (d1 - d0);
	const float rows[4][4] = {
	    {right.x * sx, right.y * sx, right.z * sx, 0.0f},
	    {up.x * sy, up.y * sy, up.z * sy, 0.0f},
	    {forward.x * sz, forward.y * sz, forward.z * sz, -d0 * sz},
	    {0.0f, 0.0f, 0.0f, 1.0f},
	};
	SetRows(m, rows);
}

// View axes of a light looking along direction with an up hint: forward, left and up (camera axes).
void ViewAxes(const Vector& direction, const Vector& upHint, Vector& forward, Vector& left, Vector& up)
{
	forward = NormalizedVector(direction);
	left = upHint.Cross(forward);
	// A zero length means the hint is parallel to the view direction or is itself zero, so some
	// perpendicular axis is picked instead.
	if (NormalizeVectorInPlace(left) == 0.0f)
	{
		Vector a, b;
		PerpendicularVectors(forward, a, b);
		left = a;
	}
	up = forward.Cross(left);
}

// Resets the whole record, so it must run before the volume, position and fades are filled in.
void BaseDescriptionRecord(BarnLight_t& r, const Vector& color, int32 cookie)
{
	r = BarnLight_t{};
	r.m_vColor = color;
	r.m_nCookie = cookie;
	r.m_vInnerRadius = Vector2D(kInnerRadius, kInnerRadius);
	r.m_qOrientation = Quaternion();
	r.m_vAngleFade = BarnLightDefaultAngleFade();
	r.m_vDistanceFade = BarnLightDefaultDistanceFade();
}
} // namespace

// Angles are measured from the +x axis, so an outer angle of 180 is a full sphere. Returns the
// number of records, at most 6; without split it is 1.
int BuildConeLightRecords(BarnLight_t* records, const Vector& color, bool split, float range, float outerAngle,
                          float innerAngle, float tubeHalfLength, float skirt, float nearDistance)
{
	const float outerClamped = std::clamp(outerAngle, 1.0f, 180.0f);
	const float theta = outerClamped * kDegToRad;
	const float s = std::max(std::sin(theta), 0.0f);
	const float co = std::cos(theta);
	// Sideways reach of the volume. With range 100 and outer angle 30 it is 50; a tube half length
	// of 20 makes it 20 + 80 * 0.5 = 60.
	const float side = theta < kHalfPi ? tubeHalfLength + std::max(range - tubeHalfLength, 0.0f) * s : range;
	float phi = theta;
	if (theta > kHalfPi)
		phi = std::atan2(s * 0.70710677f, co);
	const float back = phi > kHalfPi ? std::cos(kPi - phi) * range : 0.0f;
	// A tube reaches sideways at its own position, so the side faces are needed even for a narrow
	// cone.
	if (tubeHalfLength > 0.0f)
		phi = std::max(phi, kHalfPi);

	int count = 1;
	// The front face covers up to 45 degrees, the four side faces up to 135, and a back face takes
	// the rest.
	if (split)
		count = phi <= kQuarterPi ? 1 : phi <= kThreeQuarterPi ? 5 : 6;
	if (!records)
		return count;

	BarnLight_t& base = records[0];
	base = BarnLight_t{};
	base.m_vColor = color;
	base.m_bSphericalCookie = true;
	base.m_nCookie = -1;
	base.m_vInnerRadius = Vector2D(kInnerRadius, kInnerRadius);
	base.m_vSkirt = Vector2D(0.0f, 0.0f);
	base.m_vDistanceFade = LinearFade((1.0f - skirt) * range, range);
	base.m_qOrientation = Quaternion();
	base.m_vLightPosition = Vector4D(0.0f, 0.0f, 0.0f, 1.0f);
	base.m_bLightInsideFrustum = false;
	if (innerAngle >= 180.0f)
	{
		base.m_vAngleFade = Vector(1.0f, 0.0f, tubeHalfLength);
	}
	else
	{
		const float ci = innerAngle <= 0.0f ? 1.0f : std::cos(innerAngle * kDegToRad);
		const float coEdge = outerClamped >= 180.0f ? -1.0f : co;
		// Holding m strictly below ci keeps the divisor nonzero when both angles meet. The pair
		// makes x - y*c equal 1 at cosine ci and 0 at cosine m: inner 0 and outer 60 give (-1,
		// -2), so 1 at c = 1 and 0 at c = 0.5.
		const float m = std::min(coEdge, std::nextafter(ci, -FLT_MAX));
		base.m_vAngleFade = Vector(m / (m - ci), 1.0f / (m - ci), tubeHalfLength);
	}

	if (!split)
	{
		// One box around the whole light, from -back to range along x, so the light lies within it
		// and the inside flag is set below.
		const float rows[4][4] = {
		    {0.0f, 0.0f, 1.0f / side, 0.0f},
		    {0.0f, 1.0f / side, 0.0f, 0.0f},
		    {1.0f / (back + range), 0.0f, 0.0f, back / (back + range)},
		    {0.0f, 0.0f, 0.0f, 1.0f},
		};
		SetRows(base.m_mToClipSpace, rows);
		FinishVolume(base);
		base.m_bLightInsideFrustum = true;
		return 1;
	}

	// Copies must follow the filling of base; after this the records differ just in their volumes.
	for (int i = 1; i < count; ++i)
		records[i] = base;

	const float n = nearDistance;
	// View rows of the six faces: +x, -z, +z, +y, -y, -x.
	const float views[6][3][4] = {
	    {{1, 0, 0, -n}, {0, 1, 0, 0}, {0, 0, 1, 0}},  {{0, 0, -1, -n}, {0, 1, 0, 0}, {1, 0, 0, 0}},
	    {{0, 0, 1, -n}, {0, 1, 0, 0}, {-1, 0, 0, 0}}, {{0, 1, 0, -n}, {-1, 0, 0, 0}, {0, 0, 1, 0}},
	    {{0, -1, 0, -n}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {{-1, 0, 0, -n}, {0, -1, 0, 0}, {0, 0, 1, 0}},
	};
	// Cuts from the side faces the part behind the cone while their front edge stays in place. At
	// phi = 90 degrees crop is 2, and with the offset of 1 - crop or crop - 1 the front half of
	// the face is stretched over the full clip range.
	float crop = 1.0f;
	if (phi >= kThreeQuarterPi)
		crop = 1.0f;
	else if (phi > kHalfPi)
		crop = 1.0f / (std::tan(phi - kHalfPi) * 0.5f + 0.5f);
	else if (phi > kQuarterPi)
		crop = 1.0f / (0.5f - std::tan(kHalfPi - phi) * 0.5f);
	// Narrows the front face to the cone when it is the sole face; phi = 30 degrees scales by
	// about 1.73.
	const float frontScale = phi <= kQuarterPi ? 1.0f / std::tan(phi) : 1.0f;

	for (int face = 0; face < count; ++face)
	{
		BarnLight_t& r = records[face];
		VMatrix view;
		SetIdentityVMatrix(view);
		for (int row = 0; row < 3; ++row)
			for (int c = 0; c < 4; ++c)
				view.m[row][c] = views[face][row][c];
		const float far = face == 0 ? range : face == 5 ? back : side;
		// Half extent n at distance n gives a 90-degree face, and 1/n puts the apex n behind the
		// near plane, back at the light. The length is far - n because the view rows have already
		// moved the origin to the near plane.
		const VMatrix projection = BuildBarnLightToClipMatrix(Vector(n, n, 1.0f / n), far - n, Vector2D(0.0f, 0.0f));

		VMatrix cropM;
		SetIdentityVMatrix(cropM);
		switch (face)
		{
		case 0:
			cropM.m[0][0] = frontScale;
			cropM.m[1][1] = frontScale;
			break;
		case 1:
			cropM.m[1][1] = crop;
			cropM.m[1][3] = 1.0f - crop;
			break;
		case 2:
			cropM.m[1][1] = crop;
			cropM.m[1][3] = crop - 1.0f;
			break;
		case 3:
			cropM.m[0][0] = crop;
			cropM.m[0][3] = 1.0f - crop;
			break;
		case 4:
			cropM.m[0][0] = crop;
			cropM.m[0][3] = crop - 1.0f;
			break;
		default:
			break;
		}
		// Clip w is the fourth row; the crop mixes it into x or y.
		VMatrix projected;
		MatrixMultiply(projection, view, projected);
		MatrixMultiply(cropM, projected, r.m_mToClipSpace);
	}
	for (int face = 0; face < count; ++face)
		FinishVolume(records[face]);
	return count;
}

// Volumes are built around the local origin but already hold the light's direction, so placements
// carry a translation without rotation. An unsupported type returns 0 and writes nothing;
// placements may be null.
int BuildLightRecordsFromDescription(BarnLight_t* records, matrix3x4_t* placements, const LightDescription_t& light,
                                     bool split, float attenuationDistanceFactor)
{
	int count = 0;
	switch (light.m_Type)
	{
	case LIGHT_TYPE_POINT:
		count = split ? 6 : 1;
		break;
	case LIGHT_TYPE_DIRECTIONAL:
	case LIGHT_TYPE_SPOT:
	case LIGHT_TYPE_ORTHOGRAPHIC:
		count = 1;
		break;
	default:
		return 0;
	}
	if (!records)
		return count;

	const float dist = light.m_flAttenuationRange > 0.0f ? light.m_flAttenuationRange : light.m_Range;
	// Distance at which the brightness is matched; zero, negative or NaN falls back to 100.
	float e = dist * attenuationDistanceFactor;
	if (!(e > 0.0f))
		e = 100.0f;
	// Makes an inverse-square light k/(d*d) equal the description's own attenuation at distance e.
	// With constant attenuation 1 and e = 100, k is 10000, which gives 1 at 100; with pure
	// quadratic attenuation 1, k is 1.
	const float k = e * e / (e * e * light.m_Attenuation2 + e * light.m_Attenuation1 + light.m_Attenuation0);
	const bool attenuated = light.m_Type == LIGHT_TYPE_POINT || light.m_Type == LIGHT_TYPE_SPOT;
	const Vector color = attenuated ? light.m_Color * k : light.m_Color;
	// Fades over the last quarter of the range, for example from 75 to 100.
	const Vector2D fade =
	    attenuated ? LinearFade(light.m_Range - light.m_Range * 0.25f, light.m_Range) : BarnLightDefaultDistanceFade();
	const float zNear = light.m_flNearDistance;
	const float sphere = light.m_flSourceSize;

	switch (light.m_Type)
	{
	case LIGHT_TYPE_POINT:
		if (split)
		{
			// Face order differs from that of BuildConeLightRecords, so an index does not carry
			// over between the two.
			const Vector axes[6] = {Vector(1, 0, 0),  Vector(0, 1, 0),  Vector(0, 0, 1),
			                        Vector(-1, 0, 0), Vector(0, -1, 0), Vector(0, 0, -1)};
			for (int i = 0; i < 6; ++i)
			{
				BarnLight_t& r = records[i];
				BaseDescriptionRecord(r, color, -1);
				Vector a, b;
				PerpendicularVectors(axes[i], a, b);
				PerspectiveVolume(r.m_mToClipSpace, axes[i], a, b, 90.0f, zNear, dist);
				r.m_vLightPosition = Vector4D(0.0f, 0.0f, 0.0f, zNear * zNear);
				r.m_vDistanceFade = fade;
				FinishVolume(r);
			}
		}
		else
		{
			BarnLight_t& r = records[0];
			BaseDescriptionRecord(r, color, -1);
			OrthographicVolume(r.m_mToClipSpace, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), 2.0f * dist,
			                   2.0f * dist, -dist, dist);
			r.m_vLightPosition = Vector4D(0.0f, 0.0f, 0.0f, 1.0f);
			r.m_bLightInsideFrustum = true;
			r.m_vDistanceFade = fade;
			FinishVolume(r);
		}
		break;
	case LIGHT_TYPE_DIRECTIONAL:
	{
		BarnLight_t& r = records[0];
		BaseDescriptionRecord(r, color, light.m_nCookie);
		const Vector forward = NormalizedVector(light.m_vDirection);
		Vector a, b;
		PerpendicularVectors(forward, a, b);
		// Spans 262144 units to each side and along the direction, the limits CoversWorld tests
		// against.
		OrthographicVolume(r.m_mToClipSpace, forward, a, b, 524288.0f, 524288.0f, -262144.0f, 262144.0f);
		r.m_vLightPosition = Vector4D(light.m_vDirection.x, light.m_vDirection.y, light.m_vDirection.z, 0.0f);
		r.m_qOrientation = AnglesToQuaternion(VectorToAngles(-light.m_vDirection));
		FinishVolume(r);
		break;
	}
	case LIGHT_TYPE_SPOT:
	{
		BarnLight_t& r = records[0];
		BaseDescriptionRecord(r, color, light.m_nCookie);
		Vector forward, left, up;
		ViewAxes(light.m_vDirection, light.m_vUp, forward, left, up);
		// The cone angle is measured from the axis, so it is doubled for the full opening. Clip x
		// runs to the right, hence the negated left axis.
		PerspectiveVolume(r.m_mToClipSpace, forward, -left, up, 2.0f * light.m_OuterConeAngle, zNear, dist);
		MatrixInverseGeneral(r.m_mToClipSpace, r.m_mFromClipSpace);
		r.m_flShape = 1.0f;
		r.m_vLightPosition = Vector4D(0.0f, 0.0f, 0.0f, zNear * zNear);
		// Inner edge as a fraction of the outer one on a flat cross-section, so tangents are
		// compared, not angles: 30 within 45 degrees gives about 0.577.
		const float t = std::tan(light.m_InnerConeAngle * kDegToRad) / std::tan(light.m_OuterConeAngle * kDegToRad);
		r.m_vInnerRadius = Vector2D(t, t);
		r.m_qOrientation = AxesToQuaternion(forward, left, up);
		r.m_vDistanceFade = fade;
		break;
	}
	case LIGHT_TYPE_ORTHOGRAPHIC:
	{
		BarnLight_t& r = records[0];
		BaseDescriptionRecord(r, color, light.m_nCookie);
		Vector forward, left, up;
		ViewAxes(light.m_vDirection, light.m_vUp, forward, left, up);
		OrthographicVolume(r.m_mToClipSpace, forward, -left, up, light.m_flRectWidth, light.m_flRectHeight, 0.0f, dist);
		r.m_vLightPosition = Vector4D(-light.m_vDirection.x, -light.m_vDirection.y, -light.m_vDirection.z, 0.0f);
		r.m_qOrientation = AxesToQuaternion(forward, left, up);
		FinishVolume(r);
		break;
	}
	default:
		break;
	}

	for (int i = 0; i < count; ++i)
	{
		// Runs after the switch because the setters read position and orientation and replace the
		// radiance scale. A source size of zero keeps the record's default luminaire.
		if (sphere > 0.0f)
		{
			if (light.m_Type == LIGHT_TYPE_POINT)
				records[i].SetSphereLuminaire(sphere);
			else
				records[i].SetDiskLuminaire(sphere, sphere);
		}
		if (placements)
		{
			SetIdentityMatrix3x4(placements[i]);
			placements[i].SetColumn(3, light.m_vOrigin);
		}
	}
	return count;
}
