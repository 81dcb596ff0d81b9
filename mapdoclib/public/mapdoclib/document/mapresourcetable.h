// The collector of the resources a map refers to: nodes register what they use while the map is saved, and the
// document stores the names in the file.
#pragma once

#include <keyvalues3/resourcename.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class IMapResourceRegistrationTable
{
public:
	// Kind 1 or 2; 2 stands over 1. Kind 0 and empty names record nothing.
	virtual void RegisterResource(int kind, const CResourceNameTyped& name) = 0;
	virtual void RegisterNamedReference(const char* first, const char* second) = 0;
	virtual bool IncludesGeneratedContent() const = 0;

protected:
	virtual ~IMapResourceRegistrationTable() = default;
};

class CMapResourceRegistrationTable : public IMapResourceRegistrationTable
{
public:
	explicit CMapResourceRegistrationTable(int flags);
	~CMapResourceRegistrationTable() override;
	CMapResourceRegistrationTable(const CMapResourceRegistrationTable&) = delete;
	CMapResourceRegistrationTable& operator=(const CMapResourceRegistrationTable&) = delete;

	void RegisterResource(int kind, const CResourceNameTyped& name) override;
	void RegisterNamedReference(const char* first, const char* second) override;
	bool IncludesGeneratedContent() const override { return (m_nFlags & 1) != 0; }

	// Appends a copy of every name (of kind only, when given) in storage order.
	void GetResourceNames(CUtlVector<CResourceNameTyped>& out, const int* kind = nullptr) const;
	int GetResourceCount() const { return m_nResourceCount; }
	// The kind of a registered resource, 0 when it is not registered.
	int GetResourceKind(const CResourceNameTyped& name) const;
	int GetNamedReferenceCount() const { return m_nNamedCount; }
	// How often the pair was registered, 0 when never.
	int GetNamedReferenceUses(const char* first, const char* second) const;

private:
	struct ResourceEntry_t
	{
		CResourceNameTyped m_Name;
		int m_nKind = 0;
	};
	struct NamedReferenceEntry_t
	{
		CUtlString m_First;
		CUtlString m_Second;
		int m_nCount = 0;
	};
	template <typename Entry>
	struct Slot_t
	{
		uint32 m_nHash = 0;
		Entry* m_pEntry = nullptr;
	};

	int FindResourceSlot(const CResourceNameTyped& name, uint32 hash) const;
	int FindNamedSlot(const char* first, const char* second, uint32 hash) const;
	void GrowResources();
	void GrowNamed();

	int m_nFlags;
	CUtlVector<Slot_t<ResourceEntry_t>> m_Resources;
	int m_nResourceCount = 0;
	CUtlVector<Slot_t<NamedReferenceEntry_t>> m_Named;
	int m_nNamedCount = 0;
};

class CDmElement;

// Stores every collected name (no kind filter) in the string array "map_asset_references" of the element of type
// "$prefix_element$" that the root's element attribute "$prefix_attribute$" names (both made when missing, the element
// in the root's file), with the data model's undo recording off. The element goes into the DMX file's prefix.
void WriteMapAssetReferences(CDmElement* root, const CMapResourceRegistrationTable& table);

// What nodes see of the table: forwards their registrations.
class CMapResourceRegistrationProxy : public IMapResourceRegistrationTable
{
public:
	explicit CMapResourceRegistrationProxy(IMapResourceRegistrationTable* target) : m_pTarget(target) {}
	void RegisterResource(int kind, const CResourceNameTyped& name) override
	{
		if (m_pTarget)
			m_pTarget->RegisterResource(kind, name);
	}
	void RegisterNamedReference(const char* first, const char* second) override
	{
		if (m_pTarget)
			m_pTarget->RegisterNamedReference(first, second);
	}
	bool IncludesGeneratedContent() const override { return m_pTarget && m_pTarget->IncludesGeneratedContent(); }

private:
	IMapResourceRegistrationTable* m_pTarget;
};
