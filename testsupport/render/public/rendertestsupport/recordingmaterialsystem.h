// A material system for tests, over material handles the test makes itself (CTestMaterial): per material whether
// it is loaded (or after how many load steps), its modes per layer, its integer attributes and its input
// signature. Every draw set-up is recorded. After kStepLimit load steps every material counts as loaded, so that a
// caller that never stops waiting fails its test instead of hanging it.
#pragma once

#include <toolrenderutils/toolmaterialsystem.h>

#include <meshutils/vertexlayout.h>

#include <map>
#include <string>
#include <vector>

namespace rendertest
{
// A material handle with its name record, holding one reference while it lives.
class CTestMaterial
{
public:
	explicit CTestMaterial(const char* name);
	CTestMaterial(const CTestMaterial&) = delete;
	CTestMaterial& operator=(const CTestMaterial&) = delete;
	ResourceHandle_t Get() { return &m_Handle; }
	operator ResourceHandle_t() { return &m_Handle; }

private:
	std::string m_Name;
	ResourceNameRecord_t m_NameRecord;
	ResourceHandleRecord_t m_Handle;
};

class CRecordingMaterialSystem final : public IToolMaterialSystem
{
public:
	struct Setup_t
	{
		ResourceHandle_t m_hMaterial = nullptr;
		uint32 m_nLayerToken = 0;
		const CRenderAttributeBlock* m_pParams = nullptr;
		IRenderContext* m_pContext = nullptr;
		RenderInputLayoutHandle_t m_hLayout = RENDER_INPUT_LAYOUT_INVALID;
		bool m_bRegionA = false;
		bool m_bRegionB = false;
		int32 m_nPasses = 0;
		int32 m_nFlags = 0;
	};

	// A loaded material that draws in the given layers.
	void AddMaterial(ResourceHandle_t material, std::vector<uint32> layers = {});
	// Loaded only after that many load steps (0: never loads, and no step is pending for it).
	void SetPendingSteps(ResourceHandle_t material, int steps);
	void SetIntAttribute(ResourceHandle_t material, CUtlStringToken name, int32 value);
	void SetInputSignature(ResourceHandle_t material, std::vector<ShaderInputSignatureEntry_t> entries);
	void SetSetupAnswer(bool answer) { m_bSetupAnswer = answer; }

	bool RunPendingLoadStep() override;
	bool IsMaterialLoaded(ResourceHandle_t material) override;
	const IMaterialMode* GetMaterialModeForLayer(ResourceHandle_t material, uint32 layerToken) override;
	bool GetMaterialIntAttribute(ResourceHandle_t material, CUtlStringToken name, int32& out) override;
	const ShaderInputSignatureList_t* GetMaterialInputSignature(ResourceHandle_t material) override;
	bool SetupMaterialForDrawing(const IMaterialMode* mode, const CRenderAttributeBlock* params,
		IRenderContext* context, RenderInputLayoutHandle_t layout, const uint64* regionA, const uint64* regionB,
		int32 passes, int32 flags) override;

	static constexpr int kStepLimit = 10000;
	int GetLoadSteps() const { return m_nLoadSteps; }
	const std::vector<Setup_t>& GetSetups() const { return m_Setups; }

private:
	struct Mode_t : IMaterialMode
	{
		ResourceHandle_t m_hMaterial = nullptr;
		uint32 m_nLayerToken = 0;
	};
	struct Material_t
	{
		bool m_bLoaded = true;
		int m_nPendingSteps = 0;
		std::vector<Mode_t> m_Modes;
		std::map<uint32, int32> m_IntAttributes;
		bool m_bHasSignature = false;
		std::vector<ShaderInputSignatureEntry_t> m_Signature;
		ShaderInputSignatureList_t m_SignatureList;
	};
	Material_t* Find(ResourceHandle_t material);

	std::map<ResourceHandle_t, Material_t> m_Materials;
	std::vector<Setup_t> m_Setups;
	int m_nLoadSteps = 0;
	bool m_bSetupAnswer = true;
};

// An input signature entry with an attribute name, a semantic name and index.
ShaderInputSignatureEntry_t MakeSignatureEntry(const char* attribute, const char* semantic, int32 semanticIndex);
} // namespace rendertest
