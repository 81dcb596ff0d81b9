// A map node class that carries one tool attribute of each kind, and the reflected struct behind its struct
// attributes; tools and tests create it by its element type "CMapTestNode".
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/piecewisecurve.h>
#include <toolattributes/toolattrvalues.h>

// The fixed int32 base lets the enum hold any 32-bit number, so a stored value outside 0 to 2
// stays representable and a switch over the names can miss it.
enum MapTestNodeEnum_t : int32
{
	MAPTESTNODE_SINGLE_HULL = 0,
	MAPTESTNODE_HULL_PER_MESH = 1,
	MAPTESTNODE_HULL_PER_ELEMENT = 2,
};

template <>
struct ToolAttrEnumDesc<MapTestNodeEnum_t>
{
	static const ToolAttrEnumRow_t* Rows(int* count);
};

class CMapDocTestStruct
{
public:
	static const char* ToolAttrTypeName() { return "CMapDocTestStruct"; }
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out);

	CMapDocTestStruct() = default;
	// With the copies and destructor declared, no move operations are generated, so moving a
	// struct copies its strings and arrays.
	CMapDocTestStruct(const CMapDocTestStruct&) = default;
	CMapDocTestStruct& operator=(const CMapDocTestStruct&) = default;
	virtual ~CMapDocTestStruct() = default;
	virtual IToolAttr_Table* GetToolAttrTable() const;
	// Forwards to the static table, which needs no instance; being virtual, it lets a derived
	// struct list its own attributes through a base pointer.
	virtual void GetAttributes(CUtlVector<IBaseToolAttr*>* out) const { GetAttributeTable(out); }

	CUtlString m_Str;
	int32 m_Int = 7;
	int32 m_IntChoices = 0;
	float m_Float = 32.0f;
	// Starts inverted, so the first value merged in by minimum and maximum replaces both ends.
	Range_t m_Range{FLT_MAX, -FLT_MAX};
	MapTestNodeEnum_t m_TestEnum = MAPTESTNODE_SINGLE_HULL;
	CUtlString m_MaterialName;
	CUtlString m_EntityName;
	CUtlVector<int32> m_IntArray;
	CUtlVector<MapTestNodeEnum_t> m_EnumArray;
};

class CMapTestNode : public CMapNode
{
	DECLARE_MAP_CLASS(CMapTestNode, CMapNode)

	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapTestNode(CUtlVector<IBaseToolAttr*>* out);
	void CopyFrom(CMapNode* other, int32 flags) override;
	// Reads the same field SetRenderColor writes, alpha included, so the two round-trip exactly.
	void GetRenderColor(Color* out) const override { *out = m_TintColor; }
	void SetRenderColor(const Color& color) override { m_TintColor = color; }

	Color m_TintColor{255, 255, 255, 255};
	CPiecewiseCurve m_Curve;
	CUtlVector<int32> m_IntArray;
	CUtlVector<CUtlVector<CUtlString>> m_StringArrayArray;
	CUtlVector<MapTestNodeEnum_t> m_EnumArray;
	CUtlVector<int32> m_IntChoiceArray;
	CMapDocTestStruct m_EmbeddedStruct;
	// Elements are held by value, so adding a derived struct would keep only its CMapDocTestStruct
	// part.
	CUtlVector<CMapDocTestStruct> m_StructArray;
	// Four slots for three values, so the last repeats the first.
	MapTestNodeEnum_t m_FixedArrayEnums[4] = {MAPTESTNODE_SINGLE_HULL, MAPTESTNODE_HULL_PER_MESH,
		MAPTESTNODE_HULL_PER_ELEMENT, MAPTESTNODE_SINGLE_HULL};
};
