// The keyvalues2 reader's table of the elements a read creates, with the element references it sets only once the
// whole text is in, and what the id conflict mode makes of ids that are already in use.
#pragma once

#include <datamodel/idmserializer.h>

#include <string>
#include <unordered_map>
#include <vector>

class CDmAttribute;
class CDmElement;

class CDmElementReadTable
{
public:
	int AddElement(DmElementHandle_t handle);
	CDmElement* GetElementAt(int index) const;
	DmElementHandle_t GetHandleAt(int index) const;
	int Count() const { return static_cast<int>(m_Handles.size()); }
	void SetElementId(int index, const DmElementId_t& fileId, DmIdConflictMode_t mode);
	void DeferElementReference(CDmAttribute* pAttr, const DmElementId_t& fileId);
	void DeferArrayReference(CDmAttribute* pAttr, const DmElementId_t& fileId);
	void DeferArrayEntry(CDmAttribute* pAttr, int readIndex);
	void ResolveReferences();
	void Clear();

private:
	struct DeferredRef_t
	{
		CDmAttribute* m_pAttr;
		DmElementId_t m_Id;
	};
	struct DeferredEntry_t
	{
		CDmAttribute* m_pAttr;
		bool m_bById;
		DmElementId_t m_Id;
		int m_nIndex;
	};
	struct Replacement_t
	{
		int m_nIndex;
		DmElementHandle_t m_hRead;
		DmElementHandle_t m_hExisting;
	};
	bool IsReplaced(const CDmAttribute* pAttr) const;
	DmElementHandle_t HandleForFileId(const DmElementId_t& fileId);
	static std::string Key(const DmElementId_t& id) { return std::string(reinterpret_cast<const char*>(&id), sizeof(id)); }

	std::vector<DmElementHandle_t> m_Handles;
	std::vector<DeferredRef_t> m_Refs;
	std::vector<DeferredEntry_t> m_Entries;
	std::vector<Replacement_t> m_Replacements;
	std::unordered_map<std::string, DmElementId_t> m_IdMap;
};
