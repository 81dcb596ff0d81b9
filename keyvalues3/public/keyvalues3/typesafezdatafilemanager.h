// The typed data-file managers: one record of type T per member of each managed file's root table, keyed by the
// member's name (case-blind), rebuilt from all files whenever one of them is reloaded.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/zdatafilemanager.h>
#include <plinth0/bufferstring.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlmap.h>
#include <plinth0/utlsymbollarge.h>

// What a record's load is told about the member it comes from.
struct ZDataRecordInitInfo_t
{
	CUtlSymbolLarge m_Name;      // the interned (lower-cased) name
	const char* m_pszName;       // the member's name as the file spells it
	int32 m_nIndex;              // the record's index
	const KeyValues3* m_pValue;  // the member's value
};

// Shows the rebuild of one file as a waiting notification group. The implementation decides whether notifications
// are on (the application allows them and the notify channel is enabled).
class IZDataRebuildNotifier
{
public:
	// False when nothing was opened; the group is then not ended.
	virtual bool OpenFileGroup(const char* groupName, const char* title) = 0;
	virtual void EndFileGroup(const char* groupName) = 0;

protected:
	~IZDataRebuildNotifier() = default;
};

// Record names interned without regard to case, each mapped to the index of its record. The interned texts stay
// when the map is emptied, so a rebuild finds the names of the last one again.
class CZDataRecordNames
{
public:
	CZDataRecordNames();
	CZDataRecordNames(const CZDataRecordNames&) = delete;
	CZDataRecordNames& operator=(const CZDataRecordNames&) = delete;

	CUtlSymbolLarge Intern(const char* text);
	// The null symbol for a null or empty text and for one never interned.
	CUtlSymbolLarge Find(const char* text) const;
	// -1 when the name has no record.
	int32 FindIndex(CUtlSymbolLarge name) const;
	void SetIndex(CUtlSymbolLarge name, int32 index);
	void RemoveIndex(CUtlSymbolLarge name);
	void RemoveAllIndices() { m_Indices.RemoveAll(); }
	int32 GetIndexCount() const { return m_Indices.Count(); }

private:
	struct SymbolHash_t
	{
		uint32 operator()(const CUtlSymbolLarge& s) const { return s.GetHash(); }
	};
	CUtlSymbolTableLarge m_Table;
	CUtlHashMap<CUtlSymbolLarge, int32, SymbolHash_t> m_Indices;
};

// Open the rebuild's group of one file when a notifier is set ("ZData:<path>", titled with the file's name).
bool OpenZDataFileGroup(IZDataRebuildNotifier* notifier, ResourceHandle_t file, CBufferString& groupName);

template <class T>
class CBaseTypesafeZDataFileManager : public CBaseZDataFileManager
{
public:
	explicit CBaseTypesafeZDataFileManager(IResourceHandleService* service) : CBaseZDataFileManager(service) {}
	~CBaseTypesafeZDataFileManager() override { DeleteRecords(); } // the base then drops the files

	// Drops the files (the base part), then every record; the interned names stay.
	void ReleaseAll() override
	{
		CBaseZDataFileManager::ReleaseAll();
		DeleteRecords();
		m_Names.RemoveAllIndices();
	}

	// Builds every record anew from the managed files, the last added first (so it wins a name).
	void Rebuild(ResourceHandle_t changed) override;

	// The record of that name (any letter case), else defaultRecord.
	T* FindRecordByName(const char* name, T* defaultRecord = nullptr) const
	{
		const CUtlSymbolLarge symbol = m_Names.Find(name);
		if (!symbol.IsValid())
			return defaultRecord;
		const int32 index = m_Names.FindIndex(symbol);
		if (index < 0)
			return defaultRecord;
		const auto it = m_Records.Find(index);
		return it != m_Records.InvalidIndex() ? m_Records.Element(it) : defaultRecord;
	}

	int32 GetReloadCount() const { return m_nReloadCount; }
	int32 GetRecordCount() const { return m_Records.Count(); }
	// Every record with its index, in index order.
	template <class F>
	void ForEachRecord(F&& visit) const
	{
		for (auto it = m_Records.FirstInorder(); it != m_Records.InvalidIndex(); it = m_Records.NextInorder(it))
			visit(m_Records.Key(it), m_Records.Element(it));
	}

	void SetRebuildNotifier(IZDataRebuildNotifier* notifier) { m_pNotifier = notifier; }

protected:
	// Whether to keep a record that loaded; a refused one is deleted.
	virtual bool AcceptRecord(T* /*record*/, const ZDataRecordInitInfo_t& /*info*/) { return true; }
	// A new record for the member, or null when it gives none.
	virtual T* LoadRecord(const KeyValues3& value, const ZDataRecordInitInfo_t& info) = 0;
	// For LoadRecord to call when a member failed to load.
	virtual void OnRecordLoadFailed(const char* /*name*/, const KeyValues3& /*value*/, const char* /*error*/) {}

private:
	void DeleteRecords()
	{
		for (auto it = m_Records.FirstInorder(); it != m_Records.InvalidIndex(); it = m_Records.NextInorder(it))
			delete m_Records.Element(it);
		m_Records.RemoveAll();
	}
	void LoadFile(const KeyValues3& root);

	int32 m_nReloadCount = 0;
	CZDataRecordNames m_Names;
	CUtlMap<int32, T*> m_Records;
	int32 m_nNextIndex = 0; // never reset: an index is never given twice
	IZDataRebuildNotifier* m_pNotifier = nullptr;
};

template <class T>
void CBaseTypesafeZDataFileManager<T>::Rebuild(ResourceHandle_t /*changed*/)
{
	++m_nReloadCount;
	DeleteRecords();
	m_Names.RemoveAllIndices();
	for (int i = m_Files.Count() - 1; i >= 0; --i)
	{
		const KeyValues3* root = m_pService ? m_pService->GetResourceKV3Data(m_Files[i]) : nullptr;
		if (!root)
			continue;
		CBufferString groupName;
		const bool group = OpenZDataFileGroup(m_pNotifier, m_Files[i], groupName);
		LoadFile(*root);
		if (group)
			m_pNotifier->EndFileGroup(groupName.Get());
	}
	OnRecordsRebuilt();
}

template <class T>
void CBaseTypesafeZDataFileManager<T>::LoadFile(const KeyValues3& root)
{
	const int count = root.GetMemberCount();
	for (int m = 0; m < count; ++m)
	{
		const char* text = root.GetMemberNameText(m);
		const CUtlSymbolLarge name = m_Names.Intern(text);
		if (m_Names.FindIndex(name) >= 0)
			continue; // the first record of a name wins
		const KeyValues3* value = root.GetMember(m);
		if (!value)
			continue;
		const ZDataRecordInitInfo_t info{name, text ? text : "", m_nNextIndex++, value};
		m_Names.SetIndex(name, info.m_nIndex);
		T* record = LoadRecord(*value, info);
		if (!record)
		{
			m_Names.RemoveIndex(name);
			continue;
		}
		if (!AcceptRecord(record, info))
		{
			delete record;
			m_Names.RemoveIndex(name);
			continue;
		}
		m_Records.Insert(info.m_nIndex, record);
	}
}
