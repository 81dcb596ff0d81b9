// Vertex layouts of the polygon-mesh render data: the two vertex streams of a material group fitted to its
// material's inputs, the full vertex record of every stream in use, and the maps from a layout's floats into it.
#include "polygonmeshrenderdata_internal.h"

#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/toolmatsysutils.h>

#include <meshutils/mesh.h>

#include <strings.h>

using namespace PolygonMeshRenderInternal;

namespace
{
// The description list's data-type word of mesh-stream descriptions.
constexpr int32 kStreamDescriptionType = 50;
// Blend weights a vertex of a polygon mesh carries at most.
constexpr int kBlendWeightLimit = 4;

// A stream without a name reads as an empty string, so the strcasecmp calls of
// CollectMeshStreamDescs and MapNamedLayout get a valid pointer.
const char* StreamName(const CPolygonMeshComponentData& data, PolygonMeshStreamId_t id)
{
	const char* name = data.GetStreamTable().GetName(id);
	return name ? name : "";
}

int StreamSemanticIndex(const CPolygonMeshComponentData& data, PolygonMeshStreamId_t id)
{
	return data.GetStreamInfo(id).m_nSemanticIndex;
}

// Appends the used streams of one table to the full record, by data type and then by slot. Offsets
// count floats and run on from what is already there: a vec3 at 0 is followed by a vec2 at 3 and
// the next stream at 5. The entry keeps the pointer GetStreamData hands out rather than a copy of
// the values.
void AddFullEntries(const CPolygonMeshComponentData& data, int32 table, PolygonMeshFullLayout_t& full)
{
	for (int type = 0; type < POLYGONMESH_DATA_TYPE_COUNT; ++type)
	{
		for (int slot = 0; slot < POLYGONMESH_STREAM_SLOTS; ++slot)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(type, slot);
			void* values = nullptr;
			int components = 0;
			if (!data.IsStreamUsed(id) || !data.GetStreamData(&values, &components, id))
				continue;
			PolygonMeshFullLayoutEntry_t& entry = full.m_Entries[full.m_Entries.AddToTail()];
			entry.m_nStreamId = id;
			entry.m_nTable = table;
			entry.m_pData = values;
			entry.m_nElementCount = data.GetElementCount();
			entry.m_nOffset = full.m_nFloatCount;
			entry.m_nStride = components;
			entry.m_nComponents = components;
			full.m_nFloatCount += components;
		}
	}
}

// The table is compared along with the id, because both tables form their ids from the same type
// and slot pairs and a vertex stream can share its id with a face-vertex stream.
const PolygonMeshFullLayoutEntry_t* FindEntry(const PolygonMeshFullLayout_t& full, uint16 id, int32 table)
{
	for (const PolygonMeshFullLayoutEntry_t& entry : full.m_Entries)
	{
		if (entry.m_nStreamId == id && entry.m_nTable == table)
			return &entry;
	}
	return nullptr;
}
} // namespace

// Describes the table's used streams that are stored in the given vertex buffer. descs, streamIds
// and streamTables grow together, one item per accepted stream, so an index into one is valid in
// the others. The lists are appended to, so a second call for another table continues the first.
void CollectMeshStreamDescs(const CPolygonMeshComponentData& table, int bufferIndex, int32 tableKind,
	CUtlVector<MeshAttribute_t>& descs, CUtlVector<int16>& streamIds, CUtlVector<int32>& streamTables,
	int& runningOffset)
{
	for (int type = 0; type < POLYGONMESH_DATA_TYPE_COUNT; ++type)
	{
		for (int slot = 0; slot < POLYGONMESH_STREAM_SLOTS; ++slot)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(type, slot);
			if (!table.IsStreamUsed(id) || table.GetStreamInfo(id).m_nVertexBufferLocation != bufferIndex)
				continue;
			const char* name = StreamName(table, id);
			const int semanticIndex = StreamSemanticIndex(table, id);
			bool taken = false;
			for (const MeshAttribute_t& desc : descs)
				taken = taken || (desc.m_nSemanticIndex == semanticIndex && !strcasecmp(desc.m_AttributeName.Get(), name));
			// A name and semantic index already described is skipped without advancing the offset.
			// InitGroupVertexLayouts passes the vertex table first, so its stream wins over a
			// face-vertex stream of the same name, compared without case.
			if (taken)
				continue;
			MeshAttribute_t& desc = descs[descs.AddToTail()];
			desc.m_AttributeName = name;
			desc.m_SetName = "";
			desc.m_nSemanticIndex = semanticIndex;
			desc.m_nOffset = runningOffset;
			desc.m_nComponentCount = GetPolygonMeshDataTypeComponents(type);
			desc.m_bExtraSet = 0;
			desc.m_bFullPrecision = 0;
			desc.m_nDataType = kStreamDescriptionType;
			runningOffset += desc.m_nComponentCount;
			// Narrowed to int16 here and widened through uint16 in MapGroupLayout, which gives
			// back the same 16 bits for the comparison with the entry's id.
			streamIds.AddToTail(int16(id));
			streamTables.AddToTail(tableKind);
		}
	}
}

// Fits both vertex streams of the group to its material. Everything is cleared first, so a group
// that leaves early, or a stream that gets no fields, ends with stride 0, which CreateModel reads
// as having no vertex buffer to add.
void CPolygonMeshRenderData::InitGroupVertexLayouts(PolygonMeshMaterialGroup_t* group)
{
	for (PolygonMeshGroupLayout_t& layout : group->m_Layouts)
	{
		layout.m_Fields.RemoveAll();
		layout.m_StreamIds.RemoveAll();
		layout.m_StreamTables.RemoveAll();
		layout.m_FieldFlags.RemoveAll();
		layout.m_nStride = 0;
		layout.m_nFormatFlags = 0;
	}
	group->m_MaterialInputs.RemoveAll();
	if (!m_pMesh || !GetMaterialInputSignature(group->m_hMaterial.Get(), group->m_MaterialInputs))
	{
		// Never drawn: without a vertex input list there is nothing to fit.
		group->m_MaterialInputs.RemoveAll();
		return;
	}
	// The signature points into m_MaterialInputs, so that list must not change until the packer
	// has run for both streams.
	ShaderInputSignature_t signature;
	signature.m_Main.m_nCount = group->m_MaterialInputs.Count();
	signature.m_Main.m_pEntries = group->m_MaterialInputs.Base();
	// k is both the vertex buffer location asked of the streams and the index of the layout that
	// receives them.
	for (int k = 0; k < 2; ++k)
	{
		CUtlVector<MeshAttribute_t> descs;
		CUtlVector<int16> streamIds;
		CUtlVector<int32> streamTables;
		int offset = 0;
		CollectMeshStreamDescs(m_pMesh->m_VertexData, k, POLYGONMESH_TABLE_VERTEX, descs, streamIds, streamTables, offset);
		CollectMeshStreamDescs(m_pMesh->m_FaceVertexData, k, POLYGONMESH_TABLE_FACE_VERTEX, descs, streamIds,
			streamTables, offset);
		if (descs.Count() == 0)
			continue;
		// The names are read before the packer splits trailing digits off them.
		CUtlVector<bool> lighting;
		for (const MeshAttribute_t& desc : descs)
			lighting.AddToTail(!strcasecmp(desc.m_AttributeName.Get(), "pervertexlighting"));
		PolygonMeshGroupLayout_t& layout = group->m_Layouts[k];
		uint8 formatFlags[4] = {};
		CUtlVector<int> fieldToDesc;
		layout.m_nStride = BuildPackedVertexData(nullptr, descs.Base(), descs.Count(), formatFlags, layout.m_Fields,
			fieldToDesc, &signature, PACKED_VERTEX_FULL_PRECISION, kBlendWeightLimit);
		layout.m_nFormatFlags = int16(CModelBuilder::VertexFormatFlagsToDrawFlags(formatFlags));
		// fieldToDesc leads from a packed field back to its description. The id, table and flag
		// lists must stay parallel to m_Fields, since MapGroupLayout walks the fields and reads
		// the other lists at the same index.
		for (const int desc : fieldToDesc)
		{
			layout.m_StreamIds.AddToTail(streamIds[desc]);
			layout.m_StreamTables.AddToTail(streamTables[desc]);
			layout.m_FieldFlags.AddToTail(lighting[desc] ? POLYGONMESH_FIELD_PER_VERTEX_LIGHTING : 0);
		}
		if (layout.m_Fields.Count() == 0)
			layout.m_nStride = 0;
	}
}

// Lays out the record a build works in: vertex streams first, then face-vertex streams. The two
// offsets are float indices into that record and stay -1 when the mesh or the stream is missing,
// so a caller has to test them before reading.
void CPolygonMeshRenderData::BuildFullVertexLayout(PolygonMeshFullLayout_t& full, int* positionOffset,
	int* texcoordOffset) const
{
	full.m_Entries.RemoveAll();
	full.m_nFloatCount = 0;
	*positionOffset = -1;
	*texcoordOffset = -1;
	if (!m_pMesh)
		return;
	AddFullEntries(m_pMesh->m_VertexData, POLYGONMESH_TABLE_VERTEX, full);
	AddFullEntries(m_pMesh->m_FaceVertexData, POLYGONMESH_TABLE_FACE_VERTEX, full);
	// Asked for as a vec3, because CPolygonMeshBuildPass::GetPosition reads three floats from this
	// offset.
	const uint16 position = GetUsedStandardStream(m_pMesh->m_VertexData, PMSA_POSITION, POLYGONMESH_DATA_VEC3);
	if (const PolygonMeshFullLayoutEntry_t* entry = FindEntry(full, position, POLYGONMESH_TABLE_VERTEX))
		*positionOffset = entry->m_nOffset;
	// This lookup does not fix the data type, so the component count is tested below: two floats
	// are needed for a texture coordinate, and a wider stream is accepted.
	const PolygonMeshStreamId_t texcoord = m_pMesh->m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
	const PolygonMeshFullLayoutEntry_t* entry = FindEntry(full, texcoord, POLYGONMESH_TABLE_FACE_VERTEX);
	if (entry && entry->m_nComponents >= 2)
		*texcoordOffset = entry->m_nOffset;
}

// Fills map so that float i of the group's vertex is float map[i] of the full record. With a
// position at offset 0 (3 components) and a texcoord at offset 12 (2 components) the map is 0, 1,
// 2, 12, 13. On false the map holds just the fields before the one that was not found and must not
// be used.
bool CPolygonMeshRenderData::MapGroupLayout(const PolygonMeshGroupLayout_t& layout, const PolygonMeshFullLayout_t& full,
	CUtlVector<int32>& map)
{
	map.RemoveAll();
	for (int f = 0; f < layout.m_Fields.Count(); ++f)
	{
		const PolygonMeshFullLayoutEntry_t* entry = FindEntry(full, uint16(layout.m_StreamIds[f]), layout.m_StreamTables[f]);
		if (!entry)
			return false;
		for (int c = 0; c < entry->m_nComponents; ++c)
			map.AddToTail(entry->m_nOffset + c);
	}
	return true;
}

// Maps ten fixed floats into the full record: position in 0 to 2, normal in 3 to 5, tangent in 6
// to 9. A float without a source keeps -1, so a tangent stream of three components leaves map[9]
// at -1. The result tells whether a position was found; normal and tangent may be missing.
bool CPolygonMeshRenderData::MapNamedLayout(const PolygonMeshFullLayout_t& full, int32 map[10]) const
{
	static const struct
	{
		const char* m_pName;
		int m_nFirst;
		int m_nCount;
	} kFields[] = {{"position", 0, 3}, {"normal", 3, 3}, {"tangent", 6, 4}};
	for (int i = 0; i < 10; ++i)
		map[i] = -1;
	if (!m_pMesh)
		return false;
	bool position = false;
	for (const auto& field : kFields)
	{
		// The first matching entry ends the search. BuildFullVertexLayout puts vertex streams
		// first, so they are preferred to face-vertex streams of the same name.
		for (const PolygonMeshFullLayoutEntry_t& entry : full.m_Entries)
		{
			const CPolygonMeshComponentData& data =
				entry.m_nTable == POLYGONMESH_TABLE_VERTEX ? m_pMesh->m_VertexData : m_pMesh->m_FaceVertexData;
			if (StreamSemanticIndex(data, entry.m_nStreamId) != 0 || strcasecmp(StreamName(data, entry.m_nStreamId), field.m_pName))
				continue;
			for (int c = 0; c < field.m_nCount && c < entry.m_nComponents; ++c)
				map[field.m_nFirst + c] = entry.m_nOffset + c;
			position = position || field.m_nFirst == 0;
			break;
		}
	}
	return position;
}
