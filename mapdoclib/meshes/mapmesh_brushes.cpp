// Editor meshes from brush polygons: every side a face over its own corners (built in one go from data arrays),
// displaced sides as subdivided faces carrying their grids, then one weld; and meshes from plain position polygons.
#include "mapmesh_brushes.h"

#include "dravikmeshsubdivisionwrite.h"
#include "dravikpatchsamples.h"

#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/matrix3x4.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <meshutils/polygonmeshedit.h>

#include <cstring>

namespace
{
thread_local bool s_bWeldBeforeStreams = true;
constexpr float WELD_DISTANCE = 0.001f;
constexpr uint32 FACE_CHANGE_POSITIONS = 0x4;
// The largest power a displacement may have.
constexpr int MAX_DISPLACEMENT_POWER = 5;

// The names stay in the caller's polygons, which outlive the build, so the list holds pointers to them.
template <class Names>
int FindOrAppendName(Names& names, const CUtlString& name)
{
	for (int i = 0; i < names.Count(); ++i)
	{
		if (*names[i] == name)
			return i;
	}
	return names.AddToTail(&name);
}

// Copies samples into a subdivision stream's block of one corner when the block holds exactly the corner's patch.
template <class T>
void WriteCornerSamples(CDravikPolyMesh& mesh, PolygonMeshStreamId_t id, const HalfEdgeHandle_t& hCorner,
	const T* pSamples, int nSamples)
{
	const int nRecord = mesh.GetFaceVertexDataIndex(hCorner);
	const int nPatchSamples = mesh.GetSubdivisionSampleCount(hCorner);
	if (nRecord < 0 || nPatchSamples <= 0 || nPatchSamples > nSamples)
		return;
	CDravikSubdivisionStreamWrite write(mesh.m_FaceVertexData, id);
	if (!write.IsOpen())
		return;
	int nBlockSamples = 0;
	T* pBlock = write.template GetBlock<T>(nRecord, &nBlockSamples);
	if (pBlock && nBlockSamples == nPatchSamples)
		std::memcpy(static_cast<void*>(pBlock), pSamples, sizeof(T) * size_t(nPatchSamples));
}

HalfEdgeHandle_t FindStartCorner(const CDravikPolyMesh& mesh, const FaceHandle_t& hFace, const Vector& start)
{
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(hFace, corners);
	HalfEdgeHandle_t hBest = corners.Count() ? corners[0] : HalfEdgeHandle_t{};
	float flBest = 3.4028235e38f;
	for (const HalfEdgeHandle_t& hCorner : corners)
	{
		Vector position;
		mesh.GetHalfEdgeVertexPosition(hCorner, identity, position);
		const float flDistance = (position - start).Length();
		if (flDistance < flBest)
		{
			flBest = flDistance;
			hBest = hCorner;
		}
	}
	return hBest;
}

// Whether a data set declares no stream at all.
bool DeclaresNoStream(const PolygonMeshStreamTable_t& table)
{
	for (const PolygonMeshStreamInfo_t& info : table.m_Info)
	{
		if (info.m_bInUse)
			return false;
	}
	return true;
}

// Subdivided and plain faces are welded apart: a displaced side keeps its own border vertices.
void WeldSides(CDravikPolyMesh& mesh)
{
	// A brush has a handful of sides: the face lists stay on the stack.
	CUtlVectorFixedGrowable<FaceHandle_t, 16> subdivided;
	CUtlVectorFixedGrowable<FaceHandle_t, 16> plain;
	for (FaceHandle_t hFace = mesh.GetFirstFace(); mesh.m_Topology.IsFaceHandleValid(hFace); hFace = mesh.GetNextFace(hFace))
	{
		if (mesh.GetFaceSubdivisionLevel(hFace) >= 1)
			subdivided.AddToTail(hFace);
		else
			plain.AddToTail(hFace);
	}
	// MergeFaceVerticesWithinDistance of each list.
	const auto weld = [&mesh](const FaceHandle_t* pFaces, int nFaces) {
		PolygonMeshHandleList_t vertices;
		mesh.ConvertFacesToVertices(pFaces, nFaces, vertices);
		mesh.MergeVerticesWithinDistance(vertices, WELD_DISTANCE, false, true, nullptr);
	};
	// A weld of no faces has no vertices to join and changes nothing: a brush without a displaced side skips it.
	if (subdivided.Count() > 0)
		weld(subdivided.Base(), subdivided.Count());
	weld(plain.Base(), plain.Count());
}

// Sets a build array's record count. A count the array has already (most brushes have as many corners as the one
// before) is kept as it is: every value the build reads is written anew, the owners stay the set's own kind and the
// levels zero, and the array's own change counters are read by nothing.
void SetBuildRecordCount(CPolygonMeshComponentData& data, int n)
{
	if (data.GetElementCount() != n)
		data.SetRecordCount(n);
}

// Per-corner sample buffers of one displacement corner.
struct CornerSamples_t
{
	Vector m_Positions[MAX_PATCH_SAMPLES];
	Vector2D m_Texcoords[MAX_PATCH_SAMPLES];
	Vector4D m_Tint[MAX_PATCH_SAMPLES];
	Vector4D m_Blend[MAX_PATCH_SAMPLES];
	Vector4D m_Blend1[MAX_PATCH_SAMPLES];

	void Fill(const DisplacementCorner_t& samples, int n)
	{
		for (int s = 0; s < n; ++s)
		{
			const TexturePlaneVertex_t& v = samples[s];
			m_Positions[s] = v.m_vPosition;
			m_Texcoords[s] = v.m_vTexcoord;
			m_Tint[s] = Vector4D(v.m_flTint[0], v.m_flTint[1], v.m_flTint[2], 0.0f);
			m_Blend[s] = v.m_vBlendParams;
			m_Blend1[s] = v.m_vBlendParams1;
		}
	}
};
} // namespace

void SetBrushWeldBeforeStreams(bool bEnabled)
{
	s_bWeldBeforeStreams = bEnabled;
}

void ApplyPolygonDisplacementsToMesh(CDravikPolyMesh& mesh, const CUtlVector<TexturePlanePolygon_t>& polygons,
	const CUtlVector<FaceHandle_t>& results, PolygonMeshStreamId_t tintStream, PolygonMeshStreamId_t blendStream,
	PolygonMeshStreamId_t blend1Stream)
{
	CornerSamples_t* pSamples = nullptr;
	for (int i = 0; i < polygons.Count() && i < results.Count(); ++i)
	{
		const TexturePlanePolygon_t& polygon = polygons[i];
		const FaceHandle_t& hFace = results[i];
		const int nPower = polygon.m_nDisplacementPower;
		if (!mesh.m_Topology.IsFaceHandleValid(hFace) || nPower <= 0 || nPower > MAX_DISPLACEMENT_POWER)
			continue;
		mesh.SetFaceSubdivisionLevel(hFace, nPower);
		const int nSide = (1 << (nPower - 1)) + 1;
		const int n = nSide * nSide;
		if (!pSamples)
			pSamples = new CornerSamples_t;

		const PolygonMeshStreamId_t texcoordStream = FindSubdivisionStream(mesh.m_FaceVertexData, "texcoord", 0);
		const PolygonMeshStreamId_t paintStreams[3] = {tintStream, blendStream, blend1Stream};
		PolygonMeshStreamId_t paintSubdivision[3];
		for (int k = 0; k < 3; ++k)
		{
			paintSubdivision[k] = paintStreams[k] == POLYGONMESH_INVALID_STREAM
				? POLYGONMESH_INVALID_STREAM
				: mesh.m_FaceVertexData.GetBoundSubdivisionStream(paintStreams[k]);
		}

		const HalfEdgeHandle_t hStart = FindStartCorner(mesh, hFace, polygon.m_vDisplacementStart);
		HalfEdgeHandle_t hCorner = hStart;
		for (int c = 0; mesh.m_Topology.IsHalfEdgeValid(hCorner); ++c)
		{
			// A corner without its own sample set (the polygon lists fewer corners, or fewer samples than its
			// patch has) keeps the patch the subdivision gave it; of a longer set the patch takes the first n.
			if (c < polygon.m_DisplacementCorners.Count() && polygon.m_DisplacementCorners[c].Count() >= n)
			{
				pSamples->Fill(polygon.m_DisplacementCorners[c], n);
				mesh.SetPatchDisplacementFromPositions(hCorner, pSamples->m_Positions, n);
				if (GetStreamDataType(texcoordStream) == POLYGONMESH_DATA_VEC2)
					WriteCornerSamples(mesh, texcoordStream, hCorner, pSamples->m_Texcoords, n);
				const Vector4D* paintValues[3] = {pSamples->m_Tint, pSamples->m_Blend, pSamples->m_Blend1};
				for (int k = 0; k < 3; ++k)
				{
					if (paintSubdivision[k] != POLYGONMESH_INVALID_STREAM &&
						GetStreamDataType(paintSubdivision[k]) == POLYGONMESH_DATA_VEC4)
						WriteCornerSamples(mesh, paintSubdivision[k], hCorner, paintValues[k], n);
				}
			}
			hCorner = mesh.GetHalfEdgeNext(hCorner);
			if (hCorner == hStart)
				break;
		}
		AdaptFacesToDisplacement(&mesh, &hFace, 1);
	}
	delete pSamples;
}

void ConstructMeshFromTexturePlanePolygons(CDravikPolyMesh& mesh, const CUtlVector<TexturePlanePolygon_t>& polygons,
	int nFlags, float flSmoothingAngle, CUtlVector<FaceHandle_t>* pResults)
{
	CPolygonMeshScopedEdit edit(&mesh, "ConstructFromTexturePlanePolygons");

	int nCorners = 0;
	for (const TexturePlanePolygon_t& polygon : polygons)
		nCorners += polygon.m_Vertices.Count();

	// Every corner its own vertex; the weld below joins them. The three input arrays keep their one layout from build
	// to build (the map conversion builds one mesh per brush), so they are made once per thread and only resized.
	struct BuildArrays_t
	{
		CPolygonMeshComponentData m_Vertices;
		CPolygonMeshComponentData m_Corners{ComponentHandleWithListPointer_t{}, true};
		CPolygonMeshComponentData m_Faces;
		PolygonMeshStreamId_t m_Position = m_Vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		PolygonMeshStreamId_t m_Texcoord = m_Corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		PolygonMeshStreamId_t m_Material = m_Faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	};
	static thread_local BuildArrays_t s_Arrays;
	CPolygonMeshComponentData& vertices = s_Arrays.m_Vertices;
	CPolygonMeshComponentData& corners = s_Arrays.m_Corners;
	CPolygonMeshComponentData& faces = s_Arrays.m_Faces;
	const PolygonMeshStreamId_t positionId = s_Arrays.m_Position;
	const PolygonMeshStreamId_t texcoordId = s_Arrays.m_Texcoord;
	const PolygonMeshStreamId_t materialId = s_Arrays.m_Material;
	SetBuildRecordCount(vertices, nCorners);
	SetBuildRecordCount(corners, nCorners);
	SetBuildRecordCount(faces, polygons.Count());

	// A brush has a handful of sides: the per-face lists stay on the stack.
	CUtlVectorFixedGrowable<int, 32> faceSizes;
	CUtlVectorFixedGrowable<int, 128> indices;
	CUtlVectorFixedGrowable<const CUtlString*, 16> materialNames;
	// Both lists are as long as counted above: written in place.
	faceSizes.SetCount(polygons.Count());
	indices.SetCount(nCorners);
	int* pFaceSizes = faceSizes.Base();
	int* pIndices = indices.Base();
	Vector* pPositions = vertices.GetStreamValues<Vector>(positionId);
	Vector2D* pTexcoords = corners.GetStreamValues<Vector2D>(texcoordId);
	int* pMaterials = faces.GetStreamValues<int>(materialId);
	int nCorner = 0;
	int nFace = 0;
	for (const TexturePlanePolygon_t& polygon : polygons)
	{
		for (const TexturePlaneVertex_t& vertex : polygon.m_Vertices)
		{
			pPositions[nCorner] = vertex.m_vPosition;
			pTexcoords[nCorner] = vertex.m_vTexcoord;
			pIndices[nCorner] = nCorner;
			++nCorner;
		}
		pFaceSizes[nFace] = polygon.m_Vertices.Count();
		pMaterials[nFace++] = FindOrAppendName(materialNames, polygon.m_Material);
	}

	CUtlVectorFixedGrowable<const char*, 16> names;
	names.EnsureCapacity(materialNames.Count());
	for (const CUtlString* pName : materialNames)
		names.AddToTail(pName->Get() ? pName->Get() : "");
	bool bDisplaced = false;
	for (const TexturePlanePolygon_t& polygon : polygons)
		bDisplaced = bDisplaced || polygon.m_nDisplacementPower > 0;
	// The built faces are wanted only by the displacement pass and the caller: a plain brush asks for none.
	const bool bWantFaces = bDisplaced || pResults;
	CUtlVector<AddFaceResult_t> built;
	mesh.BuildFromFaceArrays(vertices, faceSizes.Base(), faceSizes.Count(), indices.Base(), indices.Base(), corners, faces,
		names.Base(), names.Count(), bWantFaces ? &built : nullptr);
	CUtlVector<FaceHandle_t> results;
	if (bWantFaces)
	{
		results.SetCount(polygons.Count());
		for (int i = 0; i < polygons.Count(); ++i)
		{
			const bool bMade = i < built.Count() && mesh.m_Topology.IsFaceHandleValid(built[i].m_hFace);
			results[i] = bMade ? built[i].m_hFace : FaceHandle_t{};
		}
	}

	// Without a displaced side the weld needs none of the streams added next, whose values are their defaults on
	// every record whether added before the weld or after it (the weld only copies and appends them), and nothing
	// added next reads the topology: welded first, its steps carry the build's few streams alone. The build lays
	// the vertex, corner and face sets out as the arrays above are; the edge set keeps the streams it had, and one
	// that holds any keeps the weld where it was.
	const bool bWeldFirst = s_bWeldBeforeStreams && !bDisplaced && DeclaresNoStream(mesh.m_EdgeData.GetStreamTable());
	if (bWeldFirst)
		WeldSides(mesh);

	mesh.EnsureStandardStreams();
	PolygonMeshStreamId_t paintStreams[3] = {POLYGONMESH_INVALID_STREAM, POLYGONMESH_INVALID_STREAM,
		POLYGONMESH_INVALID_STREAM};
	const int paintFlags[3] = {MAPMESH_CONSTRUCT_TINT, MAPMESH_CONSTRUCT_BLEND, MAPMESH_CONSTRUCT_BLEND1};
	for (int k = 0; k < 3; ++k)
	{
		if (nFlags & paintFlags[k])
			mesh.AddExtraAttributeStream(&paintStreams[k], k, false);
	}
	mesh.RefreshMaterials((nFlags & MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD) == 0);

	if (bDisplaced)
		ApplyPolygonDisplacementsToMesh(mesh, polygons, results, paintStreams[0], paintStreams[1], paintStreams[2]);
	if (!bWeldFirst)
		WeldSides(mesh);

	mesh.SetSmoothingAngle(flSmoothingAngle, true);
	mesh.MarkAllFacesChanged(FACE_CHANGE_POSITIONS | DRAVIK_FACE_CHANGE_KEEP_TEXCOORDS);
	// A brush's mesh is moved as a whole next (its pivot centred), which makes every normal, tangent and the ray-trace
	// data anew: the close leaves them to be made when first needed.
	edit.GetRecord().SetDefersRefresh(true);
	if (pResults)
		*pResults = results;
}

void InitializeMeshFromPolygonGroup(CDravikPolyMesh& mesh, const CUtlVector<PolygonGroupPolygon_t>& polygons,
	const char* pszMaterial, int nTextureMode, float flSmoothingAngle, const matrix3x4_t& nodeMatrix,
	CUtlVector<FaceHandle_t>* pOutFaces)
{
	CPolygonMeshScopedEdit edit(&mesh, "InitializeFromPolygonGroup");
	mesh.EnsureStandardStreams();
	for (const PolygonGroupPolygon_t& polygon : polygons)
		CreateFace(mesh, polygon.m_pPositions, nullptr, polygon.m_nVertexCount);

	PolygonMeshHandleList_t faces;
	mesh.m_Topology.GetAllFaces(faces);
	mesh.AssignMaterialToFaces(faces.Base(), faces.Count(), pszMaterial);
	mesh.MergeAllVerticesWithinDistance(WELD_DISTANCE);
	mesh.SetSmoothingAngle(flSmoothingAngle, true);

	// The weld may have retired faces; the texture axes go to the faces that are left.
	PolygonMeshHandleList_t live;
	for (const FaceHandle_t& hFace : faces)
	{
		if (mesh.m_Topology.IsFaceHandleValid(hFace))
			live.AddToTail(hFace);
	}
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	mesh.ComputeFaceTextureParameters(live, 3, nodeMatrix, identity, nTextureMode, 15);
	if (pOutFaces)
	{
		pOutFaces->RemoveAll();
		for (const FaceHandle_t& hFace : live)
			pOutFaces->AddToTail(hFace);
	}
}
