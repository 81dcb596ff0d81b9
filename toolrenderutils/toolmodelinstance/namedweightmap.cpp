// Weights by name and their checksum.
#include <toolrenderutils/toolmodelinstance/namedweightmap.h>

#include <plinth0/crc32.h>

#include <cstring>

// Keeps weights in the order their names were first set, with an index from name token to item;
// setting a known name changes only its weight. The checksum follows that order, so it can differ
// for equal weights added in another order, and it is 0 for an empty map.
void CNamedWeightMap::Set(const char* name, float weight)
{
	const CUtlStringToken token(name);
	const int found = m_Index.Find(token);
	int32 item;
	if (found >= 0)
		item = m_Index.Element(found);
	else
	{
		item = m_Items.AddToTail();
		m_Items[item].m_Name = name ? name : "";
		m_Index.Insert(token, item);
	}
	m_Items[item].m_flWeight = weight;
}

bool CNamedWeightMap::Get(const char* name, float& out) const
{
	const int found = m_Index.Find(CUtlStringToken(name));
	if (found < 0)
	{
		out = 0.0f;
		return false;
	}
	out = m_Items[m_Index.Element(found)].m_flWeight;
	return true;
}

void CNamedWeightMap::RemoveAll()
{
	m_Items.RemoveAll();
	m_Index.RemoveAll();
}

uint32 CNamedWeightMap::ComputeChecksum() const
{
	if (m_Items.IsEmpty())
		return 0;
	CRC32_t crc = 0xFFFFFFFFu;
	for (const NamedWeight_t& item : m_Items)
	{
		// The + 1 includes the terminating zero, which marks where the name ends and the weight
		// begins.
		CRC32_ProcessBuffer(&crc, item.m_Name.Get(), int(std::strlen(item.m_Name.Get())) + 1);
		CRC32_ProcessBuffer(&crc, &item.m_flWeight, int(sizeof(item.m_flWeight)));
	}
	return ~crc;
}
