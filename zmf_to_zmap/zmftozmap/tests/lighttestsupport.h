// An old entity block made from its key lines, freed with the test.
#pragma once

#include <plinth0/keyvalues.h>

#include <gtest/gtest.h>

#include <string>

// Parses key lines, wrapped here in an "entity" block, into a heap KeyValues tree that the struct
// owns; the destructor frees it, so copying is deleted and pointers from Get() or operator-> end
// with the struct.
struct ZmfLightBlock_t
{
	explicit ZmfLightBlock_t(const std::string& keyLines) : m_pBlock(new KeyValues("entity"))
	{
		EXPECT_TRUE(m_pBlock->LoadFromBuffer("entity", ("entity\n{\n" + keyLines + "}\n").c_str()));
	}
	~ZmfLightBlock_t() { m_pBlock->deleteThis(); }
	ZmfLightBlock_t(const ZmfLightBlock_t&) = delete;
	ZmfLightBlock_t& operator=(const ZmfLightBlock_t&) = delete;

	KeyValues* operator->() const { return m_pBlock; }
	KeyValues* Get() const { return m_pBlock; }
	std::string Key(const char* name) const { return m_pBlock->GetString(name, "<none>"); }
	bool Has(const char* name) const { return m_pBlock->FindKey(name) != nullptr; }

	KeyValues* m_pBlock;
};
