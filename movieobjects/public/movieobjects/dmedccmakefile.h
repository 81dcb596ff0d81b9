// Source files of a content-creation package and the makefiles that list them: which scene objects to export,
// whether as a model or an animation, and over which frames. Data only; nothing here runs an export.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

// Root of the source types. It adds no data, so a makefile can list every kind of source through
// one pointer type; export settings begin at CDmeSourceDCCFile.
class CDmeSource : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeSource, CDmElement)
};

class CDmeSourceDCCFile : public CDmeSource
{
	DME_ELEMENT_CLASS(CDmeSourceDCCFile, CDmeSource)

public:
	void OnConstruction() override;

	// 0 model, 1 animation.
	int GetExportType() const { return m_nExportType; }
	float GetFrameStart() const { return m_flFrameStart; }
	float GetFrameEnd() const { return m_flFrameEnd; }
	float GetFrameIncrement() const { return m_flFrameIncrement; }
	int RootDCCObjectCount() const { return m_RootDCCObjects.Count(); }
	const char* GetRootDCCObject(int i) const;
	// The name is interned first because the array holds symbols, not text. Nothing here looks for
	// an equal name, so a caller that needs unique roots must check before adding.
	void AddRootDCCObject(const char* name) { m_RootDCCObjects.AddToTail(DmInternString(name)); }

protected:
	CDmArrayVar<CUtlSymbolLarge> m_RootDCCObjects;
	CDmVar<int> m_nExportType;
	CDmVar<float> m_flFrameStart;
	CDmVar<float> m_flFrameEnd;
	// The range and step are floats, so samples may fall between whole frames: a step of 0.5 gives
	// two per frame.
	CDmVar<float> m_flFrameIncrement;
};

class CDmeSourceMayaFile : public CDmeSourceDCCFile
{
	DME_ELEMENT_CLASS(CDmeSourceMayaFile, CDmeSourceDCCFile)
};

// Model and animation files hold the same data as their base and differ only in type and
// OnConstruction.
class CDmeSourceMayaModelFile : public CDmeSourceMayaFile
{
	DME_ELEMENT_CLASS(CDmeSourceMayaModelFile, CDmeSourceMayaFile)

public:
	void OnConstruction() override;
};

class CDmeSourceMayaAnimationFile : public CDmeSourceMayaFile
{
	DME_ELEMENT_CLASS(CDmeSourceMayaAnimationFile, CDmeSourceMayaFile)

public:
	void OnConstruction() override;
};

class CDmeSourceXSIFile : public CDmeSourceDCCFile
{
	DME_ELEMENT_CLASS(CDmeSourceXSIFile, CDmeSourceDCCFile)
};

class CDmeMakefile : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeMakefile, CDmElement)

public:
	void OnConstruction() override;

	int SourceCount() const { return m_Sources.Count(); }
	// Returns the base type; cast with a type check, such as DmeCast, before reading frames or
	// root objects.
	CDmeSource* GetSource(int i) const { return m_Sources.Element(i); }
	// -1 when refused (an element that is not a source).
	int AddSource(const CDmeSource* pSource) { return m_Sources.AddToTail(pSource); }

private:
	CDmElementArrayVar<CDmeSource> m_Sources;
};

// The makefile types from here down add only a type of their own. They share the inherited source
// list, and AddSource still takes any CDmeSource, not just the matching package's.
class CDmeDCCMakefile : public CDmeMakefile
{
	DME_ELEMENT_CLASS(CDmeDCCMakefile, CDmeMakefile)
};

class CDmeMayaMakefile : public CDmeDCCMakefile
{
	DME_ELEMENT_CLASS(CDmeMayaMakefile, CDmeDCCMakefile)
};

class CDmeMayaModelMakefile : public CDmeMayaMakefile
{
	DME_ELEMENT_CLASS(CDmeMayaModelMakefile, CDmeMayaMakefile)
};

class CDmeMayaAnimationMakefile : public CDmeMayaMakefile
{
	DME_ELEMENT_CLASS(CDmeMayaAnimationMakefile, CDmeMayaMakefile)
};

class CDmeXSIMakefile : public CDmeDCCMakefile
{
	DME_ELEMENT_CLASS(CDmeXSIMakefile, CDmeDCCMakefile)
};
