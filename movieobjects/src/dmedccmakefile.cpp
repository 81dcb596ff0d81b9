// Source-file descriptions and makefiles.
#include <movieobjects/dmedccmakefile.h>

#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

IMPLEMENT_DME_CLASS(DmeSource, CDmeSource, CDmElement)
IMPLEMENT_DME_CLASS(DmeSourceDCCFile, CDmeSourceDCCFile, CDmeSource)
IMPLEMENT_DME_CLASS(DmeSourceMayaFile, CDmeSourceMayaFile, CDmeSourceDCCFile)
IMPLEMENT_DME_CLASS(DmeSourceMayaModelFile, CDmeSourceMayaModelFile, CDmeSourceMayaFile)
IMPLEMENT_DME_CLASS(DmeSourceMayaAnimationFile, CDmeSourceMayaAnimationFile, CDmeSourceMayaFile)
IMPLEMENT_DME_CLASS(DmeSourceXSIFile, CDmeSourceXSIFile, CDmeSourceDCCFile)
IMPLEMENT_DME_CLASS(DmeMakefile, CDmeMakefile, CDmElement)
IMPLEMENT_DME_CLASS(DmeDCCMakefile, CDmeDCCMakefile, CDmeMakefile)
IMPLEMENT_DME_CLASS(DmeMayaMakefile, CDmeMayaMakefile, CDmeDCCMakefile)
IMPLEMENT_DME_CLASS(DmeMayaModelMakefile, CDmeMayaModelMakefile, CDmeMayaMakefile)
IMPLEMENT_DME_CLASS(DmeMayaAnimationMakefile, CDmeMayaAnimationMakefile, CDmeMayaMakefile)
IMPLEMENT_DME_CLASS(DmeXSIMakefile, CDmeXSIMakefile, CDmeDCCMakefile)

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
