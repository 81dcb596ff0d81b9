// What a node's asset collection writes into while the map is saved: the document's resource table.
#pragma once

class IMapResourceRegistrationTable;

struct MapAssetReferenceList_t
{
	IMapResourceRegistrationTable* m_pTable = nullptr;
};
