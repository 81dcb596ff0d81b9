// A small animation system for tests: helper utilities that make recording helpers, animation graphs whose instances
// keep the parameters they are given, tag managers that hold one listener, and material-attribute tags. Nothing
// animates: a helper's pose buffer is whatever the test puts in it. Installed for a scope by
// CTestAnimationServices (the previous pointers come back at its end).
#pragma once

#include <toolrenderutils/animationservices.h>
#include <toolrenderutils/modellib/posebufferview.h>

#include <mathlib/matrix3x4.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace modeltest
{
class CTestAnimTagManager final : public IAnimTagManager
{
public:
	CAnimTagRegistration* RegisterTagListener(const ReflectedTypeName_t& type, IAnimTagListener* listener) override;

	// The last registration: its type name and listener (null when none, or when it was released).
	std::string m_RegisteredType;
	IAnimTagListener* m_pListener = nullptr;
	int32 m_nRegistrations = 0;
	int32 m_nLiveRegistrations = 0;
	// Refuses registrations (returns null) when set.
	bool m_bRefuse = false;
};

class CTestAnimGraphInstance final : public IAnimGraphInstance
{
public:
	void AddRef() override { ++m_nRefCount; }
	void Release() override { --m_nRefCount; }
	void SetParameterFromText(const char* name, const char* value) override
	{
		m_Parameters.emplace_back(name ? name : "", value ? value : "");
	}
	IAnimTagManager* GetTagManager() override { return m_bHasTagManager ? &m_TagManager : nullptr; }

	// Every parameter set, in order.
	std::vector<std::pair<std::string, std::string>> m_Parameters;
	int32 m_nRefCount = 1;
	bool m_bHasTagManager = true;
	CTestAnimTagManager m_TagManager;
	const void* m_pGraph = nullptr;
	const CModel* m_pModel = nullptr;
	float m_flUpdateInterval = 0.0f;
	PoseTransform_t m_Transform;
};

class CTestAnimGraph final : public IAnimGraph
{
public:
	explicit CTestAnimGraph(const char* baseModel) : m_BaseModel(baseModel ? baseModel : "") {}

	const char* GetBaseModelName() const override { return m_BaseModel.c_str(); }
	const void* GetDefaults() const override { return &m_Defaults; }
	// A new instance kept by the graph (the caller's reference is counted in it); null when m_bFailInstances.
	IAnimGraphInstance* CreateInstance(const PoseTransform_t& transform, const CModel* model, float updateInterval,
		const void* defaults) override;

	std::string m_BaseModel;
	int32 m_Defaults = 0;
	bool m_bFailInstances = false;
	const void* m_pDefaultsGiven = nullptr;
	std::vector<std::unique_ptr<CTestAnimGraphInstance>> m_Instances;
};

// A helper that keeps what it is told and reports graph changes to its listener.
class CTestAnimationHelper final : public IAnimationHelper
{
public:
	void SetModel(const CModel* model) override
	{
		m_pModel = model;
		++m_nSetModelCalls;
	}
	void SetSequence(int32 sequence) override { m_Sequences.push_back(sequence); }
	void SetPlaybackSetting(int32 setting) override { m_PlaybackSettings.push_back(setting); }
	void Advance(float dt, matrix3x4_t* rootMotion, const AnimationStepRecord_t& steps, int32 lodLevel,
		bool freezeOwnTime) override;
	void GetPoseBufferView(CPoseBufferView& out) const override;
	// The pose buffer: local bone transforms, then flex weights (the view names model).
	void SetPose(const CModel* model, const std::vector<PoseTransform_t>& locals, const std::vector<float>& flex);
	IAnimGraphInstance* GetCurrentGraphInstance() override;
	// Binds (taking a reference) and tells the listener, handing it a reference of its own.
	void BindGraphInstance(IAnimGraphInstance* graphInstance) override;
	void RegisterGraphChangeListener(IAnimationHelperAnimGraphChangeLister* listener) override
	{
		m_Listeners.push_back(listener);
	}

	// Helpers are numbered from 1 in creation order.
	int32 m_nSerial = 0;
	const CModel* m_pModel = nullptr;
	int32 m_nSetModelCalls = 0;
	std::vector<int32> m_Sequences;
	std::vector<int32> m_PlaybackSettings;
	// Every advance: its time step and its freeze flag.
	std::vector<std::pair<float, bool>> m_Advances;
	// The root motion each advance writes.
	matrix3x4_t m_RootMotion;
	// What GetPoseBufferView hands out (the view names the helper's model).
	std::vector<uint8> m_PoseBuffer;
	int32 m_nPoseBufferBones = 0;
	IAnimGraphInstance* m_pBound = nullptr;
	std::vector<IAnimationHelperAnimGraphChangeLister*> m_Listeners;
};

class CTestAnimationSystemUtils final : public IAnimationSystemUtils
{
public:
	IAnimationHelper* CreateAnimationHelper(const CModel* model) override;
	void DestroyAnimationHelper(IAnimationHelper* helper) override;

	// The helpers alive now, in creation order.
	std::vector<CTestAnimationHelper*> m_Helpers;
	int32 m_nCreated = 0;
	int32 m_nDestroyed = 0;
};

// Installs the utilities (and, when given, an activity registry) for its life.
class CTestAnimationServices
{
public:
	explicit CTestAnimationServices(IAnimationSystem* activities = nullptr);
	~CTestAnimationServices();
	CTestAnimationServices(const CTestAnimationServices&) = delete;
	CTestAnimationServices& operator=(const CTestAnimationServices&) = delete;

	CTestAnimationSystemUtils m_Utils;

private:
	IAnimationSystem* m_pPreviousSystem;
	IAnimationSystemUtils* m_pPreviousUtils;
};

// A material-attribute tag: answers IMaterialAttributeAnimTag by its reflected name.
class CTestMaterialAttributeTag final : public IAnimTag, public IMaterialAttributeAnimTag
{
public:
	CTestMaterialAttributeTag(CUtlStringToken token, const Vector4D& value) : m_Token(token), m_vValue(value) {}

	void* QueryTagInterface(const ReflectedTypeName_t& type) override;
	CUtlStringToken GetAttributeToken() const override { return m_Token; }
	Vector4D GetAttributeValue() const override { return m_vValue; }

	CUtlStringToken m_Token;
	Vector4D m_vValue;
	// The names asked for.
	std::vector<std::string> m_Queries;
};

// A tag that offers no interface.
class CTestPlainTag final : public IAnimTag
{
public:
	void* QueryTagInterface(const ReflectedTypeName_t&) override { return nullptr; }
};
} // namespace modeltest
