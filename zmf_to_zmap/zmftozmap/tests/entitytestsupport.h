// Old entity blocks for the tests of the entity conversion: a block parsed from key-value text, and a key's text.
#pragma once

#include <plinth0/keyvalues.h>

#include <gtest/gtest.h>

#include <string>

// An "entity" block from the text of its body ("key" "value" pairs and sub-blocks).
inline KeyValues* ZmfEntityBlock(const std::string& body)
{
	KeyValues* block = new KeyValues("entity");
	EXPECT_TRUE(block->LoadFromBuffer("test", ("\"entity\"\n{\n" + body + "\n}\n").c_str()));
	return block;
}

// The text of a key of the block, "<absent>" without the key (or without a block).
inline std::string ZmfEntityKey(KeyValues* block, const char* key)
{
	return block && block->FindKey(key) ? block->GetString(key) : "<absent>";
}
