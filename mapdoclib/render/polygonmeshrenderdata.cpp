// The polygon-mesh render data's life: construction and release, the update that rebuilds only what changed, the
// material groups and their comparison, the material flags of a group, and the helpers the build shares.
#include "polygonmeshrenderdata_internal.h"

#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterialsystem.h>
#include <toolrenderutils/toolmatsysutils.h>

#include <plinth0/logging.h>
#include <plinth0/utlstringtoken.h>

#include <cfloat>
#include <strings.h>

using namespace PolygonMeshRenderInternal;

namespace
{
// A material attribute whose name this system does not know, only its token.
constexpr uint32 kNoDrawAttributeToken = 0x203BC99Du;

// The topology counters, and with them every counter of the components' data, materials and settings: the first
// sum changes when faces or the stream layouts change (the groups are rebuilt), the second when anything drawn does.
void ComputeSerials(const CPolygonMesh& mesh, int32& topology, int32& change)
{
	// Unsigned sums may wrap, and only the low 32 bits are kept, because the results are compared
	// for equality only. The layout sum is part of both: layout 40, data 7, materials 2 and
	// settings 1 give topology 40 and change 50.
	uint64 layout = mesh.GetTopologyVersion();
	uint64 data = 0;
	for (const CPolygonMeshComponentData* set :
		{&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData})
	{
		layout += set->GetStreamTable().m_nRevision;
		for (int i = 0; i < 4; ++i)
			data += set->GetChangeCounter(i);
	}
	layout += mesh.m_FaceVertexData.m_SubdivisionTable.m_nRevision;
	// Setting a face's level bumps no counter of the mesh; the number of subdivided corners at least tells when faces
	// start or stop being subdivided.
	data += uint64(mesh.m_FaceVertexData.GetSubdividedElementCount());
	topology = int32(uint32(layout));
	change = int32(uint32(layout + data + mesh.GetMaterialCounter() + mesh.GetSettingsCounter()));
}
} // namespace

namespace PolygonMeshRenderInternal
{
// Without a device or a context the object stays usable: Lock returns null, Unlock does nothing
// and the destructor has nothing to submit.
CScopedRenderContext::CScopedRenderContext(IRenderDevice* device, const char* scopeName) : m_pDevice(device)
{
	if (!device)
		return;
	m_pContext = device->CreateScopedRenderContext(0, scopeName);
	if (!m_pContext)
	{
		Warning("WARNING: Trying to create a CRenderContextPtr without a valid context.\n");
		return;
	}
	m_pContext->BeginWithDefaultState();
}

CScopedRenderContext::~CScopedRenderContext()
{
	if (!m_pContext)
		return;
	// Submitted before the context goes back to the device, so work recorded through it is handed
	// over when the enclosing scope ends. Locks must be undone by then.
	m_pContext->Submit();
	m_pDevice->ReleaseRenderContext(m_pContext);
}

// Locks from the start of the buffer. Null tells the caller to skip the fill or to find another
// way to upload.
void* CScopedRenderContext::Lock(RenderBufferHandle_t buffer, int64 bytes)
{
	if (!m_pContext || buffer == RENDER_BUFFER_HANDLE_INVALID || bytes <= 0)
		return nullptr;
	return m_pContext->LockBuffer(buffer, 0, uint64(bytes));
}

void CScopedRenderContext::Unlock(RenderBufferHandle_t buffer)
{
	if (m_pContext && buffer != RENDER_BUFFER_HANDLE_INVALID)
		m_pContext->UnlockBuffer(buffer);
}

// The offsets 0, 12 and 24 plus four floats of tangent make 40 bytes per vertex, the size the
// build uploads for the auxiliary buffer. The table is static, so the pointer stays valid.
const InputLayoutElement_t* GetAuxiliaryVertexLayout()
{
	static const InputLayoutElement_t s_Fields[kAuxiliaryLayoutFieldCount] = {
		{"position", 0, RENDER_FORMAT_R32G32B32_FLOAT, 0, 0, 0, ""},
		{"normal", 0, RENDER_FORMAT_R32G32B32_FLOAT, 12, 0, 0, ""},
		{"tangent", 0, RENDER_FORMAT_R32G32B32A32_FLOAT, 24, 0, 0, ""},
	};
	return s_Fields;
}

void DestroyBuffer(RenderBufferHandle_t& buffer)
{
	if (buffer == RENDER_BUFFER_HANDLE_INVALID)
		return;
	if (IRenderDevice* device = GetRenderDevice())
		device->ReleaseBuffer(buffer);
	// Reset through the reference even when no device is left, so a second call on the same handle
	// does nothing.
	buffer = RENDER_BUFFER_HANDLE_INVALID;
}

// A standard stream that exists with another data type, or that is unused, counts as missing, so
// callers need only one test.
uint16 GetUsedStandardStream(const CPolygonMeshComponentData& data, int standardAttribute, int dataType)
{
	const PolygonMeshStreamId_t id = data.GetStreamTable().GetStandardStream(standardAttribute);
	if (id == POLYGONMESH_INVALID_STREAM || GetStreamDataType(id) != dataType || !data.IsStreamUsed(id))
		return POLYGONMESH_INVALID_STREAM;
	return id;
}

int OriginNumbersOfLevel(int level)
{
	if (level < 1 || level > CPolygonMeshRenderData::kMaxSubdivisionLevel)
		return 1;
	// Level 1 gives a side of 2 and 4 numbers, level 2 gives 3 and 9, level 5 gives 17 and 289. A
	// flat corner, or a level out of range, takes a single number.
	const int side = (1 << (level - 1)) + 1;
	return side * side;
}

// Hands each corner a run of consecutive numbers in the order of the half-edge records and returns
// the total. Corners of levels 0, 2 and 0 get the bases 0, 1 and 10, and the total is 11. An
// element that no half-edge refers to keeps -1.
int64 BuildOriginNumbering(const CPolygonMesh& mesh, CUtlVector<int32>& bases)
{
	const CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	const int elements = corners.GetElementCount();
	bases.SetCount(elements);
	for (int i = 0; i < elements; ++i)
		bases[i] = -1;
	const uint8* levels = corners.m_SubdivisionLevels.Base();
	// Counted in 64 bits: 7.4 million corners of level 5 already reserve more numbers than an int32 holds.
	int64 running = 0;
	for (const HalfEdge_t& record : mesh.m_Topology.m_HalfEdges.m_Records)
	{
		const int index = record.m_Data.m_nFaceVertexDataIndex;
		// A corner index already numbered is passed over, so two records sharing it do not reserve
		// twice.
		if (index < 0 || index >= elements || bases[index] >= 0)
			continue;
		const int reserved = OriginNumbersOfLevel(GetLevelByte(mesh, levels, index));
		// The last number of the run is tested, not the first: a run must fit as a whole or its
		// corner is marked as past the numbering.
		bases[index] = running + reserved - 1 <= int64(INT32_MAX) ? int32(running) : kOriginPastNumbering;
		running += reserved;
	}
	return running;
}
} // namespace PolygonMeshRenderInternal

CPolygonMeshRenderData::CPolygonMeshRenderData() = default;

CPolygonMeshRenderData::~CPolygonMeshRenderData()
{
	ReleaseBuffers();
	m_FaceTriangleRanges.Purge();
	m_FaceWireframeRanges.Purge();
	m_FaceVertexRanges.Purge();
	m_AuxVertices.Purge();
	for (int i = m_Groups.Count() - 1; i >= 0; --i)
		DestroyMaterialGroup(m_Groups[i]);
	m_Groups.Purge();
}

// Frees only the CPU side. The group's buffers are not touched, so ReleaseBuffers has to run
// first, as both callers see to.
void CPolygonMeshRenderData::DestroyMaterialGroup(PolygonMeshMaterialGroup_t& group)
{
	group.m_hMaterial.Reset();
	group.m_MaterialInputs.Purge();
	group.m_VertexOrigins.Purge();
	group.m_FaceIndices.Purge();
	for (PolygonMeshGroupLayout_t& layout : group.m_Layouts)
	{
		layout.m_Fields.Purge();
		layout.m_StreamIds.Purge();
		layout.m_StreamTables.Purge();
		layout.m_FieldFlags.Purge();
	}
}

// A setting of -1 turns the subdivided display off; the build then gets no level bytes and makes
// every face flat.
bool CPolygonMeshRenderData::IsSubdivisionDisplayOn() const
{
	return m_pMesh && m_pMesh->HasSubdivisionData() && m_nSubdivisionSetting != -1;
}

// Leaves the groups with their materials, flags and layouts, so a rebuild without regrouping can
// go on from them. The face ranges and the auxiliary vertices stay as they are too.
void CPolygonMeshRenderData::ReleaseBuffers()
{
	for (PolygonMeshMaterialGroup_t& group : m_Groups)
	{
		for (PolygonMeshGroupLayout_t& layout : group.m_Layouts)
			DestroyBuffer(layout.m_hVertexBuffer);
		DestroyBuffer(group.m_hIndexBuffer);
		group.m_nFaceCount = 0;
		group.m_nVertexCount = 0;
		group.m_nIndexCount = 0;
	}
	DestroyBuffer(m_hAuxVertexBuffer);
	DestroyBuffer(m_hWireframeIndexBuffer);
	DestroyBuffer(m_hSubdivWireframeIndexBuffer);
	DestroyBuffer(m_hTriangleIndexBuffer);
	m_WireframeIndices.Purge();
	m_TriangleIndices.Purge();
}

void CPolygonMeshRenderData::SetMaterialGroups(const ResourceHandle_t* materials, const int32* flags, int count)
{
	ReleaseBuffers();
	if (count < 0)
		count = 0;
	// Groups about to be cut empty their contents before SetCount shortens the list;
	// ReleaseBuffers above has already taken their buffers.
	for (int i = m_Groups.Count() - 1; i >= count; --i)
		DestroyMaterialGroup(m_Groups[i]);
	m_Groups.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		PolygonMeshMaterialGroup_t& group = m_Groups[i];
		// Null arrays are allowed: without materials each group gets a null material, without
		// flags it gets 0.
		group.m_hMaterial.Set(materials ? materials[i] : nullptr);
		group.m_nFlags = flags ? flags[i] : 0;
		group.m_nFaceCount = group.m_nVertexCount = group.m_nIndexCount = group.m_nIndexBytes = 0;
		for (PolygonMeshGroupLayout_t& layout : group.m_Layouts)
		{
			layout.m_nStride = 0;
			layout.m_nByteSize = 0;
			layout.m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
		}
		// Comes last, once the group has its material and flags and its layouts are back at stride
		// 0. The build skips a group whose first layout still has no stride.
		InitGroupVertexLayouts(&group);
	}
}

bool CPolygonMeshRenderData::MaterialGroupsDiffer(const ResourceHandle_t* materials, const int32* flags, int count) const
{
	if (count != m_Groups.Count())
		return true;
	CUtlVector<ShaderInputSignatureEntry_t> inputs;
	for (int i = 0; i < count; ++i)
	{
		const PolygonMeshMaterialGroup_t& group = m_Groups[i];
		const ResourceHandle_t material = materials ? materials[i] : nullptr;
		if (group.m_hMaterial.Get() != material || group.m_nFlags != (flags ? flags[i] : 0))
			return true;
		// The same material handle can come to want other vertex inputs, so the signature is
		// compared as well. Names match without regard to case, but the semantic index must be
		// equal: "TEXCOORD" 0 matches "texcoord" 0, not "texcoord" 1.
		inputs.RemoveAll();
		GetMaterialInputSignature(material, inputs);
		if (inputs.Count() != group.m_MaterialInputs.Count())
			return true;
		for (int k = 0; k < inputs.Count(); ++k)
		{
			if (strcasecmp(inputs[k].m_pSemanticName, group.m_MaterialInputs[k].m_pSemanticName) != 0 ||
				inputs[k].m_nSemanticIndex != group.m_MaterialInputs[k].m_nSemanticIndex)
				return true;
		}
	}
	return false;
}

// All three outputs must point to a bool. They are cleared first, so a bad index or a group
// without a material reports false for each.
void CPolygonMeshRenderData::GetMaterialGroupFlags(int group, bool* noDraw, bool* blocksLight, bool* flagged) const
{
	*noDraw = *blocksLight = *flagged = false;
	if (group < 0 || group >= m_Groups.Count() || m_Groups[group].m_hMaterial.IsEmpty())
		return;
	const PolygonMeshMaterialGroup_t& entry = m_Groups[group];
	IToolMaterialSystem* materials = GetMaterialSystem();
	auto attribute = [&](CUtlStringToken token) {
		// A missing material system, an attribute the material lacks and a value of 0 all read as
		// false.
		int32 value = 0;
		return materials && materials->GetMaterialIntAttribute(entry.m_hMaterial.Get(), token, value) && value != 0;
	};
	*blocksLight = attribute(MakeStringToken("mapbuilder.blocklight"));
	*noDraw = attribute(MakeStringToken("mapbuilder.nodraw")) || attribute(CUtlStringToken(kNoDrawAttributeToken));
	*flagged = (entry.m_nFlags & POLYGONMESH_GROUP_FLAGGED) != 0;
}

// Decides between three cases: new groups and a build, a build into the existing groups, or no
// work and the result of the last build. failedFaces is rewritten only when a build runs;
// otherwise it keeps what the caller put in it.
int CPolygonMeshRenderData::Update(CPolygonMesh* mesh, const ResourceHandle_t* materials, const int32* flags, int count,
	int overrideGroup, int subdivisionSetting, CUtlVector<FaceHandle_t>* failedFaces)
{
	// A single entry is accepted whatever the mesh's material count; otherwise there must be one
	// for each material.
	if (!mesh || (count < mesh->GetMaterialCount() && count != 1))
		return 0;
	CAutoLock lock(m_Mutex);
	int32 topology = 0, change = 0;
	ComputeSerials(*mesh, topology, change);
	bool regroup = true, rebuild = true;
	if (mesh == m_pMesh && topology == m_nTopologySerial)
	{
		regroup = MaterialGroupsDiffer(materials, flags, count);
		rebuild = change != m_nChangeSerial;
	}
	else
	{
		// The caches of the previous mesh are dropped outright. For a topology change in the same
		// mesh this is not needed, as their keys hold the topology version.
		if (mesh != m_pMesh)
			m_FaceCornersKey = m_OriginBasesKey = m_CornerDataKey = BuildCacheKey_t();
		m_pMesh = mesh;
	}
	// The setting changes what is drawn but not how faces are grouped, so it asks for a rebuild
	// without regrouping.
	if (subdivisionSetting != m_nSubdivisionSetting)
	{
		m_nSubdivisionSetting = subdivisionSetting;
		rebuild = true;
	}
	if (regroup)
	{
		ReleaseBuffers();
		SetMaterialGroups(materials, flags, count);
		m_nLastResult = BuildVertexAndIndexBuffers(m_Groups, &m_vMins, &m_vMaxs, overrideGroup, failedFaces);
	}
	else if (rebuild)
	{
		ReleaseBuffers();
		m_nLastResult = BuildVertexAndIndexBuffers(m_Groups, &m_vMins, &m_vMaxs, overrideGroup, failedFaces);
	}
	// The build reads the mesh only: the counters taken above are its current ones.
	m_nTopologySerial = topology;
	m_nChangeSerial = change;
	return m_nLastResult;
}
