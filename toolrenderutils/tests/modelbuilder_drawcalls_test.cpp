// Filling a render mesh: draw-call defaults, the key hash (its parts and what does not take part), the references
// draw calls and groups hold, buffer slots, draw flags of vertex formats, and the input layouts of a draw.
#include <toolrenderutils/modellib/modelbuilder.h>

#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <rendertestsupport/renderservicesfixture.h>

#include <meshutils/vertexlayout.h>
#include <plinth0/hashes.h>
#include <plinth0/murmurhash.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

namespace
{
using modeltest::CTestMaterials;
using modeltest::RenderMeshRef_t;

TEST(ModelDrawCalls, DefaultsOfDrawCallsAndGroups)
{
	RenderMeshRef_t mesh("m");
	ModelDrawCallGroup_t* group = CModelBuilder::AddDrawCallGroup(mesh.Get());
	ASSERT_NE(group, nullptr);
	// An inverted box: the first point folded in by minimum and maximum replaces both corners,
	// whereas a box starting at zero would always include the origin.
	EXPECT_EQ(group->m_vMins, Vector(FLT_MAX, FLT_MAX, FLT_MAX));
	EXPECT_EQ(group->m_vMaxs, Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX));
	EXPECT_TRUE(group->m_bOwnsSharedBuffers);
	const ModelDrawCall_t* draw = CModelBuilder::AddDrawCall(group);
	EXPECT_EQ(draw->m_flUVDensity, 0.0f);
	EXPECT_EQ(draw->m_vTint[3], 1.0f);
	EXPECT_EQ(draw->m_nFurtherIndex, -1);
	EXPECT_EQ(draw->m_nPrimitiveType, 5);
	EXPECT_EQ(draw->m_IndexBuffer.m_nValue1, 0xFFFF);
	EXPECT_EQ(draw->m_SecondBuffer.m_nValue1, 0xFFFF);
	// AddDrawCall leaves the hash already computed, so a fresh draw call can be compared by key
	// before any setter has run.
	EXPECT_EQ(draw->m_nKeyHash, CModelBuilder::ComputeKeyHash(*draw));
	EXPECT_EQ(draw->m_hMaterial, nullptr);
	EXPECT_EQ(mesh->GetDrawCallCount(), 1);
}

// The hash by hand: each part MurmurHash2 with seed 0x3501A674, folded in with the combine step, in field order.
TEST(ModelDrawCalls, KeyHashOfAHandBuiltDrawCall)
{
	// UpdateKeyHash is not called here, so the final comparison also proves that the setters keep
	// the hash up to date themselves.
	ModelDrawCall_t draw;
	CModelBuilder::SetDrawRange(&draw, 5, 1, 2, 3, 4);
	CModelBuilder::AddVertexBuffer(&draw, 7, 0, -1);
	CModelBuilder::SetIndexBuffer(&draw, 9);

	const auto murmur = [](const std::vector<uint8>& bytes) {
		return MurmurHash2(bytes.data(), int(bytes.size()), 0x3501A674u);
	};
	// The result depends on the order of the parts, so hashing the same fields in another order
	// gives another key.
	const auto combine = [](uint32 h, uint32 v) { return h ^ (v + 0x9E3779B9u + (h << 6) + (h >> 2)); };
	const std::vector<uint8> zero8(8, 0);
	// The primitive type is the starting value and is not folded in; the other four range values
	// follow in the order SetDrawRange takes them, each as four little-endian bytes.
	uint32 h = murmur({5, 0, 0, 0});
	for (const uint8 value : {1, 2, 3, 4})
		h = combine(h, murmur({value, 0, 0, 0}));
	// The three input layouts take part even while unset, as eight zero bytes each. That is why
	// building the layouts later changes the key.
	for (int layout = 0; layout < 3; ++layout)
		h = combine(h, murmur(zero8));
	// Vertex buffer 7, value 0, value -1, no layout.
	h = combine(h, murmur({7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
		0, 0, 0, 0, 0}));
	// Index buffer 9 with 0 and the int16 -1; the second binding empty with its int16 -1.
	h = combine(h, murmur({9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0,
		0, 0, 0}));
	// An empty binding is still hashed at its full 32 bytes. Everything after the int16 counts as
	// zero, so stray values there would give equal draw calls different keys.
	h = combine(h, murmur({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0,
		0, 0, 0}));
	EXPECT_EQ(draw.m_nKeyHash, h);
}

// Draw calls that differ only in material, tint, UV density or format flags share a key, so equal
// keys do not mean that two draws look the same.
TEST(ModelDrawCalls, WhatChangesTheKeyHash)
{
	CTestMaterials materials;
	ModelDrawCall_t base;
	CModelBuilder::SetDrawRange(&base, 5, 0, 30, 0, 90);
	CModelBuilder::AddVertexBuffer(&base, 3, 0, -1);
	CModelBuilder::SetIndexBuffer(&base, 4);
	struct Case_t
	{
		const char* m_pName;
		// A plain function pointer, which only lambdas without captures convert to; the materials
		// are therefore passed as an argument.
		void (*m_pChange)(ModelDrawCall_t&, CTestMaterials&);
		bool m_bChanges;
	};
	const Case_t cases[] = {
		{"material", [](ModelDrawCall_t& d, CTestMaterials& m) { CModelBuilder::SetMaterial(&d, m.Get("a.zmat")); },
			false},
		{"tint", [](ModelDrawCall_t& d, CTestMaterials&) { d.m_vTint[0] = 0.5f; }, false},
		{"uv density", [](ModelDrawCall_t& d, CTestMaterials&) { d.m_flUVDensity = 3.0f; }, false},
		{"format flags", [](ModelDrawCall_t& d, CTestMaterials&) { CModelBuilder::SetFormatFlags(&d, 0x19); }, false},
		{"index count", [](ModelDrawCall_t& d, CTestMaterials&) { CModelBuilder::SetDrawRange(&d, 5, 0, 30, 0, 93); },
			true},
		{"first vertex", [](ModelDrawCall_t& d, CTestMaterials&) { CModelBuilder::SetDrawRange(&d, 5, 1, 30, 0, 90); },
			true},
		{"primitive type", [](ModelDrawCall_t& d, CTestMaterials&) { CModelBuilder::SetDrawRange(&d, 1, 0, 30, 0, 90); },
			true},
		{"another vertex buffer", [](ModelDrawCall_t& d, CTestMaterials&) { CModelBuilder::AddVertexBuffer(&d, 5, 0, -1); },
			true},
		{"index buffer", [](ModelDrawCall_t& d, CTestMaterials&) { CModelBuilder::SetIndexBuffer(&d, 8); }, true},
	};
	for (const Case_t& c : cases)
	{
		// Each case starts from a fresh copy of the base, so changes do not pile up from row to
		// row.
		ModelDrawCall_t draw(base);
		c.m_pChange(draw, materials);
		// Tint and UV density are written straight to the fields, which rehashes nothing. Without
		// this call those rows would pass even if the hash did include them.
		CModelBuilder::UpdateKeyHash(&draw);
		EXPECT_EQ(draw.m_nKeyHash != base.m_nKeyHash, c.m_bChanges) << c.m_pName;
	}
}

TEST(ModelDrawCalls, CopiesTakeReferencesAndDestructionReleasesThem)
{
	// Declared first and so destroyed last: the device has to be there while the draw calls below
	// give back their handles.
	rendertest::CScopedRenderServices services;
	IRenderDevice* device = services.Device();
	ASSERT_NE(device, nullptr);
	CTestMaterials materials;
	const ResourceHandle_t material = materials.Get("m.zmat");
	const InputLayoutElement_t field = {};
	{
		ModelDrawCall_t draw;
		CModelBuilder::SetMaterial(&draw, material);
		// Stored directly, so the draw call takes over the reference from creation and its own
		// hash is not renewed. The copy below is therefore compared with a newly computed hash,
		// not with the hash stored in this draw call.
		draw.m_hInputLayouts[0] = device->CreateInputLayout("a", 1, &field);
		// One reference, the draw call's: the handle that Get returned does not count as one.
		EXPECT_EQ(material->m_nRefCount.load(), 1);
		{
			ModelDrawCall_t copy(draw);
			EXPECT_EQ(material->m_nRefCount.load(), 2);
			EXPECT_EQ(copy.m_nKeyHash, CModelBuilder::ComputeKeyHash(draw)) << "a copy is hashed again";
			// The source is left with a null material, so its destructor has nothing to release.
			// The count of 2 is made up of draw and moved.
			ModelDrawCall_t moved(std::move(copy));
			EXPECT_EQ(material->m_nRefCount.load(), 2) << "a move hands the reference over";
			EXPECT_EQ(copy.m_hMaterial, nullptr);
		}
		// Copy and moved are gone, and the count is back to the one held by draw. The layout check
		// below shows the same for layouts: destroying the copies must not take away the
		// original's.
		EXPECT_EQ(material->m_nRefCount.load(), 1);
		const InputLayoutElement_t* fields = nullptr;
		int count = 0;
		EXPECT_TRUE(device->GetInputLayoutFields(draw.m_hInputLayouts[0], &fields, &count)) << "still held";

		ModelDrawCall_t assigned;
		assigned = draw;
		EXPECT_EQ(material->m_nRefCount.load(), 2);
	}
	EXPECT_EQ(material->m_nRefCount.load(), 0);
	// Four draw calls held the material in turn, yet the count may reach zero just once, when the
	// last holder goes.
	EXPECT_EQ(materials.GetLastReleaseCount("m.zmat"), 1);
}

TEST(ModelDrawCalls, GroupsReleaseTheBuffersTheyOwn)
{
	rendertest::CScopedRenderServices services;
	IRenderDevice* device = services.Device();
	ASSERT_NE(device, nullptr);
	const auto makeBuffer = [device] { return device->CreateIndexBuffer("b", 3, nullptr); };
	RenderBufferDesc_t desc;
	// The handles live outside the block, so the device can be asked about each buffer after the
	// mesh is gone.
	RenderBufferHandle_t owned, notOwned, released, shared, keptShared;
	{
		RenderMeshRef_t mesh("m");
		ModelDrawCallGroup_t* group = CModelBuilder::AddDrawCallGroup(mesh.Get());
		owned = makeBuffer();
		notOwned = makeBuffer();
		released = makeBuffer();
		shared = makeBuffer();
		// The third value says whether the group owns this one buffer. Shared buffers have a
		// single flag for the whole list, and those in m_ReleasedBuffers are released without any
		// flag.
		group->m_Buffers.AddToTail(ModelGroupBuffer_t{owned, 0, true, {}});
		group->m_Buffers.AddToTail(ModelGroupBuffer_t{notOwned, 0, false, {}});
		group->m_ReleasedBuffers.AddToTail(released);
		CModelBuilder::SetRenderBufferSlot(group->m_SharedBuffers, 2, shared);
		// Filling slot 2 of an empty list grows it to three entries; the skipped slots 0 and 1
		// hold the invalid handle and need no release.
		EXPECT_EQ(group->m_SharedBuffers.Count(), 3);
		EXPECT_EQ(group->m_SharedBuffers[0], RENDER_BUFFER_HANDLE_INVALID);
		// A second group that does not own its shared buffers.
		keptShared = makeBuffer();
		// Adding a group can move the existing ones, so the pointer to the first must not be used
		// from here on; it is reached through the mesh instead.
		ModelDrawCallGroup_t* second = CModelBuilder::AddDrawCallGroup(mesh.Get());
		second->m_bOwnsSharedBuffers = false;
		CModelBuilder::SetRenderBufferSlot(second->m_SharedBuffers, 0, keptShared);
		// Growing the mesh's groups moved the first: it still holds its buffers.
		EXPECT_EQ(mesh->m_DrawCallGroups[0].m_Buffers.Count(), 2);
		EXPECT_TRUE(device->GetBufferDesc(owned, desc));
	}
	EXPECT_FALSE(device->GetBufferDesc(owned, desc));
	EXPECT_TRUE(device->GetBufferDesc(notOwned, desc));
	EXPECT_FALSE(device->GetBufferDesc(released, desc));
	EXPECT_FALSE(device->GetBufferDesc(shared, desc));
	EXPECT_TRUE(device->GetBufferDesc(keptShared, desc));
	// The two survivors were never the groups' to release, so the test gives them back.
	device->ReleaseBuffer(notOwned);
	device->ReleaseBuffer(keptShared);
}

TEST(ModelDrawCalls, SetRenderBufferSlotReleasesOnlyADifferentOccupant)
{
	rendertest::CScopedRenderServices services;
	IRenderDevice* device = services.Device();
	ASSERT_NE(device, nullptr);
	CUtlLeanVector<RenderBufferHandle_t> list;
	const RenderBufferHandle_t first = device->CreateIndexBuffer("first", 3, nullptr);
	const RenderBufferHandle_t second = device->CreateIndexBuffer("second", 3, nullptr);
	RenderBufferDesc_t desc;
	CModelBuilder::SetRenderBufferSlot(list, 0, first);
	// Releasing the old occupant before comparing would destroy the very buffer being stored and
	// leave a dead handle in the slot.
	CModelBuilder::SetRenderBufferSlot(list, 0, first);
	EXPECT_TRUE(device->GetBufferDesc(first, desc)) << "the same object stays";
	CModelBuilder::SetRenderBufferSlot(list, 0, second);
	EXPECT_FALSE(device->GetBufferDesc(first, desc)) << "the previous one is released";
	EXPECT_EQ(list[0], second);
	// The list holds bare handles and releases nothing when it is destroyed; only a group does
	// that for its lists.
	device->ReleaseBuffer(second);
}

TEST(ModelDrawCalls, VertexFormatFlagsToDrawFlags)
{
	const struct
	{
		// Only bit 0 of a byte counts: 2 gives nothing, 3 counts like 1. Bytes 1 and 2 both lead
		// to 0x8, so the bits must be merged with OR: all four set give 0x1 | 0x8 | 0x10 = 0x19,
		// where adding would give 0x21.
		uint8 m_Flags[4];
		uint16 m_nExpected;
	} cases[] = {
		{{0, 0, 0, 0}, 0},
		{{1, 0, 0, 0}, 0x1},
		{{2, 0, 0, 0}, 0},
		{{0, 1, 0, 0}, 0x8},
		{{0, 0, 3, 0}, 0x8},
		{{0, 0, 0, 1}, 0x10},
		{{1, 1, 1, 1}, 0x19},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CModelBuilder::VertexFormatFlagsToDrawFlags(c.m_Flags), c.m_nExpected)
			<< int(c.m_Flags[0]) << int(c.m_Flags[1]) << int(c.m_Flags[2]) << int(c.m_Flags[3]);
}

InputLayoutElement_t LayoutField(const char* semantic, uint32 format, int16 offset)
{
	InputLayoutElement_t field = {};
	// Copies at most one character less than the array holds; the struct was zeroed before, so the
	// name always stays terminated.
	std::strncpy(field.m_pSemanticName, semantic, sizeof(field.m_pSemanticName) - 1);
	field.m_Format = format;
	field.m_nOffset = offset;
	return field;
}

// Supplies a device and one vertex buffer with a known layout. The services are the first member
// and so are destroyed last, and the buffer is released in TearDown while the device still exists.
class ModelDrawCallLayouts : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_pDevice = m_Services.Device();
		ASSERT_NE(m_pDevice, nullptr);
		m_Fields = {LayoutField("position", RENDER_FORMAT_R32G32B32_FLOAT, 0),
			LayoutField("texcoord", RENDER_FORMAT_R32G32_FLOAT, 12), LayoutField("color", RENDER_FORMAT_R8G8B8A8_UNORM, 20)};
		// The stride of 24 follows from the fields: position takes bytes 0 to 11, texcoord 12 to
		// 19 and color 20 to 23.
		m_hBuffer = m_pDevice->CreateVertexBuffer("v", 4, 24, m_Fields.data(), int(m_Fields.size()), nullptr);
	}
	void TearDown() override { m_pDevice->ReleaseBuffer(m_hBuffer); }
	// Returns a copy, so the fields stay usable after the layout is released. A failed query is
	// reported, but does not stop the test, and gives an empty list.
	std::vector<InputLayoutElement_t> Fields(RenderInputLayoutHandle_t layout)
	{
		const InputLayoutElement_t* fields = nullptr;
		int count = 0;
		EXPECT_TRUE(m_pDevice->GetInputLayoutFields(layout, &fields, &count));
		return std::vector<InputLayoutElement_t>(fields, fields + count);
	}

	rendertest::CScopedRenderServices m_Services;
	IRenderDevice* m_pDevice = nullptr;
	std::vector<InputLayoutElement_t> m_Fields;
	RenderBufferHandle_t m_hBuffer = RENDER_BUFFER_HANDLE_INVALID;
};

TEST_F(ModelDrawCallLayouts, ADrawWithoutVertexBuffersStillGetsThreeLayouts)
{
	ModelDrawCall_t draw;
	CModelBuilder::BuildInputLayouts(&draw);
	// A missing layout is not left as the invalid handle: each of the three slots gets a real
	// layout that has no fields.
	for (const RenderInputLayoutHandle_t layout : draw.m_hInputLayouts)
	{
		EXPECT_NE(layout, RENDER_INPUT_LAYOUT_INVALID);
		EXPECT_TRUE(Fields(layout).empty());
	}
	EXPECT_EQ(draw.m_nKeyHash, CModelBuilder::ComputeKeyHash(draw)) << "rehashed with the layouts";
}

TEST_F(ModelDrawCallLayouts, LayoutsFromTheBuffersOrTheirBindings)
{
	ModelDrawCall_t draw;
	CModelBuilder::AddVertexBuffer(&draw, m_hBuffer, 0, -1);
	const uint32 before = draw.m_nKeyHash;
	CModelBuilder::BuildInputLayouts(&draw);
	// Only the layouts have changed since the hash was noted; they counted as zero bytes before.
	EXPECT_NE(draw.m_nKeyHash, before);
	EXPECT_EQ(Fields(draw.m_hInputLayouts[0]), m_Fields) << "the layout the buffer was made with";

	// A binding's own layout wins; a second build replaces the handles.
	const InputLayoutElement_t own = LayoutField("normal", RENDER_FORMAT_R32G32B32_FLOAT, 0);
	draw.m_VertexBuffers[0].m_hLayout = m_pDevice->CreateInputLayout("own", 1, &own);
	// A plain copy of the handle that takes no reference, so it does not keep the old layout alive
	// through the second build.
	const RenderInputLayoutHandle_t old = draw.m_hInputLayouts[0];
	CModelBuilder::BuildInputLayouts(&draw);
	EXPECT_EQ(Fields(draw.m_hInputLayouts[1]), std::vector<InputLayoutElement_t>{own});
	const InputLayoutElement_t* fields = nullptr;
	int count = 0;
	EXPECT_FALSE(m_pDevice->GetInputLayoutFields(old, &fields, &count)) << "the old handles were released";
	// The test created this layout for the binding and gives it back itself; the draw call's own
	// layouts are released by its destructor.
	m_pDevice->ReleaseInputLayout(draw.m_VertexBuffers[0].m_hLayout);
}

TEST_F(ModelDrawCallLayouts, AMaterialSignatureFitsTheLayoutToItsInputs)
{
	CTestMaterials materials;
	const ResourceHandle_t material = materials.Get("m.zmat");
	ShaderInputSignatureEntry_t uv = {};
	std::strcpy(uv.m_pAttributeName, "uv");
	// Upper case, while the buffer's field is "texcoord": the two have to match without regard to
	// case.
	std::strcpy(uv.m_pSemanticName, "TEXCOORD");
	m_Services.Materials().SetInputSignature(material, {uv});

	// Flags and material are set before the layouts are built, since both decide whether the
	// signature is used. The draw call dies on return and releases its layouts, which is why the
	// lambda hands back copied fields and not a handle.
	const auto build = [&](uint16 formatFlags, bool withMaterial) {
		ModelDrawCall_t draw;
		CModelBuilder::AddVertexBuffer(&draw, m_hBuffer, 0, -1);
		CModelBuilder::SetFormatFlags(&draw, formatFlags);
		if (withMaterial)
			CModelBuilder::SetMaterial(&draw, material);
		CModelBuilder::BuildInputLayouts(&draw);
		return Fields(draw.m_hInputLayouts[0]);
	};
	const std::vector<InputLayoutElement_t> fitted = build(0x4, true);
	// Of the three buffer fields only the one that the signature asks for remains. It takes the
	// names from the signature but keeps the buffer's offset of 12, as the vertex data itself has
	// not moved.
	ASSERT_EQ(fitted.size(), 1u);
	EXPECT_STREQ(fitted[0].m_pSemanticName, "TEXCOORD");
	EXPECT_STREQ(fitted[0].m_pShaderAttributeName, "uv");
	EXPECT_EQ(fitted[0].m_nOffset, 12);
	EXPECT_EQ(build(0x0, true), m_Fields) << "without format flag 4 the signature is not asked";
	EXPECT_EQ(build(0x4, false), m_Fields) << "no material, no signature";
}
} // namespace
