// One evaluation of one smart-prop definition: the evaluation state that elements and operations read and change,
// the element path, random streams, variables, saved states, material tables, locators and choices.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mathlib/transform.h>
#include <plinth0/bufferstring.h>
#include <plinth0/color.h>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropvariabletable.h>

class CLatticeDeformer;
class CSmartPropEvaluator;
class CSmartPropElement;
class CSmartPropModifier;
class CSmartPropPartSet;
class CSmartPropParameterValueStore;
class CSmartPropAttributeTable;
class ISmartPropShape;
class ISmartPropSurfaceMaterial;
struct SmartPropDefinitionResource_t;
struct SmartPropElementConfig_t;
struct SmartPropLocatorConfig_t;
struct SmartPropLocator_t;
struct SmartPropTraceRequest_t;
struct SmartPropTraceResult_t;

using SmartPropElementPath_t = CUtlIntString<int32, 6>;


// Limits of one evaluation beyond the part limit and the definition depth: element visits (nested definitions
// count as visits too) and path length, both far above what real definitions reach.
constexpr int SMARTPROP_MAX_ELEMENT_VISITS = 100000;
constexpr int SMARTPROP_MAX_ELEMENT_PATH_LENGTH = 4096;
// Fine path samples over one evaluation (one path at the finest spacing allowed): nested path elements multiply
// their sampling, which the visit limit alone does not bound.
constexpr int64 SMARTPROP_MAX_PATH_SAMPLES_PER_EVALUATION = 4000000 + 2; // SMARTPROP_MAX_PATH_FINE_SAMPLES and both ends
constexpr int SMARTPROP_MAX_EVALUATION_DEPTH = 1000;
constexpr int32 SMARTPROP_SELF_REFERENCE = 2147483647;

struct SmartPropState_t
{
	CTransform m_Transform;
	Color m_TintColor{255, 255, 255, 255};
	void* m_pSurface = nullptr;
	Vector m_vSurfaceNormal{0.0f, 0.0f, 1.0f};
};

struct SmartPropLayoutValues_t
{
	float m_flLineLength = 0.0f;
	int32 m_nInstanceCount = 0;
	int32 m_nInstanceIndex = 0;
	float m_flPathParameter = 0.0f;
	float m_flLinearScale = 1.0f;
};

struct SmartPropShape_t
{
	CUtlString m_Name;
	CTransform m_Transform;
	ISmartPropShape* m_pShape = nullptr;
};

// A named path reference handed to an evaluation: path name and number.
struct SmartPropNamedPathReference_t
{
	CUtlString m_Name;
	int32 m_nValue = 0;
};

struct SmartPropChoiceHandle_t
{
	SmartPropElementPath_t m_ElementPath;
	CTransform m_Transform;
	int32 m_nColor = -1;
	uint8 m_nShape = 1;
	int32 m_nSize = 10;
};

enum SmartPropElementActionKind_t : int32
{
	SMARTPROP_ACTION_KEEP = 0,
	SMARTPROP_ACTION_RANDOMIZE = 1,
	SMARTPROP_ACTION_NEXT = 2,
	SMARTPROP_ACTION_PREVIOUS = 3,
	SMARTPROP_ACTION_NONE = 4,
};

struct SmartPropElementAction_t
{
	SmartPropElementPath_t m_ElementPath; // empty: every choice element
	int32 m_nAction = SMARTPROP_ACTION_KEEP;
};

// One option a choice element offers: an unread first field, the option id and its weight.
struct SmartPropChoiceOption_t
{
	int32 m_nReserved = 0;
	int32 m_nOptionID = 0;
	float m_flWeight = 1.0f;
};

class CSmartPropEvaluationContext;

// Per-element random stream. Modes: 0 seed from the element's record on next use, 1 seeded, 2 reset to seed 0
// before every use.
class CSmartPropRandomizer
{
public:
	explicit CSmartPropRandomizer(CSmartPropEvaluationContext* context) : m_pContext(context) {}

	CUniformRandomStreamImpl& GetStream();
	float RandomFloat(float min, float max, float step);
	float RandomUnitFloat();
	int RandomInt(int min, int max);
	int PickWeightedIndex(int count, const float* weights);
	Vector2D RandomPointInRing(float radiusA, float radiusB);
	Vector RandomPointInShell(float radiusA, float radiusB);
	void SetMode(int32 mode);
	int32 GetMode() const { return m_nMode; }

private:
	CSmartPropEvaluationContext* m_pContext;
	int32 m_nMode = 0;
	CUniformRandomStreamImpl m_Stream;
};

class CSmartPropEvaluationContext final : public IAttributeEvaluationContext
{
public:
	CSmartPropEvaluationContext(CSmartPropEvaluator* host, const CUtlVector<SmartPropElementAction_t>* actions, CSmartPropPartSet* output);
	~CSmartPropEvaluationContext();
	CSmartPropEvaluationContext(const CSmartPropEvaluationContext&) = delete;
	CSmartPropEvaluationContext& operator=(const CSmartPropEvaluationContext&) = delete;

	// IAttributeEvaluationContext
	const char* GetStringVariable(const char* name) override;
	bool GetBoolVariable(const char* name) override;
	int32 GetIntVariable(const char* name) override;
	float GetFloatVariable(const char* name) override;
	void GetVector2DVariable(Vector2D& out, const char* name) override;
	void GetVectorVariable(Vector& out, const char* name) override;
	void GetVector4DVariable(Vector4D& out, const char* name) override;
	void GetColorVariable(Color& out, const char* name) override;
	void GetAnglesVariable(QAngle& out, const char* name) override;
	float EvaluateFloatExpression(const char* text) override;
	bool EvaluateBoolExpression(const char* text) override;

	// Set-up and results
	void SetInstanceRecords(const CUtlVector<SmartPropElementConfig_t>* records);
	void SetShapes(const CUtlVector<SmartPropShape_t>* shapes);
	void SetPathReferences(const CUtlVector<SmartPropNamedPathReference_t>* references);
	void SetParameterValues(const CSmartPropParameterValueStore& values);
	// The attribute table becomes the first scope.
	void SetAttributeTable(const CSmartPropAttributeTable& table);
	// Attribute scopes in order: the first is copied; a further inherited one only adds the names missing so far,
	// a further non-inherited one sets all of its names.
	void AddAttributeScope(const CSmartPropAttributeTable& table, bool inherited);
	int32 GetAttributeScopeCount() const { return m_nAttributeScopes; }
	// The attributes the evaluation reads (the merged scopes); null when none were given.
	const CSmartPropAttributeTable* GetAttributeTable() const { return m_pAttributes; }
	void Evaluate(const SmartPropDefinitionResource_t* definition, const CTransform& objectTransform, Color objectTint,
		const CSmartPropParameterValueStore* parameterStore);
	// Resets the walk and stands the state on the object (transform, tint, the surface under it), as Evaluate does
	// before it walks a definition; a host driving the evaluation through a graph starts with it.
	void BeginObject(const CTransform& objectTransform, Color objectTint);
	void CollectInstanceRecords(CUtlVector<SmartPropElementConfig_t>* out) const;
	void CollectLocators(CUtlVector<SmartPropLocator_t>* out) const;
	void CollectChoiceHandles(CUtlVector<SmartPropChoiceHandle_t>* out) const;

	// Evaluation
	void EvaluateElement(CSmartPropElement* element);
	bool ApplyModifiers(const CUtlVector<CSmartPropModifier*>& modifiers);
	void EvaluateNestedSmartProp(int32 index);
	void EvaluateNestedSmartPropHandle(const SmartPropDefinitionResource_t* const* holder);
	bool AllowsExperimentalNodeSets() const;

	// State
	CTransform& GetTransform() { return m_State.m_Transform; }
	const CTransform& SetTransform(const CTransform& transform);
	void SetOrientationFromDirections(const Vector& forward, const Vector& up, bool upIsExact);
	Color GetTintColor() const { return m_State.m_TintColor; }
	void SetTintColor(Color color) { m_State.m_TintColor = color; }
	void* GetSurface() const { return m_State.m_pSurface; }
	void SetSurface(void* surface) { m_State.m_pSurface = surface; }
	const Vector& GetSurfaceNormal() const { return m_State.m_vSurfaceNormal; }
	// The host's material of the current surface; null without a surface, host or material.
	const ISmartPropSurfaceMaterial* GetSurfaceMaterial() const;
	void SetSurfaceNormal(const Vector& normal) { m_State.m_vSurfaceNormal = normal; }
	const CTransform& GetObjectTransform() const { return m_ObjectTransform; }
	Color GetObjectTintColor() const { return m_ObjectTintColor; }
	void SaveState(const char* name);
	bool RestoreState(const char* name);
	// The current transform composed with a local one (parent current, child the argument).
	void ApplyLocalTransform(const CTransform& local);
	// ApplyColorMode_t: REPLACE sets the colour; MULTIPLY_OBJECT multiplies the object tint, any other mode the
	// current tint, channel by channel with rounding.
	void ApplyTintColor(int32 mode, Color color);

	// Spaces
	void TransformPointBetweenSpaces(Vector& out, int32 to, int32 from, const Vector& point) const;
	void TransformVectorBetweenSpaces(Vector& out, int32 to, int32 from, const Vector& direction) const;

	// Layout values
	SmartPropLayoutValues_t& GetLayoutValues() { return m_Layout; }
	int32 GetEvaluationDepth() const { return m_DefinitionStack.Count(); }
	int32 GetMaxEvaluationDepth() const { return m_nMaxEvaluationDepth; }

	// Randomness, choices, locators, instance records
	CSmartPropRandomizer& GetRandomizer() { return m_Randomizer; }
	CUniformRandomStreamImpl& GetStream() { return m_Randomizer.GetStream(); }
	float RandomFloat(float min, float max, float step = 0.0f) { return m_Randomizer.RandomFloat(min, max, step); }
	float RandomUnitFloat() { return m_Randomizer.RandomUnitFloat(); }
	int RandomInt(int min, int max) { return m_Randomizer.RandomInt(min, max); }
	int PickWeightedIndex(int count, const float* weights) { return m_Randomizer.PickWeightedIndex(count, weights); }
	int SelectChoice(bool firstWhenUnset, int count, const SmartPropChoiceOption_t* options);
	static int ChooseOptionIndex(CUniformRandomStreamImpl& seedStream, bool firstWhenUnset, int count,
		const SmartPropChoiceOption_t* options, int position, int32 mode);
	SmartPropChoiceHandle_t& AddChoiceHandle();
	SmartPropLocator_t* CreateLocator(int32 kind, const char* name, const CTransform& transform, uint32 flags);
	SmartPropLocatorConfig_t& FindOrAddLocatorState(const SmartPropLocator_t& locator);
	SmartPropElementConfig_t& FindOrAddInstanceRecord(const SmartPropElementPath_t& path);
	CUniformRandomStreamImpl& GetSeedStream() { return m_SeedStream; }

	// Variables
	void SetVariable(const char* name, const KeyValues3& value);
	void SetColorVariable(const char* name, Color value);
	void SetFloatVariable(const char* name, float value);
	void SetIntVariable(const char* name, int32 value);
	void SetStringVariable(const char* name, const char* value);
	void SetVectorVariable(const char* name, const Vector& value);
	const KeyValues3& GetVariableValue(const char* name) const;
	CSmartPropVariableTable& GetVariableTable() { return m_Variables; }

	// Materials and deformers
	void AddMaterialOverride(const char* original, const char* replacement);
	void AddMaterialTint(const char* material, Color color);
	void ClearMaterialOverrides();
	int32 TakeMaterialOverrideTable();
	int32 TakeMaterialTintTable();
	void SetCurrentDeformer(int32 index) { m_nCurrentDeformer = index; }
	void ClearCurrentDeformer() { m_nCurrentDeformer = -1; }
	int32 GetCurrentDeformerIndex() const { return m_nCurrentDeformer; }
	const CLatticeDeformer* GetCurrentDeformer() const;

	// Shapes, named paths, host
	const SmartPropShape_t* FindShape(const char* name) const;
	int32 FindPathReference(const char* name) const; // -1 when unknown
	bool Trace(const SmartPropTraceRequest_t& request, SmartPropTraceResult_t& result);

	const SmartPropElementPath_t& GetElementPath() const { return m_ElementPath; }
	void PushElementId(int32 id) { m_ElementPath.AddToTail(id); }
	void PopElementId() { m_ElementPath.RemoveFromTail(); }
	CSmartPropPartSet* GetOutput() const { return m_pOutput; }
	const SmartPropDefinitionResource_t* GetCurrentDefinition() const;
	// The definition the evaluation started with; null when none is being evaluated.
	const SmartPropDefinitionResource_t* GetRootDefinition() const;
	int32 GetElementVisitCount() const { return m_nElementVisits; }
	// Whether an element evaluated from here on can still do anything: the output has room for parts and element
	// visits remain. Once false it stays false for the rest of the evaluation.
	bool CanEvaluateElements() const;
	// Charges count fine path samples to this evaluation; false, charging nothing, when they would pass the limit.
	bool ChargePathSamples(int64 count);

private:
	friend class CSmartPropRandomizer;
	friend class CSmartPropInstanceScope;
	friend class CSmartPropElementScope;
	struct CaselessHash_t
	{
		uint32 operator()(const char* text) const;
	};
	struct CaselessEqual_t
	{
		bool operator()(const char* a, const char* b) const;
	};
	struct PathHash_t
	{
		uint32 operator()(const SmartPropElementPath_t& path) const { return path.Hash(); }
	};
	struct LocatorKeyHash_t
	{
		uint32 operator()(const SmartPropLocator_t* locator) const;
	};
	struct LocatorKeyEqual_t
	{
		bool operator()(const SmartPropLocator_t* a, const SmartPropLocator_t* b) const;
	};
	using NameIndex_t = CUtlHashMap<const char*, int, CaselessHash_t, CaselessEqual_t>;

	void EvaluateSmartProp(const SmartPropDefinitionResource_t* definition, const CSmartPropParameterValueStore* parameterStore);
	void ApplyChoices(const CSmartPropRoot& root, const CSmartPropParameterValueStore& store);
	void RebuildSavedStateIndex();
	// Gives an isolating element's caller back the override table index it had.
	void RestoreMaterialOverrideTable(int32 kept);

	CSmartPropEvaluator* m_pHost;
	int32 m_nMaxEvaluationDepth = 2147483647;
	CUtlVector<const SmartPropDefinitionResource_t*> m_DefinitionStack;
	SmartPropElementPath_t m_ElementPath;
	CSmartPropRandomizer m_Randomizer;
	SmartPropState_t m_State;
	SmartPropLayoutValues_t m_Layout;
	int32 m_nCurrentDeformer = -1;
	int32 m_nMaterialOverrideTable = -1;
	bool m_bMaterialOverrideTableOwned = false;
	int32 m_nMaterialTintTable = -1;
	bool m_bMaterialTintTableOwned = false;
	CTransform m_ObjectTransform;
	Color m_ObjectTintColor{255, 255, 255, 255};
	CUniformRandomStreamImpl m_SeedStream;
	// Allocated singly: a record's copy leaves its locator states behind, so records are never relocated.
	CUtlVector<SmartPropElementConfig_t*> m_InstanceRecords;
	CUtlHashMap<SmartPropElementPath_t, int, PathHash_t> m_InstanceIndex;
	const CUtlVector<SmartPropElementAction_t>* m_pElementActions;
	CSmartPropPartSet* m_pOutput;
	CSmartPropParameterValueStore* m_pParameterValues = nullptr; // owned copy
	CSmartPropAttributeTable* m_pAttributes = nullptr;			 // owned copy
	int32 m_nAttributeScopes = 0;
	CSmartPropVariableTable m_Variables;
	CUtlVector<CUtlString> m_SavedStateNames;
	CUtlVector<SmartPropState_t> m_SavedStates;
	NameIndex_t m_SavedStateIndex;
	CUtlVector<SmartPropShape_t> m_Shapes;
	NameIndex_t m_ShapeIndex;
	CUtlVector<SmartPropNamedPathReference_t> m_PathReferences;
	CUtlVector<SmartPropChoiceHandle_t> m_ChoiceHandles;
	CUtlVector<SmartPropLocator_t*> m_Locators; // owned
	CUtlHashMap<const SmartPropLocator_t*, int, LocatorKeyHash_t, LocatorKeyEqual_t> m_LocatorIndex;
	int32 m_nElementVisits = 0;
	int64 m_nPathSamples = 0;
};

// Wraps copy i of n that a layout element places: its own path id and instance values.
class CSmartPropInstanceScope
{
public:
	CSmartPropInstanceScope(CSmartPropEvaluationContext& context, int32 id, int32 index, int32 count);
	~CSmartPropInstanceScope();
	CSmartPropInstanceScope(const CSmartPropInstanceScope&) = delete;
	CSmartPropInstanceScope& operator=(const CSmartPropInstanceScope&) = delete;

private:
	CSmartPropEvaluationContext& m_Context;
	int32 m_nId;
	int32 m_nSavedCount;
	int32 m_nSavedIndex;
	float m_flSavedPathParameter;
	float m_flSavedLinearScale;
};

// What the element walk keeps aside around one element, for callers that run an element's body themselves.
class CSmartPropElementScope
{
public:
	CSmartPropElementScope(CSmartPropEvaluationContext& context, int32 elementId, bool isolate);
	~CSmartPropElementScope();
	CSmartPropElementScope(const CSmartPropElementScope&) = delete;
	CSmartPropElementScope& operator=(const CSmartPropElementScope&) = delete;

private:
	CSmartPropEvaluationContext& m_Context;
	int32 m_nElementId;
	bool m_bIsolate;
	SmartPropState_t m_SavedState;
	float m_flSavedLineLength;
	int32 m_nSavedDeformer;
	int32 m_nSavedOverrideTable;
};

void ComputeOrientationFromDirections(Quaternion& out, const Vector& forward, const Vector& up, bool upIsExact);
