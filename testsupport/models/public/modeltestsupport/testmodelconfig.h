// Model configurations for tests: a configuration list whose elements run what the test gives them (fill the result,
// write output, fail, report states) and count how they are called.
#pragma once

#include <toolrenderutils/modelconfig.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace modeltest
{
class CTestConfigElement final : public IModelConfigElement
{
public:
	void Initialize(const char* text, int32 index, int32 reserved) override;
	bool Apply(ModelConfigApplyContext_t& context) override;
	void Collect(ModelConfigCollectContext_t& context) override;

	// Runs on Apply (true without one); its answer is the element's.
	std::function<bool(ModelConfigApplyContext_t&)> m_Apply;
	std::function<void(ModelConfigCollectContext_t&)> m_Collect;
	int32 m_nInitializeCalls = 0;
	int32 m_nInitializedIndex = -1;
	std::string m_InitializedText = "unset";
	int32 m_nApplyCalls = 0;
	int32 m_nCollectCalls = 0;
};

class CTestModelConfigList
{
public:
	ModelConfig_t& AddConfig(const char* name);
	CTestConfigElement& AddElement(ModelConfig_t& config);
	const ModelConfigList_t* Get() const { return &m_List; }

private:
	ModelConfigList_t m_List;
	std::vector<std::unique_ptr<ModelConfig_t>> m_Configs;
	std::vector<std::unique_ptr<CTestConfigElement>> m_Elements;
};

// An attached-model description for a result (the result owns it once appended).
ModelConfigAttachedModel_t* NewAttachedModel(const char* model, int32 targetIndex = -1,
	int32 attachMode = MODEL_CONFIG_ATTACH_TO_POINT, const char* targetPoint = "");
// Sets a state of a name in a collect context.
void SetCollectedState(ModelConfigCollectContext_t& context, const char* name, int32 state);
} // namespace modeltest
