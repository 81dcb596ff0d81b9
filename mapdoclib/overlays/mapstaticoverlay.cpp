// The static overlay node: class identity and construction, the projection settings and targets, the per-path
// projection states, re-projection, and the node operations an overlay answers differently from a mesh.
#include <mapdoclib/overlays/mapstaticoverlay.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/boundingbox.h>
#include <mathlib/boxqueries.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapStaticOverlay, CMapStaticOverlay, CMapMesh, 0)

StaticOverlayDisplayOptions_t& GetStaticOverlayDisplayOptions()
{
	static StaticOverlayDisplayOptions_t s_Options;
	return s_Options;
}

// --- Class identity and life cycle -------------------------------------------------------------------------------

namespace
{
// The class descriptor's create function: CreateStaticOverlay under the node factory's signature.
CMapNode* CreateStaticOverlayNode(DmFileHandle_t file, const char* elementName, const char* fileName, int line)
{
	return CreateStaticOverlay(file, elementName, fileName, line);
}
} // namespace

const CMapClassInfo& CMapStaticOverlay::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapStaticOverlay", "CMapMesh", &CreateStaticOverlayNode);
	static const bool s_bSetUp = (s_Info.SetDisplayName("Static Overlay"), true);
	(void)s_bSetUp;
	return s_Info;
}

static CMapClassRegistration s_StaticOverlayRegistration(&CMapStaticOverlay::GetClassInfo);

CMapStaticOverlay* CreateStaticOverlay(DmFileHandle_t file, const char* elementName, const char* fileName, int line)
{
	CMapNode* node = CreateMapNodeElement(CMapStaticOverlay::GetStaticTypeSymbol(), elementName, file, fileName, line);
	return node && node->IsKindOfMapClass("CMapStaticOverlay") ? static_cast<CMapStaticOverlay*>(node) : nullptr;
}

bool CMapStaticOverlay::IsKindOfMapClassByName(const char* className) const
{
	if (!className)
		return false;
	for (const char* kind : {"CMapStaticOverlay", "CMapMesh", "CMapMeshBase"})
	{
		if (Z_stricmp_fast(className, kind) == 0)
			return true;
	}
	return false;
}

// The overlay's side of the document's changed-bounds dispatch: one region per instance data, holding the watched
// box and the instance data it belongs to.
class CMapStaticOverlay::CBoundsWatch final : public IMapBoundsListener
{
public:
	explicit CBoundsWatch(CMapStaticOverlay* overlay) : m_pOverlay(overlay) {}

	void GetWatchedRegions(CUtlVector<MapBoundsRegion_t>* out) override
	{
		CUtlVector<WatchedBoundsRecord_t> records;
		m_pOverlay->GetWatchedBounds(&records);
		for (const WatchedBoundsRecord_t& record : records)
		{
			MapBoundsRegion_t& region = (*out)[out->AddToTail()];
			static_assert(sizeof(region.m_Data) >= sizeof(WatchedBoundsRecord_t), "a watched record fits a region");
			std::memcpy(region.m_Data, &record, sizeof(record));
		}
	}
	bool RegionIntersects(const MapBoundsRegion_t& region, const BoundingBox_t& box) override
	{
		const WatchedBoundsRecord_t record = Record(region);
		return BoxesOverlap(record.m_vMins, record.m_vMaxs, box.m_vMinBounds, box.m_vMaxBounds);
	}
	bool GetRegionBounds(const MapBoundsRegion_t& region, BoundingBox_t* out) override
	{
		// The overlap test above is the watched box, edges included, so the dispatch may pass over boxes far from it.
		const WatchedBoundsRecord_t record = Record(region);
		out->m_vMinBounds = record.m_vMins;
		out->m_vMaxBounds = record.m_vMaxs;
		return true;
	}
	void OnRegionChanged(const MapBoundsRegion_t& region, const BoundingBox_t& box) override
	{
		m_pOverlay->OnWatchedBoundsChanged(Record(region), box.m_vMinBounds, box.m_vMaxBounds);
	}

private:
	static WatchedBoundsRecord_t Record(const MapBoundsRegion_t& region)
	{
		WatchedBoundsRecord_t record;
		std::memcpy(&record, region.m_Data, sizeof(record));
		return record;
	}
	CMapStaticOverlay* m_pOverlay;
};

CMapStaticOverlay::~CMapStaticOverlay()
{
	StopWatchingBounds(nullptr);
	delete m_pBoundsWatch;
	// OnDestruction normally emptied the list; an element destroyed without it still frees its states.
	DestroyOverlayInstances();
}

void CMapStaticOverlay::OnConstruction()
{
	CMapMesh::OnConstruction();
	AddExternalAttribute("projectionTargets", AT_INT_ARRAY, &m_ProjectionTargets);
	m_MaterialAdjust.SetOwner(this);
}

void CMapStaticOverlay::OnDestruction()
{
	StopWatchingBounds(nullptr);
	DestroyOverlayInstances();
	CMapMesh::OnDestruction();
}

void CMapStaticOverlay::DestroyOverlayInstances()
{
	for (CStaticOverlayInstanceData* data : m_OverlayInstances)
		delete data;
	m_OverlayInstances.RemoveAll();
	m_OverlayInstancesByHash.RemoveAll();
}

// --- Settings ----------------------------------------------------------------------------------------------------

void CMapStaticOverlay::SetProjectionFar(float distance)
{
	// A reach that is no finite number bounds nothing: the editor's box behind the faces and the builder's record
	// would disagree on what it covers. The overlay keeps to its own plane and the map's author is told which one.
	if (std::isnan(distance) || distance == std::numeric_limits<float>::infinity())
	{
		Log_Warning(GetMapDocLogChannel(),
			"Static overlay \"%s\" (node id %d): projection distance %f is no finite number; 0 is used\n", GetName(),
			GetNodeID(), double(distance));
		distance = 0.0f;
	}
	m_flProjectionFar = distance > 0.0f ? distance : 0.0f;
	Reproject();
}

void CMapStaticOverlay::SetProjectionMode(StaticOverlayProjectionMode_t mode)
{
	if (m_ProjectionMode == mode)
		return;
	m_ProjectionMode = mode;
	Reproject();
}

void CMapStaticOverlay::SetProjectOnBackFaces(bool value)
{
	if (m_bProjectOnBackFaces == value)
		return;
	m_bProjectOnBackFaces = value;
	Reproject();
}

void CMapStaticOverlay::SetBackFacingAngle(float degrees)
{
	const float clamped = std::isnan(degrees) ? 0.0f : (degrees < 0.0f ? 0.0f : (degrees > 180.0f ? 180.0f : degrees));
	if (m_flBackFacingAngle == clamped)
		return;
	m_flBackFacingAngle = clamped;
	Reproject();
}

void CMapStaticOverlay::SetUseBaseNormals(bool value)
{
	if (m_bUseBaseNormals == value)
		return;
	m_bUseBaseNormals = value;
	Reproject();
}

void CMapStaticOverlay::SetRenderOrder(int32 order)
{
	m_nRenderOrder = order < 0 ? 0 : order;
}

void CMapStaticOverlay::SetProjectionTargets(const CUtlVector<int32>& ids)
{
	CUtlVector<int32> next;
	bool changed = false;
	for (int32 id : m_ProjectionTargets)
	{
		if (ids.Find(id) >= 0)
			next.AddToTail(id);
		else
			changed = true;
	}
	for (int32 id : ids)
	{
		if (m_ProjectionTargets.Find(id) < 0 && next.Find(id) < 0)
		{
			next.AddToTail(id);
			changed = true;
		}
	}
	// Ids whose node is missing stay in the list: the node may come back (undo, a reload of its file).
	StoreProjectionTargets(next);
	if (changed)
		Reproject();
}

void CMapStaticOverlay::StoreProjectionTargets(const CUtlVector<int32>& ids)
{
	// Through the element attribute, so the list counts as set and is written with the map.
	CDmAttribute* attribute = CDmElement::FindAttribute("projectionTargets");
	if (!attribute)
	{
		m_ProjectionTargets = ids;
		return;
	}
	CDmArrayAttributeOp<int32> op(attribute);
	if (ids.IsEmpty())
		op.RemoveAll();
	else
		op.CopyArray(ids.Base(), ids.Count());
}

void CMapStaticOverlay::Reproject()
{
	for (CStaticOverlayInstanceData* data : m_OverlayInstances)
		data->SetDirty(true);
	QueueProceduralUpdate();
}

// --- Instance data -----------------------------------------------------------------------------------------------

namespace
{
// Paths by hash, each with its place in its list (ascending within one hash), so that whether a path is among them
// costs a search instead of a walk of the list: an overlay in a prefab placed thousands of times has as many paths.
using PathsByHash_t = std::vector<std::pair<uint32, int>>;

template <typename PathAt>
PathsByHash_t SortPathsByHash(int count, PathAt pathAt)
{
	PathsByHash_t sorted(size_t(count > 0 ? count : 0));
	for (int i = 0; i < count; ++i)
		sorted[size_t(i)] = {pathAt(i).Hash(), i};
	std::sort(sorted.begin(), sorted.end());
	return sorted;
}

// The first place in the list whose path equals the given one, or -1.
template <typename PathAt>
int FindPathByHash(const PathsByHash_t& sorted, const CMapInstancePath& path, PathAt pathAt)
{
	const uint32 hash = path.Hash();
	auto at = std::lower_bound(sorted.begin(), sorted.end(), std::pair<uint32, int>{hash, -1});
	for (; at != sorted.end() && at->first == hash; ++at)
	{
		if (pathAt(at->second) == path)
			return at->second;
	}
	return -1;
}
} // namespace

bool CMapStaticOverlay::SyncInstanceData()
{
	CUtlVector<CMapInstancePath> paths;
	GetInstancePaths(this, &paths, 2);
	const auto pathAt = [&paths](int i) -> const CMapInstancePath& { return paths[i]; };
	const PathsByHash_t pathsByHash = SortPathsByHash(paths.Count(), pathAt);
	bool changed = false;
	for (int i = 0; i < m_OverlayInstances.Count();)
	{
		if (FindPathByHash(pathsByHash, m_OverlayInstances[i]->GetInstancePath(), pathAt) >= 0)
		{
			++i;
			continue;
		}
		delete m_OverlayInstances[i];
		m_OverlayInstances.FastRemove(i);
		changed = true;
	}
	const auto keptAt = [this](int i) -> const CMapInstancePath& { return m_OverlayInstances[i]->GetInstancePath(); };
	const PathsByHash_t keptByHash = SortPathsByHash(m_OverlayInstances.Count(), keptAt);
	for (int p = 0; p < paths.Count(); ++p)
	{
		// A path listed twice gets one state, from its first listing.
		if (FindPathByHash(keptByHash, paths[p], keptAt) >= 0 || FindPathByHash(pathsByHash, paths[p], pathAt) != p)
			continue;
		m_OverlayInstances.AddToTail(new CStaticOverlayInstanceData(paths[p], GetNodeID()));
		changed = true;
	}
	if (changed)
		IndexOverlayInstances();
	return changed;
}

void CMapStaticOverlay::IndexOverlayInstances()
{
	// Open addressing at most half full, filled in list order: of two states with one path the earlier one sits
	// earlier on the probe run from their common slot, so a look-up meets the list's first.
	const int count = m_OverlayInstances.Count();
	int slots = 0;
	if (count > 0)
	{
		slots = 4;
		while (slots / 2 < count)
			slots *= 2;
	}
	m_OverlayInstancesByHash.SetCount(slots);
	for (InstanceByHash_t& slot : m_OverlayInstancesByHash)
		slot = {0, -1};
	const uint32 mask = uint32(slots - 1);
	for (int i = 0; i < count; ++i)
	{
		const uint32 hash = m_OverlayInstances[i]->GetInstancePath().Hash();
		uint32 at = hash & mask;
		while (m_OverlayInstancesByHash[int(at)].m_nIndex >= 0)
			at = (at + 1) & mask;
		m_OverlayInstancesByHash[int(at)] = {hash, i};
	}
}

CStaticOverlayInstanceData* CMapStaticOverlay::FindOverlayInstanceData(const CMapInstancePath& path) const
{
	if (m_OverlayInstancesByHash.IsEmpty())
		return nullptr;
	const uint32 hash = path.Hash();
	const uint32 mask = uint32(m_OverlayInstancesByHash.Count() - 1);
	for (uint32 at = hash & mask;; at = (at + 1) & mask)
	{
		const InstanceByHash_t& slot = m_OverlayInstancesByHash[int(at)];
		if (slot.m_nIndex < 0)
			return nullptr;
		if (slot.m_nHash == hash && m_OverlayInstances[slot.m_nIndex]->GetInstancePath() == path)
			return m_OverlayInstances[slot.m_nIndex];
	}
}

CStaticOverlayInstanceData* CMapStaticOverlay::GetOverlayInstanceData(int32 index) const
{
	return index >= 0 && index < m_OverlayInstances.Count() ? m_OverlayInstances[index] : nullptr;
}

void CMapStaticOverlay::InvalidateInstanceRender(const CMapInstancePath& path)
{
	MarkRenderDirty(2);
	if (CMapNode* innermost = path.Tail())
		innermost->MarkRenderDirty(1);
}

// --- Node operations ---------------------------------------------------------------------------------------------

void CMapStaticOverlay::RemapNodeReferences(int32 mode, const MapNodeIdMap_t* nodeIdMap,
	const MapNodeReferenceIdMap_t* referenceMap)
{
	CMapNode::RemapNodeReferences(mode, nodeIdMap, referenceMap);
	if (nodeIdMap)
	{
		CUtlVector<int32> remapped;
		remapped = m_ProjectionTargets;
		for (int32& id : remapped)
		{
			const int index = nodeIdMap->Find(id);
			if (index >= 0)
			{
				CMapNode* mapped = nodeIdMap->Element(index);
				id = mapped ? mapped->GetNodeID() : -1;
			}
			else if (mode == 1)
				id = -1;
		}
		StoreProjectionTargets(remapped);
	}
	Reproject();
}

void CMapStaticOverlay::RegisterRenderables(CMapDoc* doc)
{
	CMapMesh::RegisterRenderables(doc);
	// Geometry changing inside a watched box redoes the projection of that instance.
	if (doc && !m_pWatchingDoc)
	{
		if (!m_pBoundsWatch)
			m_pBoundsWatch = new CBoundsWatch(this);
		doc->AddBoundsListener(m_pBoundsWatch);
		m_pWatchingDoc = doc;
	}
	Reproject();
}

void CMapStaticOverlay::UnregisterRenderables(CMapDoc* doc)
{
	CMapMesh::UnregisterRenderables(doc);
	StopWatchingBounds(doc);
}

IMapBoundsListener* CMapStaticOverlay::GetBoundsWatch() const
{
	return m_pWatchingDoc ? m_pBoundsWatch : nullptr;
}

void CMapStaticOverlay::StopWatchingBounds(CMapDoc* leaving)
{
	// Only the document being left, or one the node still reaches, is alive to be told; a gone one took its
	// listener list with it.
	if (m_pWatchingDoc && (leaving == m_pWatchingDoc || GetMapDoc(true) == m_pWatchingDoc))
		m_pWatchingDoc->RemoveBoundsListener(m_pBoundsWatch);
	m_pWatchingDoc = nullptr;
}

void CMapStaticOverlay::CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* jobs)
{
	if (!GetMapDoc() || GetEditOverrideFlag() == 2)
		return;
	CreateInstanceUpdateJobs(GetMapDoc()->GetWorld(), jobs);
}

void CMapStaticOverlay::SetVisible(bool visible)
{
	if (visible != IsVisible())
		QueueProceduralUpdate();
	CMapMesh::SetVisible(visible);
}

void CMapStaticOverlay::OnInstanceVisibilityChanged(CMapNode* instance)
{
	CMapMesh::OnInstanceVisibilityChanged(instance);
	// The next update drops the states of paths that are no longer seen and adds those seen again.
	QueueProceduralUpdate();
}

bool CMapStaticOverlay::GetOverlayBuildData(void* out)
{
	// A build record describes one projection: an overlay seen through several paths has no single answer.
	if (m_OverlayInstances.Count() != 1)
		return false;
	if (!out)
		return false;
	auto* records = static_cast<CUtlVector<StaticOverlayLayer_t>*>(out);
	FillOverlayBuildData(*m_OverlayInstances[0], records);
	return records->Count() > 0;
}

void CMapStaticOverlay::CopyFrom(CMapNode* other, int32 flags)
{
	if (other && other->IsKindOfMapClass("CMapStaticOverlay"))
	{
		const CMapStaticOverlay* from = static_cast<const CMapStaticOverlay*>(other);
		m_flProjectionFar = from->m_flProjectionFar;
		CUtlVector<int32> targets;
		targets = from->m_ProjectionTargets;
		StoreProjectionTargets(targets);
		m_ProjectionMode = from->m_ProjectionMode;
		m_bProjectOnBackFaces = from->m_bProjectOnBackFaces;
		m_flBackFacingAngle = from->m_flBackFacingAngle;
		m_bUseBaseNormals = from->m_bUseBaseNormals;
		m_nRenderOrder = from->m_nRenderOrder;
		m_bDisabledInLowQuality = from->m_bDisabledInLowQuality;
		// The record's assignment copies the nine values and keeps this node as the owner.
		m_MaterialAdjust = from->m_MaterialAdjust;
	}
	CMapMesh::CopyFrom(other, flags);
	Reproject();
}

namespace
{
// Every material named by one mesh is also named by the other (names compared without regard to case).
bool MaterialsContainedIn(const CDravikPolyMesh& a, const CDravikPolyMesh& b)
{
	for (int i = 0; i < a.GetMaterialCount(); ++i)
	{
		const char* name = a.GetMaterialName(i);
		bool found = false;
		for (int j = 0; j < b.GetMaterialCount() && !found; ++j)
		{
			const char* candidate = b.GetMaterialName(j);
			found = Z_stricmp_fast(name ? name : "", candidate ? candidate : "") == 0;
		}
		if (!found)
			return false;
	}
	return true;
}
} // namespace

bool CMapStaticOverlay::CanMergeWith(CMapNode* other) const
{
	if (!other || !other->IsKindOfMapClass("CMapStaticOverlay"))
		return false;
	const CDravikPolyMesh& otherMesh = static_cast<CMapStaticOverlay*>(other)->GetMesh();
	return MaterialsContainedIn(GetMesh(), otherMesh) && MaterialsContainedIn(otherMesh, GetMesh());
}

void CMapStaticOverlay::ComputeOwnBounds(BoundingBox_t& parentBox, BoundingBox_t& meshBox)
{
	CMapMesh::ComputeOwnBounds(parentBox, meshBox);
	// The projection reaches projectionFar behind every face: the content box covers that reach as well.
	const CDravikPolyMesh& mesh = GetMesh();
	matrix3x4_t local, identity;
	GetLocalMatrix(local);
	SetIdentityMatrix3x4(identity);
	PolygonMeshHandleList_t faces, vertices;
	mesh.GetTopology().GetAllFaces(faces);
	for (const FaceHandle_t& face : faces)
	{
		Vector normal;
		mesh.ComputeFaceNormal(face, normal);
		vertices.RemoveAll();
		mesh.GetFaceVertices(face, vertices);
		for (const VertexHandle_t& vertex : vertices)
		{
			Vector position;
			mesh.GetVertexPosition(vertex, identity, position);
			const Vector back = position - normal * m_flProjectionFar;
			meshBox.AddPoint(back);
			parentBox.AddPoint(Matrix3x4TransformPoint(local, back));
		}
	}
}

bool CMapStaticOverlay::ShouldLockTextures(const CPolygonMeshEditRecord& record, int32 kind, int32 lockFlags) const
{
	// The overlay's texture coordinates describe the decal itself: transforms always keep them.
	return CMapMesh::ShouldLockTextures(record, kind, lockFlags | MAPMESH_LOCK_TEXTURES | MAPMESH_LOCK_TEXTURES_SCALE);
}

void CMapStaticOverlay::OnMeshChanged(CPolygonMeshEditRecord& record)
{
	CMapMesh::OnMeshChanged(record);
	MarkBoundsDirty();
	Reproject();
}

// --- Watched bounds ----------------------------------------------------------------------------------------------

void CMapStaticOverlay::GetWatchedBounds(CUtlVector<WatchedBoundsRecord_t>* out)
{
	out->SetCount(m_OverlayInstances.Count());
	const BoundingBox_t& bounds = GetWorldBounds();
	for (int i = 0; i < m_OverlayInstances.Count(); ++i)
	{
		matrix3x4_t transform;
		m_OverlayInstances[i]->GetInstancePath().GetTransform(transform);
		WatchedBoundsRecord_t& record = (*out)[i];
		TransformAABB(transform, bounds.m_vMinBounds, bounds.m_vMaxBounds, record.m_vMins, record.m_vMaxs);
		record.m_pInstanceData = m_OverlayInstances[i];
	}
}

void CMapStaticOverlay::OnWatchedBoundsChanged(const WatchedBoundsRecord_t& record, const Vector& /*mins*/,
	const Vector& /*maxs*/)
{
	if (record.m_pInstanceData)
		record.m_pInstanceData->SetDirty(true);
	QueueProceduralUpdate();
}

// --- Faces made by the map conversion ----------------------------------------------------------------------------

bool CreateFaceLocalFromPoints(CMapStaticOverlay* overlay, const Vector* points, const Vector2D* texcoords, int32 count,
	const char* material)
{
	if (!overlay || !points || count < 3)
		return false;
	CDravikPolyMesh& mesh = overlay->GetMesh();
	FaceHandle_t face = POLYGONMESH_INVALID_HANDLE;
	{
		CPolygonMeshScopedEdit edit(&mesh, "CreateFaceLocalFromPoints", true);
		// Texture-locked: the face keeps the texture coordinates it is given instead of taking new ones from texture
		// axes it does not have yet.
		edit.GetRecord().SetFlags(1);
		mesh.EnsureStandardStreams();
		face = CreateFace(mesh, points, texcoords, count);
		if (face != POLYGONMESH_INVALID_HANDLE)
			mesh.AssignMaterialToFaces(&face, 1, material);
	}
	return face != POLYGONMESH_INVALID_HANDLE;
}
