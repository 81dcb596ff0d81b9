// Materials: the name of the material a face set is drawn with.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeMaterial : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeMaterial, CDmElement)

public:
	void OnConstruction() override;

	const char* GetMaterialName() const { return m_MtlName.GetString(); }
	void SetMtlName(const char* name) { m_MtlName.Set(name); }

private:
	CDmVar<CUtlSymbolLarge> m_MtlName;
};
