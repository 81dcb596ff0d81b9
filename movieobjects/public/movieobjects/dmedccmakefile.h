// Source files of a content-creation package and the makefiles that list them: which scene objects to export,
// whether as a model or an animation, and over which frames. Data only; nothing here runs an export.
#pragma once

#include <movieobjects/dmeelementclass.h>

class CDmeSource : public CDmElement
{
	DECLARE_DME_ELEMENT(CDmeSource, CDmElement)
};

class CDmeSourceDCCFile : public CDmeSource
{
	DECLARE_DME_ELEMENT(CDmeSourceDCCFile, CDmeSource)

public:
	void OnConstruction() override;

	// 0 model, 1 animation.
	int GetExportType() const { return m_nExportType; }
	float GetFrameStart() const { return m_flFrameStart; }
	float GetFrameEnd() const { return m_flFrameEnd; }
	float GetFrameIncrement() const { return m_flFrameIncrement; }
	int RootDCCObjectCount() const { return m_RootDCCObjects.Count(); }
	const char* GetRootDCCObject(int i) const;
	void AddRootDCCObject(const char* name) { m_RootDCCObjects.AddToTail(DmInternString(name)); }

protected:
	CDmArrayVar<CUtlSymbolLarge> m_RootDCCObjects;
	CDmVar<int> m_nExportType;
	CDmVar<float> m_flFrameStart;
	CDmVar<float> m_flFrameEnd;
	CDmVar<float> m_flFrameIncrement;
};

class CDmeSourceMayaFile : public CDmeSourceDCCFile
{
	DECLARE_DME_ELEMENT(CDmeSourceMayaFile, CDmeSourceDCCFile)
};

class CDmeSourceMayaModelFile : public CDmeSourceMayaFile
{
	DECLARE_DME_ELEMENT(CDmeSourceMayaModelFile, CDmeSourceMayaFile)

public:
	void OnConstruction() override;
};

class CDmeSourceMayaAnimationFile : public CDmeSourceMayaFile
{
	DECLARE_DME_ELEMENT(CDmeSourceMayaAnimationFile, CDmeSourceMayaFile)

public:
	void OnConstruction() override;
};

class CDmeSourceXSIFile : public CDmeSourceDCCFile
{
	DECLARE_DME_ELEMENT(CDmeSourceXSIFile, CDmeSourceDCCFile)
};

class CDmeMakefile : public CDmElement
{
	DECLARE_DME_ELEMENT(CDmeMakefile, CDmElement)

public:
	void OnConstruction() override;

	int SourceCount() const { return m_Sources.Count(); }
	CDmeSource* GetSource(int i) const { return m_Sources.Element(i); }
	// -1 when refused (an element that is not a source).
	int AddSource(const CDmeSource* pSource) { return m_Sources.AddToTail(pSource); }

private:
	CDmElementArrayVar<CDmeSource> m_Sources;
};

class CDmeDCCMakefile : public CDmeMakefile
{
	DECLARE_DME_ELEMENT(CDmeDCCMakefile, CDmeMakefile)
};

class CDmeMayaMakefile : public CDmeDCCMakefile
{
	DECLARE_DME_ELEMENT(CDmeMayaMakefile, CDmeDCCMakefile)
};

class CDmeMayaModelMakefile : public CDmeMayaMakefile
{
	DECLARE_DME_ELEMENT(CDmeMayaModelMakefile, CDmeMayaMakefile)
};

class CDmeMayaAnimationMakefile : public CDmeMayaMakefile
{
	DECLARE_DME_ELEMENT(CDmeMayaAnimationMakefile, CDmeMayaMakefile)
};

class CDmeXSIMakefile : public CDmeDCCMakefile
{
	DECLARE_DME_ELEMENT(CDmeXSIMakefile, CDmeDCCMakefile)
};
