// The tool materials: the 24 materials of the "ToolsStartup" group that every line, box, overlay and handle of a
// tool view is drawn with, the shared render-parameter blocks that pick their shader combos, the handle-shape
// table, the 16 tool scene layers and the "ColoredVertexLayout" input layout of tool vertices; and the wait for a
// material's vertex input signature.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendersystem.h>

class CRenderAttributeBlock;
struct InputLayoutElement_t;
struct ResourceManifestDesc_t;
struct ShaderInputSignatureEntry_t;

// A material, the tool layer it draws in, and the shared block of its shader combos (may be null). The material
// is borrowed from its slot: no reference is taken.
struct ToolMaterialChoice
{
	ResourceHandle_t m_hMaterial = nullptr;
	int32 m_nLayerIndex = 0;
	const CRenderAttributeBlock* m_pRenderParams = nullptr;
};

// One entry of the tool material manifest.
struct ToolMaterialManifestEntry_t
{
	const char* m_pResourceName;
	uint8 m_nState;
	ResourceHandle_t* m_pSlot; // filled with a counted handle when the material is loaded
	uint64 m_nStateWord;
	int32 m_nStateCount;
};

// The manifest as the resource-manifest registry receives it.
struct ToolMaterialManifest_t
{
	const char* m_pGroupName; // "ToolsStartup"
	const char* m_pCodeUnit;
	int32 m_nLine;
	ToolMaterialManifestEntry_t* m_pBegin;
	ToolMaterialManifestEntry_t* m_pEnd;
	ResourceManifestDesc_t* m_pRegistryDesc; // the same names, for the process's list of manifests
};

constexpr int kToolMaterialCount = 24;
// 128 combo blocks, then 4 border blocks.
constexpr int kToolComboBlockCount = 128;
constexpr int kToolRenderParameterBlockCount = 132;
constexpr int kToolLayerCount = 16;
constexpr int kColoredVertexLayoutElementCount = 6;
constexpr int kColoredVertexStride = 56;

// Flag bits of GetVertexColorMaterial (the render context's render-mode flags).
enum ToolMaterialFlags_t : uint32
{
	TOOL_MATERIAL_WIRE = 0x1,
	TOOL_MATERIAL_TRANSLUCENT = 0x2,
	TOOL_MATERIAL_COMBO_A = 0x4,
	TOOL_MATERIAL_COMBO_B = 0x8,
	TOOL_MATERIAL_NO_DEPTH_TEST = 0x10,
	TOOL_MATERIAL_COMBO_C = 0x20,
	TOOL_MATERIAL_SNAP_TO_PIXELS = 0x40,
	TOOL_MATERIAL_PATTERN = 0x80,
	TOOL_MATERIAL_THICK_LINES = 0x100,
};

// Attribute tokens of the shared blocks whose names the shaders keep to themselves.
constexpr uint32 TOOL_ATTR_COMBO_A = 0x575dfe74u;
constexpr uint32 TOOL_ATTR_COMBO_B = 0x8d5cc9ccu;
constexpr uint32 TOOL_ATTR_COMBO_C = 0xba10277bu;
constexpr uint32 TOOL_ATTR_ZERO = 0x8a1e6b5bu;
constexpr uint32 TOOL_ATTR_TEXTURE = 0xc4a1f8f7u;

// Builds the manifest on first call (thread-safe) and returns it; a static initialiser calls it before main.
const ToolMaterialManifest_t* GetToolMaterialManifest();
// Fills every empty manifest slot with its material from the resource module (blocking load through
// toolrenderutils/toolmaterials.h); a material that cannot be loaded leaves its slot empty. Returns how many
// slots hold a material.
int LoadToolMaterials();

// One-time set-up (a second call returns at once): creates "ColoredVertexLayout" on the render device when one is
// connected, fills the 128 combo blocks and the 4 border blocks, and copies the loaded slots into the handle-shape
// table. Without a render device the layout stays null; the blocks are filled all the same.
void InitToolRenderResources();
// Undoes it for the end of the process (and for tests that start again): releases the layout on the device, the
// slots' material references and the textured-handle cache's texture references, and clears the done flag.
void ShutdownToolRenderResources();
bool AreToolRenderResourcesInitialized();

// Null before InitToolRenderResources ran, or when it ran without a render device.
RenderInputLayoutHandle_t GetColoredVertexLayout();
const InputLayoutElement_t* GetColoredVertexLayoutElements();

// The shared block at an index (0 to 131: combo blocks, then border blocks); null outside.
const CRenderAttributeBlock* GetToolRenderParameterBlock(int index);
// The combo block index of a flag word: bits 2 to 8, bit 2 weighing 64 and bit 8 weighing 1.
int GetToolComboBlockIndex(uint32 flags);

ToolMaterialChoice& GetVertexColorMaterial(ToolMaterialChoice& out, uint32 flags);
ToolMaterialChoice& GetSelectionOverlayMaterial(ToolMaterialChoice& out, bool noCull);
// Shapes 1 to 8; any other shape gives an empty material (the table is not read).
ToolMaterialChoice& GetHandleShapeMaterial(ToolMaterialChoice& out, int shape, bool noDepthTest, bool border,
	bool translucent);
// The block is cached per (texture, no-depth-test), made on first use with a counted texture reference.
ToolMaterialChoice& GetTexturedHandleMaterial(ToolMaterialChoice& out, ResourceHandle_t texture, bool noDepthTest,
	bool translucent);
int GetTexturedHandleCacheSize();

// The token of tool layer index (0 to 15; 0 for any other index); returns out.
uint32& GetToolLayerToken(uint32& out, int index);

// The material's vertex input signature, waiting while the material system loads it. False for an empty or
// unreferenced handle, without a material system, when the material system has nothing pending and the material
// is still not loaded, or when the material has no signature.
bool GetMaterialInputSignature(ResourceHandle_t material, CUtlVector<ShaderInputSignatureEntry_t>& out);
