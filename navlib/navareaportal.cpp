// The shared segment of two connected areas: across a link from the link registry, otherwise the part of this area's
// edge that the other area's edge covers, in the xy-plane or, for plane-projected areas, in their mean plane.
#include <navlib/navarea.h>

#include <navlib/navarealinks.h>

#include <mathlib/transform.h>
#include <mathlib/vectorbasis.h>

#include <cmath>

namespace
{
// Finds the segment through which one area leads to another. For the link edge it takes the stored
// ends from the link registry and transforms them by an area's frame. For other edges it projects
// both edges, clamps the other edge's ends to this one and returns the overlap. That result lies
// on this area's edge, so calling it from the other side can give different points.
constexpr int kLinkEdge = 8;
constexpr int kAlternateEdge = 7;
constexpr float kMinSegmentLength = 1.1920929e-7f; // 2^-23

// The area's local frame: origin at its centre, z its normal, x its edge-0 normal made perpendicular to the normal.
CTransform AreaFrame(const CNavArea& area)
{
	const Vector n = area.GetNormal();
	Vector x = area.GetEdgeNormal(0);
	// Takes out the part of x along n: with n (0,0,1), x (0.8,0,0.6) becomes (0.8,0,0) and then
	// (1,0,0).
	x -= n * DotProduct(x, n);
	NormalizeVectorInPlace(x);
	const Vector y = CrossProduct(n, x);
	CTransform frame;
	TransformFromAxesAndOrigin(frame, x, y, n, area.GetCenter());
	return frame;
}
} // namespace

void CNavArea::ComputePortal(const CNavArea* pOther, int edge, int otherEdge, Portal_t& out) const
{
	out = Portal_t();
	if (!pOther)
		return;
	if (edge == kLinkEdge)
	{
		const CNavAreaLinkRegistry& links = CNavAreaLinkRegistry::Get();
		const CNavArea* pFirst = this;
		const CNavArea* pSecond = pOther;
		const NavAreaLinkRecord_t* pRecord = links.FindRecord(this, pOther);
		// Links are directed, so the reverse pair is tried too. pFirst stays the record's source,
		// whose flag tells which area's frame the ends are stored in.
		if (!pRecord)
		{
			pRecord = links.FindRecord(pOther, this);
			pFirst = pOther;
			pSecond = this;
		}
		if (!pRecord)
		{
			out.m_vLeft = pOther->GetCenter();
			out.m_vRight = pOther->GetCenter();
			return;
		}
		const CNavArea& frameArea = pFirst->HasFlags(FLAG_LINK_OTHER_FRAME) ? *pSecond : *pFirst;
		const CTransform frame = AreaFrame(frameArea);
		out.m_vLeft = frame.TransformPoint(pRecord->m_vLocalStart);
		out.m_vRight = frame.TransformPoint(pRecord->m_vLocalEnd);
		out.m_flWidth = (out.m_vLeft - out.m_vRight).Length();
		return;
	}
	// This number is handled as edge 0 facing the other area's edge 2.
	if (edge == kAlternateEdge)
	{
		edge = 0;
		otherEdge = 2;
	}
	Vector mine[MAX_EDGES], theirs[MAX_EDGES];
	const int n = GetCorners(mine);
	const int m = pOther->GetCorners(theirs);
	const Vector a = edge >= 0 && edge < n ? mine[edge] : Vector();
	// The modulo closes the outline: edge 3 of a quad runs from corner 3 to corner 0.
	const Vector b = edge >= 0 && edge < n ? mine[(edge + 1) % n] : Vector();
	const Vector p = otherEdge >= 0 && otherEdge < m ? theirs[otherEdge] : Vector();
	const Vector q = otherEdge >= 0 && otherEdge < m ? theirs[(otherEdge + 1) % m] : Vector();

	const bool bPlane = ((m_nAttributes | pOther->GetAttributes()) & ATTR_PLANE_PORTALS) != 0;
	Vector planeNormal(0.0f, 0.0f, 1.0f);
	bool bUsePlane = false;
	if (bPlane)
	{
		Vector mean = (m_vNormal + pOther->GetNormal()) * 0.5f;
		// Opposite normals cancel to zero length, and the vertical axis is used instead.
		if (NormalizeVectorInPlace(mean) == 0.0f)
			mean = Vector(0.0f, 0.0f, 1.0f);
		planeNormal = mean;
		bUsePlane = !(mean == Vector(0.0f, 0.0f, 1.0f));
	}
	auto project = [&](const Vector& v) {
		if (bUsePlane)
			return v - planeNormal * DotProduct(v, planeNormal);
		return Vector(v.x, v.y, 0.0f);
	};
	const Vector dir3 = project(b - a);
	const float length = dir3.Length();
	float t = 0.0f, u = 0.0f;
	// A shorter edge would mean dividing by almost zero; t and u stay 0 and both ends fall on
	// corner a.
	if (length >= kMinSegmentLength)
	{
		const Vector dir = dir3 * (1.0f / length);
		auto param = [&](const Vector& point) {
			float s = DotProduct(project(point - a), dir);
			// On an edge of length 10, ends at 6 and -2 give 0.6 and 0, which are then swapped.
			// Ends that both lie beyond the same corner clamp together, so the width is 0.
			s = s < 0.0f ? 0.0f : s > length ? length : s;
			return s / length;
		};
		t = param(p);
		u = param(q);
		if (u < t)
		{
			const float swap = t;
			t = u;
			u = swap;
		}
	}
	// The unprojected corners are interpolated, so the result keeps the edge's real height.
	out.m_vLeft = a + (b - a) * u;
	out.m_vRight = a + (b - a) * t;
	const Vector d = out.m_vLeft - out.m_vRight;
	out.m_flWidth = bPlane ? d.Length() : std::sqrt(d.x * d.x + d.y * d.y);
}
