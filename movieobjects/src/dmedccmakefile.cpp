// Source-file descriptions and makefiles.
#include <movieobjects/dmedccmakefile.h>

#include <datamodel/dmelementfactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(DmeSource, CDmeSource, CDmElement, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeSourceDCCFile, CDmeSourceDCCFile, CDmeSource, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeSourceMayaFile, CDmeSourceMayaFile, CDmeSourceDCCFile, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeSourceMayaModelFile, CDmeSourceMayaModelFile, CDmeSourceMayaFile, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeSourceMayaAnimationFile, CDmeSourceMayaAnimationFile, CDmeSourceMayaFile, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeSourceXSIFile, CDmeSourceXSIFile, CDmeSourceDCCFile, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeMakefile, CDmeMakefile, CDmElement, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeDCCMakefile, CDmeDCCMakefile, CDmeMakefile, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeMayaMakefile, CDmeMayaMakefile, CDmeDCCMakefile, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeMayaModelMakefile, CDmeMayaModelMakefile, CDmeMayaMakefile, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeMayaAnimationMakefile, CDmeMayaAnimationMakefile, CDmeMayaMakefile, 1)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeXSIMakefile, CDmeXSIMakefile, CDmeDCCMakefile, 1)

void CDmeSourceDCCFile::OnConstruction()
{
	BaseClass::OnConstruction();
	m_RootDCCObjects.Init(this, "rootDCCObjects");
	m_nExportType.InitAndSet(this, "exportType", 0);
	m_flFrameStart.InitAndSet(this, "frameStart", 0.0f);
	m_flFrameEnd.InitAndSet(this, "frameEnd", 0.0f);
	m_flFrameIncrement.InitAndSet(this, "frameIncrement", 1.0f);
}

const char* CDmeSourceDCCFile::GetRootDCCObject(int i) const
{
	if (!m_RootDCCObjects.IsValidIndex(i))
		return nullptr;
	return m_RootDCCObjects[i].IsValid() ? m_RootDCCObjects[i].String() : "";
}

void CDmeSourceMayaModelFile::OnConstruction()
{
	BaseClass::OnConstruction();
	m_nExportType.Set(0);
}

void CDmeSourceMayaAnimationFile::OnConstruction()
{
	BaseClass::OnConstruction();
	m_nExportType.Set(1);
}

void CDmeMakefile::OnConstruction()
{
	BaseClass::OnConstruction();
	m_Sources.Init(this, "sources");
}
