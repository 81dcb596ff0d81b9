// The tool materials and their shader-combo blocks. Every combination of combos is built once as a shared block,
// so that a render-mode change only swaps a pointer and the scene system batches objects of equal state.
#include <toolrenderutils/toolmatsysutils.h>

#include <toolrenderutils/renderparameterblock.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolmaterialsystem.h>

#include <appframework/resourcemanifests.h>
#include <meshutils/vertexlayout.h>
#include <plinth0/utlstringtoken.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// The material slots, in the order of their globals: the vertex-colour materials, the handles in shape order
// (each opaque then translucent), the selection overlays.
enum ToolMaterialSlot_t
{
	SLOT_WIREFRAME,
	SLOT_WIREFRAME_TRANSLUCENT,
	SLOT_FILL,
	SLOT_FILL_TRANSLUCENT,
	SLOT_HANDLE_SQUARE,
	SLOT_HANDLE_SQUARE_TRANSLUCENT,
	SLOT_HANDLE_CIRCLE,
	SLOT_HANDLE_CIRCLE_TRANSLUCENT,
	SLOT_HANDLE_CROSS,
	SLOT_HANDLE_CROSS_TRANSLUCENT,
	SLOT_HANDLE_RING,
	SLOT_HANDLE_RING_TRANSLUCENT,
	SLOT_HANDLE_SQUARE_RING,
	SLOT_HANDLE_SQUARE_RING_TRANSLUCENT,
	SLOT_HANDLE_EDGED_CIRCLE,
	SLOT_HANDLE_EDGED_CIRCLE_TRANSLUCENT,
	SLOT_HANDLE_GENERIC,
	SLOT_HANDLE_GENERIC_TRANSLUCENT,
	SLOT_HANDLE_DIAMOND,
	SLOT_HANDLE_DIAMOND_TRANSLUCENT,
	SLOT_HANDLE_EDGED_DIAMOND,
	SLOT_HANDLE_EDGED_DIAMOND_TRANSLUCENT,
	SLOT_SELECTION_OVERLAY,
	SLOT_SELECTION_OVERLAY_NOCULL,
	SLOT_COUNT
};
// Ties the slots to the public count, which also sizes the manifest rows. A new material needs a
// slot, a row and a higher count; a forgotten row would still compile and leave a null name.
static_assert(SLOT_COUNT == kToolMaterialCount);

// Each filled slot owns one reference, taken by LoadToolMaterials and given back at shutdown.
ResourceHandle_t g_ToolMaterialSlots[SLOT_COUNT] = {};

// The manifest, in table order, with the slot each entry fills.
struct ManifestRow_t
{
	const char* m_pName;
	ToolMaterialSlot_t m_nSlot;
};
// Each row names its slot, so the row order is free to differ from the slot order.
constexpr ManifestRow_t s_ManifestRows[kToolMaterialCount] = {
	{"materials/tools/wireframe_vertex_color.zmat", SLOT_WIREFRAME},
	{"materials/tools/wireframe_vertex_color_translucent.zmat", SLOT_WIREFRAME_TRANSLUCENT},
	{"materials/tools/fill_vertex_color.zmat", SLOT_FILL},
	{"materials/tools/vertex_color_translucent.zmat", SLOT_FILL_TRANSLUCENT},
	{"materials/tools/selection_overlay.zmat", SLOT_SELECTION_OVERLAY},
	{"materials/tools/selection_overlay_nocull.zmat", SLOT_SELECTION_OVERLAY_NOCULL},
	{"materials/tools/handle_square.zmat", SLOT_HANDLE_SQUARE},
	{"materials/tools/handle_circle.zmat", SLOT_HANDLE_CIRCLE},
	{"materials/tools/handle_cross.zmat", SLOT_HANDLE_CROSS},
	{"materials/tools/handle_ring.zmat", SLOT_HANDLE_RING},
	{"materials/tools/handle_square_ring.zmat", SLOT_HANDLE_SQUARE_RING},
	{"materials/tools/handle_edged_circle.zmat", SLOT_HANDLE_EDGED_CIRCLE},
	{"materials/tools/handle_generic.zmat", SLOT_HANDLE_GENERIC},
	{"materials/tools/handle_generic_translucent.zmat", SLOT_HANDLE_GENERIC_TRANSLUCENT},
	{"materials/tools/handle_diamond.zmat", SLOT_HANDLE_DIAMOND},
	{"materials/tools/handle_diamond_translucent.zmat", SLOT_HANDLE_DIAMOND_TRANSLUCENT},
	{"materials/tools/handle_edged_diamond.zmat", SLOT_HANDLE_EDGED_DIAMOND},
	{"materials/tools/handle_edged_diamond_translucent.zmat", SLOT_HANDLE_EDGED_DIAMOND_TRANSLUCENT},
	{"materials/tools/handle_square_translucent.zmat", SLOT_HANDLE_SQUARE_TRANSLUCENT},
	{"materials/tools/handle_circle_translucent.zmat", SLOT_HANDLE_CIRCLE_TRANSLUCENT},
	{"materials/tools/handle_cross_translucent.zmat", SLOT_HANDLE_CROSS_TRANSLUCENT},
	{"materials/tools/handle_ring_translucent.zmat", SLOT_HANDLE_RING_TRANSLUCENT},
	{"materials/tools/handle_square_ring_translucent.zmat", SLOT_HANDLE_SQUARE_RING_TRANSLUCENT},
	{"materials/tools/handle_edged_circle_translucent.zmat", SLOT_HANDLE_EDGED_CIRCLE_TRANSLUCENT},
};

constexpr int kManifestLine = 124;

// The manifest, the registry description and the node point into the arrays beside them, so this
// storage must neither move nor be copied.
struct ManifestStorage_t
{
	ToolMaterialManifestEntry_t m_Entries[kToolMaterialCount];
	// One more than the materials, for the null that ends the list.
	const char* m_Names[kToolMaterialCount + 1];
	const char* const* m_Lists[2];
	ResourceManifestDesc_t m_RegistryDesc;
	ToolMaterialManifest_t m_Manifest;
	ResourceManifestNode_t m_Node;
};

// The handle-shape table: 2 * shape + translucent for shapes -1 to 8, stored from shape -1.
constexpr int kHandleShapeMin = -1;
constexpr int kHandleShapeMax = 8;
// Twenty entries: shape 3 translucent is at 2 * (3 + 1) + 1 = 9. These are plain copies of the
// slot handles and own no reference.
ResourceHandle_t g_HandleShapeMaterials[2 * (kHandleShapeMax - kHandleShapeMin + 1)] = {};

// Handed out by address, so the array stays in place: first the combo blocks, then four for the
// handle shapes.
CRenderAttributeBlock g_ToolBlocks[kToolRenderParameterBlockCount];
RenderInputLayoutHandle_t g_hColoredVertexLayout = RENDER_INPUT_LAYOUT_INVALID;
IRenderDevice* g_pLayoutDevice = nullptr; // the device the layout was made on
bool g_bToolRenderResourcesDone = false;

// One texture with one depth-test setting. The block is filled before the entry joins the cache
// and is not changed there afterwards.
struct TexturedHandleEntry_t
{
	ResourceHandle_t m_hTexture = nullptr; // one reference held
	uint8 m_bNoDepthTest = 0;
	CRenderAttributeBlock m_Block;
};
// Entries are allocated one by one because callers keep pointers to their blocks: growing the
// vector moves the unique_ptrs but not the blocks.
std::vector<std::unique_ptr<TexturedHandleEntry_t>> g_TexturedHandleCache;
// Handles are drawn by bindings updated in parallel: the cache is looked up and filled under this lock.
std::mutex g_TexturedHandleCacheMutex;

InputLayoutElement_t MakeLayoutElement(const char* name, uint8 semanticIndex, uint32 format, int16 offset, uint8 slot,
	uint8 slotType)
{
	InputLayoutElement_t element;
	// Clears the whole element, so the name below ends in a zero even when it is cut to fit.
	std::memset(&element, 0, sizeof(element));
	std::strncpy(element.m_pSemanticName, name, sizeof(element.m_pSemanticName) - 1);
	element.m_nSemanticIndex = semanticIndex;
	element.m_Format = format;
	element.m_nOffset = offset;
	element.m_nSlot = slot;
	element.m_nSlotType = slotType;
	return element;
}

const InputLayoutElement_t* ColoredVertexLayoutTable()
{
	// Slot 0 is tightly packed: three 12-byte vectors, a 16-byte tangent at 36 and a 4-byte colour
	// at 52 make 56 bytes a vertex. The last element starts again at 0 because it comes from slot
	// 1.
	static const InputLayoutElement_t s_Table[kColoredVertexLayoutElementCount] = {
		MakeLayoutElement("position", 0, RENDER_FORMAT_R32G32B32_FLOAT, 0, 0, 0),
		MakeLayoutElement("normal", 0, RENDER_FORMAT_R32G32B32_FLOAT, 12, 0, 0),
		MakeLayoutElement("texcoord", 0, RENDER_FORMAT_R32G32B32_FLOAT, 24, 0, 0),
		MakeLayoutElement("tangent", 0, RENDER_FORMAT_R32G32B32A32_FLOAT, 36, 0, 0),
		MakeLayoutElement("color", 0, RENDER_FORMAT_R8G8B8A8_UNORM, 52, 0, 0),
		MakeLayoutElement("texcoord", 13, RENDER_FORMAT_R32_UINT, 0, 1, 1),
	};
	return s_Table;
}

uint32 Token(const char* name)
{
	return CUtlStringToken(name).GetHashCode();
}

// The reverse of GetToolComboBlockIndex: b2 to b8 are flag bits 2 to 8, with bit 2 on top. Index 5
// is binary 0000101, so b6 and b8 are 1, which is what flags 0x140 lead to. The two functions must
// change together.
void FillComboBlock(CRenderAttributeBlock& block, int index)
{
	const int32 b2 = (index >> 6) & 1;
	const int32 b3 = (index >> 5) & 1;
	const int32 b4 = (index >> 4) & 1;
	const int32 b5 = (index >> 3) & 1;
	const int32 b6 = (index >> 2) & 1;
	const float b7 = float((index >> 1) & 1);
	const int32 b8 = index & 1;
	// Zeros are written as well, so each block states its full set of combos.
	block.SetInt(TOOL_ATTR_COMBO_A, b2);
	block.SetInt(TOOL_ATTR_COMBO_B, b3);
	block.SetInt(Token("D_NO_ZTEST"), b4);
	block.SetInt(TOOL_ATTR_COMBO_C, b5);
	block.SetInt(Token("D_SNAP_TO_SCREEN_PIXELS"), b6);
	block.SetVector(Token("PatternType"), RenderVectorValue_t::FromFloats(b7, b7, b7, b7));
	block.SetInt(Token("D_THICK_LINES"), b8);
	block.SetInt(TOOL_ATTR_ZERO, 0);
}

// Layer of a handle: 8 or 9 without depth test, else 4 (opaque) or 6 (translucent).
int32 HandleLayer(bool noDepthTest, bool translucent)
{
	if (noDepthTest)
		return 8 + (translucent ? 1 : 0);
	return translucent ? 6 : 4;
}

// Registered before main, so the "ToolsStartup" group lists the tool materials.
const struct ToolMaterialManifestRegistration_t
{
	// Depends on no other file's start-up order: the rows are compile-time constants, and of the
	// slots just the addresses are taken.
	ToolMaterialManifestRegistration_t() { GetToolMaterialManifest(); }
} s_ToolMaterialManifestRegistration;
} // namespace

const ToolMaterialManifest_t* GetToolMaterialManifest()
{
	// The initializer of a local static runs once even with several threads, so the node is
	// registered a single time and later calls return the same manifest.
	static ManifestStorage_t* s_pStorage = [] {
		static ManifestStorage_t s_Storage;
		for (int i = 0; i < kToolMaterialCount; ++i)
		{
			// The entry points at the global slot, so loading through the manifest fills
			// g_ToolMaterialSlots directly.
			s_Storage.m_Entries[i] = {s_ManifestRows[i].m_pName, 0, &g_ToolMaterialSlots[s_ManifestRows[i].m_nSlot], 0, 0};
			s_Storage.m_Names[i] = s_ManifestRows[i].m_pName;
		}
		s_Storage.m_Names[kToolMaterialCount] = nullptr;
		s_Storage.m_Lists[0] = s_Storage.m_Names;
		s_Storage.m_Lists[1] = nullptr;
		s_Storage.m_RegistryDesc = {nullptr, "ToolsStartup", s_Storage.m_Lists, "toolrenderutils\\toolmatsysutils",
			kManifestLine, false, false};
		s_Storage.m_Manifest = {"ToolsStartup", "toolrenderutils\\toolmatsysutils", kManifestLine, s_Storage.m_Entries,
			s_Storage.m_Entries + kToolMaterialCount, &s_Storage.m_RegistryDesc};
		s_Storage.m_Node.m_pDesc = &s_Storage.m_RegistryDesc;
		AddResourceManifestNode(&s_Storage.m_Node);
		return &s_Storage;
	}();
	return &s_pStorage->m_Manifest;
}

// Fills the slots that are still null and returns how many are not null, earlier loads included. A
// material that was found but failed to load counts too. It must run before
// InitToolRenderResources, which copies the slot handles into the shape table.
int LoadToolMaterials()
{
	const ToolMaterialManifest_t* manifest = GetToolMaterialManifest();
	int loaded = 0;
	for (ToolMaterialManifestEntry_t* entry = manifest->m_pBegin; entry != manifest->m_pEnd; ++entry)
	{
		if (!*entry->m_pSlot)
			SetMaterialHandleByName(entry->m_pResourceName, *entry->m_pSlot);
		loaded += *entry->m_pSlot != nullptr;
	}
	return loaded;
}

void InitToolRenderResources()
{
	// A second call does nothing until shutdown resets the flag. The device and the materials
	// therefore have to be there at the first call: without a device the vertex layout stays
	// invalid, and materials loaded later do not reach the shape table.
	if (g_bToolRenderResourcesDone)
		return;
	g_bToolRenderResourcesDone = true;

	if (IRenderDevice* device = GetRenderDevice())
	{
		g_hColoredVertexLayout =
			device->CreateInputLayout("ColoredVertexLayout", kColoredVertexLayoutElementCount, ColoredVertexLayoutTable());
		g_pLayoutDevice = device;
	}

	// Seven combo bits give indices 0 to 127, and GetVertexColorMaterial uses them unchecked, so
	// there must be a block for each.
	for (int i = 0; i < kToolComboBlockCount; ++i)
		FillComboBlock(g_ToolBlocks[i], i);
	for (int noDepthTest = 0; noDepthTest < 2; ++noDepthTest)
		for (int border = 0; border < 2; ++border)
		{
			// The four blocks behind the combos: no depth test without border is at offset 2, with
			// border at 3. GetHandleShapeMaterial uses the same formula.
			CRenderAttributeBlock& block = g_ToolBlocks[kToolComboBlockCount + 2 * noDepthTest + border];
			block.SetInt(Token("D_NO_ZTEST"), noDepthTest);
			block.SetInt(Token("D_BORDER"), border);
			block.SetInt(TOOL_ATTR_ZERO, 0);
		}

	// Generic to shape -1, then shapes 1 to 8; shape 0 stays empty.
	struct ShapeSlots_t
	{
		int m_nShape;
		ToolMaterialSlot_t m_nOpaque;
	};
	constexpr ShapeSlots_t s_Shapes[] = {{-1, SLOT_HANDLE_GENERIC}, {1, SLOT_HANDLE_SQUARE}, {2, SLOT_HANDLE_CIRCLE},
		{3, SLOT_HANDLE_CROSS}, {4, SLOT_HANDLE_RING}, {5, SLOT_HANDLE_SQUARE_RING}, {6, SLOT_HANDLE_EDGED_CIRCLE},
		{7, SLOT_HANDLE_DIAMOND}, {8, SLOT_HANDLE_EDGED_DIAMOND}};
	for (const ShapeSlots_t& shape : s_Shapes)
	{
		// Shape -1 goes to entries 0 and 1, shape 8 to 18 and 19; entries 2 and 3, for shape 0,
		// stay null.
		const int index = 2 * (shape.m_nShape - kHandleShapeMin);
		g_HandleShapeMaterials[index] = g_ToolMaterialSlots[shape.m_nOpaque];
		// Relies on each translucent slot directly following its opaque one in the enum.
		g_HandleShapeMaterials[index + 1] = g_ToolMaterialSlots[shape.m_nOpaque + 1];
	}
}

// Drawing must have ended: the cached blocks are destroyed and the shared ones emptied, while
// earlier material choices may still point at them. The handle service has to be installed still,
// as the references are given back through it. Afterwards materials can be loaded and resources
// initialized again, in that order.
void ShutdownToolRenderResources()
{
	// The layout goes back to the device that made it, which need not be the one connected now.
	if (g_hColoredVertexLayout != RENDER_INPUT_LAYOUT_INVALID && g_pLayoutDevice)
		g_pLayoutDevice->ReleaseInputLayout(g_hColoredVertexLayout);
	g_hColoredVertexLayout = RENDER_INPUT_LAYOUT_INVALID;
	g_pLayoutDevice = nullptr;
	for (CRenderAttributeBlock& block : g_ToolBlocks)
		block.Purge();
	// Cleared without a release, since the references belong to the slots below.
	for (ResourceHandle_t& handle : g_HandleShapeMaterials)
		handle = nullptr;
	for (ResourceHandle_t& slot : g_ToolMaterialSlots)
		ReleaseMaterialHandle(slot);
	for (auto& entry : g_TexturedHandleCache)
		ReleaseResourceReference(GetResourceHandleUtils(), entry->m_hTexture);
	g_TexturedHandleCache.clear();
	g_bToolRenderResourcesDone = false;
}

bool AreToolRenderResourcesInitialized()
{
	return g_bToolRenderResourcesDone;
}

RenderInputLayoutHandle_t GetColoredVertexLayout()
{
	return g_hColoredVertexLayout;
}

const InputLayoutElement_t* GetColoredVertexLayoutElements()
{
	return ColoredVertexLayoutTable();
}

const CRenderAttributeBlock* GetToolRenderParameterBlock(int index)
{
	// An index out of range gives null. Before initialization a valid index gives a block that has
	// not been filled yet.
	return index >= 0 && index < kToolRenderParameterBlockCount ? &g_ToolBlocks[index] : nullptr;
}

// Packs flag bits 2 to 8 into an index, bit 2 ending up highest; the other flag bits are ignored.
// Flag bit 4 alone, 0x10, gives 16, the block in which D_NO_ZTEST is 1.
int GetToolComboBlockIndex(uint32 flags)
{
	int index = 0;
	for (int bit = 2; bit <= 8; ++bit)
		index = (index << 1) | int((flags >> bit) & 1);
	return index;
}

// Wire and translucent pick the material, depth test and translucent pick the layer, and the combo
// bits pick the shared block. Equal flags give the same block pointer. The material is null while
// its slot is not loaded.
ToolMaterialChoice& GetVertexColorMaterial(ToolMaterialChoice& out, uint32 flags)
{
	const bool translucent = (flags & TOOL_MATERIAL_TRANSLUCENT) != 0;
	if (flags & TOOL_MATERIAL_WIRE)
		out.m_hMaterial = g_ToolMaterialSlots[translucent ? SLOT_WIREFRAME_TRANSLUCENT : SLOT_WIREFRAME];
	else
		out.m_hMaterial = g_ToolMaterialSlots[translucent ? SLOT_FILL_TRANSLUCENT : SLOT_FILL];
	if (flags & TOOL_MATERIAL_NO_DEPTH_TEST)
		out.m_nLayerIndex = translucent ? 9 : 8;
	else
		out.m_nLayerIndex = translucent ? 6 : 4;
	out.m_pRenderParams = &g_ToolBlocks[GetToolComboBlockIndex(flags)];
	return out;
}

ToolMaterialChoice& GetSelectionOverlayMaterial(ToolMaterialChoice& out, bool noCull)
{
	out.m_hMaterial = g_ToolMaterialSlots[noCull ? SLOT_SELECTION_OVERLAY_NOCULL : SLOT_SELECTION_OVERLAY];
	out.m_nLayerIndex = 7;
	// The overlays carry no attribute block, so users of a choice must accept null here.
	out.m_pRenderParams = nullptr;
	return out;
}

// A shape outside 1 to 8 gives a null material, though layer and block are still filled in; this
// includes -1, whose generic material is reached through GetTexturedHandleMaterial.
ToolMaterialChoice& GetHandleShapeMaterial(ToolMaterialChoice& out, int shape, bool noDepthTest, bool border,
	bool translucent)
{
	// Only the handle shapes read the table: any other number would index outside it.
	out.m_hMaterial = shape >= 1 && shape <= kHandleShapeMax
		? g_HandleShapeMaterials[2 * (shape - kHandleShapeMin) + (translucent ? 1 : 0)]
		: nullptr;
	out.m_nLayerIndex = HandleLayer(noDepthTest, translucent);
	out.m_pRenderParams = &g_ToolBlocks[kToolComboBlockCount + 2 * (noDepthTest ? 1 : 0) + (border ? 1 : 0)];
	return out;
}

ToolMaterialChoice& GetTexturedHandleMaterial(ToolMaterialChoice& out, ResourceHandle_t texture, bool noDepthTest,
	bool translucent)
{
	out.m_hMaterial = g_ToolMaterialSlots[translucent ? SLOT_HANDLE_GENERIC_TRANSLUCENT : SLOT_HANDLE_GENERIC];
	out.m_nLayerIndex = HandleLayer(noDepthTest, translucent);
	const uint8 noDepth = noDepthTest ? 1 : 0;
	// Held from the search to the insertion, so two threads asking for the same new pair end up
	// with one entry.
	std::lock_guard<std::mutex> lock(g_TexturedHandleCacheMutex);
	for (const auto& entry : g_TexturedHandleCache)
	{
		if (entry->m_hTexture == texture && entry->m_bNoDepthTest == noDepth)
		{
			out.m_pRenderParams = &entry->m_Block;
			return out;
		}
	}
	auto entry = std::make_unique<TexturedHandleEntry_t>();
	// The entry's own reference keeps the texture alive while its handle serves as the key, so the
	// handle cannot come to mean another texture.
	AddResourceReference(texture);
	entry->m_hTexture = texture;
	entry->m_bNoDepthTest = noDepth;
	entry->m_Block.Textures().Set(TOOL_ATTR_TEXTURE, RenderTextureValue_t{texture, -1});
	entry->m_Block.SetInt(Token("D_NO_ZTEST"), noDepth);
	// Taken before the move below, which empties the local pointer; the block itself stays where
	// it is.
	out.m_pRenderParams = &entry->m_Block;
	g_TexturedHandleCache.push_back(std::move(entry));
	return out;
}

int GetTexturedHandleCacheSize()
{
	std::lock_guard<std::mutex> lock(g_TexturedHandleCacheMutex);
	return int(g_TexturedHandleCache.size());
}

// Layer 0 has token 0, layers 1 to 9 use fixed tokens and 10 to 15 are hashed from names once, on
// first use. An index out of range gives 0 as well, the same as layer 0.
uint32& GetToolLayerToken(uint32& out, int index)
{
	static const uint32* s_pTokens = [] {
		static uint32 s_Tokens[kToolLayerCount] = {0, 0xad5c6ad3u, 0x374c5e1fu, 0xc27db942u, 0xbb5c21eau, 0xd3e6a7ecu,
			0xa11e5085u, 0x386d27a6u, 0x167a8c1au, 0xf8fa1976u};
		const char* const names[] = {"Tools_Unlit_Overlay0", "Tools_Unlit_Overlay1", "Tools_Unlit_Overlay2",
			"Tools_Unlit_Overlay3", "Tools_ScreenSpace", "Tools_ScreenSpace_Overlay"};
		for (int i = 0; i < 6; ++i)
			s_Tokens[10 + i] = Token(names[i]);
		return s_Tokens;
	}();
	out = index >= 0 && index < kToolLayerCount ? s_pTokens[index] : 0;
	return out;
}

// Blocks until the material is loaded, running pending load steps on the calling thread. The
// caller should hold a reference throughout, as the count is checked just once at the start.
bool GetMaterialInputSignature(ResourceHandle_t material, CUtlVector<ShaderInputSignatureEntry_t>& out)
{
	if (!material || material->m_nRefCount.load() <= 0)
		return false;
	IToolMaterialSystem* materialSystem = GetMaterialSystem();
	if (!materialSystem)
		return false;
	// Without pending work the material will not load any more: waiting on would never end.
	while (!materialSystem->IsMaterialLoaded(material))
	{
		if (!materialSystem->RunPendingLoadStep())
			return false;
	}
	const ShaderInputSignatureList_t* signature = materialSystem->GetMaterialInputSignature(material);
	if (!signature)
		return false;
	// Cleared only now, so each failure above leaves the caller's list as it was.
	out.RemoveAll();
	for (int32 i = 0; i < signature->m_nCount; ++i)
		out.AddToTail(signature->m_pEntries[i]);
	return true;
}
