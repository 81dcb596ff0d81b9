/*
 * Follows resource handles from a file name to their release. A table hands out one handle per
 * name, a resolver turns KV3 text into a referenced handle in the caller's slot, and a file
 * manager holds references and listener entries for the loaded files it is given. Each test builds
 * its own table first and hangs the resolver or manager on it, so counts start at zero. The checks
 * pair a handle's reference count with the table's release count, which together show when a last
 * reference went away.
 */
#include "kv3logcapture.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourceloadinterface.h>
#include <keyvalues3/resourcename.h>
#include <keyvalues3/zdatafilemanager.h>

#include <string>
#include <vector>

namespace
{
// The letters of "zmat" with the first in the lowest byte: 0x7a z, 0x6d m, 0x61 a, 0x74 t.
constexpr uint64 kZmat = 0x74616d7aull;

KeyValues3 Text(const char* text)
{
	KeyValues3 v(KV3_TYPE_STRING);
	v.SetString(text);
	return v;
}

// Records every rebuild with the names of the files it then holds.
class CRecordingManager final : public CBaseZDataFileManager
{
public:
	using CBaseZDataFileManager::CBaseZDataFileManager;
	void Rebuild(ResourceHandle_t changed) override
	{
		// Adding files passes a null handle and gets no prefix, as in "data/c.vdata;", so the text
		// alone tells an add from a change notification.
		std::string entry = changed ? std::string("changed:") + GetResourceHandleName(changed) + ":" : "";
		for (ResourceHandle_t h : m_Files)
			entry += std::string(GetResourceHandleName(h)) + ";";
		m_Rebuilds.push_back(entry);
	}
	std::vector<std::string> m_Rebuilds;
};
} // namespace

TEST(ResourceLoadInterface, ResolvesNamesToReferencedHandles)
{
	CResourceHandleTable table;
	CKV3Transfer_EmptyResourceLoadInterface resolver(&table, "Should have already been loaded");
	CKV3TransferLoadContext ctx;
	ResourceHandle_t slot = nullptr;

	ASSERT_TRUE(resolver.Resolve(&ctx, Text("Materials/Floor"), kZmat, slot));
	ASSERT_NE(slot, nullptr);
	EXPECT_STREQ(GetResourceHandleName(slot), "materials/floor.zmat");
	EXPECT_EQ(slot->m_nRefCount.load(), 1);

	// The same name again keeps the handle alive throughout.
	ResourceHandle_t first = slot;
	ASSERT_TRUE(resolver.Resolve(&ctx, Text("materials/floor.zmat"), kZmat, slot));
	EXPECT_EQ(slot, first);
	EXPECT_EQ(slot->m_nRefCount.load(), 1);
	// Dropping the old reference before taking the new one would pass through zero and show here
	// as a release.
	EXPECT_EQ(table.GetReleaseCount(), 0);

	// Another name: the old handle loses its last reference.
	ASSERT_TRUE(resolver.Resolve(&ctx, Text("b.zmat"), kZmat, slot));
	// Reading through first relies on the table keeping the entry after its last reference is
	// gone.
	EXPECT_EQ(first->m_nRefCount.load(), 0);
	EXPECT_EQ(table.GetReleaseCount(), 1);

	// Empty text clears and succeeds.
	EXPECT_TRUE(resolver.Resolve(&ctx, Text(""), kZmat, slot));
	EXPECT_EQ(slot, nullptr);
	EXPECT_EQ(table.GetReleaseCount(), 2);

	// A wrong extension fails and clears.
	ASSERT_TRUE(resolver.Resolve(&ctx, Text("c.zmat"), kZmat, slot));
	{
		CKV3LogCapture log;
		EXPECT_FALSE(resolver.Resolve(&ctx, Text("c.ztex"), kZmat, slot));
		EXPECT_NE(log.All().find("incorrect extension"), std::string::npos);
	}
	EXPECT_EQ(slot, nullptr);
	EXPECT_EQ(table.GetReleaseCount(), 3);
	// Resolve never reports through the context.
	EXPECT_EQ(ctx.IsOk(), 1);
}

TEST(ResourceLoadInterface, GeneratedLoaderPath)
{
	CResourceHandleTable table;
	CKV3Transfer_AssertAlreadyLoadedResourceLoadInterface resolver(&table, "loaded elsewhere");
	ResourceHandle_t slot = nullptr;
	{
		CKV3TransferLoadContext ctx;
		ctx.AddInterface(KV3TI_ResourceLoad, static_cast<IKV3TransferInterface_ResourceLoad*>(&resolver));
		EXPECT_TRUE(KV3LoadResourceHandle(&ctx, Text("x.zmat"), kZmat, slot, &table));
		EXPECT_NE(slot, nullptr);
	}
	CKV3TransferLoadContext missing;
	// Without the interface the load fails, yet it must still empty the slot filled above: that is
	// the one release counted, and the error goes to the context.
	EXPECT_FALSE(KV3LoadResourceHandle(&missing, Text("x.zmat"), kZmat, slot, &table));
	EXPECT_EQ(slot, nullptr);
	EXPECT_EQ(table.GetReleaseCount(), 1);
	EXPECT_EQ(missing.IsOk(), 0);
	EXPECT_NE(std::string(missing.GetErrorText().Get()).find("IKV3TransferInterface_ResourceLoad"), std::string::npos);
}

TEST(ZDataFileManager, ManagesLoadedFilesOnly)
{
	CResourceHandleTable table;
	CResourceNameTyped a, b, c;
	a.SetName("data/a.vdata");
	b.SetName("data/b.vdata");
	c.SetName("data/c.vdata");
	ResourceHandle_t handles[3] = {table.FindOrCreateResourceHandle(a, 0), table.FindOrCreateResourceHandle(b, 0),
	                               table.FindOrCreateResourceHandle(c, 0)};
	// The states are set before AddFiles, which picks files by the state they have at that moment;
	// b is left unloaded to be passed over.
	table.SetResourceState(handles[0], RESOURCE_STATE_LOADED);
	table.SetResourceState(handles[2], RESOURCE_STATE_LOADED);
	{
		CRecordingManager manager(&table);
		manager.AddFiles(handles, 3);
		ASSERT_EQ(manager.GetFiles().Count(), 2);
		EXPECT_EQ(manager.m_Rebuilds.back(), "data/a.vdata;data/c.vdata;");
		// FindOrCreateResourceHandle takes no reference itself, so the 1 is the manager's own and
		// b stays at 0.
		EXPECT_EQ(handles[0]->m_nRefCount.load(), 1);
		EXPECT_EQ(handles[1]->m_nRefCount.load(), 0);
		EXPECT_EQ(table.GetListeners("data/a.vdata").size(), 1u);
		EXPECT_TRUE(table.GetListeners("data/b.vdata").empty());

		// A change notification rebuilds.
		manager.OnResourceChanged(handles[2]);
		EXPECT_EQ(manager.m_Rebuilds.back(), "changed:data/c.vdata:data/a.vdata;data/c.vdata;");

		// Adding replaces what was managed.
		manager.AddFile(handles[2]);
		EXPECT_EQ(manager.m_Rebuilds.back(), "data/c.vdata;");
		EXPECT_EQ(handles[0]->m_nRefCount.load(), 0);
		EXPECT_TRUE(table.GetListeners("data/a.vdata").empty());
		// Two releases, a and c: the old set is let go completely before c is taken again, so a
		// file in both sets still drops to zero once.
		EXPECT_EQ(table.GetReleaseCount(), 2);
	}
	// The destructor releases the rest.
	EXPECT_EQ(handles[2]->m_nRefCount.load(), 0);
	EXPECT_TRUE(table.GetListeners("data/c.vdata").empty());
	EXPECT_EQ(table.GetReleaseCount(), 3);
}

// State, data and releases belong to the handle's own entry: a handle of another table under the same name, or no
// handle, reaches nothing.
TEST(ResourceHandleTable, HandlesAnswerOnlyTheirOwnTable)
{
	CResourceHandleTable first;
	CResourceHandleTable second;
	CResourceNameTyped name;
	name.SetName("smartprops/crate.zsmart");
	CResourceNameTyped other;
	other.SetName("smartprops/barrel.zsmart");
	ResourceHandle_t mine = first.FindOrCreateResourceHandle(name, 0);
	ResourceHandle_t theirs = second.FindOrCreateResourceHandle(name, 0);
	ResourceHandle_t sibling = first.FindOrCreateResourceHandle(other, 0);
	ASSERT_TRUE(mine && theirs && sibling);
	ASSERT_NE(mine, theirs);
	EXPECT_EQ(first.FindOrCreateResourceHandle(name, 0), mine);

	KeyValues3 data = Text("payload");
	first.SetResourceState(mine, 2);
	first.SetResourceKV3Data(mine, &data);
	EXPECT_EQ(first.GetResourceState(mine), 2);
	// The same address comes back, so the table keeps the pointer and data must outlive its use
	// there.
	EXPECT_EQ(first.GetResourceKV3Data(mine), &data);
	EXPECT_EQ(first.GetResourceState(sibling), 0);
	EXPECT_EQ(first.GetResourceKV3Data(sibling), nullptr);

	// The other table's handle of the same name changes nothing here and is not found.
	first.SetResourceState(theirs, 5);
	EXPECT_EQ(first.GetResourceState(mine), 2);
	// 0 is also what a fresh entry reports, so the 5 was stored in neither table.
	EXPECT_EQ(first.GetResourceState(theirs), 0);
	EXPECT_EQ(second.GetResourceState(theirs), 0);
	first.ReleaseResourceHandle(theirs);
	first.ReleaseResourceHandle(nullptr);
	EXPECT_EQ(first.GetReleaseCount(), 0);
	EXPECT_EQ(first.GetResourceState(nullptr), 0);
	first.ReleaseResourceHandle(mine);
	EXPECT_EQ(first.GetReleaseCount(), 1);
}
