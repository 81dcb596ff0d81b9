// Extra per-vertex data of an entity's model (baked per-vertex lighting, vertex-paint blend data): one stream per
// (mesh, draw call) with named vector4 fields, kept as elements under the node's "extra_vertex_data" attribute so
// that it is saved, loaded, copied and dropped with the node.
#pragma once

#include <datamodel/dmelement.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CDmeVertexData;
struct ExtraVertexFieldExport; // mapentitybuild.h

// Field names the bake and the vertex paint write.
constexpr const char kPerVertexLightingField[] = "PerVertexLighting";
constexpr const char kVertexPaintBlendField[] = "VertexPaintBlendParams";
// Streams holding this field are from an obsolete layout: the whole data is dropped when one is met.
constexpr const char kLegacyExtraVertexField[] = "texcoord$1";
constexpr const char kExtraVertexDataAttribute[] = "extra_vertex_data";

#define EXTRA_VERTEX_ELEMENT(className)                                                                                \
public:                                                                                                                \
	className(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,                \
		DmFileHandle_t file)                                                                                           \
		: CDmElement(handle, typeName, id, name, file)                                                                 \
	{                                                                                                                  \
	}                                                                                                                  \
	~className() override;                                                                                             \
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }                                              \
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }                                       \
	bool IsA(CUtlSymbolLarge typeSymbol) const override;                                                               \
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override;                                                \
	void OnConstruction() override;                                                                                    \
	void OnDestruction() override;                                                                                     \
	int GetObjectSize() const override { return static_cast<int>(sizeof(className)); }                                 \
                                                                                                                       \
private:                                                                                                               \
	static CUtlSymbolLarge s_TypeSymbol;

class CDmExtraVertexStream : public CDmElement
{
	EXTRA_VERTEX_ELEMENT(CDmExtraVertexStream)
public:
	int32 GetMeshIndex() const { return m_nMeshIndex; }
	int32 GetDrawCallIndex() const { return m_nDrawCallIndex; }
	void SetIndices(int32 meshIndex, int32 drawCallIndex);
	// Null when unset or not vertex data.
	CDmeVertexData* GetVertexData() const;
	void SetVertexData(CDmeVertexData* data);
	// Writes count values into the named field (created when absent) with identity indices; the field's index or -1.
	int32 WriteField(const char* name, int arrayTypeId, int valueTypeId, int32 count, const void* values);
	// Adds 1 to the change counter of a field, growing the counters with zeros to reach it.
	void BumpFieldState(int32 field);
	void BumpAllFieldStates();
	// 0 for a field never changed in this run.
	uint64 GetFieldState(int32 field) const;
	int32 GetFieldStateCount() const { return m_FieldDataStates.Count(); }

private:
	int32 m_nDrawCallIndex = 0;
	int32 m_nMeshIndex = 0;
	DmElementHandle_t m_hVertexData = DMELEMENT_HANDLE_INVALID;
	// Run-time only (never saved): one change counter per field index.
	CUtlVector<uint64> m_FieldDataStates;
};

class CDmExtraVertexData : public CDmElement
{
	EXTRA_VERTEX_ELEMENT(CDmExtraVertexData)
public:
	// The first stream of (mesh, draw call), or null.
	CDmExtraVertexStream* FindStream(int32 meshIndex, int32 drawCallIndex) const;
	int32 GetStreamCount() const { return m_ExtraStreams.Count(); }
	// Null for an entry that is not a stream.
	CDmExtraVertexStream* GetStream(int32 i) const;
	void AddStream(CDmExtraVertexStream* stream);
	// Takes the entry out of the array and destroys the element it named.
	void DestroyStream(int32 i);

private:
	CUtlVector<DmElementHandle_t> m_ExtraStreams;
};

// The node's data element: null when the attribute is missing, of another type or names something else.
CDmExtraVertexData* GetNodeExtraVertexData(const CMapNode* node);
// Finds or creates the node's element attribute and a data element in the node's file; null when the node has an
// attribute of another type.
CDmExtraVertexData* CreateNodeExtraVertexData(CMapNode* node);
// Destroys the node's data element (if any) and removes the attribute; false when there is no element attribute.
bool RemoveExtraVertexData(CMapNode* node);
// The target gets its own deep copy of the source's data (its old data destroyed), every counter bumped.
void CopyExtraVertexData(CMapNode* target, CMapNode* source);

// The vector4 fields whose index and value arrays have the same, non-zero length, each cut or zero-padded to
// vertexCount values; true when any field (whatever its type) had matching lengths.
bool CollectExtraVertexFields(int32 vertexCount, const CDmeVertexData* data, CUtlVector<ExtraVertexFieldExport>* out);

// Links the element factories of this unit into a program.
void LinkExtraVertexDataClasses();
