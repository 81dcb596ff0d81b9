// Choice lists filled from unit and item definitions and from schema enums.
#include <gamedata/gamedata.h>

#include <plinth0/keyvalues.h>
#include <schemasystem/schemabinding.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
void FillFromTree(CGameDataItemSet& set, const KeyValues* tree)
{
	if (!tree)
		return;
	std::vector<const char*> names;
	for (const KeyValues* entry = tree->GetFirstSubKey(); entry; entry = entry->GetNextKey())
		names.push_back(entry->GetName());
	std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
	for (const char* name : names)
	{
		CGameDataItem& item = set.m_Items[set.m_Items.AddToTail()];
		item.m_Value = name;
		item.m_FriendlyName = name;
	}
}

const char* MetadataText(const SchemaEnumeratorInfoData_t& enumerator, const char* name)
{
	const void* data = FindSchemaMetadata({enumerator.m_nMetadataCount, enumerator.m_pMetadata}, name);
	return data ? static_cast<const char*>(data) : nullptr;
}
} // namespace

void CGameDataItemSet::FillFromUnits(const GameData* gameData)
{
	if (gameData)
		FillFromTree(*this, gameData->GetUnits());
}

void CGameDataItemSet::FillFromItems(const GameData* gameData)
{
	if (gameData)
		FillFromTree(*this, gameData->GetItems());
}

CGameDataItemSet* BuildItemSetFromSchemaEnum(const SchemaEnumBinding* schemaEnum, int mode)
{
	CGameDataItemSet* set = new CGameDataItemSet(mode == 0 ? GDVT_CHOICES : GDVT_FLAGCHOICES);
	set->m_bOverlappingFlags = mode == 2;
	if (!schemaEnum)
		return set;
	for (int i = 0; i < schemaEnum->m_nEnumeratorCount; ++i)
	{
		const SchemaEnumeratorInfoData_t& enumerator = schemaEnum->m_pEnumerators[i];
		const SchemaMetadataSetData_t metadata{enumerator.m_nMetadataCount, enumerator.m_pMetadata};
		if (HasSchemaMetadata(metadata, "MPropertySuppressEnumerator"))
			continue;
		if (mode != 0 && HasSchemaMetadata(metadata, "MEnumeratorIsNotAFlag"))
			continue;
		if ((mode == 1 || mode == 2) && enumerator.m_nValue == 0)
			continue;
		const char* friendly = MetadataText(enumerator, "MPropertyFriendlyName");
		const char* description = MetadataText(enumerator, "MPropertyDescription");
		CGameDataItem& item = set->m_Items[set->m_Items.AddToTail()];
		item.m_Value = enumerator.m_pszName;
		item.m_FriendlyName = friendly ? friendly : enumerator.m_pszName;
		item.m_Description = description ? description : "";
		item.m_nFlagValue = (mode == 1 || mode == 2) ? uint64(enumerator.m_nValue) : 0;
	}
	return set;
}
