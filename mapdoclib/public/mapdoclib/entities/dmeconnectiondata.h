// The map file's form of an entity's connections and relay plugs: one DmeConnectionData element per connection and
// one DmePlugList element per node holding the relay plugs as parallel arrays. Built just before a save and read
// right after a load by the entity I/O node; nobody else holds them.
#pragma once

#include <mapdoclib/nodes/mapatom.h>

class CDmeConnectionData : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CDmeConnectionData, CDmElement)

	void OnConstruction() override;

	// Sets the seven fields in their declared order, each through its attribute's change guard.
	void SetFields(CUtlSymbolLarge outputName, int32 targetType, CUtlSymbolLarge targetName, CUtlSymbolLarge inputName,
		CUtlSymbolLarge overrideParam, float delay, int32 timesToFire);

	CUtlSymbolLarge m_OutputName;
	int32 m_nTargetType = 2;
	CUtlSymbolLarge m_TargetName;
	CUtlSymbolLarge m_InputName;
	CUtlSymbolLarge m_OverrideParam;
	float m_flDelay = 0.0f;
	int32 m_nTimesToFire = 0;

private:
	// The attributes over the seven fields, kept from construction: a save fills them for every connection, where a
	// look-up by name walked the element's list for each.
	CDmAttribute* m_pFieldAttributes[7] = {};
};

class CDmePlugList : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CDmePlugList, CDmElement)

	void OnConstruction() override;

	// Resizes the relay plug list to the name count and fills each record; entries missing from a shorter array read
	// as defaults (data type -1, plug type 0, empty description).
	void CopyToPlugs(CUtlVector<class CClassInputOutputBase*>* plugs) const;

	// Writes the four arrays from the relay plug list, each through its attribute's change guard (so each is saved,
	// empty or not).
	void CopyFromPlugs(const CUtlVector<class CClassInputOutputBase*>& plugs);

	CUtlVector<CUtlSymbolLarge> m_Names;
	CUtlVector<int32> m_DataTypes;
	CUtlVector<int32> m_PlugTypes;
	CUtlVector<CUtlSymbolLarge> m_Descriptions;

private:
	// The attributes over the four arrays, kept from construction: a save fills them for every I/O node.
	CDmAttribute* m_pNamesAttribute = nullptr;
	CDmAttribute* m_pDataTypesAttribute = nullptr;
	CDmAttribute* m_pPlugTypesAttribute = nullptr;
	CDmAttribute* m_pDescriptionsAttribute = nullptr;
};
