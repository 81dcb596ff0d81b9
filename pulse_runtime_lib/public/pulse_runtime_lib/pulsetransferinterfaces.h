// Named translation interfaces that saved Pulse state passes through (game time, entity handles, world space,
// resources, graph instance ids), their do-nothing sets, and the per-kind type query services.
#pragma once

#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourceloadinterface.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

class KeyValues3;

inline constexpr KV3TransferInterfaceId_t KV3TI_PulseInstanceLoad = KV3_TRANSFER_INTERFACE_ID("IPulseInstanceLoadAPI");
inline constexpr KV3TransferInterfaceId_t KV3TI_PulseInstanceSave = KV3_TRANSFER_INTERFACE_ID("IPulseInstanceSaveAPI");

class IPulseInstanceLoadAPI
{
public:
	virtual PulseGraphInstanceID_t MapGraphInstanceID(PulseGraphInstanceID_t stored) = 0;

protected:
	~IPulseInstanceLoadAPI() = default;
};

class IPulseInstanceSaveAPI
{
public:
	virtual PulseGraphInstanceID_t MapGraphInstanceID(PulseGraphInstanceID_t live) = 0;

protected:
	~IPulseInstanceSaveAPI() = default;
};

class IKV3TransferInterface_GameTime_Load
{
public:
	virtual float LoadGameTime(double stored) = 0;

protected:
	~IKV3TransferInterface_GameTime_Load() = default;
};

class IKV3TransferInterface_GameTime_Save
{
public:
	virtual double SaveGameTime(float time) = 0;

protected:
	~IKV3TransferInterface_GameTime_Save() = default;
};

class IKV3TransferInterface_EHandle_Load
{
public:
	virtual void LoadEHandle(CKV3TransferLoadContext* context, const KeyValues3& value, uint32* handle,
		uint32 flags) = 0;

protected:
	~IKV3TransferInterface_EHandle_Load() = default;
};

class IKV3TransferInterface_EHandle_Save
{
public:
	virtual void SaveEHandle(CKV3TransferSaveContext* context, KeyValues3* value, uint32 handle) = 0;

protected:
	~IKV3TransferInterface_EHandle_Save() = default;
};

// Vectors are three floats; transforms eight (position, scale, rotation quaternion).
class IKV3TransferInterface_Worldspace_Load
{
public:
	virtual void LoadVector(float vector[3]) = 0;
	virtual void LoadTransform(float transform[8]) = 0;

protected:
	~IKV3TransferInterface_Worldspace_Load() = default;
};

class IKV3TransferInterface_Worldspace_Save
{
public:
	virtual void SaveVector(float vector[3]) = 0;
	virtual void SaveTransform(float transform[8]) = 0;

protected:
	~IKV3TransferInterface_Worldspace_Save() = default;
};

// One object answering every load face unchanged; the resource face only when asked for.
class CPulseInterfaceHelpers_Load_NoOp final : public IPulseInstanceLoadAPI,
											  public IKV3TransferInterface_GameTime_Load,
											  public IKV3TransferInterface_EHandle_Load,
											  public IKV3TransferInterface_Worldspace_Load
{
public:
	CPulseInterfaceHelpers_Load_NoOp(CKV3TransferLoadContext* context, bool registerResource);

	PulseGraphInstanceID_t MapGraphInstanceID(PulseGraphInstanceID_t stored) override { return stored; }
	float LoadGameTime(double stored) override { return float(stored); }
	void LoadEHandle(CKV3TransferLoadContext* context, const KeyValues3& value, uint32* handle,
		uint32 flags) override;
	void LoadVector(float[3]) override {}
	void LoadTransform(float[8]) override {}

	CKV3Transfer_EmptyResourceLoadInterface m_ResourceLoad;
};

class CPulseInterfaceHelpers_Save_NoOp final : public IPulseInstanceSaveAPI,
											  public IKV3TransferInterface_GameTime_Save,
											  public IKV3TransferInterface_EHandle_Save,
											  public IKV3TransferInterface_Worldspace_Save
{
public:
	explicit CPulseInterfaceHelpers_Save_NoOp(CKV3TransferSaveContext* context);

	PulseGraphInstanceID_t MapGraphInstanceID(PulseGraphInstanceID_t live) override { return live; }
	double SaveGameTime(float time) override { return time; }
	void SaveEHandle(CKV3TransferSaveContext* context, KeyValues3* value, uint32 handle) override;
	void SaveVector(float[3]) override {}
	void SaveTransform(float[8]) override {}
};

// ---- type queries ----

class IPulseTypeQueriesForScope
{
public:
	virtual int32 GetValueType() const = 0;
	virtual void Reserved0() {}
	virtual bool Reserved1() const { return false; }
	virtual bool Reserved2() const { return false; }
	virtual bool Reserved3() const { return false; }
	virtual CPulseValueFullType GetDefaultType() const { return CPulseValueFullType(); }
	virtual CPulseValueFullType ResolveType(const CPulseValueFullType& type) const { return type; }
	virtual void EnumerateTypes(CUtlVector<CPulseValueFullType>& types, CUtlVector<int32>* integers) const = 0;

protected:
	~IPulseTypeQueriesForScope() = default;
};

// Hooks a module pushes at the head of one process-wide list at start-up.
template <class T>
class CPulseModuleRegistrationHook
{
public:
	CPulseModuleRegistrationHook() : m_pNext(s_pHead) { s_pHead = this; }
	CPulseModuleRegistrationHook* GetNext() const { return m_pNext; }
	static CPulseModuleRegistrationHook* Head() { return s_pHead; }

private:
	CPulseModuleRegistrationHook* m_pNext;
	static inline CPulseModuleRegistrationHook* s_pHead = nullptr;
};

class CPulseScopeEnumeratingTypeService final : public IPulseTypeQueriesForScope,
											   public CPulseModuleRegistrationHook<IPulseTypeQueriesForScope>
{
public:
	explicit CPulseScopeEnumeratingTypeService(int32 valueType) : m_nValueType(valueType) {}
	int32 GetValueType() const override { return m_nValueType; }
	// Every registered binding type of this kind, the last registered first.
	void EnumerateTypes(CUtlVector<CPulseValueFullType>& types, CUtlVector<int32>* integers) const override;

private:
	int32 m_nValueType;
};

// The first of the five runtime services in list order (PVAL_RESOURCE first).
const CPulseScopeEnumeratingTypeService* GetFirstPulseTypeQueryService();

// One binding type, added at start-up by the modules that expose types to Pulse.
struct PulseTypeRegistrationNode_t
{
	CPulseValueFullType (*m_pfnMakeType)() = nullptr;
	int32 (*m_pfnMakeInteger)() = nullptr;
	PulseTypeRegistrationNode_t* m_pNext = nullptr;
};
// Links the node at the head of the type registration list.
void RegisterPulseBindingType(PulseTypeRegistrationNode_t* node);
PulseTypeRegistrationNode_t* GetPulseTypeRegistrationHead();
// Unlinks a node (test fixtures); false when it is not in the list.
bool UnregisterPulseBindingType(PulseTypeRegistrationNode_t* node);
