// A reference to one attribute, or one entry of an array attribute, of another element: by element, attribute name
// and index. The attribute found is cached by handle and searched again when the element or the name changes or
// the attribute is gone.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeAttributeReference : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeAttributeReference, CDmElement)

public:
	void OnConstruction() override;
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	bool SetAttribute(const CDmElement* pElement, const char* attributeName, int index = 0);
	CDmAttribute* GetReferencedAttribute() const;
	bool IsValid() const { return GetReferencedAttribute() != nullptr; }
	// The scalar value, or entry "index" of an array with the array's value type id; null when the reference does
	// not resolve or the index is outside the array.
	const void* GetValue(int& typeId) const;
	// Writes through the attribute type's own conversion; nothing when the reference does not resolve.
	void SetValue(const void* pValue, int typeId);

private:
	CDmElementVar<CDmElement> m_Element;
	CDmVar<CUtlSymbolLarge> m_AttributeName;
	CDmVar<int> m_nIndex;
	mutable DmAttributeHandle_t m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
	// Set once the data model could not give a handle: every use searches.
	mutable bool m_bNoHandle = false;
};
