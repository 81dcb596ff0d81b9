// Walks over all attributes of a table instance, lookup by name and the range-text splitter.
#include <toolattributes/toolattrtable.h>

#include <plinth0/splitstring.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <plinth0/utlsymbol.h>

namespace
{
using AttributeList_t = CUtlVector<IBaseToolAttr*>;

// A handle without a table leaves the list empty, so the walks below answer true and the lookup by
// name answers null.
void GatherAttributes(const HToolAttrTableInstance& instance, AttributeList_t* list)
{
	if (instance.m_pTable)
		instance.m_pTable->GetAttributes(instance, list);
}
} // namespace

IBaseToolAttr* IToolAttr_Table::FindAttribute(const HToolAttrTableInstance& instance, const char* name)
{
	return ToolAttrTable_FindAttributeByName(instance, name);
}

// Stops at the first attribute that is off its default. The known flag is taken but not consulted:
// an attribute that cannot tell counts by the bool it returns.
bool ToolAttrTable_AllAttributesAtDefault(HToolAttrTableInstance instance)
{
	AttributeList_t list;
	GatherAttributes(instance, &list);
	for (IBaseToolAttr* attribute : list)
	{
		bool known = false;
		if (!attribute->IsDefaultValue(instance, &known))
			return false;
	}
	return true;
}

// An index without an element attribute counts as at default, and so does an empty array.
bool ToolAttrArray_AllElementsAtDefault(HToolAttrTableInstance instance, IToolAttr_Array* array)
{
	const int32 count = array->GetCount(instance);
	for (int32 i = 0; i < count; ++i)
	{
		IBaseToolAttr* element = array->GetElementAttribute(instance, i);
		bool known = false;
		if (element && !element->IsDefaultValue(instance, &known))
			return false;
	}
	return true;
}

bool ToolAttrMap_AllValuesAtDefault(HToolAttrTableInstance instance, IToolAttr_Map* map)
{
	CUtlSymbolTable keys(0, 16, false);
	map->GetKeys(instance, &keys);
	for (int i = 0; i < keys.GetNumStrings(); ++i)
	{
		// Symbol ids are taken to run from 0 to the count less one, so the loop index serves as
		// the id.
		IBaseToolAttr* value = map->GetValueAttribute(instance, keys.String(CUtlSymbol(UtlSymId_t(i))), false);
		bool known = false;
		if (value && !value->IsDefaultValue(instance, &known))
			return false;
	}
	return true;
}

bool ToolAttrTable_CaptureDefaults(HToolAttrTableInstance instance)
{
	AttributeList_t list;
	GatherAttributes(instance, &list);
	bool all = true;
	// The capture stands left of && so that it runs for every attribute. With the operands
	// swapped, the first failure would skip all later captures.
	for (IBaseToolAttr* attribute : list)
		all = attribute->CaptureDefaultValue(instance) && all;
	return all;
}

bool ToolAttrTable_ResetToDefaults(HToolAttrTableInstance instance)
{
	AttributeList_t list;
	GatherAttributes(instance, &list);
	for (IBaseToolAttr* attribute : list)
		attribute->ResetToDefaultValue(instance);
	return true;
}

// Names compare case-sensitively, and with duplicate names the first in table order wins.
IBaseToolAttr* ToolAttrTable_FindAttributeByName(HToolAttrTableInstance instance, const char* name)
{
	if (!name || !*name)
		return nullptr;
	AttributeList_t list;
	GatherAttributes(instance, &list);
	for (IBaseToolAttr* attribute : list)
	{
		if (std::strcmp(attribute->GetName(), name) == 0)
			return attribute;
	}
	return nullptr;
}

bool ToolAttrHasValueKind(const IBaseToolAttr* attribute, int kind)
{
	return attribute && attribute->GetValueKind() == kind;
}

// "0 10" gives min "0", max "10" and not biased; "biased 0 10" gives the same bounds and biased.
// Three pieces with another first word still set the bounds. Any other number of pieces leaves
// both bounds as the caller set them, so callers should fill them beforehand.
void ParseAttributeRangeText(const char* text, CUtlString* outMin, CUtlString* outMax, bool* outBiased)
{
	*outBiased = false;
	CSplitString pieces(text ? text : "", " ");
	if (pieces.Count() == 3)
	{
		*outBiased = Z_stricmp_fast(pieces[0], "biased") == 0;
		*outMin = pieces[1];
		*outMax = pieces[2];
	}
	else if (pieces.Count() == 2)
	{
		*outMin = pieces[0];
		*outMax = pieces[1];
	}
}
