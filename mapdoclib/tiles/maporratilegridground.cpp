/*
 * Paints a grid cell's blend, path and material set onto the meshes of its ground tiles as
 * per-instance overrides, so the shared tile meshes stay unchanged. UpdateCellAt drives this: it
 * reads the cell's flags and record, gathers tile clones, blend records and path weights, then
 * calls UpdateOrraCellTileMesh for each mesh with one path per grid place. The outcome feeds the
 * grass update, and a bit in m_CellUpdateFlags remembers that overrides exist, so a cell turned
 * plain is still visited to drop them. A corner cache shared over one pass spares gathering the
 * same mesh again.
 */
#include <mapdoclib/tiles/orragroundupdate.h>

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/nodeinstancerenderdata.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshstreams.h>
#include <toolrenderutils/toolmaterials.h>

#include <algorithm>
#include <memory>

namespace
{
// Per-vertex and per-face-vertex stream slots of a per-instance record.
constexpr int kOrraVertexSlot = 0;
constexpr int kOrraFaceVertexSlot = 1;

PolygonMeshStreamId_t FindOrraStandardStream(const CPolygonMeshComponentData& data, int attribute)
{
	return data.GetStreamTable().GetStandardStream(attribute);
}

bool IsOrraStreamValid(PolygonMeshStreamId_t id)
{
	return id != POLYGONMESH_INVALID_STREAM;
}

// The stream's values in the order of the corners, one per plain corner and the expanded samples of a subdivided one.
void GatherOrraStream(const CDravikPolyMesh& mesh, PolygonMeshStreamId_t id, const PolygonMeshHandleList_t& corners,
	CUtlVector<Vector4D>* out)
{
	// An empty list stands for a missing stream or a failed gather. UpdateOrraCellTileMesh tests
	// the count and sets no override for such a stream.
	out->RemoveAll();
	if (!IsOrraStreamValid(id))
		return;
	if (!mesh.GatherFaceVertexStreamValues(corners.Base(), corners.Count(), id, true, *out))
		out->RemoveAll();
}

void SetOrraStreamOverride(const CUtlVector<CNodeInstanceRenderData*>& instances, PolygonMeshStreamId_t id, int slot,
	const float* values, int floatCount, int components)
{
	// floatCount counts single floats, not vertices: 6 tint samples of 4 components arrive here as
	// 24.
	for (CNodeInstanceRenderData* instance : instances)
		instance->SetStreamData(id, slot, values, floatCount, components);
}

// Hands every instance the face-vertex normals and tangents of the mesh moved to the painted positions; they are
// computed once however many instance paths share the mesh, and without copying the mesh: only its positions differ.
void OverrideOrraNormalsAndTangents(const CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& corners,
	const CUtlVector<Vector>& positions, const CUtlVector<CNodeInstanceRenderData*>& instances,
	PolygonMeshStreamId_t normalStream, PolygonMeshStreamId_t tangentStream)
{
	const CPolygonMeshComponentData& vertexData = mesh.GetVertexData();
	const Vector* storedPositions =
		vertexData.GetStreamValues<Vector>(FindOrraStandardStream(vertexData, PMSA_POSITION));
	if (!storedPositions)
		return;
	CUtlVector<Vector> vertexPositions;
	// Starts from the full stored array, so a vertex that no corner reaches keeps its place while
	// the others move.
	vertexPositions.CopyArray(storedPositions, vertexData.GetElementCount());
	for (int n = 0; n < corners.Count() && n < positions.Count(); ++n)
	{
		// Positions come per corner but are stored per vertex: corners that meet at one vertex
		// write the same entry, and the last one decides.
		const int index = mesh.GetVertexDataIndex(mesh.GetHalfEdgeVertex(corners[n]));
		if (index >= 0 && index < vertexPositions.Count())
			vertexPositions[index] = positions[n];
	}
	CUtlVector<Vector> cornerNormals;
	CUtlVector<Vector4D> cornerTangents;
	if (!mesh.ComputeNormalsAndTangentsForPositions(vertexPositions.Base(), vertexPositions.Count(), cornerNormals,
			cornerTangents))
		return;

	CUtlVector<float> normals;
	CUtlVector<float> tangents;
	normals.EnsureCapacity(3 * corners.Count());
	tangents.EnsureCapacity(4 * corners.Count());
	for (const ComponentHandleWithListPointer_t& c : corners)
	{
		// A corner without computed values gets an upward normal and a tangent along x instead of
		// being skipped. The arrays must hold 3 and 4 floats per corner, or the values of later
		// corners would shift; 6 corners give 18 and 24 floats.
		const int index = mesh.GetFaceVertexDataIndex(c);
		const bool known = index >= 0 && index < cornerNormals.Count();
		const Vector nrm = known ? cornerNormals[index] : Vector(0, 0, 1);
		const Vector4D tan = known ? cornerTangents[index] : Vector4D(1, 0, 0, 1);
		normals.AddToTail(nrm.x);
		normals.AddToTail(nrm.y);
		normals.AddToTail(nrm.z);
		for (int k = 0; k < 4; ++k)
			tangents.AddToTail(tan[k]);
	}
	SetOrraStreamOverride(instances, normalStream, kOrraFaceVertexSlot, normals.Base(), normals.Count(), 3);
	SetOrraStreamOverride(instances, tangentStream, kOrraFaceVertexSlot, tangents.Base(), tangents.Count(), 4);
}

// Every place of the grid, collected when a cell update first needs them.
class COrraGridOwnPlaces final : public IMapInstancePlaces
{
public:
	explicit COrraGridOwnPlaces(const CMapNode* grid) : m_pGrid(grid) {}
	const CUtlVector<CMapInstancePath>& GetPaths() override
	{
		// A flag rather than the path count marks the work as done, so a grid with no places is
		// not walked again on the next call.
		if (!m_bCollected)
			CMapNode::GetInstancePaths(m_pGrid, &m_Paths, 0);
		m_bCollected = true;
		return m_Paths;
	}

private:
	const CMapNode* m_pGrid;
	CUtlVector<CMapInstancePath> m_Paths;
	bool m_bCollected = false;
};
} // namespace

void GatherOrraTileMeshCorners(const CDravikPolyMesh& mesh, OrraTileMeshCorners_t* out)
{
	const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
	matrix3x4_t identity;
	// With the identity the positions stay in mesh space, which keeps them valid for each clone of
	// the mesh; the clone's own transform goes to the blend separately.
	SetIdentityMatrix3x4(identity);
	mesh.GatherAllCornerGeometry(identity, &out->m_Positions, nullptr, nullptr, &out->m_Corners);
	GatherOrraStream(mesh, corners.FindStream(kOrraTintStream, 0), out->m_Corners, &out->m_Tint);
	GatherOrraStream(mesh, corners.FindStream(kOrraBlendParamsStream, 0), out->m_Corners, &out->m_Blend);
	GatherOrraStream(mesh, corners.FindStream(kOrraBlendParams1Stream, 0), out->m_Corners, &out->m_Blend1);
}

// Entries are found by the mesh's address and are not refreshed, so a cache may live only as long
// as its meshes stay alive and unedited. The callers here create one on the stack for a single
// pass over the cells.
const OrraTileMeshCorners_t& COrraTileMeshCornerCache::Get(const CDravikPolyMesh& mesh)
{
	// Tries the entry of the previous call first, which saves the linear search when neighbouring
	// cells show the same mesh.
	if (m_nLast >= 0 && m_Entries[size_t(m_nLast)].m_pMesh == &mesh)
		return *m_Entries[size_t(m_nLast)].m_pCorners;
	for (size_t i = 0; i < m_Entries.size(); ++i)
	{
		if (m_Entries[i].m_pMesh == &mesh)
		{
			m_nLast = int(i);
			return *m_Entries[i].m_pCorners;
		}
	}
	auto corners = std::make_unique<OrraTileMeshCorners_t>();
	GatherOrraTileMeshCorners(mesh, corners.get());
	// The entry holds the corners through a pointer, so references returned earlier stay valid
	// when the vector grows and moves its entries.
	m_Entries.push_back(Entry_t{&mesh, std::move(corners)});
	m_nLast = int(m_Entries.size()) - 1;
	return *m_Entries.back().m_pCorners;
}

bool IsOrraBlendLayer1ToX()
{
	// Read once per process: a later change of the option is not seen, and cells updated at
	// different times cannot disagree on the order.
	static const bool s_bLayer1ToX = GetEditorOptions().GetGameConfig().GetTileGridBlendOrderBGRA();
	return s_bLayer1ToX;
}

// Swaps the ground's default materials for those of the cell's set on the given instances. Returns
// true if at least one instance took a replacement whose material carries the transition
// attribute; the blend and the grass update depend on that.
bool ApplyOrraCellMaterialSet(int materialSet, CTileSetMaterialSet* groundDefaults, CTileSetMaterialSet* cellSet,
	const CUtlVector<CNodeInstanceRenderData*>& instances)
{
	// Set 0 is the default look, so it needs no replacement, only the removal of earlier ones.
	if (materialSet == 0)
	{
		for (CNodeInstanceRenderData* instance : instances)
			instance->ClearMaterialOverrides();
		return false;
	}
	if (!groundDefaults || !cellSet)
		return false;
	bool transition = false;
	// Materials are paired by their position in the two sets, and the longer set's surplus is
	// ignored: with 5 defaults and 3 replacements, materials 0 to 2 are swapped.
	const int count = std::min(groundDefaults->GetMaterialCount(), cellSet->GetMaterialCount());
	for (int i = 0; i < count; ++i)
	{
		const char* from = groundDefaults->GetMaterialName(i);
		const char* to = cellSet->GetMaterialName(i);
		for (CNodeInstanceRenderData* instance : instances)
		{
			// A negative result means the override was not taken, so this material must not count
			// towards the transition.
			if (instance->SetMaterialOverride(from, to) < 0)
				continue;
			if (!transition && GetMaterialBoolAttribute(cellSet->GetMaterial(i), kOrraTransitionMaterialToken, false))
				transition = true;
		}
	}
	return transition;
}

// Brings the instance data of one tile mesh in line with the cell for the given full paths. The
// stored corner data is copied, blended once and then handed to all the instances, so every place
// of the grid shows the same result.
bool UpdateOrraCellTileMesh(CMapMeshBase* node, const CMapInstancePath& tilePath,
	const CUtlVector<CMapInstancePath>& paths, const OrraCellMeshUpdate_t& update)
{
	if (!node)
		return false;
	// A plain cell needs no instance data at all; removing it lets the instances show the mesh's
	// own streams and materials.
	if (!update.m_bHasBlend && update.m_nMaterialSet == 0)
	{
		for (const CMapInstancePath& path : paths)
			node->RemoveInstanceData(path);
		return false;
	}

	CUtlVector<CNodeInstanceRenderData*> instances;
	for (const CMapInstancePath& path : paths)
	{
		if (CNodeInstanceRenderData* instance = node->GetOrCreateInstanceData(path))
			instances.AddToTail(instance);
	}
	CDravikPolyMesh& mesh = node->GetMesh();
	const PolygonMeshStreamId_t positionStream = FindOrraStandardStream(mesh.GetVertexData(), PMSA_POSITION);
	const PolygonMeshStreamId_t normalStream = FindOrraStandardStream(mesh.GetFaceVertexData(), PMSA_NORMAL);
	const PolygonMeshStreamId_t tangentStream = FindOrraStandardStream(mesh.GetFaceVertexData(), PMSA_TANGENT);
	const PolygonMeshStreamId_t tintStream = mesh.GetFaceVertexData().FindStream(kOrraTintStream, 0);
	const PolygonMeshStreamId_t blendStream = mesh.GetFaceVertexData().FindStream(kOrraBlendParamsStream, 0);
	const PolygonMeshStreamId_t blend1Stream = mesh.GetFaceVertexData().FindStream(kOrraBlendParams1Stream, 0);

	// Must run before the blend, which takes the transition result as an input.
	const bool transition =
		ApplyOrraCellMaterialSet(update.m_nMaterialSet, update.m_pGroundDefaults, update.m_pCellMaterials, instances);

	if (!update.m_bHasBlend)
	{
		// Material set only: the substitutions stay, painted streams go.
		for (CNodeInstanceRenderData* instance : instances)
		{
			if (instance->HasStreams())
				instance->Reset();
		}
		return transition;
	}

	matrix3x4_t meshToWorld;
	SetIdentityMatrix3x4(meshToWorld);
	// tilePath leads from the grid to the tile and holds no outer instance path, so the blend is
	// worked out in the grid's own map whatever place an instance has.
	tilePath.GetNodeWorldTransform(node, meshToWorld);
	OrraTileMeshCorners_t ownCorners;
	if (!update.m_pCornerCache)
		GatherOrraTileMeshCorners(mesh, &ownCorners);
	// Without a cache the corners are gathered into a local that lives until the end of the call,
	// so the reference is valid either way.
	const OrraTileMeshCorners_t& stored = update.m_pCornerCache ? update.m_pCornerCache->Get(mesh) : ownCorners;
	const PolygonMeshHandleList_t& corners = stored.m_Corners;
	// The blend paints these in place: the cell's own copies.
	CUtlVector<Vector> positions = stored.m_Positions;
	CUtlVector<Vector4D> tint = stored.m_Tint;
	CUtlVector<Vector4D> blend = stored.m_Blend;
	CUtlVector<Vector4D> blend1 = stored.m_Blend1;

	// The instance's vertex count is the mesh's face-vertex sample count: subdivided corners give several samples.
	int sampleCount = positions.Count();
	// Takes the longest list, since a stream may be empty: 24 positions, 24 tints and no blend
	// values still give 24.
	for (const CUtlVector<Vector4D>* list : {&tint, &blend, &blend1})
		sampleCount = std::max(sampleCount, list->Count());
	for (CNodeInstanceRenderData* instance : instances)
	{
		// Instances that already hold streams keep their count; new ones need it before the first
		// stream is set below.
		if (!instance->HasStreams())
			instance->SetVertexCount(sampleCount);
	}

	if (update.m_pRecords)
	{
		BlendOrraCellMeshVertices(update.m_pRecords, update.m_PathWeights, update.m_Path, transition,
			update.m_bLayer1ToX, update.m_Frame, meshToWorld, positions, blend, tint, blend1);
	}

	// When the heights are flat or displacement is off, overrides from an earlier update have to
	// go, or the tile would keep its old relief. Normals and tangents go with the positions they
	// were computed for.
	if (!update.m_bHeightChanged || !IsOrraStreamValid(positionStream) || node->GetDisableHeightDisplacement())
	{
		for (CNodeInstanceRenderData* instance : instances)
		{
			instance->InvalidateStream(positionStream, kOrraVertexSlot);
			instance->InvalidateStream(normalStream, kOrraFaceVertexSlot);
			instance->InvalidateStream(tangentStream, kOrraFaceVertexSlot);
		}
	}
	else
	{
		SetOrraStreamOverride(instances, positionStream, kOrraVertexSlot, &positions.Base()->x, positions.Count() * 3,
			3);
		// Both streams are needed, as normals and tangents are computed and handed over together.
		if (IsOrraStreamValid(normalStream) && IsOrraStreamValid(tangentStream))
			OverrideOrraNormalsAndTangents(mesh, corners, positions, instances, normalStream, tangentStream);
	}

	if (IsOrraStreamValid(tintStream) && tint.Count() > 0)
		SetOrraStreamOverride(instances, tintStream, kOrraFaceVertexSlot, &tint.Base()->x, tint.Count() * 4, 4);
	if (IsOrraStreamValid(blendStream) && blend.Count() > 0)
		SetOrraStreamOverride(instances, blendStream, kOrraFaceVertexSlot, &blend.Base()->x, blend.Count() * 4, 4);
	if (IsOrraStreamValid(blend1Stream) && blend1.Count() > 0)
		SetOrraStreamOverride(instances, blend1Stream, kOrraFaceVertexSlot, &blend1.Base()->x, blend1.Count() * 4, 4);
	return transition;
}

// The grid's cell update ------------------------------------------------------------------------------------------------

namespace
{
// Tells UpdateCellAt that the cell has blending to show. UpdateAllCells refreshes the flag before
// it updates a cell.
constexpr uint8 kOrraCellFlagBlend = 4;
// Set while the last update left overrides on the tiles. It lets one more update through after the
// cell turns plain: 12 becomes 8 when the blend goes, and 0 once that update has removed the data.
constexpr uint8 kOrraCellFlagOverrides = 8;
} // namespace

// Collects the cell's blend records row by row. positions, normals and heightChanged may be null;
// those given are reset first, so an invalid cell yields empty lists and false.
void CMapOrraTileGrid::GatherCellBlendData(int cell, CUtlVector<BlendVertex_t>* records, CUtlVector<Vector>* positions,
	CUtlVector<Vector>* normals, bool* heightChanged)
{
	const CTileGridData& grid = GetGridData();
	records->RemoveAll();
	if (positions)
		positions->RemoveAll();
	if (normals)
		normals->RemoveAll();
	if (heightChanged)
		*heightChanged = false;
	if (!grid.IsValidCellIndex(cell))
		return;
	int x = 0;
	int y = 0;
	grid.GetCellCoord(cell, &x, &y);
	matrix3x4_t gridTransform;
	GetLocalMatrix(gridTransform);
	const CUtlVector<BlendVertex_t>& live = m_BlendData.GetVertices();
	const BlendVertex_t fallback{};
	records->EnsureCapacity(kOrraBlendCellSide * kOrraBlendCellSide);
	if (positions)
		positions->EnsureCapacity(kOrraBlendCellSide * kOrraBlendCellSide);
	if (normals)
		normals->EnsureCapacity(kOrraBlendCellSide * kOrraBlendCellSide);
	for (int j = 0; j < kOrraBlendCellSide; ++j)
	{
		for (int i = 0; i < kOrraBlendCellSide; ++i)
		{
			const int v = GetOrraBlendVertexIndex(grid.GetWidth(), x, y, i, j);
			// Points beyond the live data get a default record, which keeps the list at its full
			// side times side size for the code that reads it by position.
			const BlendVertex_t& record = v < live.Count() ? live[v] : fallback;
			records->AddToTail(record);
			if (heightChanged && record.m_nHeight != kOrraBlendHeightZero)
				*heightChanged = true;
			// Blend points lie 8 steps to a cell side and are counted across the whole grid: in
			// cell x = 2, i = 3 is column 19, which at a cell width of 256 lies at 19 * 256 / 8 =
			// 608.
			const int column = 8 * x + i;
			const int row = 8 * y + j;
			if (positions)
			{
				const Vector local(column * grid.GetCellSize().x / 8.0f, row * grid.GetCellSize().y / 8.0f, 0.0f);
				positions->AddToTail(Matrix3x4TransformPoint(gridTransform, local));
			}
			if (normals)
				normals->AddToTail(ProbeSurfaceNormal(column, row, gridTransform, 1));
		}
	}
}

void CMapOrraTileGrid::ApplyCellMaterialSet(int cell, const CUtlVector<CNodeInstanceRenderData*>& instances,
	bool* transitionMaterial)
{
	*transitionMaterial = false;
	if (cell < 0 || cell >= m_CellRecords.Count())
		return;
	const OrraCell_t& record = m_CellRecords[cell];
	CTileSetMaterialSet* defaults = nullptr;
	CTileSetMaterialSet* cellSet = nullptr;
	// If the tile set slot is out of range or has no ground set, both pointers stay null and a
	// nonzero set then changes nothing.
	if (record.m_nMaterialSet != 0 && record.m_nTileSet < kSlotCount)
	{
		if (CMapTileSet* ground = m_TileSetSlots[record.m_nTileSet].m_pGroundSet)
		{
			defaults = ground->GetMaterialSet(0);
			cellSet = ground->GetMaterialSet(record.m_nMaterialSet);
		}
	}
	*transitionMaterial = ApplyOrraCellMaterialSet(record.m_nMaterialSet, defaults, cellSet, instances);
}

void CMapOrraTileGrid::UpdateCell(int cell, bool blendOnly, COrraTileMeshCornerCache* cornerCache)
{
	// Collects the grid's paths only when asked, so a cell that returns early costs no walk.
	COrraGridOwnPlaces own(this);
	UpdateCellAt(cell, blendOnly, cornerCache, own);
}

// Updates one cell at the given places of the grid. cornerCache may be null, in which case each
// mesh gathers its own corners.
void CMapOrraTileGrid::UpdateCellAt(int cell, bool blendOnly, COrraTileMeshCornerCache* cornerCache,
	IMapInstancePlaces& gridPlaces)
{
	if (cell < 0 || cell >= m_CellRecords.Count() || cell >= m_CellUpdateFlags.Count())
		return;
	bool pathEdges[4] = {false, false, false, false};
	const int pathEdgeCount = CountPathEdges(cell, pathEdges);
	const uint8 flags = m_CellUpdateFlags[cell];
	const OrraCell_t& record = m_CellRecords[cell];
	const int materialSet = record.m_nMaterialSet;
	bool hasPath = pathEdgeCount > 0;
	bool hasBlend = (flags & kOrraCellFlagBlend) != 0;
	const bool hadOverrides = (flags & kOrraCellFlagOverrides) != 0;
	// Nothing to show and nothing left over from before: most of the work below is spared for
	// plain cells.
	if (!hadOverrides && !hasBlend && !hasPath && materialSet == 0)
		return;

	CUtlVector<CMapNode*> tiles;
	CUtlVector<CMapInstancePath> tilePaths;
	CollectCellCloneData(cell, &tiles, &tilePaths);

	OrraCellMeshUpdate_t update;
	update.m_nMaterialSet = materialSet;
	if (materialSet != 0 && record.m_nTileSet < kSlotCount)
	{
		if (CMapTileSet* ground = m_TileSetSlots[record.m_nTileSet].m_pGroundSet)
		{
			update.m_pGroundDefaults = ground->GetMaterialSet(0);
			update.m_pCellMaterials = ground->GetMaterialSet(materialSet);
		}
	}
	if (hasPath)
	{
		GetPathParameters(tiles, update.m_pGroundDefaults, update.m_pCellMaterials, &update.m_Path);
		// A path counts only if it has some opacity. A visible one needs the blend even where the
		// cell's own blend flag is clear.
		if (update.m_Path.m_flOpacity > 0.0f)
			hasBlend = true;
		else
			hasPath = false;
	}
	if (!hasPath)
		update.m_Path = TilePathParameters_t{};
	// Asked again because an invisible path may have been the only reason to get past the first
	// test.
	if (!hadOverrides && !hasBlend && materialSet == 0)
		return;

	CUtlVector<BlendVertex_t> records;
	CUtlVector<Vector> positions;
	CUtlVector<Vector> normals;
	// Positions and normals serve only the path weights, so without a path the surface is not
	// probed.
	GatherCellBlendData(cell, &records, hasPath ? &positions : nullptr, hasPath ? &normals : nullptr,
		&update.m_bHeightChanged);
	if (hasPath)
		ComputePathWeights(cell, update.m_Path, pathEdgeCount, pathEdges, positions, normals, &update.m_PathWeights);

	int corners[4];
	GetGridData().GetCellVertices(cell, corners);
	Vector p[4];
	GetVertexWorldPositions(corners, 4, p);
	// The frame is corner 0 with its edges to corners 1 and 3; corner 2 is not needed.
	update.m_Frame.m_vOrigin = p[0];
	update.m_Frame.m_vEdge1 = p[1] - p[0];
	update.m_Frame.m_vEdge3 = p[3] - p[0];
	update.m_bHasBlend = hasBlend;
	// Points into the local list, which therefore must not change or go away before the loop over
	// the tiles is done.
	update.m_pRecords = reinterpret_cast<const uint8*>(records.Base());
	update.m_bLayer1ToX = IsOrraBlendLayer1ToX();
	update.m_pCornerCache = cornerCache;

	const CUtlVector<CMapInstancePath>& gridPaths = gridPlaces.GetPaths();
	bool transition = false;
	for (int n = 0; n < tiles.Count(); ++n)
	{
		CMapMeshBase* mesh = dynamic_cast<CMapMeshBase*>(tiles[n]);
		if (!mesh)
			continue;
		CUtlVector<CMapInstancePath> paths;
		for (const CMapInstancePath& gridPath : gridPaths)
		{
			// Each grid place is extended by the tile's path inside the grid: 3 places and 2 tile
			// meshes give 3 full paths for each mesh.
			CMapInstancePath& path = paths[paths.AddToTail(gridPath)];
			path.AppendPath(tilePaths[n]);
		}
		// The call has to run for every mesh, so the result is gathered with |= and not with a
		// short-circuiting ||.
		transition |= UpdateOrraCellTileMesh(mesh, tilePaths[n], paths, update);
	}
	// Comes after the loop because the grass needs the transition result of all the tiles.
	UpdateCellGrass(cell, records, update.m_PathWeights, update.m_Path, transition, blendOnly);
	UpdateCellTextures(cell, records);

	// hasBlend includes a visible path here, so the bit matches exactly the cases in which
	// UpdateOrraCellTileMesh leaves data behind.
	if (hasBlend || materialSet != 0)
		m_CellUpdateFlags[cell] |= kOrraCellFlagOverrides;
	else
		m_CellUpdateFlags[cell] &= uint8(~kOrraCellFlagOverrides);
}

void CMapOrraTileGrid::OnInstancePathPresence(CMapDoc* doc, CMapNode* innermostInstance, IMapInstancePlaces& places,
	bool present)
{
	CMapTileGrid::OnInstancePathPresence(doc, innermostInstance, places, present);
	if (!m_CellRecords.Count())
		return;
	// Only the places the walk brings change: the cells' records at the grid's other places stay as they are.
	COrraTileMeshCornerCache cornerCache;
	for (int cell = 0; cell < m_CellRecords.Count(); ++cell)
	{
		if (present)
			UpdateCellAt(cell, true, &cornerCache, places);
		else
			RemoveCellInstanceData(cell, places.GetPaths());
	}
}

// Drops the cell's overrides at the given places only. The update flag stays, as other places of
// the grid may still carry data.
void CMapOrraTileGrid::RemoveCellInstanceData(int cell, const CUtlVector<CMapInstancePath>& paths)
{
	CUtlVector<CMapNode*> tiles;
	CUtlVector<CMapInstancePath> tilePaths;
	CollectCellCloneData(cell, &tiles, &tilePaths);
	for (int n = 0; n < tiles.Count() && n < tilePaths.Count(); ++n)
	{
		CMapMeshBase* mesh = dynamic_cast<CMapMeshBase*>(tiles[n]);
		if (!mesh)
			continue;
		for (const CMapInstancePath& gridPath : paths)
		{
			// Has to build the path just as UpdateCellAt does, or the data would not be found.
			CMapInstancePath path = gridPath;
			path.AppendPath(tilePaths[n]);
			mesh->RemoveInstanceData(path);
		}
	}
}

void CMapOrraTileGrid::UpdateAllCells(bool blendOnly)
{
	COrraTileMeshCornerCache cornerCache;
	for (int cell = 0; cell < m_CellRecords.Count(); ++cell)
	{
		// UpdateCell trusts the blend flag, so it must be brought up to date first.
		RefreshCellBlendFlag(cell);
		UpdateCell(cell, blendOnly, &cornerCache);
	}
}
