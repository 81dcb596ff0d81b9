// A list of named, typed values searched by name without regard to ASCII case (markup attributes of document nodes,
// attribute overrides of a smart-prop evaluation).
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <smartprops/caselessnameindex.h>
#include <smartprops/smartproptypes.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;

struct SmartPropAttributeEntry_t
{
	SmartPropAttributeEntry_t() = default;
	SmartPropAttributeEntry_t(const SmartPropAttributeEntry_t& other) { *this = other; }
	SmartPropAttributeEntry_t& operator=(const SmartPropAttributeEntry_t& other);

	// Read and write the entry record ("m_Name", "m_DataType", "m_Data") at the context's current value; defined
	// with the part-set records, which share the form.
	void Load(CKV3TransferLoadContext* context);
	void Save(CKV3TransferSaveContext* context) const;

	CUtlString m_Name;
	int32 m_DataType = 1; // SmartPropDataType_t: STRING
	KeyValues3 m_Data;
};

// What a lookup reads: the data type and the data of an entry.
struct SmartPropAttributeValue_t
{
	int32 m_DataType = 0; // INVALID
	const KeyValues3* m_pData = nullptr;
};

class CSmartPropAttributeTable
{
public:
	CSmartPropAttributeTable() = default;
	CSmartPropAttributeTable(const CSmartPropAttributeTable& other) { *this = other; }
	CSmartPropAttributeTable& operator=(const CSmartPropAttributeTable& other);

	bool IsEmpty() const { return m_Attributes.IsEmpty(); }
	int Count() const { return m_Attributes.Count(); }
	const SmartPropAttributeEntry_t& GetEntry(int i) const { return m_Attributes[i]; }

	// The first entry of that name, or the shared missing value (INVALID, null data).
	SmartPropAttributeValue_t FindValue(const char* name) const;
	// Overwrites the first entry of that name (data deep-copied) or appends one.
	void SetValue(const char* name, int32 dataType, const KeyValues3& data);
	// Mode 1 adds only the names this table lacks; any other mode sets every entry of other.
	void Merge(const CSmartPropAttributeTable& other, int mode);
	void RebuildIndex();
	void RemoveAll();

	void Load(CKV3TransferLoadContext* context);
	void Save(CKV3TransferSaveContext* context) const;

	// The shared missing value's data.
	static const KeyValues3& MissingData();

private:
	CUtlVector<SmartPropAttributeEntry_t> m_Attributes;
	CCaselessNameIndex m_Index;
};
