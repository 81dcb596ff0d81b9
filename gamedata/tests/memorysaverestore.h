// A save-data object that keeps named fields as bytes and blocks as KeyValues3 tables, for the entity save
// operations (the real save-data system belongs to a host).
#pragma once

#include <gamedata/entityidentity.h>
#include <gamedata/entitysaverestore.h>
#include <keyvalues3/keyvalues3.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Holds one save in memory and plays it back through the restore interface of the same object.
// Field bytes go into a map under their name, and reads look up the same keys. Blocks are separate
// tables that live as long as the object; StartBlock selects the one GetCurrentKV3 returns until
// EndBlock. Entities must be registered before a saved number can be resolved to one.
class CMemorySaveRestore final : public ISave, public IRestore
{
public:
	void WriteInt(const char* name, const int32* value, int32 count) override
	{
		// A second write under one name replaces the bytes, yet adds another entry to the write
		// order.
		m_Fields[name].assign(reinterpret_cast<const uint8*>(value),
			reinterpret_cast<const uint8*>(value) + sizeof(int32) * std::size_t(count));
		m_WriteOrder.push_back(name);
	}
	void WriteFields(const char* name, const void* base, const DataMapField_t* fields, int32 count) override
	{
		for (int32 i = 0; i < count; ++i)
		{
			const uint8* p = static_cast<const uint8*>(base) + fields[i].m_nOffset;
			const std::string key = std::string(name) + "." + fields[i].m_pszFieldName;
			m_Fields[key].assign(p, p + fields[i].m_nSizeInBytes);
			m_FieldTypes[key] = fields[i].m_nFieldType;
			m_WriteOrder.push_back(key);
		}
	}
	int32 ReadInt(const char* name, int32* value, int32 count) override
	{
		auto it = m_Fields.find(name);
		if (it == m_Fields.end())
			return 0;
		// Copies the smaller of what is stored and what the caller has room for: 8 stored bytes
		// read with count 4 give 2.
		const std::size_t n = std::min(it->second.size(), sizeof(int32) * std::size_t(count));
		std::memcpy(value, it->second.data(), n);
		return int32(n / sizeof(int32));
	}
	int32 ReadFields(const char* name, void* base, const DataMapField_t* fields, int32 count) override
	{
		int32 read = 0;
		for (int32 i = 0; i < count; ++i)
		{
			auto it = m_Fields.find(std::string(name) + "." + fields[i].m_pszFieldName);
			if (it == m_Fields.end())
				continue;
			// If the sizes differ, only the shorter length is copied and the rest of the field
			// keeps its old bytes.
			std::memcpy(static_cast<uint8*>(base) + fields[i].m_nOffset, it->second.data(),
				std::min<std::size_t>(it->second.size(), std::size_t(fields[i].m_nSizeInBytes)));
			++read;
		}
		return read;
	}
	void StartBlock(const char* name) override
	{
		m_BlocksStarted.push_back(name);
		// Taken by reference so that a new table lands in the map; starting a known name again
		// reopens its table with its contents.
		std::unique_ptr<KeyValues3>& block = m_Blocks[name];
		if (!block)
			block = std::make_unique<KeyValues3>();
		m_pCurrent = block.get();
	}
	void EndBlock() override { m_pCurrent = nullptr; }
	KeyValues3* GetCurrentKV3() override { return m_pCurrent; }
	// Keeps the low 15 bits, so handle 0x18005 becomes 5 + 1000 = 1005, and handles that differ
	// only in higher bits share a number.
	int32 EntityHandleToSavedNumber(uint32 handle) override { return int32(handle & 0x7FFF) + 1000; }
	CEntityIdentity* EntityFromSavedNumber(int32 number) override
	{
		auto it = m_Entities.find(number);
		return it == m_Entities.end() ? nullptr : it->second;
	}

	// Where the identity with this handle is found on restore.
	void AddEntity(CEntityIdentity* identity)
	{
		m_Entities[EntityHandleToSavedNumber(identity->m_EHandle.ToInt())] = identity;
	}
	KeyValues3* FindBlock(const char* name) const
	{
		auto it = m_Blocks.find(name);
		return it == m_Blocks.end() ? nullptr : it->second.get();
	}

	std::map<std::string, std::vector<uint8>> m_Fields;
	std::map<std::string, int32> m_FieldTypes;
	std::vector<std::string> m_WriteOrder;
	std::vector<std::string> m_BlocksStarted;
	std::map<std::string, std::unique_ptr<KeyValues3>> m_Blocks;
	std::map<int32, CEntityIdentity*> m_Entities;
	KeyValues3* m_pCurrent = nullptr;
};
