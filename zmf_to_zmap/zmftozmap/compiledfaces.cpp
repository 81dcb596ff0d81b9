// The world's meshes rebuilt from a compiled map's faces: what the compiler dropped and what the new engine does not
// draw is left out, each kept triangle becomes a small mesh, and the merge joins them into a few.
#include "compiledfaces.h"

#include "compiledgeometry.h"

#include <zmftozmap/zmftozmap.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/meshmerge.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1importlib/importsettings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// Texture-info flags of faces the new engine does not draw or the compiler only kept for itself.
constexpr int32 kCompiledDroppedFaceFlags = 0x40 | 0x100 | 0x200 | 0x1000 | 0x8000;
constexpr int32 kCompiledNoDrawFlag = 0x80;
constexpr float kCompiledMinTriangleArea = 1.0f;

// Brush entities whose faces are not world geometry, tested in this order.
constexpr const char* kCompiledDroppedBrushClasses[] = {
    "func_brush",     "func_breakable", "func_illusionary",           "func_occluder", "func_precipitation",
    "func_door",      "func_rotating",  "func_respawnroomvisualizer", "fog_volume",
};
// Words in a material name that mark a face no one sees.
constexpr const char* kCompiledDroppedMaterialWords[] = {"trigger", "blocklight", "toolshint"};

struct CompiledFaceTables_t
{
	int m_nFaces = 0, m_nSurfEdges = 0, m_nEdges = 0, m_nVertices = 0, m_nTexInfos = 0, m_nTexData = 0;
	int m_nPrimitives = 0, m_nPrimitiveIndices = 0;
	const CompiledFace_t* m_pFaces;
	const int32* m_pSurfEdges;
	const CompiledEdge_t* m_pEdges;
	const CompiledVertex_t* m_pVertices;
	const CompiledTexInfo_t* m_pTexInfos;
	const CompiledTexData_t* m_pTexData;
	const CompiledPrimitive_t* m_pPrimitives;
	const uint16* m_pPrimitiveIndices;

	CompiledFaceTables_t()
	{
		using namespace CompiledMapReader;
		m_pFaces = GetLump<CompiledFace_t>(COMPILED_LUMP_FACES, &m_nFaces);
		m_pSurfEdges = GetLump<int32>(COMPILED_LUMP_SURFEDGES, &m_nSurfEdges);
		m_pEdges = GetLump<CompiledEdge_t>(COMPILED_LUMP_EDGES, &m_nEdges);
		m_pVertices = GetLump<CompiledVertex_t>(COMPILED_LUMP_VERTICES, &m_nVertices);
		m_pTexInfos = GetLump<CompiledTexInfo_t>(COMPILED_LUMP_TEXTURE_INFO, &m_nTexInfos);
		m_pTexData = GetLump<CompiledTexData_t>(COMPILED_LUMP_TEXTURE_DATA, &m_nTexData);
		m_pPrimitives = GetLump<CompiledPrimitive_t>(COMPILED_LUMP_PRIMITIVES, &m_nPrimitives);
		m_pPrimitiveIndices = GetLump<uint16>(COMPILED_LUMP_PRIMITIVE_INDICES, &m_nPrimitiveIndices);
	}

	// The reader refused files whose indices leave their lumps, so these follow them as they are.
	const CompiledTexInfo_t& TexInfo(int face) const { return m_pTexInfos[m_pFaces[face].m_nTexInfo]; }
	const CompiledTexData_t& TexData(int face) const { return m_pTexData[TexInfo(face).m_nTexData]; }
	const char* MaterialName(int face) const
	{
		return CompiledMapReader::GetCompiledMapString(TexData(face).m_nNameStringIndex);
	}
	const CompiledVertex_t& Corner(int face, int corner) const
	{
		const int32 edge = m_pSurfEdges[m_pFaces[face].m_nFirstSurfEdge + corner];
		return edge >= 0 ? m_pVertices[m_pEdges[edge].m_Vertex[0]] : m_pVertices[m_pEdges[-edge].m_Vertex[1]];
	}
};

void CollectFaceBrushes(int face, CUtlVector<int>& out)
{
	out.RemoveAll();
	int listCount = 0, indexCount = 0;
	const CompiledFaceBrushList_t* lists =
	    CompiledMapReader::GetLump<CompiledFaceBrushList_t>(COMPILED_LUMP_FACE_BRUSHES, &listCount);
	const uint16* indices = CompiledMapReader::GetLump<uint16>(COMPILED_LUMP_BRUSH_INDICES, &indexCount);
	if (face < 0 || face >= listCount)
		return;
	const CompiledFaceBrushList_t& list = lists[face];
	if (list.m_nCount == 1)
	{
		out.AddToTail(list.m_nFirst);
		return;
	}
	for (int i = 0; i < list.m_nCount && list.m_nFirst + i < indexCount; ++i)
		out.AddToTail(indices[list.m_nFirst + i]);
}

bool HasDroppedMaterialWord(const char* cleanName)
{
	for (const char* word : kCompiledDroppedMaterialWords)
		if (Z_stristr_fast(cleanName, word))
			return true;
	return false;
}

// The entities whose brush range is usable: a positive count inside the brush table.
template <class Fn>
void ForEachBrushEntity(Fn&& visit)
{
	int brushCount = 0;
	CompiledMapReader::GetLumpRecords(COMPILED_LUMP_BRUSHES, &brushCount);
	for (int i = 0; i < CompiledMapReader::GetEntityCount(); ++i)
	{
		const CompiledMapEntity* entity = CompiledMapReader::GetEntity(i);
		const int first = CompiledMapReader::GetEntityKeyInt(entity, "firstbrush");
		const int count = CompiledMapReader::GetEntityKeyInt(entity, "numbrushes");
		if (count > 0 && first >= 0 && first <= brushCount - count)
			visit(i, CompiledMapReader::GetEntityKeyValue(entity, "classname"), first, count);
	}
}

// The class of the first entity (of className only, when given) that owns one of the face's brushes.
const char* FindOwningEntityClass(int face, const char* className)
{
	CUtlVector<int> brushes;
	CollectFaceBrushes(face, brushes);
	const char* owner = nullptr;
	ForEachBrushEntity(
	    [&](int, const char* entityClass, int first, int count)
	    {
		    if (owner || (className && std::strcmp(entityClass, className) != 0))
			    return;
		    for (int brush : brushes)
			    if (brush >= first && brush < first + count)
				    owner = entityClass;
	    });
	return owner;
}

// The owners of every brush, found in one walk over the entities, so that the faces of a large map do not each walk
// them again: per brush the first entity owning it and which of the watched classes own it. Watched classes are the
// dropped brush-entity classes, by their index in that table, and func_detail.
class CCompiledBrushOwners
{
public:
	static constexpr uint16 kDetailBit = 1u << std::size(kCompiledDroppedBrushClasses);

	CCompiledBrushOwners()
	{
		int brushCount = 0;
		CompiledMapReader::GetLumpRecords(COMPILED_LUMP_BRUSHES, &brushCount);
		m_FirstOwner.assign(static_cast<size_t>(brushCount), -1);
		m_ClassBits.assign(static_cast<size_t>(brushCount), 0);
		ForEachBrushEntity(
		    [this](int entity, const char* entityClass, int first, int count)
		    {
			    const uint16 bits = WatchedClassBits(entityClass);
			    for (int brush = first; brush < first + count; ++brush)
			    {
				    if (m_FirstOwner[brush] < 0)
					    m_FirstOwner[brush] = entity;
				    m_ClassBits[brush] |= bits;
			    }
		    });
	}

	uint16 ClassBitsOf(const CUtlVector<int>& brushes) const
	{
		uint16 bits = 0;
		for (int brush : brushes)
			bits |= m_ClassBits[brush];
		return bits;
	}
	const char* FirstOwnerClass(const CUtlVector<int>& brushes) const
	{
		int first = -1;
		for (int brush : brushes)
			if (m_FirstOwner[brush] >= 0 && (first < 0 || m_FirstOwner[brush] < first))
				first = m_FirstOwner[brush];
		return first < 0 ? nullptr
		                 : CompiledMapReader::GetEntityKeyValue(CompiledMapReader::GetEntity(first), "classname");
	}

private:
	static uint16 WatchedClassBits(const char* entityClass)
	{
		for (size_t i = 0; i < std::size(kCompiledDroppedBrushClasses); ++i)
			if (std::strcmp(entityClass, kCompiledDroppedBrushClasses[i]) == 0)
				return static_cast<uint16>(1u << i);
		return std::strcmp(entityClass, "func_detail") == 0 ? kDetailBit : 0;
	}

	std::vector<int> m_FirstOwner;
	std::vector<uint16> m_ClassBits;
};

// The water brushes sorted once per pass: every face asks about its brushes, and a read of the whole list each time
// would make the pass grow with faces times water brushes.
class CWaterBrushLookup
{
public:
	explicit CWaterBrushLookup(const CUtlVector<int32>& brushes) : m_Sorted(brushes.begin(), brushes.end())
	{
		std::sort(m_Sorted.begin(), m_Sorted.end());
	}
	bool HoldsAnyOf(const CUtlVector<int>& brushes) const
	{
		for (int brush : brushes)
			if (std::binary_search(m_Sorted.begin(), m_Sorted.end(), brush))
				return true;
		return false;
	}

private:
	std::vector<int32> m_Sorted;
};

// The drop test of a face whose index is inside the tables, given whether its cleaned material name holds a word of a
// face no one sees.
bool ShouldDropFace(const CWaterBrushLookup& water, const CompiledFaceTables_t& tables, int face,
                    const CUtlVector<int>& brushes, const CCompiledBrushOwners& owners, bool droppedMaterialWord)
{
	if (tables.m_pFaces[face].m_nDispInfo != -1)
		return true;
	if (water.HoldsAnyOf(brushes))
		return true;
	if (droppedMaterialWord || (tables.TexInfo(face).m_nFlags & kCompiledDroppedFaceFlags))
		return true;
	return (owners.ClassBitsOf(brushes) & ~CCompiledBrushOwners::kDetailBit) != 0;
}

// A material name of map data may not climb out of the materials folder or name a file elsewhere.
bool LeavesMaterialsFolder(const char* name)
{
	std::string path = name;
	for (char& c : path)
		if (c == '\\')
			c = '/';
	if (Z_IsAbsolutePath(path.c_str()) || path.find(':') != std::string::npos)
		return true;
	for (size_t start = 0; start <= path.size();)
	{
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		if (path.compare(start, end - start, "..") == 0)
			return true;
		start = end + 1;
	}
	return false;
}

// A damaged texture info (an axis or offset of no finite number) maps its corners to 0 rather than storing a
// non-number in the mesh.
float FiniteTexcoord(float value)
{
	return std::isfinite(value) ? value : 0.0f;
}

float TriangleArea(const Vector& a, const Vector& b, const Vector& c)
{
	return 0.5f * CrossProduct(b - a, c - a).Length();
}

void AddToSelectionSet(CMapSelectionSet* set, CMapNode* node)
{
	if (!set || !node)
		return;
	CObjectSelectionSet one(node);
	set->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
}
} // namespace

const char* FindBrushEntityClassOfFace(int face)
{
	return FindOwningEntityClass(face, nullptr);
}

bool IsFaceInBrushEntityClass(int face, const char* className)
{
	return className && FindOwningEntityClass(face, className) != nullptr;
}

void RemoveBadFacesRecursive(CZMFtoZMAP& converter, CMapNode* node)
{
	if (!node)
		return;
	if (CMapMesh* mesh = dynamic_cast<CMapMesh*>(node))
		mesh->RemoveBadFaces();
	for (int32 i = 0; i < node->GetChildCount(); ++i)
		RemoveBadFacesRecursive(converter, node->GetChild(i));
}

bool ShouldDropCompiledFace(const CZMFtoZMAP& converter, int face)
{
	const CompiledFaceTables_t tables;
	if (face < 0 || face >= tables.m_nFaces)
		return true;
	CUtlVector<int> brushes;
	CollectFaceBrushes(face, brushes);
	const bool droppedWord = tables.m_pFaces[face].m_nDispInfo == -1 &&
	                         HasDroppedMaterialWord(CleanCompiledMaterialName(tables.MaterialName(face)).Get());
	return ShouldDropFace(CWaterBrushLookup(converter.m_WaterBrushes), tables, face, brushes, CCompiledBrushOwners(),
	                      droppedWord);
}

void CZMFtoZMAP::BuildMeshesFromCompiledFaces(CMapNode* parent)
{
	const CompiledFaceTables_t tables;
	if (tables.m_nFaces == 0 || !m_pDoc)
		return;
	CollectCompiledWaterBrushes(*this);
	const CWaterBrushLookup water(m_WaterBrushes);

	const CCompiledBrushOwners owners;
	// The triangle meshes join the document only once merged: most are merged away, and each that joined only to be
	// removed again would cost a registration, a removal and a shift of the parent's whole child list. They take
	// their ids in the order they are built, as joining one by one would have given them, so the survivors keep
	// theirs and sit under the parent in that order.
	CMapWorld* world = parent ? parent->GetWorldIncludingSelf() : m_pDoc->GetWorld();
	CUtlVector<CMapNode*> built;
	CUtlVector<CMapNode*> worldMeshes;
	CUtlVector<CMapNode*> detailMeshes;
	CUtlVector<int> brushes;
	// What a face takes from its material name, worked out once per texture-data record: a map's faces share a few
	// hundred of them. The material path and mapping size are asked for at the record's first kept face, so the
	// referenced materials and warnings come in the order the faces give.
	struct MaterialFacts_t
	{
		bool m_bNamed = false, m_bDroppedWord = false, m_bOutside = false, m_bNodrawWord = false;
		bool m_bMapped = false, m_bPathMade = false, m_bSized = false;
		CUtlString m_CleanName, m_Material;
		// A sized texture divides by its size; without one the reciprocal mapping size multiplies.
		float m_flScaleU = 1.0f, m_flScaleV = 1.0f;
	};
	std::vector<MaterialFacts_t> facts(static_cast<size_t>(tables.m_nTexData));
	for (int face = 0; face < tables.m_nFaces; ++face)
	{
		const CompiledFace_t& record = tables.m_pFaces[face];
		MaterialFacts_t& fact = facts[static_cast<size_t>(tables.TexInfo(face).m_nTexData)];
		if (!fact.m_bNamed)
		{
			fact.m_CleanName = CleanCompiledMaterialName(tables.MaterialName(face));
			fact.m_bDroppedWord = HasDroppedMaterialWord(fact.m_CleanName.Get());
			fact.m_bOutside = LeavesMaterialsFolder(fact.m_CleanName.Get());
			fact.m_bNodrawWord = Z_stristr_fast(fact.m_CleanName.Get(), "toolsnodraw") != nullptr;
			fact.m_bNamed = true;
		}
		CollectFaceBrushes(face, brushes);
		if (ShouldDropFace(water, tables, face, brushes, owners, fact.m_bDroppedWord))
			continue;
		const CUtlString& cleanName = fact.m_CleanName;
		if (fact.m_bOutside)
		{
			Log_Warning(LOG_ZMFTOZMAP, "Compiled face %d names material \"%s\" outside the materials folder; face skipped\n",
			            face, cleanName.Get());
			continue;
		}
		const bool detail = (owners.ClassBitsOf(brushes) & CCompiledBrushOwners::kDetailBit) != 0;
		if (!detail && ((tables.TexInfo(face).m_nFlags & kCompiledNoDrawFlag) || fact.m_bNodrawWord))
		{
			if (const char* owner = owners.FirstOwnerClass(brushes))
				Log_Msg(LOG_ZMFTOZMAP, "Possible source of unwanted faces from bsp, found toolsnodraw in %s\n", owner);
		}

		// Corners with their texture coordinates.
		const CompiledTexInfo_t& texInfo = tables.TexInfo(face);
		const CompiledTexData_t& texData = tables.TexData(face);
		if (!fact.m_bMapped)
		{
			if (texData.m_nWidth >= 1 && texData.m_nHeight >= 1)
			{
				fact.m_flScaleU = static_cast<float>(texData.m_nWidth);
				fact.m_flScaleV = static_cast<float>(texData.m_nHeight);
				fact.m_bSized = true;
			}
			else
			{
				GetMappingDimensionsForZMTCached(cleanName.Get(), fact.m_flScaleU, fact.m_flScaleV);
			}
			fact.m_bMapped = true;
		}
		const float scaleU = fact.m_flScaleU, scaleV = fact.m_flScaleV;
		const bool sized = fact.m_bSized;
		CUtlVector<TexturePlaneVertex_t> corners;
		for (int k = 0; k < record.m_nEdgeCount; ++k)
		{
			const CompiledVertex_t& p = tables.Corner(face, k);
			TexturePlaneVertex_t vertex;
			vertex.m_vPosition = Vector{p.x, p.y, p.z};
			const float* s = texInfo.m_TextureVecs[0];
			const float* t = texInfo.m_TextureVecs[1];
			const float u = p.x * s[0] + p.y * s[1] + p.z * s[2] + s[3];
			const float v = p.x * t[0] + p.y * t[1] + p.z * t[2] + t[3];
			vertex.m_vTexcoord.x = FiniteTexcoord(sized ? u / scaleU : u * scaleU);
			vertex.m_vTexcoord.y = FiniteTexcoord(sized ? v / scaleV : v * scaleV);
			corners.AddToTail(vertex);
		}

		// Triangles: the face's first primitive when it has one, else a fan.
		CUtlVector<int> triangles;
		if (record.PrimitiveCount() > 0)
		{
			const CompiledPrimitive_t& primitive = tables.m_pPrimitives[record.m_nFirstPrimitive];
			for (int i = 0; i + 2 < primitive.m_nIndexCount; i += 3)
				for (int k = 0; k < 3; ++k)
					triangles.AddToTail(tables.m_pPrimitiveIndices[primitive.m_nFirstIndex + i + k]);
		}
		else
		{
			for (int k = 2; k < record.m_nEdgeCount; ++k)
			{
				triangles.AddToTail(0);
				triangles.AddToTail(k - 1);
				triangles.AddToTail(k);
			}
		}

		if (!fact.m_bPathMade)
		{
			fact.m_Material = GetNewMaterialPath(cleanName.Get());
			fact.m_bPathMade = true;
		}
		const CUtlString& material = fact.m_Material;
		for (int i = 0; i + 2 < triangles.Count(); i += 3)
		{
			const int a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
			// Primitive indices come from the file: one that is not a corner of this face gives no triangle.
			if (a >= corners.Count() || b >= corners.Count() || c >= corners.Count())
				continue;
			// A triangle below the area limit keeps no corner; it would only make an empty mesh.
			if (TriangleArea(corners[a].m_vPosition, corners[b].m_vPosition, corners[c].m_vPosition) <
			    kCompiledMinTriangleArea)
				continue;
			CUtlVector<TexturePlanePolygon_t> polygons;
			TexturePlanePolygon_t& polygon = polygons[polygons.AddToTail()];
			polygon.m_Material = material;
			polygon.m_Vertices.AddToTail(corners[c]);
			polygon.m_Vertices.AddToTail(corners[b]);
			polygon.m_Vertices.AddToTail(corners[a]);

			CMapMesh* mesh = CreateMapMesh(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
			if (!mesh)
				continue;
			mesh->ConstructFromTexturePlanePolygons(polygons, MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
			mesh->RemoveBadFaces();
			mesh->CenterPivotOnMesh();
			if (world)
				CMapNode::AssignIdsInWorld(mesh, world);
			built.AddToTail(mesh);
			(detail ? detailMeshes : worldMeshes).AddToTail(mesh);
		}
	}

	CMapSelectionSet* faceSet = nullptr;
	CMapSelectionSet* detailSet = nullptr;
	if (!ShouldMergeInstances() && m_pDoc->GetRootElement())
	{
		CSelectionSetManager* sets = m_pDoc->GetRootElement()->GetSelectionSetManager();
		faceSet = sets->GetOrCreateSelectionSet("bsp faces", nullptr);
		detailSet = sets->GetOrCreateSelectionSet("bsp func_detail faces", nullptr);
	}
	// The merge asks the document to remove each mesh it merges away; one that never joined the document is left as
	// it is, and is destroyed here.
	CUtlVector<CMapNode*> mergedWorld, mergedDetail;
	MergeOpenEdgesAndMeshes(*m_pDoc, worldMeshes, &mergedWorld);
	MergeOpenEdgesAndMeshes(*m_pDoc, detailMeshes, &mergedDetail);
	std::unordered_set<const CMapNode*> survivors(mergedWorld.begin(), mergedWorld.end());
	survivors.insert(mergedDetail.begin(), mergedDetail.end());
	for (CMapNode* node : built)
	{
		if (survivors.count(node))
			m_pDoc->AddObject(node, parent);
		else
			g_pDataModel->DestroyElement(node->GetHandle());
	}
	for (CMapNode* node : mergedWorld)
		AddToSelectionSet(faceSet, node);
	for (CMapNode* node : mergedDetail)
	{
		node->SetVisPreviewExcluded(true);
		AddToSelectionSet(detailSet, node);
	}
}
