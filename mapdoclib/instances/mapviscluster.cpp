// Vis clusters and the vis data node that holds them: identity, the cluster table kept in step with the children,
// the highlight that follows selection, colours, drawing and picking.
#include <mapdoclib/instances/mapviscluster.h>

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mathlib/boxqueries.h>
#include <plinth0/murmurhash.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolrendercontext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Draws and picks vis clusters, which are children of a vis data node that maps cluster indices to
// element handles. A cluster stores what it sees as bits and turns them into clusters through its
// parent's table. Selecting a cluster updates the parent's list of highlighted indices, which
// marks all of them for redrawing, and each then picks its colours from its own selection, that
// list and its visible clusters. The table has to be sized and a cluster's index set before the
// cluster is added, since only an index within the table is entered.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapVisCluster, CMapVisCluster, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapVisData, CMapVisData, CMapNode, 0)

namespace
{
constexpr uint32 kClusterColorSeed = 0x3501A674u;
constexpr int32 kDefaultOpacity = 32;
constexpr int32 kFillRenderMode = 19;
constexpr int32 kSegmentRenderMode = 4;
constexpr int32 kSegmentLayer = 11;
constexpr float kOutlineThickness = 2.0f;

// A 10-bit channel value spread over 51..204; single precision like the drawing code that consumes it.
uint8 SpreadChannel(uint32 bits)
{
	// 0 gives 51, 512 gives 127 and 1023 gives 204, so no channel becomes very dark or fully
	// bright.
	const float x = float(bits & 0x3FFu);
	return uint8(int(((x / 1023.0f) * 0.6f + 0.2f) * 255.0f));
}

// The class name check is what justifies the static_cast; null and other nodes give null.
CMapVisCluster* AsVisCluster(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapVisCluster") ? static_cast<CMapVisCluster*>(node) : nullptr;
}

// Takes three corners for triangles or two for lines; corners has room for no more than three.
// Seven indices at three per triangle draw two triangles, and the leftover index is ignored.
void DrawGeometry(CToolRenderContext* context, int32 renderMode, const VisClusterGeometry_t& geometry,
	int32 cornersPerPrimitive, Color color)
{
	const CUtlVector<Vector>& vertices = geometry.m_Vertices;
	const CUtlVector<uint32>& indices = geometry.m_Indices;
	for (int i = 0; i + cornersPerPrimitive <= indices.Count(); i += cornersPerPrimitive)
	{
		Vector corners[3];
		bool valid = true;
		for (int c = 0; c < cornersPerPrimitive; ++c)
		{
			const uint32 index = indices[i + c];
			// One index beyond the vertices drops the whole primitive, and its remaining corners
			// are not read.
			valid = valid && index < uint32(vertices.Count());
			if (valid)
				corners[c] = vertices[int(index)];
		}
		if (!valid)
			continue;
		if (cornersPerPrimitive == 3)
			DrawHelperSolidTriangle(context, renderMode, corners, color);
		else
			DrawHelperLineColored(context, corners[0], corners[1], color);
	}
}
} // namespace

CMapNode* CreateMapVisCluster(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeElement(CMapVisCluster::GetStaticTypeSymbol(), name, file, fileName, line);
}

CMapNode* CreateMapVisData(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeElement(CMapVisData::GetStaticTypeSymbol(), name, file, fileName, line);
}

// --- CMapVisCluster -----------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapVisCluster::GetClassInfo()
{
	// Built on the first call, so the static registration below can hand over the function without
	// depending on initialization order.
	static const CMapClassInfo s_Info("CMapVisCluster", "CMapNode", &CreateMapVisCluster);
	return s_Info;
}

static CMapClassRegistration s_VisClusterRegistration(&CMapVisCluster::GetClassInfo);

// Answers for this exact class only; the base class CMapNode is not reported.
bool CMapVisCluster::IsKindOfMapClass(const char* className) const
{
	return MapClassNameEquals(className, "CMapVisCluster");
}

bool CMapVisCluster::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapVisCluster") == 0;
}

void CMapVisCluster::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	// Index -1 means none assigned yet, which keeps the cluster out of the parent's table. The
	// bounds start inverted, mins above maxs, until SetBounds is called.
	m_nClusterIndex = -1;
	m_vBoundsMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	m_vBoundsMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

void CMapVisCluster::OnDestruction()
{
	// The cluster's own buffers go before the base class ends its part.
	ReleaseGeometry();
	CMapNode::OnDestruction();
}

void CMapVisCluster::ReleaseGeometry()
{
	m_FillGeometry.m_Vertices.Purge();
	m_FillGeometry.m_Indices.Purge();
	m_OutlineGeometry.m_Vertices.Purge();
	m_OutlineGeometry.m_Indices.Purge();
}

// Null while the cluster has no parent or sits under another kind of node, so callers test for it.
CMapVisData* CMapVisCluster::GetVisData() const
{
	CMapNode* parent = GetParent();
	return parent && parent->IsKindOfMapClass("CMapVisData") ? static_cast<CMapVisData*>(parent) : nullptr;
}

void CMapVisCluster::SetBounds(const Vector& mins, const Vector& maxs)
{
	m_vBoundsMins = mins;
	m_vBoundsMaxs = maxs;
	MarkBoundsDirty();
}

// Does not enlarge the bounds. Picking and segment tests check the bounds first, so boxes have to
// lie within what SetBounds was given or they are never reached.
void CMapVisCluster::AddBox(const Vector& mins, const Vector& maxs)
{
	m_Boxes.AddToTail(VisClusterBox_t{mins, maxs});
}

// Index 70 is bit 6 of word 2. Indices beyond the stored words count as not visible, so the bit
// list needs no fixed size.
bool CMapVisCluster::IsClusterVisible(int32 index) const
{
	if (index < 0)
		return false;
	const int word = index / 32;
	return word < m_VisibleBits.Count() && (m_VisibleBits[word] & (1u << (index % 32))) != 0;
}

void CMapVisCluster::SetClusterVisible(int32 index, bool visible)
{
	if (index < 0)
		return;
	const int word = index / 32;
	if (word >= m_VisibleBits.Count())
	{
		// Clearing a bit that was never stored needs no growth.
		if (!visible)
			return;
		// Setting index 70 with one word stored grows the list to three; words 1 and 2 are cleared
		// first, so no stray bits appear as visible clusters.
		const int old = m_VisibleBits.Count();
		m_VisibleBits.SetCount(word + 1);
		for (int i = old; i <= word; ++i)
			m_VisibleBits[i] = 0;
	}
	if (visible)
		m_VisibleBits[word] |= 1u << (index % 32);
	else
		m_VisibleBits[word] &= ~(1u << (index % 32));
}

// Empties the output, then lists clusters in ascending index order. Bits whose index has no
// cluster in the table are skipped, and without vis data the list stays empty. If a cluster's own
// bit is set, it finds itself too.
void CMapVisCluster::CollectVisibleClusters(CUtlVector<CMapVisCluster*>* out) const
{
	out->RemoveAll();
	const CMapVisData* visData = GetVisData();
	if (!visData)
		return;
	for (int word = 0; word < m_VisibleBits.Count(); ++word)
	{
		for (int bit = 0; bit < 32; ++bit)
		{
			if (!(m_VisibleBits[word] & (1u << bit)))
				continue;
			if (CMapVisCluster* cluster = visData->GetCluster(word * 32 + bit))
				out->AddToTail(cluster);
		}
	}
}

bool CMapVisCluster::IsAnyVisibleClusterSelected() const
{
	CUtlVector<CMapVisCluster*> visible;
	CollectVisibleClusters(&visible);
	for (CMapVisCluster* cluster : visible)
	{
		if (cluster->IsSelected())
			return true;
	}
	return false;
}

// The bounds rule out most work early, but only a hit on one of the boxes counts, since the bounds
// may cover space that belongs to no box.
bool CMapVisCluster::SegmentTouchesBoxes(const Vector& start, const Vector& direction) const
{
	if (!SegmentIntersectsBox(m_vBoundsMins, m_vBoundsMaxs, start, direction))
		return false;
	for (const VisClusterBox_t& box : m_Boxes)
	{
		if (SegmentIntersectsBox(box.m_vMins, box.m_vMaxs, start, direction))
			return true;
	}
	return false;
}

void CMapVisCluster::GetNeighborNodes(CUtlVector<CMapNode*>* out)
{
	// Gathered separately because CollectVisibleClusters empties its output, while this method
	// adds to what the caller already has.
	CUtlVector<CMapVisCluster*> visible;
	CollectVisibleClusters(&visible);
	for (CMapVisCluster* cluster : visible)
		out->AddToTail(cluster);
}

void CMapVisCluster::CollectVisClusterData(CUtlVector<void*>* out, void* /*context*/)
{
	CUtlVector<CMapVisCluster*> visible;
	CollectVisibleClusters(&visible);
	// The pointers are stored as CMapVisCluster*, so whoever reads the list has to cast back to
	// that type.
	for (CMapVisCluster* cluster : visible)
		out->AddToTail(cluster);
}

// Any state other than zero counts as selected.
void CMapVisCluster::OnSelectionStateChanged(int32 state)
{
	if (CMapVisData* visData = GetVisData())
		visData->SetClusterHighlighted(this, state != 0);
}

// The text lives in a member buffer: it is overwritten by the next call and ends with the cluster.
const char* CMapVisCluster::GetDescription() const
{
	std::snprintf(m_szDescription, sizeof(m_szDescription), "Vis Cluster %i", m_nClusterIndex);
	return m_szDescription;
}

void CMapVisCluster::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	world.Init(m_vBoundsMins, m_vBoundsMaxs);
	local.Init(m_vBoundsMins, m_vBoundsMaxs);
}

// The colour depends on the index alone, so a cluster keeps it from one draw to the next.
Color CMapVisCluster::ComputeClusterColor(int32 clusterIndex, int32 opacity)
{
	uint8 bytes[4];
	const uint32 index = uint32(clusterIndex);
	// The bytes are laid out lowest first on any machine: index 1 becomes 1, 0, 0, 0.
	for (int i = 0; i < 4; ++i)
		bytes[i] = uint8(index >> (8 * i));
	// Red, green and blue use hash bits 0 to 9, 10 to 19 and 20 to 29; the top two bits are
	// unused.
	const uint32 h = MurmurHash2(bytes, 4, kClusterColorSeed);
	const int32 alpha = std::clamp(opacity, 0, 255);
	return Color(SpreadChannel(h), SpreadChannel(h >> 10), SpreadChannel(h >> 20), uint8(alpha));
}

int32 CMapVisCluster::GetOpacitySetting()
{
	// The fallback covers a console variable that is not registered.
	return dravik_vis_opacity.IsValid() ? ReadMapDocConVarInt(dravik_vis_opacity) : kDefaultOpacity;
}

// The order of the cases matters: the cluster's own selection wins, then the plain look while
// nothing is highlighted. If only cluster 4 is selected, a cluster with bit 4 set keeps its colour
// and gets a bright outline, and one without it turns grey.
VisClusterDrawStyle_t CMapVisCluster::GetDrawStyle(int32 opacity) const
{
	VisClusterDrawStyle_t style;
	const Color own = ComputeClusterColor(m_nClusterIndex, opacity);
	const CMapVisData* visData = GetVisData();
	if (IsSelected())
	{
		Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
		selection.SetColor(selection.r(), selection.g(), selection.b(), 128);
		style.m_FillColor = selection;
		style.m_nFillLayer = 12;
		style.m_OutlineColor = selection;
		style.m_nOutlineLayer = 12;
		style.m_nOutlineRenderMode = 5;
	}
	else if (!visData || !visData->HasHighlightedClusters())
	{
		style.m_FillColor = own;
		style.m_OutlineColor = own;
		style.m_nOutlineRenderMode = 5;
	}
	else if (IsAnyVisibleClusterSelected())
	{
		style.m_FillColor = own;
		style.m_OutlineColor = Color(16, 224, 224, 128);
		style.m_nOutlineLayer = 11;
		style.m_nOutlineRenderMode = 6;
	}
	else
	{
		// The fill takes the setting's low byte as it is, unclamped.
		style.m_FillColor = Color(96, 96, 96, uint8(opacity & 0xFF));
		style.m_OutlineColor = Color(64, 64, 64, 128);
		style.m_nOutlineRenderMode = 6;
	}
	return style;
}

void CMapVisCluster::Render(CToolRenderContext* context)
{
	if (!context)
		return;
	const VisClusterDrawStyle_t style = GetDrawStyle(GetOpacitySetting());

	// Selected clusters and the outlines of those that see them draw on layers of their own, above the rest.
	context->SetLayer(style.m_nFillLayer);
	context->SetColor(style.m_FillColor.GetRawColor());
	context->PushRenderMode(kFillRenderMode);
	// The fill comes first, and each part sets its own layer, colour and render mode.
	DrawGeometry(context, kFillRenderMode, m_FillGeometry, 3, style.m_FillColor);
	context->PopRenderMode();

	context->SetLayer(style.m_nOutlineLayer);
	context->SetColor(style.m_OutlineColor.GetRawColor());
	context->SetLineThickness(kOutlineThickness);
	context->PushRenderMode(style.m_nOutlineRenderMode);
	DrawGeometry(context, style.m_nOutlineRenderMode, m_OutlineGeometry, 2, style.m_OutlineColor);
	context->PopRenderMode();
	// Thickness is put back so that later lines do not inherit the outline's width.
	context->SetLineThickness(0.0f);
}

// Hidden clusters cannot be picked. The bounds are tried against the rays first, and the boxes are
// visited only if at least one ray meets them.
void CMapVisCluster::HitTest(CHitTestContext* context)
{
	if (!context || !IsVisible())
		return;
	const HitTestRayList_t& rays = context->GetRays();
	bool anyRayMeetsBounds = false;
	for (int r = 0; r < rays.Count() && !anyRayMeetsBounds; ++r)
	{
		BoxTraceResult boundsTrace;
		anyRayMeetsBounds =
			IntersectRayWithAABB(rays[r].m_Start, rays[r].m_Delta, m_vBoundsMins, m_vBoundsMaxs, 0.0f, boundsTrace);
	}
	if (!anyRayMeetsBounds)
		return;
	// Box by box: a one-hit query takes the first ray that hits a box and goes on with the next box.
	const bool firstHitOnly = context->HasFlag(HITTEST_FIRST_HIT_ONLY);
	for (const VisClusterBox_t& box : m_Boxes)
	{
		for (int r = 0; r < rays.Count(); ++r)
		{
			SweptRay ray;
			// The query stores a start and a delta, whereas the ray is set up from two end points.
			ray.Init(rays[r].m_Start, rays[r].m_Start + rays[r].m_Delta);
			RayBoxTrace trace;
			if (!ClipRayToBox(ray, box.m_vMins, box.m_vMaxs, 0.0f, trace) || !trace.m_nHit)
				continue;
			context->AddHit(trace.m_flFraction, this, 0, trace.m_vEndPos, trace.m_vPlaneNormal, 0, nullptr, 0);
			// Leaves only the loop over rays, so a one-hit query can still report one hit for each
			// box.
			if (firstHitOnly)
				break;
		}
	}
}

// --- CMapVisData ------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapVisData::GetClassInfo()
{
	static const CMapClassInfo s_Info("CMapVisData", "CMapNode", &CreateMapVisData);
	return s_Info;
}

static CMapClassRegistration s_VisDataRegistration(&CMapVisData::GetClassInfo);

bool CMapVisData::IsKindOfMapClass(const char* className) const
{
	return MapClassNameEquals(className, "CMapVisData");
}

bool CMapVisData::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapVisData") == 0;
}

void CMapVisData::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
}

void CMapVisData::OnDestruction()
{
	m_Segments.Purge();
	m_Highlighted.Purge();
	m_ClusterTable.Purge();
	CMapNode::OnDestruction();
}

// Null for an index outside the table, and for a slot whose handle does not resolve to a cluster.
CMapVisCluster* CMapVisData::GetCluster(int32 index) const
{
	if (index < 0 || index >= m_ClusterTable.Count())
		return nullptr;
	return g_pDataModel->GetElement<CMapVisCluster>(m_ClusterTable[index]);
}

// Going from 3 to 5 keeps slots 0 to 2 and marks 3 and 4 as empty; a negative count empties the
// table. Existing children are not searched for clusters to fill new slots.
void CMapVisData::SetClusterCount(int32 count)
{
	const int old = m_ClusterTable.Count();
	m_ClusterTable.SetCount(std::max(count, 0));
	for (int i = old; i < m_ClusterTable.Count(); ++i)
		m_ClusterTable[i] = DMELEMENT_HANDLE_INVALID;
}

// One change of selection can alter the look of every cluster, because the others turn grey or get
// their colour back. The node marks itself too, as its connecting segments depend on the
// selection.
void CMapVisData::MarkClustersRenderDirty()
{
	for (int i = 0; i < m_ClusterTable.Count(); ++i)
	{
		if (CMapVisCluster* cluster = GetCluster(i))
			cluster->MarkRenderDirty(1);
	}
	MarkRenderDirty(1);
}

// Keeps each index at most once and marks for redrawing only on a real change, so repeated calls
// cost no redraw. The index is the key, so it has to be the same when the highlight is removed as
// when it was set.
void CMapVisData::SetClusterHighlighted(CMapVisCluster* cluster, bool highlighted)
{
	if (!cluster)
		return;
	const int32 index = cluster->GetClusterIndex();
	const int found = m_Highlighted.Find(index);
	bool changed = false;
	if (highlighted && found < 0)
	{
		m_Highlighted.AddToTail(index);
		changed = true;
	}
	else if (!highlighted && found >= 0)
	{
		// The order of the list carries no meaning, as lookups here go through Find.
		m_Highlighted.FastRemove(found);
		changed = true;
	}
	if (changed)
		MarkClustersRenderDirty();
}

void CMapVisData::OnChildAdded(CMapNode* child)
{
	CMapVisCluster* cluster = AsVisCluster(child);
	if (!cluster)
		return;
	const int32 index = cluster->GetClusterIndex();
	if (index >= 0 && index < m_ClusterTable.Count())
		m_ClusterTable[index] = cluster->GetHandle();
	// A cluster that was selected before it had this parent could not report it then, because
	// GetVisData gave null; the highlight is caught up here.
	if (cluster->IsSelected())
	{
		if (m_Highlighted.Find(index) < 0)
			m_Highlighted.AddToTail(index);
		MarkClustersRenderDirty();
	}
}

void CMapVisData::OnChildRemoved(CMapNode* child)
{
	CMapVisCluster* cluster = AsVisCluster(child);
	if (!cluster)
		return;
	const int32 index = cluster->GetClusterIndex();
	// The handle is compared so that a slot since taken by another cluster with the same index is
	// not emptied.
	if (index >= 0 && index < m_ClusterTable.Count() && m_ClusterTable[index] == cluster->GetHandle())
		m_ClusterTable[index] = DMELEMENT_HANDLE_INVALID;
	// Otherwise the index would stay highlighted after its cluster is gone, and the remaining
	// clusters would keep their dimmed look.
	SetClusterHighlighted(cluster, false);
}

void CMapVisData::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	BoundingBox_t box;
	for (int i = 0; i < m_ClusterTable.Count(); ++i)
	{
		if (const CMapVisCluster* cluster = GetCluster(i))
			box.AddMinsMaxs(cluster->GetBoundsMins(), cluster->GetBoundsMaxs());
	}
	// World and local bounds are the same box, as for the clusters themselves.
	world = box;
	local = box;
}

// Yields segments only when exactly two clusters are selected, and then those that touch at least
// one box of each.
void CMapVisData::CollectConnectingSegments(CUtlVector<VisSegment_t>* out) const
{
	out->RemoveAll();
	const CMapVisCluster* selected[2] = {};
	int selectedCount = 0;
	for (int i = 0; i < m_ClusterTable.Count(); ++i)
	{
		const CMapVisCluster* cluster = GetCluster(i);
		if (!cluster || !cluster->IsSelected())
			continue;
		if (selectedCount < 2)
			selected[selectedCount] = cluster;
		// Counting goes on past two, though only two are stored, so that three selected clusters
		// are not mistaken for a pair.
		++selectedCount;
	}
	if (selectedCount != 2)
		return;
	for (const VisSegment_t& segment : m_Segments)
	{
		// The direction keeps the segment's full length; it is not normalized.
		const Vector direction = segment.m_vEnd - segment.m_vStart;
		if (selected[0]->SegmentTouchesBoxes(segment.m_vStart, direction) &&
			selected[1]->SegmentTouchesBoxes(segment.m_vStart, direction))
			out->AddToTail(segment);
	}
}

void CMapVisData::Render(CToolRenderContext* context)
{
	if (!context)
		return;
	CUtlVector<VisSegment_t> segments;
	CollectConnectingSegments(&segments);
	// Leaves before any drawing state is changed.
	if (!segments.Count())
		return;
	context->SetColor(Color(32, 255, 32, 255).GetRawColor());
	context->PushRenderMode(kSegmentRenderMode);
	context->SetLayer(kSegmentLayer);
	for (const VisSegment_t& segment : segments)
		context->DrawLine(segment.m_vStart, segment.m_vEnd);
	// Layer and render mode are put back for whatever draws next.
	context->SetLayer(0);
	context->PopRenderMode();
}
