// The imported probe node: its baked data, the switches its box sets on it, the visibility rules of its kind, and its
// drawing and picking.
#include <mapdoclib/bake/calderaudioimportedprobe.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/bake/calderaudiodrawing.h>
#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/intersection.h>
#include <mathlib/viewcamera.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolrendercontext.h>

#include <cstring>

IMPLEMENT_ELEMENT_FACTORY_LIST(CCalderAudioImportedProbeNode, CCalderAudioImportedProbeNode, CMapNode, 0)

const CMapClassInfo& CCalderAudioImportedProbeNode::GetClassInfo()
{
	static CMapClassInfo s_Info("CCalderAudioImportedProbeNode", "CMapNode",
		&CreateMapNodeOfType<CCalderAudioImportedProbeNode>);
	return s_Info;
}

// Hands over the function, not its result, so the class record is built when GetClassInfo is first
// called.
static CMapClassRegistration s_CalderAudioImportedProbeRegistration(&CCalderAudioImportedProbeNode::GetClassInfo);

bool CCalderAudioImportedProbeNode::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CCalderAudioImportedProbeNode") == 0;
}

void CCalderAudioImportedProbeNode::OnConstruction()
{
	CMapNode::OnConstruction();
	// The shown type and the probe's own type start equal, so a new probe passes the type test in
	// PassesVisibilityFilter until its box or its data changes one of them.
	m_nDisplayedProbeType = CALDERAUDIO_PROBE_REVERB;
	m_bRenderProbeRadius = false;
	m_bRenderClusteredProbesOnly = false;
	m_bIsSource = false;
	m_nProbeType = CALDERAUDIO_PROBE_REVERB;
	m_nProbeIndex = -1;
	// A negative index stands for no cluster and no movable reverb. The attribute callbacks hide
	// both fields on that test.
	m_nClusterIndex = -1;
	m_nMovableReverbIndex = -1;
	m_flProbeRadius = 3.0f;
	m_reverbTimes = CCalderAudioBandValues();
	m_pathingCoeffs = CCalderAudioAmbisonicValues();
	// Has to follow the assignment above, which replaces the whole record.
	m_pathingCoeffs.m_flOrder0 = 1.0f;
	m_pathingEQ = CCalderAudioBandValues();
	m_flPathingDistanceRatio = 1.0f;
	m_vPathingDirection = Vector(1.0f, 0.0f, 0.0f);
	m_flDisplayRadius = 12.0f;
	SetTransformLocked(true);
}

void CCalderAudioImportedProbeNode::PostLoadFromFile()
{
	CMapNode::PostLoadFromFile();
	// The lock is set again here so that it holds after a load, whatever state the loaded data
	// left.
	SetTransformLocked(true);
}

bool CCalderAudioImportedProbeNode::PassesVisibilityFilter(uint32 flags) const
{
	if (m_nProbeType != m_nDisplayedProbeType)
		return false;
	// An equality test, not a one-way filter: with the switch off clustered probes are hidden, and
	// with it on the unclustered ones are.
	if (IsClustered() != m_bRenderClusteredProbesOnly)
		return false;
	return CMapNode::PassesVisibilityFilter(flags);
}

void CCalderAudioImportedProbeNode::SetIsSource(bool isSource)
{
	m_bIsSource = isSource;
	MarkRenderDirty(1);
}

// The displayed type and the clustered switch feed PassesVisibilityFilter, so their setters also
// put the node on the document's notify list. The source and radius setters change only the
// drawing and just mark it dirty. A probe with no document skips the notification.
void CCalderAudioImportedProbeNode::SetDisplayedProbeType(int32 type)
{
	m_nDisplayedProbeType = type;
	if (CMapDoc* doc = GetMapDoc())
		doc->AddNodeToNotifyList(this);
	MarkRenderDirty(1);
}

void CCalderAudioImportedProbeNode::SetRenderClusteredProbesOnly(bool clusteredOnly)
{
	m_bRenderClusteredProbesOnly = clusteredOnly;
	if (CMapDoc* doc = GetMapDoc())
		doc->AddNodeToNotifyList(this);
	MarkRenderDirty(1);
}

void CCalderAudioImportedProbeNode::SetRenderProbeRadius(bool render)
{
	m_bRenderProbeRadius = render;
	MarkRenderDirty(1);
}

CCalderAudioImportedProbeBoxNode* CCalderAudioImportedProbeNode::GetParentBox() const
{
	CMapNode* parent = GetParent();
	// The class check is what makes the static_cast valid. A probe outside a box gives null, which
	// callers have to test for.
	return parent && parent->IsKindOfMapClass("CCalderAudioImportedProbeBoxNode")
		? static_cast<CCalderAudioImportedProbeBoxNode*>(parent)
		: nullptr;
}

bool CCalderAudioImportedProbeNode::IsSelectedAlone() const
{
	const CMapNode* parent = GetParent();
	// Alone means without its parent, not without siblings: two probes selected under an
	// unselected box both count. A probe with no parent never does.
	return IsSelected() && parent && !parent->IsSelected();
}

void CCalderAudioImportedProbeNode::GetDrawInput(CalderAudioProbeDrawInput_t* out) const
{
	out->m_vCentre = GetOrigin();
	out->m_nProbeType = m_nProbeType;
	out->m_bSelected = IsSelected();
	out->m_bSelectedAlone = IsSelectedAlone();
	out->m_bRenderProbeRadius = m_bRenderProbeRadius;
	out->m_bIsSource = m_bIsSource;
	out->m_flProbeRadius = m_flProbeRadius;
	out->m_flDisplayRadius = m_flDisplayRadius;
	out->m_vPathingDirection = m_vPathingDirection;
	out->m_flOcclusionValue = m_flOcclusionValue;
	out->m_flInOutThreshold = m_flInOutThreshold;
	out->m_flDimensionsInOutValue = m_flDimensionsInOutValue;
	out->m_flDimensionsSizeValue = m_flDimensionsSizeValue;
	// The four lists are passed by pointer to this node's own members, so the input must be used
	// before the node or its lists change. Render does so within one call.
	out->m_pOutsideDistances = &m_OutsideDistances;
	out->m_pOutsideDirections = &m_OutsideDirections;
	out->m_pInsideDistances = &m_InsideDistances;
	out->m_pInsideDirections = &m_InsideDirections;
}

namespace
{
// Spheres of the probe drawing.
constexpr int kSphereRings = 6;
constexpr int kSphereSegments = 6;
// Screen picks sort before every hit along the ray.
constexpr float kScreenPickDepth = -5000.0f;

// A world point in pixels of the camera's viewport (x to the right, y down from the top).
Vector2D ToPixels(const CViewCamera& camera, const Vector& point)
{
	// The conversion below takes the camera's result as -1 to 1 on both axes with y pointing up.
	// In a viewport of 800 by 600, (0.5, 0.5) becomes pixel (600, 150).
	float x = 0.0f, y = 0.0f;
	camera.WorldToScreen(point, x, y);
	return Vector2D((x + 1.0f) * 0.5f * float(camera.m_nViewportWidth),
		(1.0f - y) * 0.5f * float(camera.m_nViewportHeight));
}

// The query point of a screen query: pixel x in the low 32 bits, pixel y in the high 32 bits, both signed.
Vector2D QueryPointPixels(uint64 queryPoint)
{
	// Each half goes through uint32 to int32 to get its sign back: 0x00000014FFFFFFFF is x = -1, y
	// = 20, a point just left of the viewport.
	const int32 x = int32(uint32(queryPoint & 0xFFFFFFFFu));
	const int32 y = int32(uint32(queryPoint >> 32));
	return Vector2D(float(x), float(y));
}
} // namespace

void CCalderAudioImportedProbeNode::Render(CToolRenderContext* context)
{
	CMapNode::Render(context);
	if (!context)
		return;
	// The drawing is worked out afresh from the current fields on each call, so setters need only
	// mark the node dirty.
	CalderAudioProbeDrawInput_t input;
	GetDrawInput(&input);
	CalderAudioProbeDrawing_t drawing;
	ComputeCalderAudioProbeDrawing(input, &drawing);
	if (drawing.m_bSizeSphere)
		context->DrawWireSphere(drawing.m_vCentre, drawing.m_flSizeSphereRadius, kSphereRings, kSphereSegments,
			drawing.m_SizeSphereColor);
	for (const CalderAudioProbeLine_t& line : drawing.m_Lines)
	{
		context->DrawLineColored(line.m_vStart, line.m_vEnd, line.m_Color);
		// Only the dimension lines carry a label. The pathing direction line sets no text.
		if (!line.m_Text.IsEmpty())
			context->DrawScreenText(line.m_Text.Get(), Vector2D(line.m_flTextX, line.m_flTextY), line.m_TextColor);
	}
	context->DrawWireSphere(drawing.m_vCentre, drawing.m_flSphereRadius, kSphereRings, kSphereSegments,
		drawing.m_SphereColor);
}

void CCalderAudioImportedProbeNode::HitTest(CHitTestContext* context)
{
	CMapNode::HitTest(context);
	// Applies the type filter again, so a probe of another type cannot be picked. The ray count is
	// checked because ray 0 is read below for both kinds of pick.
	if (!context || !IsVisible() || m_nProbeType != m_nDisplayedProbeType || context->GetRayCount() < 1)
		return;
	const Vector centre = GetOrigin();
	const SweptRay& ray = context->GetRay(0);
	// The camera is asked for only when the context has a view. Without one the pick falls through
	// to the ray test.
	const CViewCamera* camera = context->GetView() ? context->GetCamera() : nullptr;
	if (context->IsScreenQuery() && camera && camera->m_flFOV == CViewCamera::kOrthographicFOV)
	{
		const Vector rim = centre - Vector(camera->m_vForward.x, camera->m_vForward.y, camera->m_vForward.z) *
			m_flDisplayRadius;
		if (IsCalderAudioProbeScreenHit(QueryPointPixels(context->GetQueryPoint()), ToPixels(*camera, centre),
				ToPixels(*camera, rim)))
		{
			// The direction from the ray's start to the centre carries the distance (its length before
			// normalising), kept as float bits in the second extra word.
			const Vector toCentre = centre - ray.m_Start;
			const float distance = toCentre.Length();
			// Copies the bit pattern without breaking aliasing rules; 12.0 is stored as
			// 0x41400000. Whoever reads the hit has to copy the bits back into a float, not
			// convert the integer.
			uint32 bits = 0;
			std::memcpy(&bits, &distance, sizeof(bits));
			context->AddHit(kScreenPickDepth, this, 0, centre, toCentre, 0, nullptr, bits);
		}
		// An orthographic screen query ends here even on a miss. It does not fall back to the ray
		// test.
		return;
	}
	float enter = 0.0f, exit = 0.0f;
	// The entry value is a fraction of the ray's delta: 0.25 on a delta 400 long puts the hit 100
	// units from the start. The display radius is used even when the larger influence sphere is
	// being drawn, so picking does not change with that switch.
	if (IntersectSegmentWithSphere(ray.m_Start, ray.m_Delta, centre, m_flDisplayRadius, enter, exit))
		context->AddHit(enter, this, 0, ray.m_Start + ray.m_Delta * enter, ray.m_Delta, 0, nullptr, 0);
}
