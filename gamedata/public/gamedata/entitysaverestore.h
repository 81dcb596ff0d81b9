// Save descriptions of entity records and the custom save operations an outside save-data system calls for
// variant and attribute-table fields. The save-data system itself (its save and restore objects) is the host's.
#pragma once

#include <plinth0/platform.h>

class ISaveRestoreOps;
class KeyValues3;
class CEntityIdentity;

// Field type numbers of save descriptions: the variant type numbers, plus these two.
enum SaveDataFieldType_t : int32
{
	SAVEDATA_FIELD_CUSTOM = 11,	// saved through the field's ISaveRestoreOps
	SAVEDATA_FIELD_FIRE_TIME = 15, // the fire time of a queued event
};

constexpr int32 SAVEDATA_FIELD_SAVED = 2;

struct DataMapField_t
{
	int32 m_nFieldType;
	const char* m_pszFieldName;
	int32 m_nOffset;
	int32 m_nCount;
	int32 m_nFlags;
	ISaveRestoreOps* m_pSaveRestoreOps;
	int32 m_nSizeInBytes;
};

// One class's save description (the byte-swap descriptions of plinth0 are a different record).
struct SaveDataMap_t
{
	const DataMapField_t* m_pFields;
	int32 m_nFieldCount;
	const char* m_pszClassName;
	const SaveDataMap_t* m_pBaseMap;
};

// What the host's save object offers the custom operations.
class ISave
{
public:
	virtual void WriteInt(const char* name, const int32* value, int32 count) = 0;
	// Writes the fields of a one-record description, read from base, under the given name.
	virtual void WriteFields(const char* name, const void* base, const DataMapField_t* fields, int32 count) = 0;
	virtual void StartBlock(const char* name) = 0;
	virtual void EndBlock() = 0;
	// The value the open block writes into.
	virtual KeyValues3* GetCurrentKV3() = 0;
	// The saved number of an entity handle.
	virtual int32 EntityHandleToSavedNumber(uint32 handle) = 0;

protected:
	~ISave() = default;
};

class IRestore
{
public:
	// Number of values read (0 when the name is absent).
	virtual int32 ReadInt(const char* name, int32* value, int32 count) = 0;
	virtual int32 ReadFields(const char* name, void* base, const DataMapField_t* fields, int32 count) = 0;
	virtual void StartBlock(const char* name) = 0;
	virtual void EndBlock() = 0;
	virtual KeyValues3* GetCurrentKV3() = 0;
	// The entity a saved number stands for, or null.
	virtual CEntityIdentity* EntityFromSavedNumber(int32 number) = 0;

protected:
	~IRestore() = default;
};

// The field an operation works on: its data, the object that owns it, and its description.
struct SaveRestoreFieldInfo_t
{
	void* m_pField;
	void* m_pOwner;
	const DataMapField_t* m_pTypeDesc;
};

class ISaveRestoreOps
{
public:
	virtual void Save(const SaveRestoreFieldInfo_t& field, ISave* save) = 0;
	virtual void Restore(const SaveRestoreFieldInfo_t& field, IRestore* restore) = 0;
	virtual bool IsEmpty(const SaveRestoreFieldInfo_t& field) = 0;
	virtual void MakeEmpty(const SaveRestoreFieldInfo_t& field) = 0;
	virtual bool Parse(const SaveRestoreFieldInfo_t& field, const char* text) = 0;
	virtual void PostRestore(const SaveRestoreFieldInfo_t& field) = 0;

protected:
	~ISaveRestoreOps() = default;
};

class CDefSaveRestoreOps : public ISaveRestoreOps
{
public:
	void Save(const SaveRestoreFieldInfo_t&, ISave*) override {}
	void Restore(const SaveRestoreFieldInfo_t&, IRestore*) override {}
	bool IsEmpty(const SaveRestoreFieldInfo_t&) override { return false; }
	void MakeEmpty(const SaveRestoreFieldInfo_t&) override {}
	bool Parse(const SaveRestoreFieldInfo_t&, const char*) override { return false; }
	void PostRestore(const SaveRestoreFieldInfo_t&) override {}
};

// The field is a CVariant (count variants in a row).
class CVariantSaveDataOps final : public CDefSaveRestoreOps
{
public:
	void Save(const SaveRestoreFieldInfo_t& field, ISave* save) override;
	void Restore(const SaveRestoreFieldInfo_t& field, IRestore* restore) override;
	bool IsEmpty(const SaveRestoreFieldInfo_t& field) override;
};

// The field is an identity's CEntityAttributeTable pointer; the owner is the CEntityIdentity.
class CAttributeDictSaveDataOps final : public CDefSaveRestoreOps
{
public:
	void Save(const SaveRestoreFieldInfo_t& field, ISave* save) override;
	void Restore(const SaveRestoreFieldInfo_t& field, IRestore* restore) override;
	bool IsEmpty(const SaveRestoreFieldInfo_t& field) override;
	void MakeEmpty(const SaveRestoreFieldInfo_t& field) override;
};

// The two process-wide operation objects the save descriptions point to.
CVariantSaveDataOps* GetVariantSaveDataOps();
CAttributeDictSaveDataOps* GetAttributeDictSaveDataOps();
