// Material refresh of the editor mesh: unused materials dropped, every material index resolved to its effective
// name, loaded handle, resource value and build flags (from the material's tool attributes), the second
// texture-coordinate set and the vertex-paint streams made to follow what the materials read, and the listener told
// when the effective names changed. Also the whole-mesh override material and the small material accessors.
#include <mapdoclib/meshes/dravikmeshchangelistener.h>
#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <meshutils/polygonmeshedit.h>
#include <meshutils/vertexlayout.h>
#include <toolrenderutils/toolmaterials.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_set>
#include <vector>

namespace
{
// Build-flag bits and the integer attributes that set them. Three attributes are known by their token only.
struct MaterialBuildFlagRow_t
{
	int m_nBit;
	CUtlStringToken m_Attribute;
};
const MaterialBuildFlagRow_t s_MaterialBuildFlags[] = {
	{0x1, CUtlStringToken("alphatest")},
	{0x1, CUtlStringToken("translucent")},
	{0x2, CUtlStringToken(0x9AAF2527u)},
	{0x4, CUtlStringToken(0x47FE04DBu)},
	{0x8, CUtlStringToken(0x01AEB09Au)},
	{0x10, CUtlStringToken("mapbuilder.visblocker")},
	{0x20, CUtlStringToken("mapbuilder.nodraw")},
	{0x40, CUtlStringToken("mapbuilder.blocklight")},
	{0x100, CUtlStringToken("tools.toolsmaterial")},
	{0x200, CUtlStringToken("tools.reference_notrace")},
	{0x400, CUtlStringToken("tools.light_volume_boundary")},
	{0x800, CUtlStringToken("mapbuilder.detail")},
	{0x1000, CUtlStringToken("mapbuilder.sky")},
};
constexpr int BUILD_FLAG_NODRAW = 0x20;
constexpr int BUILD_FLAG_DETAIL = 0x800;

// The face-vertex and face streams of texture-coordinate set 1.
struct SecondSetStream_t
{
	bool m_bFaceVertex;
	int m_nDataType;
	int m_nStandardAttribute;
};
constexpr SecondSetStream_t s_SecondSetStreams[] = {
	{true, POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD1},
	{false, POLYGONMESH_DATA_VEC4, PMSA_TEXTUREAXISU1},
	{false, POLYGONMESH_DATA_VEC4, PMSA_TEXTUREAXISV1},
	{false, POLYGONMESH_DATA_VEC2, PMSA_TEXTURESCALE1},
};

bool StartsWithNoCase(const char* text, const char* prefix)
{
	return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// The texture-coordinate set a vertex input reads, -1 when it reads none.
int TexcoordSetOfInput(const char* input)
{
	const char* attribute = nullptr;
	const char* semantic = nullptr;
	int nSemanticIndex = -1;
	if (!FindVertexSemantic(input, -1, &attribute, nullptr, &semantic, &nSemanticIndex) || !attribute || !semantic)
		return -1;
	if (strcasecmp(semantic, "texcoord") != 0 || !(StartsWithNoCase(attribute, "lowprecisionuv") || StartsWithNoCase(attribute, "uv")))
		return -1;
	return nSemanticIndex;
}
} // namespace

void CDravikPolyMesh::RefreshMaterials(bool bLoadMaterials)
{
	// The material values and flags are what the postponed ray-trace data is made from.
	RunDeferredRefreshBeforeChange();
	// Without a resource system nothing can load; the streams the materials would ask for are left as they are.
	if (!GetToolMaterialResources())
		bLoadMaterials = false;

	RemoveUnusedMaterials();

	const int n = GetMaterialCount();
	const bool bOverride = !m_OverrideMaterialName.IsEmpty();
	const auto effectiveName = [&](int i) { return bOverride ? m_OverrideMaterialName.Get() : GetMaterialName(i); };
	// The names still hold the last refresh's: a new name that is none of them, or a different count, is a change; a
	// mere reordering tells nobody. The old names are indexed once, at the first place whose name moved, so that a
	// long reordered list costs its length rather than its square. The views point into the old entries' buffers,
	// which nothing touches before the test is done; a null entry reads as "" like an empty one.
	const int nOld = m_EffectiveMaterialNames.Count();
	bool bChanged = nOld != n;
	std::unordered_set<std::string_view> oldNames;
	for (int i = 0; i < n && !bChanged; ++i)
	{
		const char* pszNew = effectiveName(i);
		if (i < nOld && !strcmp(m_EffectiveMaterialNames[i].Get(), pszNew))
			continue;
		if (oldNames.empty())
		{
			oldNames.reserve(size_t(nOld));
			for (const CUtlString& old : m_EffectiveMaterialNames)
				oldNames.emplace(old.Get());
		}
		bChanged = !oldNames.count(std::string_view(pszNew));
	}

	m_MaterialHandles.SetCount(n); // dropped handles release their materials
	m_EffectiveMaterialNames.SetCount(n);
	m_MaterialValues.SetCount(n);
	m_MaterialBuildFlags.SetCount(n);

	for (int i = 0; i < n; ++i)
	{
		// A name that stays is kept as it is rather than copied again.
		const char* pszName = effectiveName(i);
		CUtlString& name = m_EffectiveMaterialNames[i];
		if (name.IsNull() || strcmp(name.Get(), pszName) != 0)
			name.Set(pszName);
		if (bLoadMaterials)
		{
			// The new handle is taken before the old one goes, so a material kept across refreshes stays loaded.
			m_MaterialHandles[i].SetByName(name.Get());
			if (m_MaterialHandles[i].IsEmpty())
				m_MaterialHandles[i].Set(FindFallbackMaterial());
		}
		else
		{
			m_MaterialHandles[i].Reset();
		}
		m_MaterialBuildFlags[i] = ClassifyMaterial(m_MaterialHandles[i]);
		m_MaterialValues[i] = GetMaterialResourceValue(m_MaterialHandles[i]);
	}

	if (bLoadMaterials)
	{
		bool bSecondSet = false;
		std::vector<std::string> inputs;
		for (const CMaterialHandle& hMaterial : m_MaterialHandles)
		{
			if (!GetMaterialVertexInputs(hMaterial, inputs))
				continue;
			for (const std::string& input : inputs)
				bSecondSet = bSecondSet || TexcoordSetOfInput(input.c_str()) == 1;
		}
		for (const SecondSetStream_t& stream : s_SecondSetStreams)
		{
			CPolygonMeshComponentData& data = stream.m_bFaceVertex ? m_FaceVertexData : m_FaceData;
			if (bSecondSet)
				data.EnsureStandardStream(stream.m_nDataType, stream.m_nStandardAttribute);
			else
				RemoveStandardStream(data, stream.m_nStandardAttribute);
		}
		UpdateExtraAttributeStreamsFromMaterials(true);
	}

	if (bChanged && m_pChangeListener)
		m_pChangeListener->OnMeshMaterialsChanged();
}

void CDravikPolyMesh::RemoveUnusedMaterials()
{
	const PolygonMeshStreamId_t id = m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX);
	void* pValues = nullptr;
	// A missing or already open stream is skipped: without face indices to follow nothing can be removed safely.
	if (GetStreamDataType(id) != POLYGONMESH_DATA_INT || !BeginStreamWrite(m_FaceData, id, &pValues))
		return;
	int* pIndices = static_cast<int*>(pValues);
	const int nFaces = m_FaceData.GetElementCount();
	const int nMaterials = GetMaterialCount();

	// Faces per material; an index outside the list becomes 0 on the way (and so uses material 0). A mesh has a few
	// materials: the tables stay on the stack.
	CUtlVectorFixedGrowable<int, 16> uses;
	uses.SetCount(nMaterials);
	std::fill(uses.begin(), uses.end(), 0);
	for (int f = 0; f < nFaces; ++f)
	{
		if (pIndices[f] < 0 || pIndices[f] >= nMaterials)
			pIndices[f] = 0;
		if (nMaterials > 0)
			++uses[pIndices[f]];
	}

	// Removal moves the last entry into the freed place; the faces follow their entry by its old index, never by
	// name, so that two entries whose names differ only in case stay apart. Where each old entry stands now is kept
	// beside the list, so that each removal finds its place at once: all unused entries go in one pass.
	CUtlVectorFixedGrowable<int, 16> oldIndexAt, placeOf;
	oldIndexAt.SetCount(nMaterials);
	placeOf.SetCount(nMaterials);
	for (int i = 0; i < nMaterials; ++i)
	{
		oldIndexAt[i] = i;
		placeOf[i] = i;
	}
	bool bRemoved = false;
	for (int old = 0; old < nMaterials; ++old)
	{
		if (uses[old] > 0)
			continue;
		const int at = placeOf[old];
		RemoveMaterial(at);
		const int moved = oldIndexAt.Tail();
		oldIndexAt[at] = moved;
		placeOf[moved] = at;
		oldIndexAt.RemoveMultipleFromTail(1);
		bRemoved = true;
	}
	if (bRemoved)
	{
		CUtlVectorFixedGrowable<int, 16> newIndex;
		newIndex.SetCount(nMaterials);
		std::fill(newIndex.begin(), newIndex.end(), 0);
		for (int at = 0; at < oldIndexAt.Count(); ++at)
			newIndex[oldIndexAt[at]] = at;
		for (int f = 0; f < nFaces; ++f)
			pIndices[f] = newIndex[pIndices[f]];
	}
	EndStreamWrite(m_FaceData, id);
}

int CDravikPolyMesh::ClassifyMaterial(const CMaterialHandle& hMaterial) const
{
	if (!IsMaterialUsable(hMaterial))
		return 0;
	int nFlags = 0;
	for (const MaterialBuildFlagRow_t& row : s_MaterialBuildFlags)
	{
		if (::GetMaterialIntAttribute(hMaterial, row.m_Attribute, 0) != 0)
			nFlags |= row.m_nBit;
	}
	// A no-draw material that neither lets visibility through nor blocks it, and is no sky, is detail.
	if (!(nFlags & BUILD_FLAG_DETAIL) && (nFlags & BUILD_FLAG_NODRAW) &&
		::GetMaterialIntAttribute(hMaterial, "mapbuilder.acceptvis", 0) == 0 &&
		::GetMaterialIntAttribute(hMaterial, "mapbuilder.visblocker", 0) == 0 &&
		::GetMaterialIntAttribute(hMaterial, "mapbuilder.sky", 0) == 0)
		nFlags |= BUILD_FLAG_DETAIL;
	return nFlags;
}

void CDravikPolyMesh::UpdateExtraAttributeStreamsFromMaterials(bool bRemoveUnused)
{
	bool bWanted[DRAVIK_EXTRA_ATTRIBUTE_COUNT] = {};
	std::vector<std::string> inputs;
	for (const CMaterialHandle& hMaterial : m_MaterialHandles)
	{
		if (!GetMaterialVertexInputs(hMaterial, inputs))
			continue;
		for (int nRow = 0; nRow < DRAVIK_EXTRA_ATTRIBUTE_COUNT; ++nRow)
		{
			const DravikExtraAttribute_t* pRow = GetDravikExtraAttribute(nRow);
			for (const std::string& input : inputs)
				bWanted[nRow] = bWanted[nRow] || (pRow && !strcasecmp(input.c_str(), pRow->m_pszName));
		}
	}
	// Only the vertex-paint rows follow the materials; per-vertex lighting is the builder's.
	constexpr int VERTEX_PAINT_ROWS = 3;
	if (bRemoveUnused)
	{
		for (int nRow = 0; nRow < VERTEX_PAINT_ROWS; ++nRow)
		{
			if (!bWanted[nRow])
				RemoveExtraAttributeStream(*this, nRow);
		}
	}
	for (int nRow = 0; nRow < VERTEX_PAINT_ROWS; ++nRow)
	{
		if (bWanted[nRow])
			AddExtraAttributeStream(nullptr, nRow, false);
	}
}

const char* CDravikPolyMesh::GetWholeMeshOverrideMaterial() const
{
	return m_OverrideMaterialName.Get();
}

CMaterialHandle CDravikPolyMesh::GetMaterial(int nIndex) const
{
	return nIndex >= 0 && nIndex < m_MaterialHandles.Count() ? m_MaterialHandles[nIndex] : CMaterialHandle();
}

int CDravikPolyMesh::FindMaterialHandle(const CMaterialHandle& hMaterial) const
{
	for (int i = 0; i < m_MaterialHandles.Count(); ++i)
	{
		if (m_MaterialHandles[i].Get() == hMaterial.Get())
			return i;
	}
	return -1;
}

int CDravikPolyMesh::GetMaterialIntAttribute(const CMaterialHandle& hMaterial, const CUtlStringToken& attribute, int nDefault)
{
	return ::GetMaterialIntAttribute(hMaterial, attribute, nDefault);
}

bool CDravikPolyMesh::HasMaterialWithAttributeValue(const CUtlStringToken& attribute, int nValue) const
{
	for (const CMaterialHandle& hMaterial : m_MaterialHandles)
	{
		if (!hMaterial.IsEmpty() && ::GetMaterialIntAttribute(hMaterial, attribute, 0) == nValue)
			return true;
	}
	return false;
}

void SetWholeMeshOverrideMaterial(CDravikPolyMesh& mesh, const char* pszName)
{
	const char* name = pszName ? pszName : "";
	if (!strcasecmp(name, mesh.GetWholeMeshOverrideMaterial()))
		return;
	mesh.m_OverrideMaterialName.Set(name);
	mesh.RefreshMaterials(mesh.GetLoadMaterials());

	CPolygonMeshScopedEdit edit(&mesh, "SetWholeMeshOverrideMaterial");
	edit.GetRecord().SetFlags(2);
	mesh.MarkAllFacesChanged(DRAVIK_FACE_CHANGE_MATERIAL);
	if (mesh.IsRayTraceDataEnabled())
	{
		mesh.InvalidateRayTraceData();
		mesh.UpdateRayTraceData();
	}
}
