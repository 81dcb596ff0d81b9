// The id map's probe runs that pass its last slot and go on at its first: every id stays found whichever of them is
// removed, in whatever order they came in. The ids are picked by their hash, which places an id by its high bits:
// a hash in the top 1/4096 of the range starts at the last slot, one in the bottom 1/4096 at the first, for any map
// of at most 4,096 slots (a fresh model's map is smaller).
#include "dmtestfixture.h"

#include "../src/dmidhash.h"

#include <cstring>
#include <random>

namespace
{
enum IdMapWrapHome_t
{
	WRAP_HOME_LAST, // a hash that starts at the map's last slot
	WRAP_HOME_FIRST // one that starts at the first
};

DmElementId_t IdWithWrapHome(std::mt19937_64& rng, IdMapWrapHome_t home)
{
	for (;;)
	{
		DmElementId_t id;
		const uint64 a = rng(), b = rng();
		std::memcpy(id.m_Value, &a, 8);
		std::memcpy(id.m_Value + 8, &b, 8);
		const uint32 hash = HashElementId(id.m_Value);
		if (home == WRAP_HOME_LAST ? hash >= 0xFFF00000u : hash < 0x00100000u)
			return id;
	}
}

struct IdMapWrapCase_t
{
	const char* m_pHomes; // 'L' last slot, 'F' first slot, in the order the elements are made
	int m_nRemoved;       // which of them is destroyed
};
} // namespace

TEST_F(DataModelTest, IdMapRunsPastTheLastSlotStayFound)
{
	const IdMapWrapCase_t cases[] = {
		{"LF", 0}, {"LF", 1}, {"LLF", 0}, {"LLF", 1}, {"LFL", 0}, {"LFLF", 0}, {"LFLF", 2}, {"LLLFF", 1},
		{"FL", 1}, {"LFF", 0}, {"LLFF", 0}, {"LFLFL", 0},
	};
	std::mt19937_64 rng(7);
	for (const IdMapWrapCase_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pHomes) + " removing " + std::to_string(c.m_nRemoved));
		const int n = static_cast<int>(std::strlen(c.m_pHomes));
		std::vector<DmElementId_t> ids;
		std::vector<DmElementHandle_t> handles;
		for (int i = 0; i < n; ++i)
		{
			ids.push_back(IdWithWrapHome(rng, c.m_pHomes[i] == 'L' ? WRAP_HOME_LAST : WRAP_HOME_FIRST));
			handles.push_back(g_pDataModel->CreateElement("DmElement", "wrapped", DMFILEID_INVALID, &ids.back()));
			ASSERT_NE(handles.back(), DMELEMENT_HANDLE_INVALID);
		}
		g_pDataModel->DestroyElement(handles[c.m_nRemoved]);
		for (int i = 0; i < n; ++i)
		{
			const DmElementHandle_t expected = i == c.m_nRemoved ? DMELEMENT_HANDLE_INVALID : handles[i];
			EXPECT_EQ(g_pDataModel->FindElementHandle(ids[i]), expected) << i;
		}
		// The rest go too, last made first, each leaving the others found.
		for (int k = n - 1; k >= 0; --k)
		{
			if (k == c.m_nRemoved)
				continue;
			g_pDataModel->DestroyElement(handles[k]);
			for (int i = 0; i < k; ++i)
			{
				if (i != c.m_nRemoved)
				{
					EXPECT_EQ(g_pDataModel->FindElementHandle(ids[i]), handles[i]) << k << " " << i;
				}
			}
		}
	}
}
