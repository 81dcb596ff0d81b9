// The animation system as the tool model instances call it: the activity registry ("AnimationSystem_001"), the
// helper utilities ("AnimationSystemUtils_001") and the objects they hand out (animation helpers, animation graphs,
// graph instances, tag managers and tags). The application frame fills the two pointers by interface-version
// string; the importer has no animation system, so both stay null there: activities resolve to -1 and no instance
// animates. Tests install their own.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/modellib/posetransform.h>

#include <atomic>

class CModel;
class CPoseBufferView;
struct matrix3x4_t;

#define ANIMATION_SYSTEM_INTERFACE_VERSION "AnimationSystem_001"
#define ANIMATION_SYSTEM_UTILS_INTERFACE_VERSION "AnimationSystemUtils_001"

// The activity registry: one index per activity name, stable for the life of the process.
class IAnimationSystem
{
public:
	// -1 when the name is not registered.
	virtual int32 LookupActivity(const char* name) = 0;
	// Registers the name (or finds it) and returns its index.
	virtual int32 RegisterActivity(const char* name) = 0;

protected:
	~IAnimationSystem() = default;
};

// The name of a tag type as the animation system reflects it: the name's token and the name itself.
struct ReflectedTypeName_t
{
	CUtlStringToken m_Token;
	const char* m_pName = nullptr;
};

// A tag that an animation graph raises; it answers the interfaces it offers by their reflected type name.
class IAnimTag
{
public:
	virtual void* QueryTagInterface(const ReflectedTypeName_t& type) = 0;

protected:
	~IAnimTag() = default;
};

// A tag that sets (or clears) a render attribute of the model that plays the graph.
class IMaterialAttributeAnimTag
{
public:
	virtual CUtlStringToken GetAttributeToken() const = 0;
	virtual Vector4D GetAttributeValue() const = 0;

protected:
	~IMaterialAttributeAnimTag() = default;
};

// What happens to a tag: kind 1 it starts, kind 2 it ends.
struct AnimTagEvent_t
{
	int32 m_nKind = 0;
};

class IAnimTagListener
{
public:
	virtual ~IAnimTagListener() = default;
	virtual void OnAnimTag(IAnimTag* tag, const AnimTagEvent_t& event) = 0;
};

// A listener's registration with a tag manager, counted: the last release deletes it (unregistering the listener).
class CAnimTagRegistration
{
public:
	virtual ~CAnimTagRegistration() = default;
	void AddRef() { m_nRefCount.fetch_add(1); }
	// Deletes the registration when the count reaches 0.
	void Release()
	{
		if (m_nRefCount.fetch_sub(1) == 1)
			delete this;
	}

private:
	std::atomic<int32> m_nRefCount{1};
};

class IAnimTagManager
{
public:
	// A registration holding one reference for the caller, or null when the manager refuses.
	virtual CAnimTagRegistration* RegisterTagListener(const ReflectedTypeName_t& type, IAnimTagListener* listener) = 0;

protected:
	~IAnimTagManager() = default;
};

// One running instance of an animation graph, counted.
class IAnimGraphInstance
{
public:
	virtual void AddRef() = 0;
	virtual void Release() = 0;
	// The value given as text, converted to the parameter's type by the graph.
	virtual void SetParameterFromText(const char* name, const char* value) = 0;
	// Null when the graph raises no tags.
	virtual IAnimTagManager* GetTagManager() = 0;

protected:
	~IAnimGraphInstance() = default;
};

// The data of an animation graph resource ("zanmgrph").
class IAnimGraph
{
public:
	// The name of the model the graph was made for.
	virtual const char* GetBaseModelName() const = 0;
	// The graph's default parameter values, handed to new instances.
	virtual const void* GetDefaults() const = 0;
	// A new instance holding one reference for the caller, or null.
	virtual IAnimGraphInstance* CreateInstance(const PoseTransform_t& transform, const CModel* model,
		float updateInterval, const void* defaults) = 0;

protected:
	~IAnimGraph() = default;
};

class IAnimationHelperAnimGraphChangeLister
{
public:
	// The helper's graph instance changed; the callee owns the reference it is given (null for none).
	virtual void OnAnimGraphChanged(IAnimGraphInstance* graph) = 0;

protected:
	~IAnimationHelperAnimGraphChangeLister() = default;
};

// The explicit steps an owner asks of one advance, passed through untouched.
struct AnimationStepRecord_t
{
	int32 m_nSteps = 0;
	const void* m_pFirst = nullptr;
	const void* m_pSecond = nullptr;
	int32 m_nCount = 0;
};

// Plays a model's sequences or its bound graph and keeps the pose they give.
class IAnimationHelper
{
public:
	virtual void SetModel(const CModel* model) = 0;
	virtual void SetSequence(int32 sequence) = 0;
	// The instances pass 2.
	virtual void SetPlaybackSetting(int32 setting) = 0;
	// Advances by dt and writes the root motion of the step; freezeOwnTime keeps the helper's own time.
	virtual void Advance(float dt, matrix3x4_t* rootMotion, const AnimationStepRecord_t& steps, int32 lodLevel,
		bool freezeOwnTime) = 0;
	// A view of the current pose buffer (bone count local transforms, then one float per flex controller, then the
	// animation parameters).
	virtual void GetPoseBufferView(CPoseBufferView& out) const = 0;
	// The bound graph instance with one reference for the caller, or null.
	virtual IAnimGraphInstance* GetCurrentGraphInstance() = 0;
	// Binds an instance (the helper takes its own reference), null to unbind.
	virtual void BindGraphInstance(IAnimGraphInstance* graphInstance) = 0;
	virtual void RegisterGraphChangeListener(IAnimationHelperAnimGraphChangeLister* listener) = 0;

protected:
	~IAnimationHelper() = default;
};

class IAnimationSystemUtils
{
public:
	virtual IAnimationHelper* CreateAnimationHelper(const CModel* model) = 0;
	virtual void DestroyAnimationHelper(IAnimationHelper* helper) = 0;

protected:
	~IAnimationSystemUtils() = default;
};

IAnimationSystem* GetAnimationSystem();
void SetAnimationSystem(IAnimationSystem* system);
IAnimationSystemUtils* GetAnimationSystemUtils();
void SetAnimationSystemUtils(IAnimationSystemUtils* utils);
