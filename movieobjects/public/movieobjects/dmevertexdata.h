// Vertex data of mesh elements: any number of named per-vertex fields ("position$0", "texcoord$1", ...), each a
// value array plus an index array named after it with the suffix "Indices", so that vertices can share values. The
// field table, the standard field indices and the vertex count are a cache of the attributes, rebuilt on a refresh
// and on CreateField, and never written to files. Vertex data (one per base state of a mesh) has one index per
// vertex; delta data (one per shape added on top of a base state) has one index per delta value.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>
#include <plinth0/utlstring.h>

// The thirteen standard fields, by their index in the standard table.
enum StandardVertexField_t : int
{
	VERTEX_FIELD_POSITION = 0,
	VERTEX_FIELD_NORMAL,
	VERTEX_FIELD_TANGENT,
	VERTEX_FIELD_TEXCOORD0,
	VERTEX_FIELD_TEXCOORD1,
	VERTEX_FIELD_COLOR,
	VERTEX_FIELD_BLENDWEIGHTS,
	VERTEX_FIELD_BLENDINDICES,
	VERTEX_FIELD_BALANCE,
	VERTEX_FIELD_SPEED,
	VERTEX_FIELD_WRINKLE,
	VERTEX_FIELD_WEIGHT,
	VERTEX_FIELD_CLOTH_ENABLE,
	VERTEX_FIELD_STANDARD_COUNT,
};

// The standard table: field name and value array type of row k.
const char* GetStandardVertexFieldName(StandardVertexField_t field);
int GetStandardVertexFieldType(StandardVertexField_t field);

// One field: its name, the two attributes it is made of (either may be missing after a format change) and the
// vertices that use each value.
struct VertexFieldInfo_t
{
	CUtlString m_Name;
	CDmAttribute* m_pValueAttribute = nullptr;
	CDmAttribute* m_pIndexAttribute = nullptr;
	CUtlVector<CUtlVector<int>> m_InverseMap;
	bool m_bInverseMapStale = true;
	// The vertex count the inverse map was built for (vertex data lists no vertex past it).
	int m_nInverseMapVertices = -1;
};

class CDmeVertexDataBase : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeVertexDataBase, CDmElement)

public:
	void OnConstruction() override;
	// Rebuilds the field table after a format change, recounts the vertices and marks changed index arrays.
	void OnEvaluated() override;

	virtual bool IsVertexDeltaData() const { return false; }

	// The field's index; -1 for the two blend fields and for a name whose existing attributes have wrong types.
	int CreateField(const char* name, int valueTypeId);
	int CreateField(StandardVertexField_t field);
	// Case-insensitive; -1 when none.
	int FindFieldIndex(const char* name) const;
	int FieldCount() const;
	// The field's name; "" outside the table.
	const char* FieldName(int field) const;
	CDmAttribute* GetValueAttribute(int field) const;
	CDmAttribute* GetIndexAttribute(int field) const;
	int GetStandardFieldIndex(StandardVertexField_t field) const;
	int VertexCount() const;

	// The format entry's name ("" for an unset entry); null outside the format.
	const char* GetFieldName(int formatIndex) const;
	int FormatCount() const { return m_VertexFormat.Count(); }
	// The number after the "$" of format entry i (0 to 127); malformed numbers warn and read as 0.
	int GetSemanticIndex(int formatIndex) const;
	// The part of format entry i before its "$" (the whole name when it has none or the buffer is too small).
	void GetSemanticName(int formatIndex, char* buffer, int size) const;
	int GetJointCount() const { return m_nJointCount; }
	bool GetFlipVCoordinates() const { return m_bFlipVCoordinates; }

	// Adds count vertices: every index array grows to the new count (new entries 0). The first new vertex.
	int AddVertexIndices(int count);
	// Sets the field's value array (and in delta data its index array) to count entries.
	void AddVertexData(int field, int count);
	// Writes count values of the given attribute value type from index first (the array grows when it is too
	// short); false when the type is not the value array's.
	bool SetVertexData(int field, int first, int count, int valueTypeId, const void* values);
	// Overwrites count index entries from first; ignored when the range leaves the array.
	void SetVertexIndices(int field, int first, int count, const int* indices);
	void RemoveAllVertexData(int field);
	void RemoveAllVertexIndices(int field);

	// The values of the position field; an empty array when there is none.
	const CUtlVector<Vec3D<float>>& GetPositionData() const;
	// The vertices whose index array entry names the value; empty for a bad field or value index.
	const CUtlVector<int>& FindVertexIndicesFromDataIndex(int field, int valueIndex) const;
	bool HasSkinningData() const;
	bool HasClothEnableData() const;

protected:
	// Rebuilds the field table, and recounts when this is vertex data, if anything it depends on changed.
	void Refresh() const;

private:
	void RebuildFieldTable() const;
	void RecountVertices() const;

	CDmArrayVar<CUtlSymbolLarge> m_VertexFormat;
	CDmVar<int> m_nJointCount;
	CDmVar<bool> m_bFlipVCoordinates;

	// The cache. Records are only appended, so a field keeps its index for the element's life.
	mutable CUtlVector<VertexFieldInfo_t> m_Fields;
	mutable int m_StandardFields[VERTEX_FIELD_STANDARD_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
	mutable int m_nVertexCount = 0;
	// Set by edits made through this class, which the refresh would otherwise see only after the next pass.
	mutable bool m_bCacheStale = true;
	// The element's attribute list when the table was built.
	mutable uint64 m_nAttributeListStamp = 0;
};

class CDmeVertexData : public CDmeVertexDataBase
{
	DME_ELEMENT_CLASS(CDmeVertexData, CDmeVertexDataBase)
};

class CDmeVertexDeltaData : public CDmeVertexDataBase
{
	DME_ELEMENT_CLASS(CDmeVertexDeltaData, CDmeVertexDataBase)

public:
	void OnConstruction() override;
	bool IsVertexDeltaData() const override { return true; }

	bool IsCorrected() const { return m_bCorrected; }
	bool GetRenderVerts() const { return m_bRenderVerts; }

private:
	CDmVar<bool> m_bCorrected;
	CDmVar<bool> m_bRenderVerts;
};
