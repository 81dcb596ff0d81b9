/*
 * Provides model configurations whose elements count their calls and run functions supplied by the
 * test. The list object owns the configurations and elements, while the lists it hands out hold
 * plain pointers to them, so it must outlive their use.
 */
#include <modeltestsupport/testmodelconfig.h>

namespace modeltest
{
void CTestConfigElement::Initialize(const char* text, int32 index, int32 reserved)
{
	++m_nInitializeCalls;
	// The sum makes an unexpected reserved value visible: index 2 with reserved 0 stores 2, with
	// reserved 1 it stores 3.
	m_nInitializedIndex = index + reserved;
	m_InitializedText = text ? text : "(null)";
}

bool CTestConfigElement::Apply(ModelConfigApplyContext_t& context)
{
	++m_nApplyCalls;
	// Without a supplied function the element reports success.
	return m_Apply ? m_Apply(context) : true;
}

void CTestConfigElement::Collect(ModelConfigCollectContext_t& context)
{
	++m_nCollectCalls;
	if (m_Collect)
		m_Collect(context);
}

ModelConfig_t& CTestModelConfigList::AddConfig(const char* name)
{
	m_Configs.push_back(std::make_unique<ModelConfig_t>());
	m_Configs.back()->m_sName = name;
	m_List.m_Configs.AddToTail(m_Configs.back().get());
	return *m_Configs.back();
}

CTestConfigElement& CTestModelConfigList::AddElement(ModelConfig_t& config)
{
	m_Elements.push_back(std::make_unique<CTestConfigElement>());
	config.m_Elements.AddToTail(m_Elements.back().get());
	return *m_Elements.back();
}

ModelConfigAttachedModel_t* NewAttachedModel(const char* model, int32 targetIndex, int32 attachMode,
	const char* targetPoint)
{
	// Allocated with new and returned as a plain pointer, so the receiver must take ownership.
	auto* attached = new ModelConfigAttachedModel_t;
	attached->m_sModel = model ? model : "";
	attached->m_nTargetIndex = targetIndex;
	attached->m_nAttachMode = attachMode;
	attached->m_sTargetPoint = targetPoint ? targetPoint : "";
	return attached;
}

void SetCollectedState(ModelConfigCollectContext_t& context, const char* name, int32 state)
{
	const CUtlSymbol symbol = context.m_Names.AddString(name);
	// States are indexed by symbol id, so the list is filled with zeros up to it: id 3 with one
	// state present adds three more.
	while (context.m_States.Count() <= UtlSymId_t(symbol))
		context.m_States.AddToTail(0);
	context.m_States[UtlSymId_t(symbol)] = state;
}
} // namespace modeltest
