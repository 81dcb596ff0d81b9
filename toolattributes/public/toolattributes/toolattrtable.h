// Operations over all attributes of a table instance, lookup by name, and the struct table base.
#pragma once

#include <toolattributes/basetoolattr.h>

// True when every attribute of the instance's table is at its default (also for an empty table).
bool ToolAttrTable_AllAttributesAtDefault(HToolAttrTableInstance instance);
bool ToolAttrArray_AllElementsAtDefault(HToolAttrTableInstance instance, IToolAttr_Array* array);
bool ToolAttrMap_AllValuesAtDefault(HToolAttrTableInstance instance, IToolAttr_Map* map);
// Captures every attribute, also after one failed; the AND of the answers.
bool ToolAttrTable_CaptureDefaults(HToolAttrTableInstance instance);
// Resets every attribute in list order; always true.
bool ToolAttrTable_ResetToDefaults(HToolAttrTableInstance instance);
// Case-sensitive; null or "" finds nothing.
IBaseToolAttr* ToolAttrTable_FindAttributeByName(HToolAttrTableInstance instance, const char* name);
bool ToolAttrHasValueKind(const IBaseToolAttr* attribute, int kind);

// Splits "biased <min> <max>" or "<min> <max>"; any other count of words leaves min and max unchanged.
void ParseAttributeRangeText(const char* text, CUtlString* outMin, CUtlString* outMax, bool* outBiased);

// The table of a record class T that lists its attributes with T::GetAttributes(vector) (a static function).
template <typename T>
class CDefaultToolAttrTableForStruct : public IToolAttr_Table
{
public:
	void GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) override
	{
		if (instance.m_nTypeToken == ToolAttrTypeToken(T::ToolAttrTypeName()))
			T::GetAttributeTable(out);
	}

	static CDefaultToolAttrTableForStruct* Get()
	{
		static CDefaultToolAttrTableForStruct s_Table;
		return &s_Table;
	}
};
