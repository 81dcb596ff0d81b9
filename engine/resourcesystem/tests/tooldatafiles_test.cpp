// Typed data files through the resource system: a KeyValues3 file loads into a loaded handle with its root, a
// broken one into a failed handle, and a reload reads the file again and tells the data-file listeners of its name.
#include <resourcesystem/toolmaterialresources.h>
#include <toolrenderutils/toolmaterials.h>

#include <testsupport/materialmod.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <keyvalues3/zdatafilemanager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Put before the text of each file that is meant to parse.
const char kKV3Header[] = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
						  "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";

// Records each notice with the member count seen at that moment, so a test can tell what data the
// listener was able to read.
class CCountingDataListener final : public IZDataResourceListener
{
public:
	void OnResourceChanged(ResourceHandle_t handle) override
	{
		m_Changed.push_back(handle);
		// The new data is readable from within the notice.
		const KeyValues3* root = GetResourceHandleUtils()->GetResourceKV3Data(handle);
		// -1 stands for no root at all, which keeps a failed load apart from an empty table with 0
		// members.
		m_Counts.push_back(root ? root->GetMemberCount() : -1);
	}
	void ReleaseAll() override {}
	void Rebuild(ResourceHandle_t) override {}

	std::vector<ResourceHandle_t> m_Changed;
	std::vector<int> m_Counts;
};

// Gives a handle with one reference taken, or null when no file of the name exists; each non-null
// result needs its own release.
ResourceHandle_t Load(const std::string& name)
{
	CResourceNameTyped typed;
	typed.SetName(name.c_str());
	return GetToolMaterialResources()->FindOrBlockingLoad(typed, "test");
}
} // namespace

TEST(ToolDataFiles, AKeyValues3FileLoadsWithItsRoot)
{
	testsupport::CMaterialTestMod mod;
	ASSERT_TRUE(mod.IsReady());
	IResourceHandleService* utils = GetResourceHandleUtils();
	const std::string good = mod.Name("types.zdata");
	mod.WriteContentFile(good, std::string(kKV3Header) + "{\n\tgrass = { m_flDensity = 2.0 }\n\trocks = {}\n}\n");
	const std::string broken = mod.Name("broken.zdata");
	// The text ends before the value, so the file exists but does not parse.
	mod.WriteContentFile(broken, std::string(kKV3Header) + "{ grass = ");

	ResourceHandle_t handle = Load(good);
	ASSERT_NE(handle, nullptr);
	EXPECT_EQ(utils->GetResourceState(handle), RESOURCE_STATE_LOADED);
	EXPECT_EQ(GetToolMaterialResources()->GetResourceFlags(handle) & RESOURCE_HANDLE_FLAG_FAILED, 0u);
	const KeyValues3* root = utils->GetResourceKV3Data(handle);
	ASSERT_NE(root, nullptr);
	ASSERT_EQ(root->GetMemberCount(), 2);
	EXPECT_STREQ(root->GetMemberNameText(0), "grass");
	EXPECT_EQ(root->GetMember(0)->GetMemberDouble("m_flDensity"), 2.0);
	// A data file has a root but no material, even though its state is loaded.
	EXPECT_EQ(GetToolMaterialResources()->GetMaterial(handle), nullptr);

	ResourceHandle_t failed = Load(broken);
	// A file that exists gives a handle even when it is broken; only the missing one below gives
	// null.
	ASSERT_NE(failed, nullptr);
	EXPECT_NE(utils->GetResourceState(failed), RESOURCE_STATE_LOADED);
	EXPECT_NE(GetToolMaterialResources()->GetResourceFlags(failed) & RESOURCE_HANDLE_FLAG_FAILED, 0u);
	EXPECT_EQ(utils->GetResourceKV3Data(failed), nullptr);
	EXPECT_EQ(Load(mod.Name("missing.zdata")), nullptr);

	// The last reference frees the data.
	ReleaseResourceReference(utils, handle);
	// The failed handle was counted as well, so it is released like the good one.
	ReleaseResourceReference(utils, failed);
	// Looks the record up again without loading it; FindOrBlockingLoad would read the file and
	// hide that the data is gone.
	ResourceHandle_t record = utils->FindOrCreateResourceHandle(
		[&] {
			CResourceNameTyped typed;
			typed.SetName(good.c_str());
			return typed;
		}(),
		0);
	EXPECT_NE(utils->GetResourceState(record), RESOURCE_STATE_LOADED);
	EXPECT_EQ(utils->GetResourceKV3Data(record), nullptr);
}

TEST(ToolDataFiles, AReloadReadsTheFileAgainAndTellsItsListeners)
{
	testsupport::CMaterialTestMod mod;
	ASSERT_TRUE(mod.IsReady());
	IResourceHandleService* utils = GetResourceHandleUtils();
	const std::string name = mod.Name("reloaded.zdata");
	mod.WriteContentFile(name, std::string(kKV3Header) + "{ a = {} }\n");
	ResourceHandle_t handle = Load(name);
	ASSERT_NE(handle, nullptr);

	// The second listener is registered under another name and must stay silent throughout.
	CCountingDataListener listener, other;
	CResourceNameTyped typed;
	typed.SetName(name.c_str());
	utils->RegisterResourceListener(typed, &listener);
	CResourceNameTyped otherName;
	otherName.SetName(mod.Name("other.zdata").c_str());
	utils->RegisterResourceListener(otherName, &other);

	mod.WriteContentFile(name, std::string(kKV3Header) + "{ a = {} b = {} c = {} }\n");
	EXPECT_TRUE(GetToolMaterialResources()->ReloadResource(handle));
	EXPECT_EQ(listener.m_Changed, std::vector<ResourceHandle_t>{handle});
	// The count of 3 comes from the new text; the old one had a single member, so the notice
	// arrived after the data was replaced.
	EXPECT_EQ(listener.m_Counts, std::vector<int>{3});
	EXPECT_TRUE(other.m_Changed.empty());

	// A file that no longer reads: the handle fails, the listeners hear of it all the same.
	mod.WriteContentFile(name, "{ a = ");
	// Still true, because the result tells whether the file exists and not whether it parsed.
	EXPECT_TRUE(GetToolMaterialResources()->ReloadResource(handle));
	EXPECT_EQ(listener.m_Counts, (std::vector<int>{3, -1}));
	EXPECT_NE(utils->GetResourceState(handle), RESOURCE_STATE_LOADED);

	// The service holds plain pointers to these local listeners, so they are taken out before the
	// test ends.
	utils->UnregisterResourceListener(typed, &listener);
	utils->UnregisterResourceListener(otherName, &other);
	mod.WriteContentFile(name, std::string(kKV3Header) + "{}\n");
	// An empty table is valid data: the handle recovers from the failed state, and the count of
	// notices stays at 2 because nobody is registered any more.
	EXPECT_TRUE(GetToolMaterialResources()->ReloadResource(handle));
	EXPECT_EQ(listener.m_Changed.size(), 2u);
	EXPECT_EQ(utils->GetResourceState(handle), RESOURCE_STATE_LOADED);
	ReleaseResourceReference(utils, handle);
}
