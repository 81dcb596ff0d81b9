// An identity's attribute table (name -> typed value) with its KeyValues3 form, the entity-handle transfer
// interfaces of the KeyValues3 contexts, and the 64-bit numeric reading of a KeyValues3 value.
#pragma once

#include <plinth0/utlstring.h>

#include <map>

class KeyValues3;
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class IErrorListener;
class ISave;
class IRestore;

enum EntityAttributeValueType_t : int32
{
	ATTRIBUTE_EMPTY = 0,
	ATTRIBUTE_INT = 1,
	ATTRIBUTE_FLOAT = 2,
	ATTRIBUTE_VECTOR = 3,
	ATTRIBUTE_EHANDLE = 4,
	ATTRIBUTE_STRING = 5,
};
// Enumerator name ("ATTRIBUTE_INT") and display name ("Int") of a type; null outside 0-5.
const char* EntityAttributeValueTypeName(int32 type);
const char* EntityAttributeValueTypeDisplayName(int32 type);

class CEntityAttributeTable
{
public:
	struct Attribute_t
	{
		int32 m_nType = ATTRIBUTE_EMPTY;
		union
		{
			int32 m_IntValue;
			float m_flFloatValue;
			float m_VecValue[3] = {0.0f, 0.0f, 0.0f};
			uint32 m_HandleValue;
		};
		CUtlString m_strValue;
	};

	// Adds or replaces the attribute of that name.
	void Set(const char* name, const Attribute_t& attribute);
	const Attribute_t* Find(const char* name) const;
	int32 Count() const { return int32(m_Attributes.size()); }
	bool IsEmpty() const { return m_Attributes.empty(); }
	void RemoveAll();

	// The current value of the context is the table.
	void Save(CKV3TransferSaveContext& context) const;
	void Load(CKV3TransferLoadContext& context);

private:
	std::map<uint32, Attribute_t> m_Attributes; // by name token
	std::map<uint32, CUtlString> m_Names;
};

// Entity-handle transfer interfaces the KeyValues3 contexts hold under "IKV3TransferInterface_EHandle_Save" and
// "IKV3TransferInterface_EHandle_Load".
class IKV3TransferInterface_EHandle_Save
{
public:
	virtual void SaveEHandle(CKV3TransferSaveContext* context, KeyValues3* value, uint32 handle) = 0;

protected:
	~IKV3TransferInterface_EHandle_Save() = default;
};

class IKV3TransferInterface_EHandle_Load
{
public:
	virtual uint32 LoadEHandle(CKV3TransferLoadContext* context, const KeyValues3& value) = 0;

protected:
	~IKV3TransferInterface_EHandle_Load() = default;
};

// Saved numbers of a host's save object, sign-extended into a uint64.
class CEntity2_EHandle_Save final : public IKV3TransferInterface_EHandle_Save
{
public:
	explicit CEntity2_EHandle_Save(ISave* save) : m_pSave(save) {}
	void SaveEHandle(CKV3TransferSaveContext* context, KeyValues3* value, uint32 handle) override;

private:
	ISave* m_pSave;
};

// The current handle of the entity a saved number stands for.
class CEntity2_EHandle_Restore final : public IKV3TransferInterface_EHandle_Load
{
public:
	explicit CEntity2_EHandle_Restore(IRestore* restore) : m_pRestore(restore) {}
	uint32 LoadEHandle(CKV3TransferLoadContext* context, const KeyValues3& value) override;

private:
	IRestore* m_pRestore;
};

// The handle's 32 bits as they are.
class CKV3TransferInterface_EHandle_Save_NoOp final : public IKV3TransferInterface_EHandle_Save
{
public:
	void SaveEHandle(CKV3TransferSaveContext* context, KeyValues3* value, uint32 handle) override;
};

class CKV3TransferInterface_EHandle_Load_NoOp final : public IKV3TransferInterface_EHandle_Load
{
public:
	uint32 LoadEHandle(CKV3TransferLoadContext* context, const KeyValues3& value) override;
};

// Null 0, bool its byte, integers their value, doubles truncated (NaN gives 0, out of range the nearest limit,
// with a report when the value changes), strings parsed; pointers and other types report and give 0.
int64 KV3ToInt64(IErrorListener* context, const KeyValues3& value, int64* out);
