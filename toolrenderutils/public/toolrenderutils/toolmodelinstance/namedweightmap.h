// Weights by name: how flex weights pass from one model instance to another (controllers are matched by name).
#pragma once

#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>

struct NamedWeight_t
{
	float m_flWeight = 0.0f;
	CUtlString m_Name;
};

class CNamedWeightMap
{
public:
	// An unknown name (by its string token; an empty name is token 0) appends an item; the item takes the weight.
	void Set(const char* name, float weight);
	// The weight and true; 0 and false for an unknown name.
	bool Get(const char* name, float& out) const;
	void RemoveAll();

	int32 Count() const { return m_Items.Count(); }
	const NamedWeight_t& GetItem(int32 index) const { return m_Items[index]; }
	// 0 for an empty map; else the complemented CRC-32 over each item in order: its name with the terminating zero,
	// then its 4-byte weight.
	uint32 ComputeChecksum() const;

private:
	CUtlVector<NamedWeight_t> m_Items;
	CUtlHashMap<CUtlStringToken, int32> m_Index;
};
