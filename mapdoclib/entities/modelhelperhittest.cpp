// CModelHelper: picking the model in the viewport.
#include <mapdoclib/entities/modelhelper.h>

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/hittestcontext.h>

namespace
{
// Whether the segment from start along delta passes within radius of center.
bool SegmentPassesWithin(const Vector& start, const Vector& delta, const Vector& center, float radius)
{
	const float lengthSq = delta.Dot(delta);
	// A zero-length ray would divide by zero; t is 0 then and start itself is tested.
	float t = lengthSq > 0.0f ? (center - start).Dot(delta) / lengthSq : 0.0f;
	// Clamping keeps the nearest point on the segment. For start (0,0,0), delta (10,0,0) and
	// center (14,3,0), t falls from 1.4 to 1, the gap is (4,3,0), and a radius of 5 just hits, as
	// 25 <= 25.
	t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
	const Vector nearest = start + delta * t;
	const Vector gap = center - nearest;
	return gap.Dot(gap) <= radius * radius;
}
} // namespace

void CModelHelper::HitTest(CHitTestContext* context)
{
	CMapNode* owner = Owner();
	if (!context || !owner || !m_pInstance || !IsVisible())
		return;
	Vector center;
	float radius = 0.0f;
	GetBoundingSphere(center, radius);
	// One ray near the bounding sphere is enough to go on; when all miss, the instance is not
	// asked.
	bool near = false;
	for (const SweptRay& ray : context->GetRays())
		near = near || SegmentPassesWithin(ray.m_Start, ray.m_Delta, center, radius);
	if (!near)
		return;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	m_pInstance->HitTest(*context, static_cast<IHitTestable*>(owner), identity, nullptr);
}
