// The keys of one entity as KeyValues3 values, ordinary keys and attributes apart; and KeyValues3 stored as text
// in a KeyValues key.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlvector.h>

class CKeyValues3Context;
class KeyValues;

// The entity system's shared KeyValues3 context; absent until the entity system registers one.
class IEntityKeySetContextProvider
{
public:
	virtual CKeyValues3Context* GetSharedContext() = 0;
	virtual void AddSharedContextUser() = 0;
	// The last user leaving resets the shared context.
	virtual void ReleaseSharedContextUser() = 0;

protected:
	~IEntityKeySetContextProvider() = default;
};
void SetEntityKeySetContextProvider(IEntityKeySetContextProvider* provider);
IEntityKeySetContextProvider* GetEntityKeySetContextProvider();

// Something shared that a key set keeps alive while it lives.
class IEntityKeySetReference
{
public:
	virtual void AddReference() = 0;
	virtual void ReleaseReference() = 0;

protected:
	~IEntityKeySetReference() = default;
};

class CEntityKeySet
{
public:
	enum ContextKind_t : uint8
	{
		CONTEXT_OWN = 0,
		CONTEXT_SHARED = 1,
		CONTEXT_SHARED_ALT = 2,
	};

	explicit CEntityKeySet(CKeyValues3Context* context = nullptr, uint8 contextKind = CONTEXT_OWN);
	~CEntityKeySet();
	CEntityKeySet(const CEntityKeySet&) = delete;
	CEntityKeySet& operator=(const CEntityKeySet&) = delete;

	// The key, created in its table when missing; null while locked or when the key exists in the other table.
	KeyValues3* FindOrCreate(const char* name, bool attribute = false);
	// Makes the value a borrowed string pointing at a copy of the text kept by the set's context.
	void SetStringReference(KeyValues3* value, const char* text);

	void Lock() { ++m_nLockCount; }
	void Unlock()
	{
		if (m_nLockCount > 0)
			--m_nLockCount;
	}
	// Keeps one reference to the object until the set is destroyed.
	void HoldReference(IEntityKeySetReference* object);

	CKeyValues3Context* GetContext() const { return m_pContext; }
	uint8 GetContextKind() const { return m_nContextKind; }
	const KeyValues3* GetValues() const { return m_pValues; }
	const KeyValues3* GetAttributes() const { return m_pAttributes; }

private:
	struct Entry_t
	{
		uint8 m_Data[48] = {};
		KeyValues3 m_Value;
	};
	static_assert(sizeof(KeyValues3) == 16, "entries are 64 bytes");

	void EnsureContext();

	CKeyValues3Context* m_pContext = nullptr;
	CUtlVector<IEntityKeySetReference*> m_References;
	KeyValues3* m_pValues = nullptr;
	KeyValues3* m_pAttributes = nullptr;
	uint16 m_nLockCount = 0;
	uint8 m_nContextKind = CONTEXT_OWN;
	bool m_bOwnsContext = false;
	bool m_bCountedAsUser = false;
	CUtlVector<Entry_t> m_Entries;
};

// Sets the key to the value written as KeyValues3 text with header ("generic" format), or to "" when it cannot be.
void WriteKV3AsKeyValuesText(KeyValues* block, const char* keyName, const KeyValues3& value);
