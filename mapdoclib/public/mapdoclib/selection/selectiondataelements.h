// The stored forms of selection-set contents in a map file: CSelectionSetDataElement is the base of every kind's
// element; the object kind stores its nodes in "selectedObjects".
#pragma once

#include <datamodel/dmelement.h>
#include <plinth0/utlvector.h>

class ISelectionSet;
class CObjectSelectionSet;

// Type test and depth for a data element class: the own type, each listed base, then CDmElement and the null type.
#define DECLARE_SELECTION_DATA_ELEMENT(className, baseName)                                                            \
public:                                                                                                                \
	className(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,                \
		DmFileHandle_t file)                                                                                           \
		: baseName(handle, typeName, id, name, file)                                                                   \
	{                                                                                                                  \
	}                                                                                                                  \
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }                                              \
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }                                       \
	bool IsA(CUtlSymbolLarge typeSymbol) const override { return typeSymbol == s_TypeSymbol || baseName::IsA(typeSymbol); } \
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override                                                 \
	{                                                                                                                  \
		if (typeSymbol == s_TypeSymbol)                                                                                \
			return 0;                                                                                                  \
		const int depth = baseName::GetInheritanceDepth(typeSymbol);                                                   \
		return depth < 0 ? -1 : depth + 1;                                                                             \
	}                                                                                                                  \
	int GetObjectSize() const override { return static_cast<int>(sizeof(className)); }                                 \
                                                                                                                       \
private:                                                                                                               \
	static inline CUtlSymbolLarge s_TypeSymbol;

class CSelectionSetDataElement : public CDmElement
{
	DECLARE_SELECTION_DATA_ELEMENT(CSelectionSetDataElement, CDmElement)
public:
	// A new set without owner holding the stored items; null for the base class.
	virtual ISelectionSet* CreateSelectionSet() { return nullptr; }
};

class CObjectSelectionSetDataElement : public CSelectionSetDataElement
{
	DECLARE_SELECTION_DATA_ELEMENT(CObjectSelectionSetDataElement, CSelectionSetDataElement)
public:
	void OnConstruction() override;
	ISelectionSet* CreateSelectionSet() override;
	// Empties the set and adds the stored entries that still name nodes, in order.
	void ApplyToSelectionSet(CObjectSelectionSet* set);

	CUtlVector<DmElementHandle_t> m_SelectedObjects;
};

// Links the element factories of the selection data elements into any program that loads maps.
void LinkSelectionDataElements();
