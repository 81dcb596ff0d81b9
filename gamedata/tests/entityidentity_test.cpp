/*
 * Covers entity handles in their compact and text forms, and the naming of identities through the
 * entity system's name index. A full handle has the index in its low 15 bits and the serial above;
 * the compact form is 24 bits, 14 for the index and 10 for the serial, so expanding one needs the
 * live identity to recover the upper serial bits. The code under test finds the entity system,
 * name table and table mode through globals, which EntitySystemScope_t installs or clears around a
 * test.
 */
#include <gamedata/entity2module.h>
#include <gamedata/entityhandle.h>
#include <gamedata/entityidentity.h>
#include <gtest/gtest.h>
#include <plinth0/utlstring.h>

#include <string>
#include <vector>

namespace
{
// Handle(5, 3) is 3 * 32768 + 5 = 98309. The index must stay below 32768 or it would run into the
// serial bits.
constexpr uint32 Handle(uint32 index, uint32 serial)
{
	return serial << 15 | index;
}

// Installs a naming and lookup entity system (and optionally a name table) for one test.
struct EntitySystemScope_t
{
	CEntitySystem m_System;
	EntitySystemScope_t()
	{
		g_pEntitySystem = &m_System;
		g_pEntityLookupSystem = &m_System;
	}
	// Also clears the name table and the mode, which the constructor does not set. Tests can
	// assign those after creating the scope and need not undo them, even when an ASSERT leaves the
	// test early.
	~EntitySystemScope_t()
	{
		g_pEntitySystem = nullptr;
		g_pEntityLookupSystem = nullptr;
		g_pEntityNameStringTable = nullptr;
		g_nEntityNameTableMode = 0;
	}
};

class CNameTable final : public IEntityNameStringTable
{
public:
	const char* GetText(int32 index) override
	{
		// Indices outside the list, -1 among them, give empty text, which is what lets the tests
		// clear a name by passing -1. The pointer returned is into m_Texts and holds only until
		// that list changes.
		return index >= 0 && index < int32(m_Texts.size()) ? m_Texts[std::size_t(index)].c_str() : "";
	}
	int32 AddText(uint8 mode, const char* text) override
	{
		m_LastMode = mode;
		// Compares case exactly, so "Door" and "door" stay separate entries 1 and 2 here, although
		// the entity system interns both to one symbol.
		for (std::size_t i = 0; i < m_Texts.size(); ++i)
			if (m_Texts[i] == text)
				return int32(i);
		m_Texts.emplace_back(text);
		return int32(m_Texts.size() - 1);
	}
	std::vector<std::string> m_Texts{"", "Door", "door", "Lamp"};
	uint8 m_LastMode = 0;
};

// Stands in as an identity's instance and records change notices, keeping a count plus the field
// name and path of the latest one.
class CChangeCounter final : public CEntityInstance
{
public:
	void NetworkStateChanged(const NetworkStateChanged_t& change) override
	{
		++m_nChanges;
		m_LastField = change.m_pszFieldName;
		m_nLastPath = change.m_PathIndex;
	}
	int m_nChanges = 0;
	std::string m_LastField;
	int m_nLastPath = -1;
};
} // namespace

TEST(EntityHandle, CompactForm)
{
	struct Case_t
	{
		uint32 m_nHandle;
		uint32 m_nCompact;
	};
	// Handle(5, 3) packs to 3 * 16384 + 5 = 49157. Serial 0x1403 is cut to its low ten bits, which
	// are 3. An index with bit 14 set does not fit and becomes the no-entity value 0xFFFFFF.
	const Case_t cases[] = {
		{INVALID_EHANDLE_INDEX, 0xFFFFFF},
		{0x00004000, 0xFFFFFF},			  // index 16384: no compact form
		{Handle(0x7FFF, 1), 0xFFFFFF},	  // bit 14 set
		{Handle(5, 3), 3u << 14 | 5},
		{Handle(0x3FFF, 0x3FF), 0xFFFFFF}, // all bits of both parts: the no-entity value itself
		{Handle(12, 0x1403), 3u << 14 | 12}, // only the low 10 serial bits travel
		{Handle(0, 0), 0},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(EntityHandleToCompact(c.m_nHandle), c.m_nCompact) << std::hex << c.m_nHandle;
}

TEST(EntityHandle, FromCompactRestoresTheFullSerialOfAMatchingIdentity)
{
	// Without an entity system the 10-bit serial is kept.
	EXPECT_EQ(EntityHandleFromCompact(3u << 14 | 5), Handle(5, 3));
	EXPECT_EQ(EntityHandleFromCompact(0xFFFFFF), INVALID_EHANDLE_INDEX);

	// Created only now, because the checks above need the globals to be null.
	EntitySystemScope_t scope;
	CEntityIdentity identity;
	identity.m_EHandle = CEntityHandle(Handle(5, 0x1403));
	scope.m_System.SetIdentity(5, &identity);
	// 0x1403 ends in the ten bits 3, so the compact serial matches and the full serial 5123 is
	// returned.
	EXPECT_EQ(EntityHandleFromCompact(3u << 14 | 5), Handle(5, 0x1403));
	// A stale compact serial keeps its own 10 bits.
	EXPECT_EQ(EntityHandleFromCompact(4u << 14 | 5), Handle(5, 4));
	// The current serial is one lower when the identity's flag bit 0 is set.
	identity.m_flags = EF_IDENTITY_SERIAL_AHEAD;
	// The flag lowers the current serial from 0x1403 to 0x1402, so compact serial 2 now matches
	// and 3, which matched before, counts as stale.
	EXPECT_EQ(EntityHandleFromCompact(2u << 14 | 5), Handle(5, 0x1402));
	EXPECT_EQ(EntityHandleFromCompact(3u << 14 | 5), Handle(5, 3));
	identity.m_flags = 0;
	// An identity whose stored index differs, or a system shutting down, is not used.
	identity.m_EHandle = CEntityHandle(Handle(6, 0x1403));
	EXPECT_EQ(EntityHandleFromCompact(3u << 14 | 5), Handle(5, 3));
	// The matching index is put back so that shutting down is the sole reason for the fallback
	// below.
	identity.m_EHandle = CEntityHandle(Handle(5, 0x1403));
	scope.m_System.m_bShuttingDown = true;
	EXPECT_EQ(EntityHandleFromCompact(3u << 14 | 5), Handle(5, 3));
}

TEST(EntityHandle, TextForm)
{
	CUtlString text;
	EXPECT_TRUE(EntityHandleToString(0xFFFFFF, text));
	EXPECT_STREQ(text.Get(), "NULL");
	EXPECT_TRUE(EntityHandleToString(EntityHandleToCompact(Handle(5, 3)), text));
	EXPECT_STREQ(text.Get(), "5 (s/n 3)");

	EntitySystemScope_t scope;
	CEntityIdentity identity;
	identity.m_EHandle = CEntityHandle(Handle(9, 0x1401));
	scope.m_System.SetIdentity(9, &identity);
	// The text shows the full serial recovered from the identity, 0x1401 or 5121, and not the 1
	// that the compact value carries.
	EXPECT_TRUE(EntityHandleToString(1u << 14 | 9, text));
	EXPECT_STREQ(text.Get(), "9 (s/n 5121)");
}

TEST(EntityIdentity, NamesEnterAndLeaveTheNameIndex)
{
	EntitySystemScope_t scope;
	CNameTable names;
	g_pEntityNameStringTable = &names;
	CChangeCounter instance;
	CEntityIdentity identity;
	identity.m_pInstance = &instance;
	identity.m_EHandle = CEntityHandle(Handle(3, 7));

	// Clearing an unnamed identity changes nothing.
	const int32 clear = -1;
	// The argument is a pointer to an index in the name table, and -1 stands for no name.
	identity.SetEntityName(&clear);
	EXPECT_FALSE(identity.m_name.IsValid());
	EXPECT_EQ(scope.m_System.GetNameCount(), 0);

	const int32 door = 1;
	identity.SetEntityName(&door);
	ASSERT_TRUE(identity.m_name.IsValid());
	EXPECT_STREQ(identity.m_name.String(), "Door");
	const CEntityNameList* list = scope.m_System.FindNameList(identity.m_name);
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->m_Handles.Count(), 1);
	EXPECT_EQ(list->m_Handles[0], Handle(3, 7));
	// With the name-table mode 0 the index field is not touched.
	EXPECT_EQ(identity.m_nameStringableIndex, -1);
	EXPECT_EQ(instance.m_nChanges, 0);

	// The same name in other letters interns to the same symbol: nothing changes.
	const CUtlSymbolLarge before = identity.m_name;
	const int32 lower = 2;
	identity.SetEntityName(&lower);
	EXPECT_EQ(identity.m_name, before);
	EXPECT_STREQ(identity.m_name.String(), "Door");

	// Renaming moves the handle to the new name's list and drops the empty one.
	const int32 lamp = 3;
	// Had the old entry stayed behind, the count below would be 2 and a search for "Door" would
	// still find this entity.
	identity.SetEntityName(&lamp);
	EXPECT_EQ(scope.m_System.FindNameList(before), nullptr);
	ASSERT_NE(scope.m_System.FindNameList(identity.m_name), nullptr);
	EXPECT_EQ(scope.m_System.GetNameCount(), 1);

	identity.SetEntityName(&clear);
	EXPECT_FALSE(identity.m_name.IsValid());
	EXPECT_EQ(scope.m_System.GetNameCount(), 0);
}

TEST(EntityIdentity, SerialAheadFlagListsTheCurrentHandle)
{
	EntitySystemScope_t scope;
	CNameTable names;
	g_pEntityNameStringTable = &names;
	CEntityIdentity a, b;
	// Stored serial 8 with the flag set is listed as serial 7. Removal has to use the same
	// adjusted handle as insertion, or the entry would not be found.
	a.m_EHandle = CEntityHandle(Handle(3, 8));
	a.m_flags = EF_IDENTITY_SERIAL_AHEAD;
	b.m_EHandle = CEntityHandle(Handle(4, 2));
	const int32 door = 1;
	a.SetEntityName(&door);
	b.SetEntityName(&door);
	const CEntityNameList* list = scope.m_System.FindNameList(a.m_name);
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->m_Handles.Count(), 2);
	EXPECT_EQ(list->m_Handles[0], Handle(3, 7));
	EXPECT_EQ(list->m_Handles[1], Handle(4, 2));
	// Found and removed by the current handle; the other entry moves into its place.
	const int32 clear = -1;
	a.SetEntityName(&clear);
	// Looked up again instead of reusing the earlier pointer, since removing a name may change the
	// index.
	list = scope.m_System.FindNameList(b.m_name);
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->m_Handles.Count(), 1);
	EXPECT_EQ(list->m_Handles[0], Handle(4, 2));
}

TEST(EntityIdentity, FlagsThatKeepANameOutOfTheIndex)
{
	for (uint32 flag : {0x800u, 0x4000u})
	{
		// A new scope for each flag, so the name count starts at 0 both times. The name itself is
		// still set; only the index entry is left out.
		EntitySystemScope_t scope;
		CNameTable names;
		g_pEntityNameStringTable = &names;
		CEntityIdentity identity;
		identity.m_EHandle = CEntityHandle(Handle(1, 1));
		identity.m_flags = flag;
		const int32 door = 1;
		identity.SetEntityName(&door);
		EXPECT_STREQ(identity.m_name.String(), "Door") << flag;
		EXPECT_EQ(scope.m_System.GetNameCount(), 0) << flag;
	}
}

TEST(EntityIdentity, NameTableModeStoresTheNameIndex)
{
	EntitySystemScope_t scope;
	CNameTable names;
	g_pEntityNameStringTable = &names;
	g_nEntityNameTableMode = 2;
	CChangeCounter instance;
	CEntityIdentity identity;
	identity.m_pInstance = &instance;
	identity.m_PathIndex = 11;
	identity.m_EHandle = CEntityHandle(Handle(2, 1));
	// Goes in at index 4, after the four default texts. The table finds the same text again there,
	// so the index stored in the identity is also 4.
	names.m_Texts.push_back("Crate");
	const int32 crate = 4;
	identity.SetEntityName(&crate);
	EXPECT_EQ(identity.m_nameStringableIndex, 4);
	EXPECT_EQ(names.m_LastMode, 2);
	EXPECT_EQ(instance.m_nChanges, 1);
	EXPECT_EQ(instance.m_LastField, "m_nameStringableIndex");
	EXPECT_EQ(instance.m_nLastPath, 11);

	const int32 clear = -1;
	// Clearing is a change to the index field too, so a second notice is sent as the field returns
	// to -1.
	identity.SetEntityName(&clear);
	EXPECT_EQ(identity.m_nameStringableIndex, -1);
	EXPECT_EQ(instance.m_nChanges, 2);
}

TEST(EntitySystem, InternIsCaseBlindAndNullForEmptyText)
{
	CEntitySystem system;
	EXPECT_FALSE(system.InternEntityName(nullptr).IsValid());
	EXPECT_FALSE(system.InternEntityName("").IsValid());
	// The first spelling seen is the one kept: later lookups in other letters return this symbol
	// and its text stays "Relay".
	const CUtlSymbolLarge a = system.InternEntityName("Relay");
	EXPECT_EQ(system.InternEntityName("RELAY"), a);
	EXPECT_STREQ(a.String(), "Relay");
	EXPECT_NE(system.InternEntityName("relay2"), a);
}
