// Vertex data of mesh elements: any number of named per-vertex fields ("position$0", "texcoord$1", ...), each a
// value array plus an index array named after it with the suffix "Indices", so that vertices can share values. The
// field table, the standard field indices and the vertex count are a cache of the attributes, rebuilt whenever
// they are asked for after a change and never written to files.
#pragma once

#include <datamodel/dmelement.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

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

// One field: its name and the two attributes it is made of (either may be missing after a format change).
struct VertexFieldInfo_t
{
	CUtlString m_Name;
	CDmAttribute* m_pValueAttribute = nullptr;
	CDmAttribute* m_pIndexAttribute = nullptr;
};

class CDmeVertexDataBase : public CDmElement
{
public:
	CDmeVertexDataBase(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,
		DmFileHandle_t file)
		: CDmElement(handle, typeName, id, name, file)
	{
	}
	~CDmeVertexDataBase() override;

	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }
	bool IsA(CUtlSymbolLarge typeSymbol) const override;
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override;
	int GetObjectSize() const override { return static_cast<int>(sizeof(CDmeVertexDataBase)); }
	void OnConstruction() override;
	void OnAttributeChanged(CDmAttribute* attribute) override;
	// Rebuilds the field table after a format change and recounts the vertices.
	void OnEvaluated() override;

	virtual bool IsVertexDeltaData() const { return false; }

	// The field's index, or -1 for the two blend fields and for a name whose existing attributes have wrong types.
	int CreateField(const char* name, int valueTypeId);
	int CreateField(StandardVertexField_t field);
	// Case-insensitive; -1 when none.
	int FindFieldIndex(const char* name) const;
	int FieldCount() const;
	// The field's name; "" outside the table.
	const char* FieldName(int field) const;
	// The format entry's name; null outside the format.
	const char* GetFieldName(int formatIndex) const;
	int FormatCount() const;
	CDmAttribute* GetValueAttribute(int field) const;
	CDmAttribute* GetIndexAttribute(int field) const;
	int GetStandardFieldIndex(StandardVertexField_t field) const;
	int VertexCount() const;

	// Sets the field's value array (and, in vertex data, its index array) to count entries: new ones at the end,
	// extra ones removed from the end.
	void SetVertexDataCount(int field, int count);
	// Writes count values of the given attribute type from index first (the array grows when it is too short); false
	// when the type is not the value array's.
	bool SetVertexData(int field, int first, int count, int valueTypeId, const void* values);
	// Overwrites count index entries from first; ignored when the range leaves the array.
	void SetVertexIndices(int field, int first, int count, const int* indices);
	void RemoveAllVertexData(int field);
	void RemoveAllVertexIndices(int field);

private:
	void RefreshFieldTable() const;

	static CUtlSymbolLarge s_TypeSymbol;

	CUtlVector<CUtlSymbolLarge> m_VertexFormat;
	int m_nJointCount = 0;
	bool m_bFlipVCoordinates = false;

	// The cache. Records are only appended, so a field keeps its index for the element's life.
	mutable CUtlVector<VertexFieldInfo_t> m_Fields;
	mutable int m_StandardFields[VERTEX_FIELD_STANDARD_COUNT];
	mutable int m_nVertexCount = 0;
	mutable bool m_bCacheStale = true;
};

class CDmeVertexData : public CDmeVertexDataBase
{
public:
	CDmeVertexData(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,
		DmFileHandle_t file)
		: CDmeVertexDataBase(handle, typeName, id, name, file)
	{
	}

	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }
	bool IsA(CUtlSymbolLarge typeSymbol) const override;
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override;
	int GetObjectSize() const override { return static_cast<int>(sizeof(CDmeVertexData)); }

private:
	static CUtlSymbolLarge s_TypeSymbol;
};

// Referenced by programs that create vertex data only by type name, so the factories are linked in.
void LinkMovieObjectsVertexData();
