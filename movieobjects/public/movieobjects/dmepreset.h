// Presets (stored poses), preset groups and the settings of the procedural presets: plain data elements.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeelementcast.h>

// The innermost level of the nesting: a group info holds groups, a group holds presets, and a
// preset holds control values.
class CDmePreset : public CDmElement
{
	DME_ELEMENT_CLASS(CDmePreset, CDmElement)

	void OnConstruction() override;

	// Entries are typed only as CDmElement, so callers must check what they get before relying on
	// a more specific type.
	CDmElementArrayVar<CDmElement>& ControlValues() { return m_ControlValues; }

private:
	CDmElementArrayVar<CDmElement> m_ControlValues;
};

class CDmePresetGroup : public CDmElement
{
	DME_ELEMENT_CLASS(CDmePresetGroup, CDmElement)

	void OnConstruction() override;

	// Returns the live array, so changes through it alter the group itself; IsReadOnly is not
	// consulted here.
	CDmElementArrayVar<CDmePreset>& Presets() { return m_Presets; }
	bool IsVisible() const { return m_bVisible.Get(); }
	bool IsReadOnly() const { return m_bReadOnly.Get(); }

private:
	CDmElementArrayVar<CDmePreset> m_Presets;
	CDmVar<bool> m_bVisible;
	CDmVar<bool> m_bReadOnly;
};

class CDmePresetGroupInfo : public CDmElement
{
	DME_ELEMENT_CLASS(CDmePresetGroupInfo, CDmElement)

	void OnConstruction() override;

	CDmElementArrayVar<CDmePresetGroup>& PresetGroups() { return m_PresetGroups; }

private:
	// Has no accessor, so other classes can reach it only through the element's attribute.
	CDmVar<CUtlSymbolLarge> m_FilenameBase;
	CDmElementArrayVar<CDmePresetGroup> m_PresetGroups;
};

class CDmeProceduralPresetSettings : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeProceduralPresetSettings, CDmElement)

	void OnConstruction() override;

	// The one setting with a getter; the scales and iteration counts below are reachable only as
	// attributes.
	DmeTime_t GetStaggerInterval() const { return m_StaggerInterval.Get(); }

private:
	CDmVar<float> m_flJitterScale;
	CDmVar<float> m_flSmoothScale;
	CDmVar<float> m_flJitterScaleVector;
	CDmVar<float> m_flSmoothScaleVector;
	CDmVar<int> m_nJitterIterations;
	CDmVar<int> m_nSmoothIterations;
	CDmVar<DmeTime_t> m_StaggerInterval;
};
