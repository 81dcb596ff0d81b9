/*
 * Stands in for the animation services and records what callers ask of them.
 * CTestAnimationServices installs its helper factory globally and puts the previous services back
 * when it is destroyed. Helpers made by the factory hold one reference on their bound graph
 * instance and tell listeners about each binding. The graph owns the instances it creates, and the
 * tag manager counts its live registrations to know when to drop the listener.
 */
#include <modeltestsupport/testanimationservices.h>

#include <cstring>

namespace modeltest
{
namespace
{
// Unregisters its listener from the manager when the last reference goes.
class CTestTagRegistration final : public CAnimTagRegistration
{
public:
	explicit CTestTagRegistration(CTestAnimTagManager* manager) : m_pManager(manager) { ++m_pManager->m_nLiveRegistrations; }
	~CTestTagRegistration() override
	{
		// The count spans all registrations of the manager: with two alive, deleting one leaves
		// m_pListener at the listener registered last.
		--m_pManager->m_nLiveRegistrations;
		if (m_pManager->m_nLiveRegistrations == 0)
			m_pManager->m_pListener = nullptr;
	}

private:
	CTestAnimTagManager* m_pManager;
};
} // namespace

CAnimTagRegistration* CTestAnimTagManager::RegisterTagListener(const ReflectedTypeName_t& type,
	IAnimTagListener* listener)
{
	if (m_bRefuse)
		return nullptr;
	m_RegisteredType = type.m_pName ? type.m_pName : "";
	m_pListener = listener;
	++m_nRegistrations;
	return new CTestTagRegistration(this);
}

IAnimGraphInstance* CTestAnimGraph::CreateInstance(const PoseTransform_t& transform, const CModel* model,
	float updateInterval, const void* defaults)
{
	// Recorded before the refusal, so a test can check the defaults of a failed creation too.
	m_pDefaultsGiven = defaults;
	if (m_bFailInstances)
		return nullptr;
	auto instance = std::make_unique<CTestAnimGraphInstance>();
	instance->m_pGraph = this;
	instance->m_pModel = model;
	instance->m_flUpdateInterval = updateInterval;
	instance->m_Transform = transform;
	m_Instances.push_back(std::move(instance));
	// The graph keeps ownership; the caller gets a plain pointer without an added reference.
	return m_Instances.back().get();
}

void CTestAnimationHelper::Advance(float dt, matrix3x4_t* rootMotion, const AnimationStepRecord_t&, int32,
	bool freezeOwnTime)
{
	m_Advances.emplace_back(dt, freezeOwnTime);
	if (rootMotion)
		*rootMotion = m_RootMotion;
}

void CTestAnimationHelper::GetPoseBufferView(CPoseBufferView& out) const
{
	out = CPoseBufferView();
	out.m_pModel = m_pModel;
	out.m_pBuffer = m_PoseBuffer.empty() ? nullptr : m_PoseBuffer.data();
	out.m_nBoneCount = m_nPoseBufferBones;
}

void CTestAnimationHelper::SetPose(const CModel* model, const std::vector<PoseTransform_t>& locals,
	const std::vector<float>& flex)
{
	m_pModel = model;
	m_nPoseBufferBones = int32(locals.size());
	// One buffer holds the bone transforms first and the flex floats right behind them: with 2
	// bones the floats start at byte 2 * sizeof(PoseTransform_t). A reader needs
	// m_nPoseBufferBones to find them.
	m_PoseBuffer.assign(locals.size() * sizeof(PoseTransform_t) + flex.size() * sizeof(float), 0);
	if (!locals.empty())
		std::memcpy(m_PoseBuffer.data(), locals.data(), locals.size() * sizeof(PoseTransform_t));
	if (!flex.empty())
		std::memcpy(m_PoseBuffer.data() + locals.size() * sizeof(PoseTransform_t), flex.data(), flex.size() * sizeof(float));
}

IAnimGraphInstance* CTestAnimationHelper::GetCurrentGraphInstance()
{
	// The caller receives a reference of its own and has to release it.
	if (m_pBound)
		m_pBound->AddRef();
	return m_pBound;
}

void CTestAnimationHelper::BindGraphInstance(IAnimGraphInstance* graphInstance)
{
	// The new instance is referenced before the old one is released, so binding the same instance
	// again cannot drop its last reference in between.
	if (graphInstance)
		graphInstance->AddRef();
	if (m_pBound)
		m_pBound->Release();
	m_pBound = graphInstance;
	for (IAnimationHelperAnimGraphChangeLister* listener : m_Listeners)
	{
		// Each listener is handed its own reference, which is not taken back here. Binding an
		// instance with two listeners present adds three references: one for the helper and two
		// for the listeners.
		if (graphInstance)
			graphInstance->AddRef();
		listener->OnAnimGraphChanged(graphInstance);
	}
}

IAnimationHelper* CTestAnimationSystemUtils::CreateAnimationHelper(const CModel* model)
{
	auto* helper = new CTestAnimationHelper;
	helper->m_pModel = model;
	m_Helpers.push_back(helper);
	helper->m_nSerial = ++m_nCreated;
	return helper;
}

void CTestAnimationSystemUtils::DestroyAnimationHelper(IAnimationHelper* helper)
{
	if (!helper)
		return;
	for (auto it = m_Helpers.begin(); it != m_Helpers.end(); ++it)
	{
		// Only a helper still in m_Helpers is deleted and counted; an unknown pointer is ignored
		// without being dereferenced.
		if (*it == helper)
		{
			if ((*it)->m_pBound)
				(*it)->m_pBound->Release();
			delete *it;
			m_Helpers.erase(it);
			++m_nDestroyed;
			return;
		}
	}
}

CTestAnimationServices::CTestAnimationServices(IAnimationSystem* activities)
	: m_pPreviousSystem(GetAnimationSystem()), m_pPreviousUtils(GetAnimationSystemUtils())
{
	// Null leaves the current animation system in place; the helper utilities are replaced either
	// way.
	if (activities)
		SetAnimationSystem(activities);
	SetAnimationSystemUtils(&m_Utils);
}

CTestAnimationServices::~CTestAnimationServices()
{
	SetAnimationSystem(m_pPreviousSystem);
	SetAnimationSystemUtils(m_pPreviousUtils);
	// Frees helpers the test left behind, releasing their graph instances. The loop ends because
	// each call erases the helper it destroys.
	while (!m_Utils.m_Helpers.empty())
		m_Utils.DestroyAnimationHelper(m_Utils.m_Helpers.back());
}

void* CTestMaterialAttributeTag::QueryTagInterface(const ReflectedTypeName_t& type)
{
	const char* name = type.m_pName ? type.m_pName : "";
	m_Queries.emplace_back(name);
	return std::strcmp(name, "IMaterialAttributeAnimTag") == 0 ? static_cast<IMaterialAttributeAnimTag*>(this)
																 : nullptr;
}
} // namespace modeltest
