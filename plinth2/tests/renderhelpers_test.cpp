/*
 * Checks a scope-bound render context holder and the purge rules of a render parameter block. The
 * holder tests pass in a fake device that shares one event list with its context, so the order of
 * calls across both objects can be compared as a whole. The block tests write keys, values and
 * chunks straight into the maps, call Purge, then check both what was cleared and what stayed.
 */
#include <plinth2/rendercontextptr.h>
#include <plinth2/renderparameterblock.h>

#include "plinth2testsupport.h"

#include <vector>

using plinth2test::CapturedLog;

namespace
{
class CRecordingContext final : public IRenderContext
{
public:
	// Keeps a reference, not a copy: the list must outlive the context.
	explicit CRecordingContext(std::vector<std::string>& events) : m_Events(events) {}
	void BeginRendering(const RenderContextSetup_t* setup) override
	{
		// 7 is the flag value the first test puts in its setup, so "begin with setup" shows that
		// this setup arrived; a null setup or other flags give plain "begin".
		m_Events.push_back(setup && setup->m_nFlags == 7 ? "begin with setup" : "begin");
	}
	void EndRendering() override { m_Events.push_back("end"); }

private:
	std::vector<std::string>& m_Events;
};

class CRecordingDevice final : public IRenderDevice
{
public:
	IRenderContext* CreateRenderContext(int kind, uint32 flags, const RenderContextSetup_t*) override
	{
		m_Events.push_back("create " + std::to_string(kind) + " " + std::to_string(flags));
		// The context is a member of the device, so callers get a borrowed pointer and releasing
		// it frees nothing. The create event is logged even when null is returned.
		return m_bGiveContext ? &m_Context : nullptr;
	}
	void ReleaseRenderContext(IRenderContext* context) override
	{
		// Any other pointer, null included, is logged as "release other", so a stray release shows
		// up in the list.
		m_Events.push_back(context == &m_Context ? "release" : "release other");
	}
	const char* GetShaderModelText() override { return "ps_5_0"; }
	int QueryCapability(uint32) override { return 0; }
	void ReleaseSwapChain(SwapChainHandle_t) override {}

	// Must stay declared before m_Context, which holds a reference to it: members are built in
	// this order and destroyed in reverse.
	std::vector<std::string> m_Events;
	bool m_bGiveContext = true;
	CRecordingContext m_Context{m_Events};
};
} // namespace

TEST(RenderContextPtrTest, BeginsAtConstructionAndEndsAndReleasesAtScopeEnd)
{
	CRecordingDevice device;
	RenderContextSetup_t setup;
	setup.m_nFlags = 7;
	{
		CRenderContextPtr context(0, &device, &setup, "test(1): ");
		EXPECT_EQ(context.Get(), &device.m_Context);
		EXPECT_EQ(context.GetDevice(), &device);
		// The device receives flags 0 although the setup holds 7: the setup's flags reach only
		// BeginRendering.
		EXPECT_EQ(device.m_Events, (std::vector<std::string>{"create 0 0", "begin with setup"}));
	}
	// EndRendering has to come before the release, while the device still lends out the context.
	EXPECT_EQ(device.m_Events, (std::vector<std::string>{"create 0 0", "begin with setup", "end", "release"}));
}

TEST(RenderContextPtrTest, WithoutAContextItWarnsAndReleasesNothing)
{
	CRecordingDevice device;
	device.m_bGiveContext = false;
	CapturedLog log;
	{
		CRenderContextPtr context(0, &device, nullptr, "");
		EXPECT_EQ(context.Get(), nullptr);
		EXPECT_EQ(context.GetDevice(), &device);
	}
	// The failed creation is the only event: no begin, end or release may follow it.
	EXPECT_EQ(device.m_Events, std::vector<std::string>{"create 0 0"});
	EXPECT_TRUE(log.Contains("WARNING: Trying to create a CRenderContextPtr without a valid context.\n"));
}

TEST(RenderParameterBlockTest, ConstructionGivesTheEmptyState)
{
	RenderParameterBlock block;
	EXPECT_EQ(block.m_MapD.m_Values[0].m_nHandle, 0u);
	EXPECT_EQ(block.m_MapD.m_Values[7].m_nIndex, -1);
	EXPECT_EQ(block.m_MapE.m_Values[3].m_nCount, 0);
	// An unused range has all bits set at both ends, not zero.
	EXPECT_EQ(block.m_MapF.m_Values[2].m_nFirst, ~0ull);
	EXPECT_EQ(block.m_MapF.m_Values[2].m_nLast, ~0ull);
	EXPECT_TRUE(block.m_MapH.m_Values[0].IsEmpty());
	EXPECT_EQ(block.m_nTail0, 0u);
	EXPECT_EQ(block.m_nTail1, 0u);
	EXPECT_EQ(block.m_nTail2, 1);
	EXPECT_EQ(sizeof(block.m_MapH.m_Keys) / sizeof(uint32), 4u); // two slots, keys four wide
	EXPECT_EQ(sizeof(block.m_MapC.m_Keys) / sizeof(uint32), 12u);
	for (uint32 key : block.m_MapA.m_Keys)
		EXPECT_EQ(key, 0u);
	EXPECT_EQ(block.m_MapA.m_pChunks, nullptr);
	EXPECT_EQ(block.m_MapH.m_nClearedWord, 0u);

	// Purging a fresh block (twice) changes nothing that construction set.
	block.Purge();
	block.Purge();
	EXPECT_EQ(block.m_MapD.m_Values[7].m_nIndex, -1);
	EXPECT_EQ(block.m_MapF.m_Values[0].m_nFirst, ~0ull);
	EXPECT_EQ(block.m_nTail2, 1);
}

TEST(RenderParameterBlockTest, PurgeFreesChunksClearsKeysAndDropsOnlyUsedHandles)
{
	RenderParameterBlock block;
	block.m_MapA.m_Keys[0] = 11;
	block.m_MapA.m_nClearedWord = 5;
	block.m_MapA.AddChunk()->m_Keys[0] = 12;
	block.m_MapA.AddChunk();
	block.m_MapC.m_Keys[11] = 3;
	block.m_MapC.m_Values[11] = 99;
	block.m_MapD.m_Keys[3] = 42;
	// Purge zeroes the handle of a slot in use but leaves its index, so {1234, 9} becomes {0, 9}.
	block.m_MapD.m_Values[3] = {1234, 9};
	block.m_MapD.m_Values[4] = {5678, 8}; // key 0: kept as it is
	block.m_MapD.AddChunk();
	block.m_MapG.AddChunk()->m_Values[1] = 77;
	block.m_MapH.m_Keys[1] = 8; // first key free, second in use
	block.m_MapH.m_Values[0].Set("first string, long enough to need the heap");
	block.m_MapH.m_Values[1].Set("second string, long enough to need the heap");
	auto* chunk = block.m_MapH.AddChunk();
	chunk->m_Values[0].Set("chunk text one");
	chunk->m_Values[1].Set("chunk text two");
	block.m_nTail0 = 17;
	// Only added chunks count; the map's inline slots do not.
	ASSERT_EQ(block.m_MapA.CountChunks(), 2);

	block.Purge();
	EXPECT_EQ(block.m_MapA.CountChunks(), 0);
	EXPECT_EQ(block.m_MapD.CountChunks(), 0);
	EXPECT_EQ(block.m_MapG.CountChunks(), 0);
	EXPECT_EQ(block.m_MapH.CountChunks(), 0);
	EXPECT_EQ(block.m_MapA.m_Keys[0], 0u);
	EXPECT_EQ(block.m_MapA.m_nClearedWord, 0u);
	EXPECT_EQ(block.m_MapC.m_Keys[11], 0u);
	EXPECT_EQ(block.m_MapC.m_Values[11], 99u); // inline values keep their contents
	EXPECT_EQ(block.m_MapD.m_Keys[3], 0u);
	EXPECT_EQ(block.m_MapD.m_Values[3].m_nHandle, 0u);
	EXPECT_EQ(block.m_MapD.m_Values[3].m_nIndex, 9);
	EXPECT_EQ(block.m_MapD.m_Values[4].m_nHandle, 5678u);
	EXPECT_EQ(block.m_MapD.m_Values[4].m_nIndex, 8);
	EXPECT_EQ(block.m_MapH.m_Keys[1], 0u);
	// Unlike the handles in m_MapD, strings are emptied even where the key is 0, as in this slot.
	EXPECT_TRUE(block.m_MapH.m_Values[0].IsEmpty());
	EXPECT_TRUE(block.m_MapH.m_Values[1].IsEmpty());
	// Purge leaves the tail fields alone, so 17 survives.
	EXPECT_EQ(block.m_nTail0, 17u);

	// The block can be filled again.
	block.m_MapH.m_Keys[0] = 1;
	block.m_MapH.m_Values[0].Set("again");
	block.m_MapB.AddChunk();
	block.Purge();
	EXPECT_EQ(block.m_MapB.CountChunks(), 0);
	EXPECT_TRUE(block.m_MapH.m_Values[0].IsEmpty());
}
