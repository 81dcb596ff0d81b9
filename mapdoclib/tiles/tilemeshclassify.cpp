// Face quads of tile meshes, the built-in mesh properties and the query and configuration lists of a face.
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mapdoclib/tiles/tilemeshclassify.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mathlib/geometryqueries.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <mathlib/vmatrix.h>
#include <meshutils/polygonmeshuvislands.h>

#include <cmath>

namespace
{
// The compute functions pick their row by fixed number: world z reads row 0, connectivity row 1,
// and the two convexity queries rows 2 and 3, so reordering the rows changes what they write. The
// strings within a row are chosen by position too. Queries are filled by going through this table
// for the properties a tile set has, using the four corners that ComputeFaceQuad finds.
const MeshPropertyDesc_t s_BuiltinMeshProperties[] = {
	{"mesh_face_world_z", TILE_COMPONENT_BIT_TILE, ComputeFaceWorldZ, 3, {"up", "down", "side"}},
	{"mesh_edge_connectivity", TILE_COMPONENT_BIT_EDGES, ComputeEdgeConnectivity, 2, {"open", "closed"}},
	{"mesh_edge_convexity", TILE_COMPONENT_BIT_EDGES, ComputeEdgeConvexity, 4, {"open", "flat", "convex", "concave"}},
	{"mesh_edge_convexity_or_tileset", TILE_COMPONENT_BIT_EDGES, ComputeEdgeConvexityOrTileSet, 4,
		{"open_or_different_tileset", "flat", "convex", "concave"}},
};
constexpr int32 kBuiltinRowCount = static_cast<int32>(sizeof(s_BuiltinMeshProperties) / sizeof(s_BuiltinMeshProperties[0]));

// Value slots of the nine components: 0 the face, 1-4 corners, 5-8 edges.
constexpr int32 kFirstEdgeSlot = TILE_COMPONENT_EDGE0;

// Gives the absolute cosine of the corner's angle: 0 for a right angle, 0.5 for 60 or 120 degrees,
// 1 where the outline runs straight on. Smaller therefore means a better quad corner.
float CornerMeasure(const Vector& prev, const Vector& at, const Vector& next)
{
	const Vector a = NormalizedVector(prev - at);
	const Vector b = NormalizedVector(next - at);
	return std::fabs(DotProduct(a, b));
}

// The cosine of 45 degrees, about 0.7071, worked out once on first use. It applies when there is
// no node or the face has no tile set.
float DefaultConvexityCosine()
{
	static const float s_flCosine = std::cos(3.14159265358979f / 4.0f);
	return s_flCosine;
}

// Writes one value for each of the four sides, into slots 5 to 8. A side is open without a
// neighbour, flat when the normals nearly agree, and otherwise convex or concave by the direction
// in which the surface bends.
void ComputeEdgeConvexityImpl(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& quad, bool tileSetFlag)
{
	const MeshPropertyDesc_t& row = s_BuiltinMeshProperties[tileSetFlag ? 3 : 2];
	CDravikPolyMesh* mesh = manager->GetMesh();
	float threshold = DefaultConvexityCosine();
	if (manager->GetNode())
	{
		// A tile set's angle replaces the default. An angle of 60 gives a threshold of 0.5, so
		// normals with a dot product of 0.6 count as flat there but not under the default 0.7071.
		if (CMapTileSet* tileSet = manager->GetTileSetOfFace(face))
			threshold = std::cos(tileSet->GetConvexityAngle() * 0.017453292f);
	}
	Vector n1;
	mesh->ComputeFaceNormal(face->GetFaceHandle(), n1);
	for (int32 k = 0; k < 4; ++k)
	{
		const HalfEdgeHandle_t side = quad.SideHalfEdge(k);
		FaceHandle_t neighbour = mesh->GetFaceAcrossEdge(side, face->GetFaceHandle());
		// For the tile set variant, a neighbour assigned to another tile set index is treated as
		// no neighbour at all and falls into the open case below. A neighbour without a face
		// record keeps its normal classification.
		if (tileSetFlag && mesh->GetTopology().IsFaceHandleValid(neighbour))
		{
			const CTileMeshFace* other = manager->FindFace(neighbour);
			if (other && other->GetTileSetMapIndex() != face->GetTileSetMapIndex())
				neighbour = POLYGONMESH_INVALID_HANDLE;
		}
		const char* value;
		if (!mesh->GetTopology().IsFaceHandleValid(neighbour))
			value = row.m_szValues[0];
		else
		{
			Vector n2;
			mesh->ComputeFaceNormal(neighbour, n2);
			// The threshold is a cosine, so a larger dot product means a smaller angle. Two faces
			// at exactly the threshold are not flat.
			if (DotProduct(n1, n2) > threshold)
				value = row.m_szValues[1];
			else
			{
				const Vector e = quad.Corner(k + 1) - quad.Corner(k);
				// The sign depends on the edge running in this face's own winding. For a cube's
				// top, n1 = (0,0,1), and its side n2 = (1,0,0), the cross product is (0,1,0); the
				// shared edge of a counter-clockwise top runs along +y, so the product is positive
				// and the edge convex. Exactly opposite normals give 0 and count as concave.
				value = DotProduct(CrossProduct(n1, n2), e) > 0.0f ? row.m_szValues[2] : row.m_szValues[3];
			}
		}
		entry->m_pszValues[kFirstEdgeSlot + k] = value;
	}
}
} // namespace

int32 GetBuiltinMeshPropertyCount()
{
	return kBuiltinRowCount;
}

const MeshPropertyDesc_t& GetBuiltinMeshProperty(int32 row)
{
	return s_BuiltinMeshProperties[row];
}

// Reduces a face of four or more vertices to the four whose angles are nearest to right angles,
// kept in outline order. Returns false for an invalid face, an empty mesh, fewer than four
// vertices or an outline that does not close; the output arrays are then untouched.
bool FindFaceCorners(const CDravikPolyMesh& mesh, const FaceHandle_t& face, HalfEdgeHandle_t outHalfEdges[4],
	Vector outPositions[4])
{
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	if (!topology.IsFaceHandleValid(face) || mesh.GetVertexCount() == 0)
		return false;
	// Faces of any size are listed: past the usual 32 half-edges the lists simply grow.
	CUtlVector<HalfEdgeHandle_t> halfEdges;
	CUtlVector<Vector> positions;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	const HalfEdgeHandle_t first = mesh.GetFaceFirstHalfEdge(face);
	HalfEdgeHandle_t h = first;
	const int32 limit = mesh.GetHalfEdgeCount();
	// The count limit ends the walk if the next links never lead back to the first half-edge; the
	// h != first test below then rejects the face.
	while (topology.IsHalfEdgeValid(h) && halfEdges.Count() <= limit)
	{
		halfEdges.AddToTail(h);
		Vector p;
		mesh.GetHalfEdgeVertexPosition(h, identity, p);
		positions.AddToTail(p);
		h = mesh.GetHalfEdgeNext(h);
		if (h == first)
			break;
	}
	const int32 count = halfEdges.Count();
	if (count < 4 || h != first)
		return false;

	int32 kept[4];
	float measures[4];
	int32 keptCount = 0;
	for (int32 k = 0; k < count; ++k)
	{
		// The added count keeps the previous index from going negative: with 5 vertices, k = 0
		// gives (0 + 4) % 5 = 4.
		const float measure = CornerMeasure(positions[(k + count - 1) % count], positions[k], positions[(k + 1) % count]);
		if (keptCount < 4)
		{
			kept[keptCount] = k;
			measures[keptCount] = measure;
			++keptCount;
			continue;
		}
		int32 worst = 0;
		for (int32 i = 1; i < 4; ++i)
		{
			if (measures[i] > measures[worst])
				worst = i;
		}
		// Equal measures do not replace, so the earlier vertex wins a tie. In a rectangle with an
		// extra vertex halfway along one side, the corners measure 0 and the extra vertex 1, so
		// the extra one is dropped wherever the walk starts.
		if (!(measure < measures[worst]))
			continue;
		// Closing the gap and appending at the end keeps the kept indices ascending, and with them
		// the winding that the side and normal calculations rely on.
		for (int32 i = worst; i < 3; ++i)
		{
			kept[i] = kept[i + 1];
			measures[i] = measures[i + 1];
		}
		kept[3] = k;
		measures[3] = measure;
	}
	for (int32 i = 0; i < 4; ++i)
	{
		outHalfEdges[i] = halfEdges[kept[i]];
		outPositions[i] = positions[kept[i]];
	}
	return true;
}

// Picks the side whose texture direction points most nearly along +u, or along -u when flipped,
// and returns the corner where that side begins. For uvs (0,0), (1,0), (1,1), (0,1) the result is
// 0, and 2 with flip.
int32 GetStartCornerFromTexCoords(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t halfEdges[4], bool flip)
{
	// Without a texture-coordinate stream in use there is nothing to orient by: the tile frame starts at corner 0.
	if (!mesh.HasTexcoordSet(0))
		return 0;
	CUtlVector<ComponentHandleWithListPointer_t> corners;
	for (int32 i = 0; i < 4; ++i)
		corners.AddToTail(halfEdges[i]);
	CUtlVector<Vector2D> uvs;
	if (!GetFaceVertexStreamValues(mesh.GetTexcoordStreamId(0), &mesh, corners, uvs) || uvs.Count() != 4)
		return 0;
	float best = -1.0f;
	int32 result = 0;
	// Only a strictly better side replaces the best, so this order settles ties: side 3 is
	// preferred, then 0, 1 and 2.
	static const int32 s_Order[4] = {3, 0, 1, 2};
	for (int32 side : s_Order)
	{
		const Vector2D& a = uvs[side];
		const Vector2D& b = uvs[(side + 1) & 3];
		const float du = b.x - a.x;
		const float dv = b.y - a.y;
		const float length = std::sqrt(du * du + dv * dv);
		// A side with no length in texture space scores 0, which avoids a division by zero and
		// still ranks it above sides pointing the wrong way.
		float d = length > 0.0f ? du / length : 0.0f;
		if (flip)
			d = -d;
		if (d > best)
		{
			best = d;
			result = side;
		}
	}
	return result;
}

// The centre is the mean of the four chosen corners and the normal is taken from them alone, so
// further vertices of a larger face affect neither. When no corners are found, the remaining
// fields are not filled in.
bool ComputeFaceQuad(const CDravikPolyMesh& mesh, const FaceHandle_t& face, TileMeshFaceQuad_t* out)
{
	if (!FindFaceCorners(mesh, face, out->m_hCornerHalfEdges, out->m_vCorners))
		return false;
	out->m_vCenter = (out->m_vCorners[0] + out->m_vCorners[1] + out->m_vCorners[2] + out->m_vCorners[3]) * 0.25f;
	float planeConstant = 0.0f;
	PolygonNormalAndArea(out->m_vCorners, 4, out->m_vNormal, planeConstant);
	out->m_nStartCorner = GetStartCornerFromTexCoords(mesh, out->m_hCornerHalfEdges, false);
	return true;
}

bool ComputeFaceQuad(CTileMeshFaceManager* manager, CTileMeshFace* face, TileMeshFaceQuad_t* out)
{
	if (!manager || !face || !manager->GetMesh())
		return false;
	return ComputeFaceQuad(*manager->GetMesh(), face->GetFaceHandle(), out);
}

void ComputeFaceWorldZ(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& /*quad*/)
{
	matrix3x4_t matrix;
	SetIdentityMatrix3x4(matrix);
	if (manager->GetNode())
		manager->GetNode()->GetLocalMatrixScaled(matrix);
	VPlane plane;
	manager->GetMesh()->ComputeFacePlane(face->GetFaceHandle(), matrix, plane);
	// The plane is computed through the node's scaled local matrix, so turning the node can change
	// the result. Both limits are strict: a normal less than 60 degrees from +z is up, and a z of
	// exactly 0.5 is side.
	const float z = NormalizedVector(plane.m_Normal).z;
	const MeshPropertyDesc_t& row = s_BuiltinMeshProperties[0];
	entry->m_pszValues[0] = z > 0.5f ? row.m_szValues[0] : z < -0.5f ? row.m_szValues[1] : row.m_szValues[2];
}

void ComputeEdgeConnectivity(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager, CTileMeshFace* /*face*/,
	const TileMeshFaceQuad_t& quad)
{
	const MeshPropertyDesc_t& row = s_BuiltinMeshProperties[1];
	for (int32 k = 0; k < 4; ++k)
	{
		const bool open = manager->GetMesh()->IsOpenEdge(quad.SideHalfEdge(k));
		entry->m_pszValues[kFirstEdgeSlot + k] = open ? row.m_szValues[0] : row.m_szValues[1];
	}
}

void ComputeEdgeConvexity(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& quad)
{
	ComputeEdgeConvexityImpl(entry, manager, face, quad, false);
}

void ComputeEdgeConvexityOrTileSet(TilePropertyQuery_t* entry, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& quad)
{
	ComputeEdgeConvexityImpl(entry, manager, face, quad, true);
}

// The returned pointer refers to an element inside the list, so fill the entry before anything
// else is added: growth may move the elements.
TilePropertyQuery_t* AddBuiltinPropertyQuery(const MeshPropertyDesc_t& row, CUtlVector<TilePropertyQuery_t>* list)
{
	TilePropertyQuery_t& entry = list->Element(list->AddToTail());
	entry = TilePropertyQuery_t{};
	entry.m_pszName = row.m_szName;
	entry.m_nComponentTypeFlags = row.m_nComponentTypeFlags;
	entry.m_nTargetTypeFlags = 3;
	return &entry;
}

// Adds an entry only for table rows whose name the tile set defines. Either list may be null, and
// a property that targets both gets a separately computed entry in each.
void AddBuiltinPropertyQueries(CMapTileSet* tileSet, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t* quad, CUtlVector<TilePropertyQuery_t>* matching,
	CUtlVector<TilePropertyQuery_t>* configuration)
{
	if (!tileSet)
		return;
	for (int32 r = 0; r < kBuiltinRowCount; ++r)
	{
		const MeshPropertyDesc_t& row = s_BuiltinMeshProperties[r];
		const CTileSetProperty* property = tileSet->FindProperty(row.m_szName);
		if (!property)
			continue;
		CUtlVector<TilePropertyQuery_t>* lists[2] = {matching, configuration};
		for (int32 bit = 0; bit < 2; ++bit)
		{
			// Bit 0 selects the matching list and bit 1 the configuration list. Target flags of 2
			// therefore add to the configuration only.
			if (!lists[bit] || !(property->GetTargetTypeFlags() & (1 << bit)))
				continue;
			TilePropertyQuery_t* entry = AddBuiltinPropertyQuery(row, lists[bit]);
			// A face without a quad has no sides to classify: its entry keeps every slot unset.
			if (quad)
				row.m_pfnCompute(entry, manager, face, *quad);
		}
	}
}

void AddBuiltinPropertyQueries(CMapTileSet* tileSet, CTileMeshFaceManager* manager, CTileMeshFace* face,
	const TileMeshFaceQuad_t& quad, CUtlVector<TilePropertyQuery_t>* matching,
	CUtlVector<TilePropertyQuery_t>* configuration)
{
	AddBuiltinPropertyQueries(tileSet, manager, face, &quad, matching, configuration);
}

// Value pointers taken from the face's own properties are borrowed, so the result must be rebuilt
// once those properties change or the record is deleted.
void BuildFaceConfiguration(CTileMeshFaceManager* manager, CTileMeshFace* face, CMapTileSet* tileSet,
	TileFaceConfiguration_t* out)
{
	out->m_nRotation = face->GetRotation();
	out->m_bMirrored = face->IsMirrored();
	// Clearing comes before the tile set test, so a reused configuration carries no queries over
	// from an earlier face.
	out->m_Queries.RemoveAll();
	if (!tileSet)
		return;
	TileMeshFaceQuad_t quad;
	const bool hasQuad = ComputeFaceQuad(manager, face, &quad);
	face->CollectTileSetProperties(tileSet, nullptr, &out->m_Queries);
	AddBuiltinPropertyQueries(tileSet, manager, face, hasQuad ? &quad : nullptr, nullptr, &out->m_Queries);
}
